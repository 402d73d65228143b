#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest: first
# the ordinary build, then the same tests under ASan + UBSan.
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

# The command line for Windows under Wine, and the Debian package.
scripts/windows-test.sh
scripts/deb-test.sh

if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh
fi
