#!/usr/bin/env bash
# Pictures of the window, taken on a virtual display under the openbox window manager with the
# demo album analysed, captured with ImageMagick.
#   tools/screenshot.sh [OUTPUT.png]   the README's picture (the album view); default docs/window.png
#   tools/screenshot.sh --all DIR      every screen (report, graph, album view, progress, the four
#                                      preferences pages) at 816x588 and at 1400x1000, into DIR
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
all=""
if [ "${1:-}" = "--all" ]; then
  all=1
  output="$(realpath -m -- "${2:?a folder for the pictures}")"
else
  output="$(realpath -m -- "${1:-$repo/docs/window.png}")"
fi

"$repo/tools/install-dependencies.sh"
"$repo/tools/build.sh" build >/dev/null
"$repo/build/stage/tools/make-demo-album" "$repo/build/demo-album" >/dev/null

# A fresh home (factory settings) and a neutral folder, so that nothing of this machine shows.
work="$(mktemp -d /tmp/ampliscan-demo.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/bin"
cp -r "$repo/build/demo-album" "$work/Demo Album"
# The log is written as usual; opening it would only start a viewer nobody sees.
printf '#!/bin/sh\nexit 0\n' > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

cat > "$work/capture.sh" <<'INNER'
#!/usr/bin/env bash
# Runs on the virtual display: WIDTH HEIGHT PREFIX [all]
set -euo pipefail
width=$1 height=$2 prefix=$3 every=${4:-}
log="$HOME/.config/Vorn/Ampliscan ZuDE/Logs/Ampliscan ZuDE.log"
rm -rf "$HOME/.config"
shot() { sleep 0.5; import -window "$1" "$prefix$2.png"; }

"$AMPLISCAN" "$ALBUM" &
pid=$!
window=""
for _ in $(seq 1 100); do
  window="$(xdotool search --onlyvisible --name '^Vorn Ampliscan ZuDE$' 2>/dev/null | head -1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
xdotool windowsize "$window" "$width" "$height"
[ -n "$every" ] && shot "$window" progress
for _ in $(seq 1 300); do
  grep -q "created log file" "$log" 2>/dev/null && break
  sleep 0.1
done
xdotool mousemove --window "$window" 10 10
[ -n "$every" ] && shot "$window" report
if [ -n "$every" ]; then
  # "Graph" is the middle one of the three view buttons at the bottom right.
  xdotool mousemove --window "$window" $((width - 150)) $((height - 20)) click 1
  xdotool mousemove --window "$window" 10 10
  shot "$window" graph
fi
# "Album View" is the rightmost button of the bottom row.
xdotool mousemove --window "$window" $((width - 40)) $((height - 20)) click 1
xdotool mousemove --window "$window" 10 10
shot "$window" album
if [ -n "$every" ]; then
  xdotool mousemove --window "$window" 25 $((height - 20)) click 1
  sleep 1
  preferences="$(xdotool search --onlyvisible --name '^Preferences$' | head -1)"
  [ "$width" -gt 816 ] && xdotool windowsize "$preferences" 1000 700
  shot "$preferences" preferences-global
  page=1
  for x in 95 170 240; do
    xdotool mousemove --window "$preferences" "$x" 15 click 1
    shot "$preferences" "preferences-page$page"
    page=$((page + 1))
  done
fi
kill -INT "$pid"
wait "$pid" || true
INNER
chmod +x "$work/capture.sh"

cat > "$work/session.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 1 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
"$@"
kill "$wm"
INNER
chmod +x "$work/session.sh"

run() {
  HOME="$work/home" PATH="$work/bin:$PATH" AMPLISCAN="$repo/build/stage/bin/ampliscan" ALBUM="$work/Demo Album" \
    xvfb-run -a -s "-screen 0 1600x1200x24" "$work/session.sh" "$work/capture.sh" "$@" >/dev/null 2>&1
}

if [ -n "$all" ]; then
  mkdir -p "$output"
  run 816 588 "$output/816x588-" all
  run 1400 1000 "$output/1400x1000-" all
  echo "Wrote $(ls "$output" | wc -l) pictures into $output"
else
  mkdir -p "$(dirname "$output")"
  run 816 588 "$work/shot-"
  cp "$work/shot-album.png" "$output"
  echo "Wrote $output"
fi
