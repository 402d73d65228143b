#!/usr/bin/env bash
# Runs a Windows program in Debian's Wine, headless and quiet. Without a
# WINEPREFIX of the caller's, a per-user prefix in the temporary folder is
# used (made on the first run, which takes a few seconds).
set -euo pipefail
# Names pass between Linux and Windows as UTF-8 whatever the caller's locale.
export LC_ALL=C.UTF-8
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${WINEPREFIX:-${TMPDIR:-/tmp}/varnok-wine-$(id -u)}
# No window, and no offer to fetch Mono or Gecko on the first run.
unset DISPLAY WAYLAND_DISPLAY
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec /usr/lib/wine/wine64 "$@"
