#!/usr/bin/env bash
# Times `varnok-cli batch` against `cp -r` of the same tree, in the same run,
# on trees of Lithuanian text in Windows-1257 converted to UTF-8:
#   - 10,000 files of 2 KiB in 100 folders, the charset named;
#   - the same, the charset autodetected;
#   - 1,000 files of 256 KiB in 10 folders, the charset named.
# Batch cost is per-file overhead, so the copy is the yardstick; the aim is
# at most its time. The load of the machine is printed with the figures.
#   bench/batch-compare.sh [ROUNDS] [JOBS]   (default 7 rounds, the median
#                                             reported; JOBS for --jobs)
#   VARNOK_CLI=/path/to/varnok-cli bench/batch-compare.sh
#                               times that build instead (an older one, to
#                               compare), leaving the tree's build alone
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}
jobs=${2:-}

cli=$(bench/varnok-cli.sh)

work=$(mktemp -d "${TMPDIR:-/tmp}/varnok-batch-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

bench/make-corpus.sh "$work/corpus.utf8"
"$cli" convert --from utf-8 --to cp1257 "$work/corpus.utf8" "$work/corpus.cp1257" >/dev/null

# make_tree DIR FOLDERS FILES_PER_FOLDER SLICE: distinct slices of real text,
# repeated where the corpus is shorter than the tree.
make_tree() {
  local dir=$1 folders=$2 per=$3 slice=$4
  local need=$((folders * per * slice))
  : >"$work/long"
  while [ "$(stat -c %s "$work/long")" -lt "$need" ]; do
    cat "$work/corpus.cp1257" >>"$work/long"
  done
  mkdir "$dir"
  for ((d = 0; d < folders; d++)); do
    local sub
    sub=$(printf 'd%02d' "$d")
    mkdir "$dir/$sub"
    dd if="$work/long" bs="$slice" skip=$((d * per)) count="$per" status=none |
      split -b "$slice" -d -a 3 --additional-suffix=.txt - "$dir/$sub/f"
  done
  rm "$work/long"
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

# compare TITLE TREE FILES FROM
compare() {
  local title=$1 tree=$2 files=$3 from=$4
  run_cp() { cp -r "$tree" "$work/out"; }
  # Detection refuses the odd slice that holds no letters (status 1).
  run_batch() {
    "$cli" batch --from "$from" --to utf-8 --extensions txt --recursive ${jobs:+--jobs "$jobs"} \
      "$tree" "$work/out" >"$work/batch.log" 2>"$work/batch.err" || [ $? -eq 1 ]
  }
  # Caches cannot be dropped here, so both start warm.
  time_us run_cp >/dev/null
  time_us run_batch >/dev/null
  if [ "$from" = auto ]; then
    grep -q "Number of converted files:" "$work/batch.log" ||
      { echo "batch failed:" >&2; cat "$work/batch.err" >&2; exit 1; }
  else
    grep -qx "Number of converted files: $files" "$work/batch.log" ||
      { echo "batch did not convert $files files:" >&2; cat "$work/batch.log" >&2; exit 1; }
  fi

  local cp_times=() batch_times=() i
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
  local cp_median batch_median
  cp_median=$(printf '%s\n' "${cp_times[@]}" | median)
  batch_median=$(printf '%s\n' "${batch_times[@]}" | median)
  awk -v t="$title" -v c="$cp_median" -v b="$batch_median" -v n="$rounds" \
    -v l="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
    printf "%s, median of %d rounds (load %s)\n", t, n, l
    printf "  cp -r                 %8.1f ms\n", c / 1000
    printf "  varnok-cli batch      %8.1f ms\n", b / 1000
    printf "  ratio                 %8.2f x (aim: at most 1)\n", b / c
  }'
  echo "  $(sed -n 2p "$work/batch.log")"
  echo "  all cp -r (us):   ${cp_times[*]}"
  echo "  all batch (us):   ${batch_times[*]}"
}

make_tree "$work/small" 100 100 2048
[ "$(find "$work/small" -type f -name '*.txt' | wc -l)" -eq 10000 ] ||
  { echo "the small tree is not 10000 files" >&2; exit 1; }
compare "10000 files of 2 KiB in 100 folders, cp1257 named" "$work/small" 10000 cp1257
compare "10000 files of 2 KiB in 100 folders, autodetected" "$work/small" 10000 auto
rm -rf "$work/small"
make_tree "$work/large" 10 100 262144
compare "1000 files of 256 KiB in 10 folders, cp1257 named" "$work/large" 1000 cp1257
