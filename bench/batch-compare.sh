#!/usr/bin/env bash
# Times `varnok-cli batch` against `cp -r` of the same tree, in the same run:
# 10,000 files of 2 KiB of Lithuanian text in Windows-1257, in 100 folders,
# converted to UTF-8. Batch cost is per-file overhead, so the copy is the
# yardstick; the aim is at most 3 times its time.
#   bench/batch-compare.sh [ROUNDS]   (default 7; the median is reported)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}

cmake --preset release >/dev/null
cmake --build --preset release -j2 --target varnok-cli >/dev/null
cli=$PWD/build/release/cli/varnok-cli

work=$(mktemp -d "${TMPDIR:-/tmp}/varnok-batch-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The tree: distinct 2 KiB slices of real text, repeated where the corpus is
# shorter than 10,000 slices.
bench/make-corpus.sh "$work/corpus.utf8"
"$cli" convert --from utf-8 --to cp1257 "$work/corpus.utf8" "$work/corpus.cp1257" >/dev/null
files_per_folder=100
slice=2048
need=$((100 * files_per_folder * slice))
: >"$work/long"
while [ "$(stat -c %s "$work/long")" -lt "$need" ]; do
  cat "$work/corpus.cp1257" >>"$work/long"
done
mkdir "$work/tree"
for d in $(seq -w 0 99); do
  mkdir "$work/tree/d$d"
  dd if="$work/long" bs=$slice skip=$((10#$d * files_per_folder)) count=$files_per_folder \
    status=none | split -b $slice -d -a 2 --additional-suffix=.txt - "$work/tree/d$d/f"
done
count=$(find "$work/tree" -type f -name '*.txt' | wc -l)
[ "$count" -eq 10000 ] || { echo "made $count files, not 10000" >&2; exit 1; }

run_cp() { cp -r "$work/tree" "$work/out"; }
run_batch() {
  "$cli" batch --from cp1257 --to utf-8 --extensions txt --recursive "$work/tree" "$work/out" \
    >"$work/batch.log"
}

# Microseconds one command takes, starting from an empty output tree with
# the previous run's writes already on disk.
time_us() {
  rm -rf "$work/out"
  sync
  local t0 t1
  t0=$(date +%s%N)
  "$@"
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Caches cannot be dropped here, so both start warm.
time_us run_cp >/dev/null
time_us run_batch >/dev/null
grep -qx 'Number of converted files: 10000' "$work/batch.log" ||
  { echo "batch did not convert 10000 files:" >&2; cat "$work/batch.log" >&2; exit 1; }

cp_times=()
batch_times=()
for ((i = 0; i < rounds; i++)); do
  # Alternate the order so neither always runs after the other.
  if ((i % 2 == 0)); then
    cp_times+=("$(time_us run_cp)")
    batch_times+=("$(time_us run_batch)")
  else
    batch_times+=("$(time_us run_batch)")
    cp_times+=("$(time_us run_cp)")
  fi
done

cp_median=$(printf '%s\n' "${cp_times[@]}" | median)
batch_median=$(printf '%s\n' "${batch_times[@]}" | median)
awk -v c="$cp_median" -v b="$batch_median" -v n="$rounds" 'BEGIN {
  printf "10000 files of 2 KiB in 100 folders, median of %d rounds\n", n
  printf "  cp -r                 %8.1f ms\n", c / 1000
  printf "  varnok-cli batch      %8.1f ms\n", b / 1000
  printf "  ratio                 %8.2f x (aim: at most 3)\n", b / c
}'
echo "  all cp -r (us):   ${cp_times[*]}"
echo "  all batch (us):   ${batch_times[*]}"
