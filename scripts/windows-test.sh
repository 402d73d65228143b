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

root=$(mktemp -d "${TMPDIR:-/tmp}/varnok-wine.XXXXXX")
xvfb=""
cleanup() {
  for prefix in "$root"/prefix-*; do
    if [ -d "$prefix" ]; then WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true; fi
  done
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
fresh() {  # VARIABLE [KIND]: a new folder under $root, removed at the end
  local folder
  folder=$(mktemp -d "$root/${2:-work}-XXXXXX")
  printf -v "$1" '%s' "$folder"
}

echo "== mingw build =="
cmake --preset mingw >/dev/null
cmake --build --preset mingw
build=build/mingw
wine=scripts/wine.sh

# Two lanes side by side, each in its own Wine prefixes, each counting into
# its own file: the console programs, and the window with its packages.
# They are printed in turn once both have ended.
passed() { echo pass >>"$root/$lane.count"; }
failed() { echo fail >>"$root/$lane.count"; }

console_lane() {
  lane=console
  fresh WINEPREFIX prefix
  export WINEPREFIX
  # One Wine process per test program: CTest's one per test case would spend
  # most of the time starting Wine.
  for exe in "$build"/tests/*/*_tests.exe; do
    echo "-- $(basename "$exe")"
    if "$wine" "$exe" --gtest_brief=1; then passed; else failed; fi
  done

  echo "-- system messages in Lithuanian"
  # Wine speaks the language of the Linux locale it is started in.
  local lithuanian
  lithuanian=$(LC_ALL=lt_LT.UTF-8 WINEDEBUG=-all /usr/lib/wine/wine64 \
    "$build"/tests/windows/windows_tests.exe --gtest_brief=1 --gtest_filter='WindowsReasons.*' 2>&1) ||
    true
  echo "$lithuanian"
  if grep -q 'PASSED  \] 1 test' <<<"$lithuanian"; then passed; else failed; fi

  echo "-- varnok-cli.exe end to end"
  local work
  fresh work
  printf '\xe0\xd8uolas\r\n' >"$work/$(printf '\xc5\xbeodynas.txt')"
  (
    cd "$work"
    "$OLDPWD/$wine" "$OLDPWD/$build/cli/varnok-cli.exe" convert --letters-only --to utf-8 \
      "$(printf '\xc5\xbeodynas.txt')" out.txt >log.txt
  )
  if grep -q 'Number of replaced letters: 2' "$work/log.txt" &&
     cmp -s "$work/out.txt" <(printf '\xc4\x85\xc5\xb2uolas\r\n'); then
    passed
  else
    echo "end to end failed: $(cat "$work/log.txt")" >&2
    failed
  fi
}

window_test() {  # name, varnok.exe: converts in the window, saves a screenshot
  echo "-- varnok.exe window: $1"
  local window_work
  fresh window_work
  if scripts/wine-window.sh "$2" "$window_work" "$screens/windows-$1.png"; then passed; else failed; fi
  /usr/lib/wine/wineserver -k 2>/dev/null || true
}

window_lane() {
  lane=window
  fresh WINEPREFIX prefix
  export WINEPREFIX
  rm -f "$build"/packages/*.zip
  (cd "$build" && cpack -G ZIP >/dev/null)
  local zip
  zip=$(ls "$build"/packages/*.zip)
  ls -l "$zip"

  if [ ! -x "$build/app/varnok.exe" ]; then
    echo "windows: left out the window, its tests, and the setup program (no Qt for Windows)"
    return
  fi
  screens=$build/screenshots
  mkdir -p "$screens"
  local x_folder
  fresh x_folder
  local display_file=$x_folder/display
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
  echo "$!" >"$root/xvfb.pid"
  for _ in $(seq 50); do [ -s "$display_file" ] && break; sleep 0.1; done
  DISPLAY=:$(cat "$display_file")
  export DISPLAY

  window_test build "$PWD/$build/app/varnok.exe"

  # A clean machine: a new prefix that has seen nothing but the zip.
  fresh WINEPREFIX prefix
  local unzipped="$WINEPREFIX/drive_c/Varnok"
  mkdir -p "$unzipped"
  (cd "$unzipped" && cmake -E tar xf "$OLDPWD/$zip")
  window_test zip "$(find "$unzipped" -name varnok.exe)"

  echo "-- setup program"
  cmake --build "$build" --target windows_setup >/dev/null
  local setup
  setup=$(ls "$build"/packages/*-setup.exe)
  ls -l "$setup"
  fresh WINEPREFIX prefix
  wine() { WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= /usr/lib/wine/wine64 "$@"; }
  wine "$setup" /S
  /usr/lib/wine/wineserver -w
  local user_dir installed start_menu open_with
  user_dir=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local | grep -v /Public/)
  installed="$user_dir/Programs/Varnok"
  start_menu=$(find "$WINEPREFIX/drive_c/users" -name Varnok.lnk)
  open_with=$(wine reg query 'HKCU\Software\Classes\Applications\varnok.exe\shell\open\command' 2>/dev/null || true)
  if [ -f "$installed/varnok.exe" ] && [ -n "$start_menu" ] && grep -q 'varnok.exe" "%1"' <<<"$open_with"; then
    passed
  else
    echo "setup did not install everything: $installed, start menu '$start_menu', $open_with" >&2
    failed
  fi
  window_test setup "$installed/varnok.exe"
  wine "$installed/Uninstall.exe" /S
  /usr/lib/wine/wineserver -w
  if [ ! -e "$installed" ] && [ -z "$(find "$WINEPREFIX/drive_c/users" -name Varnok.lnk)" ]; then
    passed
  else
    echo "uninstall left files behind: $(find "$installed" 2>/dev/null)" >&2
    failed
  fi
}

# A lane that stops on an error counts as a failure.
lane() {  # NAME PID
  local status=0
  wait "$2" || status=$?
  [ "$status" -eq 0 ] || { echo "the $1 lane stopped (status $status)"; echo fail >>"$root/$1.count"; }
}
console_lane >"$root/console.log" 2>&1 &
console=$!
window_lane >"$root/window.log" 2>&1 &
window=$!
lane console "$console"
lane window "$window"
[ -s "$root/xvfb.pid" ] && xvfb=$(cat "$root/xvfb.pid")
cat "$root/console.log" "$root/window.log"

pass_count=$(cat "$root"/*.count 2>/dev/null | grep -c pass || true)
fail_count=$(cat "$root"/*.count 2>/dev/null | grep -c fail || true)
echo "windows: $pass_count passed, $fail_count failed"
[ "$fail_count" -eq 0 ] && [ "$pass_count" -gt 0 ]
