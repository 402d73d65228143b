#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time,
# starting from the seed corpus in fuzz/corpus (which is not modified).
# FUZZ_SECONDS sets the time per target (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++ >/dev/null; then
  echo "clang++ not found: fuzzing skipped"
  exit 0
fi
seconds=${FUZZ_SECONDS:-30}
cmake --preset fuzz >/dev/null
# The fuzz targets only: the tests and programs are built and run in the
# dev and asan builds.
cmake --build --preset fuzz --target fuzzers

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fuzz() {  # TARGET: runs it, then prints its figures or its failure
  local name
  name=$(basename "$1")
  local seeds=fuzz/corpus/${name#fuzz_}
  mkdir -p "$work/$name"
  if "$1" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/$name-" \
    "$work/$name" "$seeds" 2>"$work/$name.log"; then
    echo "== $name: ${seconds}s =="
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$work/$name.log" | sed "s/^/  /"
  else
    echo "== $name: ${seconds}s =="
    tail -50 "$work/$name.log"
    mkdir -p build/fuzz-artifacts
    cp "$work/$name"-* build/fuzz-artifacts/ 2>/dev/null || true
    echo "$name found a failure; inputs kept in build/fuzz-artifacts" >&2
    return 1
  fi
}

# Each fuzzer is one thread: as many run at once as there are cores.
parallel=$(nproc)
running=0
failed=0
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  if [ "$running" -ge "$parallel" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
[ "$failed" -eq 0 ]
