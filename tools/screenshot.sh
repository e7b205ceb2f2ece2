#!/usr/bin/env bash
# Makes the README's picture of the window: the program on a virtual display with one demo track
# analysed, captured with ImageMagick.
#   tools/screenshot.sh [OUTPUT.png]    default: docs/window.png
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
output="$(realpath -m -- "${1:-$repo/docs/window.png}")"

"$repo/tools/install-dependencies.sh"
missing=()
for tool in import:imagemagick xdotool:xdotool; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool##*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
"$repo/tools/build.sh" build >/dev/null
"$repo/build/stage/tools/make-demo-album" "$repo/build/demo-album" >/dev/null

# A fresh home (factory settings) and a neutral folder, so that nothing of this machine shows.
work="$(mktemp -d /tmp/ampliscan-demo.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/bin" "$work/Album"
cp "$repo/build/demo-album/02 Dynamic Piano.aiff" "$work/Album/"
# The log is written as usual; opening it would only start a viewer nobody sees.
printf '#!/bin/sh\nexit 0\n' > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

cat > "$work/capture.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
"$AMPLISCAN" "$TRACK" &
pid=$!
window=""
for _ in $(seq 1 100); do
  window="$(xdotool search --name "Vorn Ampliscan ZuDE" 2>/dev/null | head -1 || true)"
  [ -n "$window" ] && grep -q "created log file" "$HOME/.config/Vorn/Ampliscan ZuDE/Logs/Ampliscan ZuDE.log" 2>/dev/null && break
  sleep 0.1
done
sleep 0.5
import -window "$window" "$OUTPUT"
kill -INT "$pid"
wait "$pid"
INNER
chmod +x "$work/capture.sh"

mkdir -p "$(dirname "$output")"
HOME="$work/home" PATH="$work/bin:$PATH" AMPLISCAN="$repo/build/stage/bin/ampliscan" \
  TRACK="$work/Album/02 Dynamic Piano.aiff" OUTPUT="$output" \
  xvfb-run -a -s "-screen 0 1280x900x24" "$work/capture.sh"
echo "Wrote $output"
