#!/usr/bin/env bash
# The online version: builds the wasm preset, tests varnok.mjs against
# varnok-cli with node's test runner, then the page in headless Chromium
# (from disk and from a local static server). Needs a varnok-cli: build/release's
# (as test.sh builds it) or build/dev's.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/web-deps.sh

# emscripten 3.1.6 runs its optimizer with the system's node, which finds
# Debian's acorn only here.
export NODE_PATH=/usr/share/nodejs
cmake --preset wasm >/dev/null
cmake --build --preset wasm

cli=build/release/cli/varnok-cli
[ -x "$cli" ] || cli=build/dev/cli/varnok-cli
export VARNOK_WEB=build/wasm/web VARNOK_CLI=${VARNOK_CLI:-$cli}
node --test web/tests/
/usr/bin/python3 web/tests/browser_test.py
