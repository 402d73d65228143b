#!/usr/bin/env bash
# Times the window's whole-text batch run (offscreen, by varnok-window-bench)
# against `varnok-cli batch` on the same tree, in paired runs: 10,000 files
# of 2 KiB of Lithuanian text in Windows-1257, in 100 folders, the charset
# autodetected, written as UTF-8. The aim is at most 1.5x the command line's
# time. The load of the machine is printed with the figures.
#   bench/window-batch-compare.sh [ROUNDS] [JOBS]   (default 7 rounds, the
#                                                    medians reported; JOBS
#                                                    for both, default one
#                                                    per core)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}
jobs=${2:-}

cmake --preset release >/dev/null
cmake --build --preset release -j2 --target varnok-cli varnok-window-bench >/dev/null
cli=$PWD/build/release/cli/varnok-cli
window=$PWD/build/release/bench/varnok-window-bench

work=$(mktemp -d "${TMPDIR:-/tmp}/varnok-window-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

bench/make-corpus.sh "$work/corpus.utf8"
"$cli" convert --from utf-8 --to cp1257 "$work/corpus.utf8" "$work/corpus.cp1257" >/dev/null

# 100 folders of 100 distinct 2 KiB slices of real text, the corpus repeated
# where it is shorter than the tree.
need=$((10000 * 2048))
: >"$work/long"
while [ "$(stat -c %s "$work/long")" -lt "$need" ]; do
  cat "$work/corpus.cp1257" >>"$work/long"
done
mkdir "$work/tree"
for ((d = 0; d < 100; d++)); do
  sub=$(printf 'd%02d' "$d")
  mkdir "$work/tree/$sub"
  dd if="$work/long" bs=2048 skip=$((d * 100)) count=100 status=none |
    split -b 2048 -d -a 3 --additional-suffix=.txt - "$work/tree/$sub/f"
done
rm "$work/long"

# Microseconds of one run of the command line, from an empty output tree.
run_cli() {
  rm -rf "$work/out"
  sync
  local t0 t1
  t0=$(date +%s%N)
  # Detection refuses the odd slice that holds no letters (status 1).
  "$cli" batch --to utf-8 --extensions txt --recursive ${jobs:+--jobs "$jobs"} \
    "$work/tree" "$work/out" >"$work/cli.log" 2>"$work/cli.err" || [ $? -eq 1 ]
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000))
}
# The window times its own run, from the click on Start to the summary;
# starting the program is not part of it.
run_window() {
  rm -rf "$work/out"
  mkdir "$work/out"
  sync
  "$window" "$work/tree" "$work/out" ${jobs:+"$jobs"} >"$work/window.log" 2>"$work/window.err"
  head -1 "$work/window.log"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Both start warm.
run_cli >/dev/null
run_window >/dev/null
cli_converted=$(grep "Number of converted files:" "$work/cli.log")
window_converted=$(grep "Number of converted files:" "$work/window.log")
[ "$cli_converted" = "$window_converted" ] ||
  { echo "the two runs differ: $cli_converted / $window_converted" >&2; exit 1; }

cli_times=() window_times=() ratios=()
for ((i = 0; i < rounds; i++)); do
  # Alternate the order so neither always runs after the other.
  if ((i % 2 == 0)); then
    c=$(run_cli)
    w=$(run_window)
  else
    w=$(run_window)
    c=$(run_cli)
  fi
  cli_times+=("$c")
  window_times+=("$w")
  ratios+=("$(awk -v w="$w" -v c="$c" 'BEGIN { printf "%.3f", w / c }')")
done
cli_median=$(printf '%s\n' "${cli_times[@]}" | median)
window_median=$(printf '%s\n' "${window_times[@]}" | median)
ratio_median=$(printf '%s\n' "${ratios[@]}" | median)
awk -v c="$cli_median" -v w="$window_median" -v r="$ratio_median" -v n="$rounds" \
  -v l="$(cut -d' ' -f1-3 /proc/loadavg)" -v j="${jobs:-one per core}" 'BEGIN {
  printf "10000 files of 2 KiB in 100 folders, autodetected, jobs %s, median of %d rounds (load %s)\n", j, n, l
  printf "  varnok-cli batch      %8.1f ms\n", c / 1000
  printf "  window batch          %8.1f ms\n", w / 1000
  printf "  ratio of the medians  %8.2f x\n", w / c
  printf "  median paired ratio   %8.2f x (aim: at most 1.5)\n", r
}'
echo "  $window_converted"
echo "  all cli (us):     ${cli_times[*]}"
echo "  all window (us):  ${window_times[*]}"
echo "  paired ratios:    ${ratios[*]}"
