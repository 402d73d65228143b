#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest: first
# the ordinary build, then the same tests under ASan + UBSan; then the online
# version, the optimised release, Windows under Wine, the Debian packages and
# the fuzzers. Warnings are errors in the dev and asan builds only. Each
# step's time is printed at the end.
set -euo pipefail
cd "$(dirname "$0")"

times=()
current=""
step() {  # NAME COMMAND...
  current=$1
  local start=$SECONDS
  shift
  "$@"
  times+=("$(printf '%6d s  %s' $((SECONDS - start)) "$current")")
  current=""
}
print_times() {
  echo "== step times =="
  printf '%s\n' "${times[@]}"
  [ -z "$current" ] || echo "  (failed in: $current)"
  printf '%6d s  in all\n' "$SECONDS"
}
trap print_times EXIT

step setup scripts/setup.sh clang libclang-rt-14-dev
step format scripts/check-format.sh

export QT_QPA_PLATFORM=offscreen
preset() {  # NAME: configure, build, run the tests
  echo "== $1 build =="
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  ctest --preset "$1" -j2
}
step dev preset dev
step asan preset asan

# The online version: the wasm build, its module against build/dev's
# varnok-cli, and the page in headless Chromium.
echo "== online version =="
step web scripts/web-test.sh

# Built, not run: the optimised build is what users and packagers make, and
# it must keep building (its warnings are shown, not errors). The tests are
# built and run in the two builds above.
release() {
  echo "== release build =="
  cmake --preset release >/dev/null
  cmake --build --preset release
}
step release release

# The README's plain build uses CMake's default generator, Makefiles, which
# create no output folders for custom rules; the catalogue is the rule that
# needs one (a full build there would cost minutes).
catalogue() {
  echo "== Makefile build of the catalogue =="
  cmake -S . -B build/make -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/make --target varnok_qm
}
step makefile catalogue

# The command line and the window for Windows under Wine, the Debian
# packages, and the fuzzers.
step windows scripts/windows-test.sh
step deb scripts/deb-test.sh
step fuzz scripts/fuzz.sh
