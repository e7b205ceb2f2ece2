#!/usr/bin/env bash
# Times one hour of MP3 (stereo 44.1 kHz at 256 kbit/s, one file, encoded once from the hour of
# audio that bench/cli-speed.sh uses) through ampliscan-cli --jobs 1 and through ffmpeg's
# ebur128 filter with true peak, taking turns, RUNS times each, and prints every run, the best
# and the median, and the ratio of the medians. Goal: ampliscan-cli in at most half of ffmpeg's
# wall time. Other work on the machine spoils the figures: the load average is printed before and
# after; measure when it is low. Run by hand, never part of the tests:
#   bench/mp3-speed.sh [FOLDER] [RUNS]   (defaults: build/bench-mp3, 3)
# AMPLISCAN_BUILD_DIR picks another build folder than build/ (keep it an optimised build).
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
folder="$(realpath -m -- "${1:-$repo/build/bench-mp3}")"
runs="${2:-3}"
cd "$repo"
build_dir="${AMPLISCAN_BUILD_DIR:-build}"

source bench/timing.sh
install_timing_tools
tools/install-dependencies.sh >&2
tools/build.sh "$build_dir" >&2
cli="$build_dir/stage/bin/ampliscan-cli"

# Encoded from cli-speed.sh's hour of WAV files; kept apart from them, since cli-speed.sh
# analyses their folder as a whole.
mp3="$folder/Bench hour.mp3"
if [ ! -f "$mp3" ]; then
  wav_folder="$repo/build/bench-audio"
  "$build_dir/stage/tools/make-demo-album" --bench-hour "$wav_folder"
  mkdir -p "$folder"
  list="$(mktemp)"
  for f in "$wav_folder"/Bench\ ??.wav; do
    printf "file '%s'\n" "$f"
  done >"$list"
  echo "Encoding $mp3" >&2
  ffmpeg -nostdin -hide_banner -loglevel error -f concat -safe 0 -i "$list" -c:a libmp3lame -b:a 256k -f mp3 "$mp3.part"
  mv "$mp3.part" "$mp3"
  rm -f "$list"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat "$mp3" >/dev/null

echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq 1 "$runs"); do
  measure "$work" "cli$run" "$cli" --quiet --format json --jobs 1 "$mp3"
  measure "$work" "ffmpeg$run" ffmpeg -nostdin -nostats -hide_banner -i "$mp3" -af ebur128=peak=true -f null -
done
echo "Load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"

for name in cli ffmpeg; do
  for run in $(seq 1 "$runs"); do cat "$work/$name$run.result"; done >"$work/$name.all"
done
awk -v runs="$runs" '
  function median(values, n,    sorted, i, j, t) {
    for (i = 1; i <= n; ++i) sorted[i] = values[i]
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (sorted[j] < sorted[i]) { t = sorted[i]; sorted[i] = sorted[j]; sorted[j] = t }
    return n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
  }
  FNR == 1 { file++ }
  { wall[file, FNR] = $1; cpu[file, FNR] = $2; rss[file, FNR] = $3 }
  END {
    split("ampliscan-cli --jobs 1,ffmpeg ebur128 peak=true", names, ",")
    printf "%-26s %-26s %-26s %9s\n", "one hour of MP3", "wall s (each run)", "CPU s (each run)", "peak MiB"
    for (f = 1; f <= 2; ++f) {
      w = ""; c = ""; peak = 0
      for (r = 1; r <= runs; ++r) {
        w = w sprintf("%.2f ", wall[f, r]); c = c sprintf("%.2f ", cpu[f, r])
        ws[r] = wall[f, r]; cs[r] = cpu[f, r]
        if (rss[f, r] > peak) peak = rss[f, r]
      }
      medianWall[f] = median(ws, runs); medianCpu[f] = median(cs, runs)
      printf "%-26s %-26s %-26s %9.1f\n", names[f], w, c, peak / 1024
    }
    printf "median wall: %.2f s against %.2f s, ratio %.2f (goal: at most 0.5)\n", medianWall[1], medianWall[2], medianWall[1] / medianWall[2]
    printf "median CPU:  %.2f s against %.2f s, ratio %.2f\n", medianCpu[1], medianCpu[2], medianCpu[1] / medianCpu[2]
  }' "$work/cli.all" "$work/ffmpeg.all"
