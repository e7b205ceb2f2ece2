# Shared by the timing scripts beside it (sourced, not run).

# ffmpeg is installed with the project's packages; /usr/bin/time serves the timings only.
install_timing_tools() {
  if ! dpkg-query -W -f='${Status}' time 2>/dev/null | grep -q "install ok installed"; then
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: time" >&2
    $sudo apt-get update -q >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends time >&2
  fi
}

# measure WORK_FOLDER NAME COMMAND...: runs the command under /usr/bin/time -v and keeps
# "wall_s cpu_s peak_kB" in WORK_FOLDER/NAME.result, its output in NAME.out.
measure() {
  local work="$1" name="$2"
  shift 2
  echo "Running $name" >&2
  if ! /usr/bin/time -v -o "$work/$name.time" "$@" >"$work/$name.out" 2>"$work/$name.err"; then
    echo "$name failed:" >&2
    cat "$work/$name.err" "$work/$name.time" >&2
    exit 1
  fi
  awk -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, t, ":"); for (i = 1; i <= n; ++i) wall = wall * 60 + t[i] }
    /User time|System time/ { cpu += $2 }
    /Maximum resident set size/ { rss = $2 }
    END { printf "%.2f %.2f %d\n", wall, cpu, rss }' "$work/$name.time" >"$work/$name.result"
}
