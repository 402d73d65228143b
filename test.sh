#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest: first
# the ordinary build, then the same tests under ASan + UBSan; then builds the
# optimised release. Warnings are errors in the first two only.
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup.sh clang libclang-rt-14-dev

scripts/check-format.sh

export QT_QPA_PLATFORM=offscreen
for preset in dev asan; do
  echo "== $preset build =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j2
done

# The online version: the wasm build, its module against build/dev's
# varnok-cli, and the page in headless Chromium.
echo "== online version =="
scripts/web-test.sh

# Built, not run: the optimised build is what users and packagers make, and
# it must keep building (its warnings are shown, not errors).
echo "== release build =="
cmake --preset release >/dev/null
cmake --build --preset release

# The README's plain build uses CMake's default generator, Makefiles, which
# create no output folders for custom rules; the catalogue is the rule that
# needs one (a full build there would cost minutes).
echo "== Makefile build of the catalogue =="
cmake -S . -B build/make -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/make --target varnok_qm

# The command line for Windows under Wine, and the Debian package.
scripts/windows-test.sh
scripts/deb-test.sh

if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh
fi
