#!/usr/bin/env bash
# Cross-builds both programs and their tests for Windows (mingw preset), runs
# every test program in Wine, once each, then varnok-cli.exe end to end, and
# makes the zip (build/mingw/packages/). With a Qt for Windows (see
# cmake/mingw-dependencies.cmake) it also drives varnok.exe's window on a
# private X display: from the build tree, from the zip unpacked into a fresh
# Wine prefix, and installed by the setup program into another, which is then
# uninstalled. Screenshots go to build/mingw/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."

temporary=()
xvfb=""
cleanup() {
  for prefix in "${temporary[@]}"; do
    WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
  done
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "${temporary[@]}"
}
trap cleanup EXIT
fresh() {  # VARIABLE: a new temporary folder, removed at the end
  local folder
  folder=$(mktemp -d "${TMPDIR:-/tmp}/varnok-wine.XXXXXX")
  temporary+=("$folder")
  printf -v "$1" '%s' "$folder"
}

fresh WINEPREFIX
export WINEPREFIX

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
fresh work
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

rm -f "$build"/packages/*.zip
(cd "$build" && cpack -G ZIP >/dev/null)
zip=$(ls "$build"/packages/*.zip)
ls -l "$zip"

window_test() {  # name, varnok.exe: converts in the window, saves a screenshot
  echo "-- varnok.exe window: $1"
  local window_work
  fresh window_work
  if scripts/wine-window.sh "$2" "$window_work" "$screens/windows-$1.png"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
  /usr/lib/wine/wineserver -k 2>/dev/null || true
}

if [ ! -x "$build/app/varnok.exe" ]; then
  echo "windows: left out the window, its tests, and the setup program (no Qt for Windows)"
else
  screens=$build/screenshots
  mkdir -p "$screens"
  fresh x_folder
  display_file=$x_folder/display
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$display_file" ] && break; sleep 0.1; done
  DISPLAY=:$(cat "$display_file")
  export DISPLAY

  window_test build "$PWD/$build/app/varnok.exe"

  # A clean machine: a new prefix that has seen nothing but the zip.
  fresh WINEPREFIX
  unzipped="$WINEPREFIX/drive_c/Varnok"
  mkdir -p "$unzipped"
  (cd "$unzipped" && cmake -E tar xf "$OLDPWD/$zip")
  window_test zip "$(find "$unzipped" -name varnok.exe)"

  echo "-- setup program"
  cmake --build "$build" --target windows_setup >/dev/null
  setup=$(ls "$build"/packages/*-setup.exe)
  ls -l "$setup"
  fresh WINEPREFIX
  wine() { WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= /usr/lib/wine/wine64 "$@"; }
  wine "$setup" /S
  /usr/lib/wine/wineserver -w
  user_dir=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local | grep -v /Public/)
  installed="$user_dir/Programs/Varnok"
  start_menu=$(find "$WINEPREFIX/drive_c/users" -name Varnok.lnk)
  open_with=$(wine reg query 'HKCU\Software\Classes\Applications\varnok.exe\shell\open\command' 2>/dev/null || true)
  if [ -f "$installed/varnok.exe" ] && [ -n "$start_menu" ] && grep -q 'varnok.exe" "%1"' <<<"$open_with"; then
    passed=$((passed + 1))
  else
    echo "setup did not install everything: $installed, start menu '$start_menu', $open_with" >&2
    failed=$((failed + 1))
  fi
  window_test setup "$installed/varnok.exe"
  wine "$installed/Uninstall.exe" /S
  /usr/lib/wine/wineserver -w
  if [ ! -e "$installed" ] && [ -z "$(find "$WINEPREFIX/drive_c/users" -name Varnok.lnk)" ]; then
    passed=$((passed + 1))
  else
    echo "uninstall left files behind: $(find "$installed" 2>/dev/null)" >&2
    failed=$((failed + 1))
  fi
fi

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
