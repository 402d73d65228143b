#!/usr/bin/env bash
# Prints the path of the varnok-cli to time: $VARNOK_CLI when set (an older
# build, to compare, leaving the tree's build alone), else the release
# build's, built first. Run from the checkout's root.
set -euo pipefail
if [ -n "${VARNOK_CLI:-}" ]; then
  realpath "$VARNOK_CLI"
else
  cmake --preset release >/dev/null
  cmake --build --preset release -j2 --target varnok-cli >/dev/null
  echo "$PWD/build/release/cli/varnok-cli"
fi
