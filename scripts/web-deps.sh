#!/usr/bin/env bash
# The zip library the online version's page bundles, exactly as
# web/package-lock.json pins it, into web/node_modules; the wasm build itself
# then needs no network. Does nothing when the lock file has not changed.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v npm >/dev/null || scripts/setup.sh npm
if [ ! -e web/node_modules/.package-lock.json ] ||
   [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund)
fi
