#!/usr/bin/env bash
# Times ampliscan-cli over one hour of stereo 44.1 kHz 16-bit audio (twelve five-minute WAV
# files, written once by make-demo-album --bench-hour) with --jobs 1 and --jobs 2, and ffmpeg's
# ebur128 filter with true peak over the same files one after another, in the same run.
# Goals, on an otherwise idle machine: --jobs 1 at least three times as fast as ffmpeg, under
# 64 MiB peak memory per job; --jobs 2 at least 1.75 times as fast as --jobs 1 on two cores.
# Run by hand, never part of the tests:
#   bench/cli-speed.sh [AUDIO_FOLDER]   (default: build/bench-audio)
# AMPLISCAN_BUILD_DIR picks another build folder than build/ (keep it an optimised build).
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
audio="$(realpath -m -- "${1:-$repo/build/bench-audio}")"
cd "$repo"
build_dir="${AMPLISCAN_BUILD_DIR:-build}"

source bench/timing.sh
install_timing_tools
tools/install-dependencies.sh >&2
tools/build.sh "$build_dir" >&2
"$build_dir/stage/tools/make-demo-album" --bench-hour "$audio"
cli="$build_dir/stage/bin/ampliscan-cli"

files=("$audio"/Bench\ ??.wav)
[ ${#files[@]} -eq 12 ] || { echo "Expected 12 bench files in $audio, found ${#files[@]}" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Every run then reads from the page cache, none from the disk.
cat "${files[@]}" >/dev/null

measure "$work" jobs1 "$cli" --quiet --format json --jobs 1 "$audio"
measure "$work" jobs2 "$cli" --quiet --format json --jobs 2 "$audio"
measure "$work" ffmpeg sh -c \
  'for f do ffmpeg -nostats -hide_banner -i "$f" -af ebur128=peak=true -f null - || exit 1; done' sh "${files[@]}"
read -r w1 c1 m1 <"$work/jobs1.result"
read -r w2 c2 m2 <"$work/jobs2.result"
read -r wf cf mf <"$work/ffmpeg.result"

cmp -s "$work/jobs1.out" "$work/jobs2.out" || echo "Warning: --jobs 1 and --jobs 2 printed different results" >&2

awk -v w1="$w1" -v c1="$c1" -v m1="$m1" -v w2="$w2" -v c2="$c2" -v m2="$m2" \
    -v wf="$wf" -v cf="$cf" -v mf="$mf" -v cores="$(nproc)" 'BEGIN {
  printf "%-26s %9s %9s %14s\n", "one hour, 12 WAV files", "wall s", "CPU s", "peak RSS MiB"
  printf "%-26s %9.2f %9.2f %14.1f\n", "ampliscan-cli --jobs 1", w1, c1, m1 / 1024
  printf "%-26s %9.2f %9.2f %14.1f\n", "ampliscan-cli --jobs 2", w2, c2, m2 / 1024
  printf "%-26s %9.2f %9.2f %14.1f\n", "ffmpeg ebur128 peak=true", wf, cf, mf / 1024
  printf "ffmpeg / --jobs 1 wall:   %5.2f  (goal: at least 3)\n", (w1 > 0 ? wf / w1 : 0)
  printf "--jobs 1 / --jobs 2 wall: %5.2f  (goal: at least 1.75 on two cores; %d here)\n", (w2 > 0 ? w1 / w2 : 0), cores
}'
