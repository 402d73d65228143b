#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest: first
# the optimised release build (the one users and the packages get), then the
# same tests under ASan + UBSan; then the online version, Windows under Wine,
# the Debian packages and the fuzzers. Warnings are errors in the asan build
# (as in the dev preset); the release build shows them. Each step's time is
# printed at the end.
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

# A later step's build starts early at the lowest priority, so it takes only
# the time a step leaves idle (the tests' last minutes, the browser, Wine).
# The step that needs it waits for it, then builds whatever is left in the
# foreground, where any error shows; the early build's log is kept beside.
declare -A early=()
build_early() {  # PRESET [TARGET]
  mkdir -p build
  setsid bash -c 'cmake --preset "$1" >/dev/null &&
                  exec nice -n 19 cmake --build --preset "$1" ${2:+--target "$2"}' \
    build-early "$@" >"build/$1-early.log" 2>&1 &
  early[$1]=$!
}
join_early() {  # PRESET
  [ -n "${early[$1]:-}" ] || return 0
  wait "${early[$1]}" || echo "(the early $1 build stopped; the step builds it again)"
  unset "early[$1]"
}
after_early() {  # PRESET COMMAND...
  join_early "$1"
  shift
  "$@"
}
finish() {
  for pid in "${early[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  print_times
}
trap finish EXIT

setup() {
  scripts/setup.sh clang libclang-rt-14-dev
  scripts/web-deps.sh  # before the wasm build, which may start early
}
step setup setup
step format scripts/check-format.sh

export QT_QPA_PLATFORM=offscreen
preset() {  # NAME NEXT...: configure, build, start the next builds early, run the tests
  local name=$1
  shift
  echo "== $name build =="
  join_early "$name"
  cmake --preset "$name" >/dev/null
  cmake --build --preset "$name"
  for next in "$@"; do build_early $next; done
  ctest --preset "$name" -j2
}
# One optimised build serves the tests, the benchmarks' build check and the
# Debian packages; the debug build's checks run under the sanitizers below.
step release preset release asan
step asan preset asan wasm "fuzz fuzzers"

# The online version: the wasm build, its module against build/release's
# varnok-cli, and the page in headless Chromium. Windows' build goes on
# beside it.
echo "== online version =="
build_early mingw
step web after_early wasm scripts/web-test.sh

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
step windows after_early mingw scripts/windows-test.sh
step deb scripts/deb-test.sh
step fuzz after_early fuzz scripts/fuzz.sh
