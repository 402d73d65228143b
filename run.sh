#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev

cli=build/dev/cli/varnok-cli
"$cli" --help
sample=$(mktemp -d)
trap 'rm -rf "$sample"' EXIT
# "Ąžuolas šlama" in Windows-1257.
printf '\xc0\xfeuolas \xf0lama\n' > "$sample/sample.txt"
echo
echo "\$ varnok-cli convert --to utf-8 sample.txt sample_out.txt"
"$cli" convert --to utf-8 "$sample/sample.txt" "$sample/sample_out.txt"
cat "$sample/sample_out.txt"
