#!/usr/bin/env bash
# Starts a varnok.exe in Wine on the caller's X display, converts one
# Windows-1257 file to UTF-8 with a byte order mark through its "Single file"
# page, typing and pressing keys as a user does, and saves a screenshot of the
# window.
#   wine-window.sh VARNOK_EXE WORK_FOLDER SCREENSHOT_PNG
# DISPLAY (a private X server) and WINEPREFIX come from the caller.
set -euo pipefail
exe=$1
work=$2
shot=$3
: "${DISPLAY:?needs a private X display}" "${WINEPREFIX:?needs a Wine prefix}"

export LC_ALL=C.UTF-8
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

mkdir -p "$work"
input="$work/input.txt"
output="$work/output.txt"
rm -f "$output"
# "Ąžuolas ir šešėlis" in Windows-1257, CR LF.
printf '\xc0\xfeuolas ir \xf0e\xf0\xeblis\r\n' >"$input"
expected=$(printf '\xef\xbb\xbf\xc4\x84\xc5\xbeuolas ir \xc5\xa1e\xc5\xa1\xc4\x97lis\r\n' | od -An -tx1)

# Windows has its UI font; Debian's Wine keeps its own copy (fonts-wine) out
# of the prefix, and without it draws every dialog font in a serif face.
/usr/lib/wine/wine64 wineboot >/dev/null 2>&1
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
cp /usr/share/wine/fonts/tahoma*.ttf "$fonts/" 2>/dev/null || true

/usr/lib/wine/wine64 "$exe" >"$work/wine.log" 2>&1 &
program=$!
fail() {
  echo "window end to end ($exe): $*" >&2
  [ -n "${window:-}" ] && xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$shot" || true
  kill "$program" 2>/dev/null || true
  exit 1
}

# Searched again and again rather than with --sync: a search that meets a
# window Wine destroys meanwhile dies of the X error (BadWindow).
window=
for _ in $(seq 240); do
  window=$(xdotool search --onlyvisible --name '^Varnok$' 2>/dev/null | head -n 1) || true
  [ -n "$window" ] && break
  sleep 0.5
done
[ -n "$window" ] || fail "no window appeared"
sleep 2  # the first paint
xdotool windowfocus --sync "$window" || true

# Focus starts on the page tabs; the names are Windows names on drive Z:.
windows_name() { printf 'Z:%s' "$1"; }
xdotool key --window "$window" --delay 100 Tab
xdotool type --window "$window" --delay 20 "$(windows_name "$input")"
xdotool key --window "$window" --delay 100 Tab
xdotool type --window "$window" --delay 20 "$(windows_name "$output")"
# Past the auto-naming list, the check box and "Open input file" to "Convert".
xdotool key --window "$window" --delay 100 Tab Tab Tab Tab space

for _ in $(seq 60); do
  [ -s "$output" ] && break
  sleep 1
done
[ -s "$output" ] || fail "no output file"
sleep 1  # the results line
xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$shot"
kill "$program" 2>/dev/null || true
[ "$(od -An -tx1 "$output")" = "$expected" ] || fail "wrong bytes: $(od -An -tx1 "$output")"
echo "window end to end: converted in $(dirname "$exe"), screenshot $shot"
