#!/usr/bin/env bash
# Sets up, builds and runs every test under a virtual display.
#   tools/test.sh             optimised build in build/
#   tools/test.sh --sanitize  the same tests built with AddressSanitizer and UBSan, in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-dependencies.sh

if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-asan
  tools/build.sh "$build_dir" -DAMPLISCAN_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAMPLISCAN_BUILD_BENCHMARKS=OFF
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
else
  build_dir=build
  tools/build.sh "$build_dir"
fi

xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
