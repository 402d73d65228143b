#!/usr/bin/env bash
# A batch run over a large, deep tree: 100,000 small files across 20 levels,
# converted by `varnok-cli batch`. Reports the run's time and peak memory,
# which must stay bounded (the file list of a run is the only thing that
# grows with the tree).
#   bench/big-tree.sh [FILES] [LEVELS]   (defaults 100000 and 20)
set -euo pipefail
cd "$(dirname "$0")/.."
files=${1:-100000}
levels=${2:-20}

scripts/setup.sh time
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target varnok-cli >/dev/null
cli=$PWD/build/release/cli/varnok-cli

work=$(mktemp -d "${TMPDIR:-/tmp}/varnok-big-tree.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Level k holds files/levels files and the folder of level k+1.
per_level=$((files / levels))
dir=$work/tree
sample=$(printf 'Labas \xe0\xe8\xe6\xeb\xe1 rytas\n')
for ((level = 1; level <= levels; level++)); do
  dir=$dir/level$level
  mkdir -p "$dir"
  for ((i = 0; i < per_level; i++)); do
    printf '%s %d\n' "$sample" "$i" >"$dir/f$i.txt"
  done
done
made=$(find "$work/tree" -type f | wc -l)
echo "tree: $made files in $levels levels"

/usr/bin/time -f "%e %M" -o "$work/time" \
  "$cli" batch --from cp1257 --to utf-8 --extensions txt --recursive "$work/tree" "$work/out" \
  >"$work/log"
read -r seconds peak_kib <"$work/time"
tail -2 "$work/log"
converted=$(find "$work/out" -type f | wc -l)
printf 'time %s s, peak memory %d MiB, %d output files\n' "$seconds" $((peak_kib / 1024)) "$converted"
