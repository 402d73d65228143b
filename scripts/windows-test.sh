#!/usr/bin/env bash
# Cross-builds the command line and its tests for Windows (mingw preset),
# runs every test program in Wine, once each, then the built varnok-cli.exe
# end to end, and makes the zip (build/mingw/packages/).
set -euo pipefail
cd "$(dirname "$0")/.."

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/varnok-wine.XXXXXX")
export WINEPREFIX
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT

echo "== mingw build =="
cmake --preset mingw >/dev/null
cmake --build --preset mingw
build=build/mingw
wine=scripts/wine.sh

# One Wine process per test program: CTest's one per test case would spend
# most of the time starting Wine.
failed=0
passed=0
for exe in "$build"/tests/*/*_tests.exe; do
  echo "-- $(basename "$exe")"
  if "$wine" "$exe" --gtest_brief=1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done

echo "-- system messages in Lithuanian"
# Wine speaks the language of the Linux locale it is started in.
lithuanian=$(LC_ALL=lt_LT.UTF-8 WINEDEBUG=-all /usr/lib/wine/wine64 \
  "$build"/tests/windows/windows_tests.exe --gtest_brief=1 --gtest_filter='WindowsReasons.*' 2>&1) ||
  true
echo "$lithuanian"
if grep -q 'PASSED  \] 1 test' <<<"$lithuanian"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
fi

echo "-- varnok-cli.exe end to end"
work=$(mktemp -d)
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX" "$work"' EXIT
printf '\xe0\xd8uolas\r\n' >"$work/$(printf '\xc5\xbeodynas.txt')"
(
  cd "$work"
  "$OLDPWD/$wine" "$OLDPWD/$build/cli/varnok-cli.exe" convert --letters-only --to utf-8 \
    "$(printf '\xc5\xbeodynas.txt')" out.txt >log.txt
)
if grep -q 'Number of replaced letters: 2' "$work/log.txt" &&
   cmp -s "$work/out.txt" <(printf '\xc4\x85\xc5\xb2uolas\r\n'); then
  passed=$((passed + 1))
else
  echo "end to end failed: $(cat "$work/log.txt")" >&2
  failed=$((failed + 1))
fi

(cd "$build" && cpack -G ZIP >/dev/null)
ls "$build"/packages/*.zip
echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
