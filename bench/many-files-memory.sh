#!/usr/bin/env bash
# Peak memory of ampliscan-cli over many files: N WAV files of 12 s (stereo 44.1 kHz 16-bit, a
# second of tone and then a hole in the file, so the folder takes little disk space) measured
# with --jobs 2. Goal: peak memory flat in the number of files, under 128 MiB for 10,000 files.
# Run by hand, never part of the tests:
#   bench/many-files-memory.sh [N] [FOLDER]   (defaults: 10000, build/bench-many-N)
# AMPLISCAN_BUILD_DIR picks another build folder than build/ (keep it an optimised build).
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
count="${1:-10000}"
folder="$(realpath -m -- "${2:-$repo/build/bench-many-$count}")"
cd "$repo"
build_dir="${AMPLISCAN_BUILD_DIR:-build}"
cli="$build_dir/stage/bin/ampliscan-cli"

if ! dpkg-query -W -f='${Status}' time 2>/dev/null | grep -q "install ok installed"; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends time >&2
fi
[ -x "$cli" ] || tools/build.sh "$build_dir" >&2

if [ ! -f "$folder/.complete" ]; then
  echo "Writing $count files into $folder" >&2
  mkdir -p "$folder"
  python3 - "$folder" "$count" <<'PY'
import math, os, struct, sys
folder, count = sys.argv[1], int(sys.argv[2])
rate, channels, seconds = 44100, 2, 12
data_size = rate * channels * 2 * seconds
header = b"RIFF" + struct.pack("<I", 36 + data_size) + b"WAVEfmt " + struct.pack(
    "<IHHIIHH", 16, 1, channels, rate, rate * channels * 2, channels * 2, 16) + b"data" + struct.pack("<I", data_size)
for i in range(count):
    frequency = 220.0 + (i % 50) * 10.0
    tone = b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * frequency * n / rate))) * channels
                    for n in range(rate))
    path = os.path.join(folder, "Track %05d.wav" % i)
    with open(path, "wb") as f:
        f.write(header + tone)
    os.truncate(path, len(header) + data_size)
PY
  touch "$folder/.complete"
fi

out="$(mktemp)"
trap 'rm -f "$out"' EXIT
/usr/bin/time -v -o "$out" "$cli" --jobs 2 -q -f json "$folder" >/dev/null || true
grep -E "Elapsed|Maximum resident" "$out"
