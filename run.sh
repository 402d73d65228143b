#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev

cli=build/dev/cli/varnok-cli
if [ -x "$cli" ]; then
  "$cli" --help
  sample=$(mktemp -d)
  # "Ąžuolas šlama" in Windows-1257.
  printf '\xc0\xfeuolas \xf0lama\n' > "$sample/sample.txt"
  echo
  echo "\$ varnok-cli convert --to utf-8 sample.txt sample_out.txt"
  "$cli" convert --to utf-8 "$sample/sample.txt" "$sample/sample_out.txt"
  cat "$sample/sample_out.txt"
  rm -rf "$sample"
  echo
fi

app=build/dev/app/varnok
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Built $app, but there is no display to open it on (\$DISPLAY and \$WAYLAND_DISPLAY are empty)."
  echo "Run it from a desktop session, or headless under a virtual X server:"
  echo "  xvfb-run -a $app"
  exit 0
fi
exec "$app"
