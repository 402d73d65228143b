#!/usr/bin/env bash
# Whole-process times of `varnok-cli convert` on 256 MiB files, beside
# `dd bs=128K` copying the same file and glibc's iconv doing the same
# conversion, with the peak memory of each, in both modes. The input is real
# Lithuanian text (bench/make-corpus.sh) repeated, put into each charset by
# varnok-cli.
#
#   bench/compare.sh [RUNS]     RUNS paired rounds (default 5): the best times,
#                               and the medians of the rounds' ratios
#   VARNOK_CLI=/path/to/varnok-cli bench/compare.sh
#                               times that build instead (an older one, to
#                               compare), leaving the tree's build alone
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
size=$((256 << 20))

scripts/setup.sh time  # GNU time measures the peak memory
cli=$(bench/varnok-cli.sh)

work=$(mktemp -d "${TMPDIR:-/tmp}/varnok-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Repeats file $1 into $2 until it is exactly $size bytes.
repeat_to_size() {
  cp "$1" "$2.part"
  while [ "$(stat -c %s "$2.part")" -lt "$size" ]; do
    cat "$2.part" "$2.part" > "$2.next"
    mv "$2.next" "$2.part"
  done
  head -c "$size" "$2.part" > "$2"
  rm "$2.part"
}

echo "Making the 256 MiB inputs in $work ..."
bench/make-corpus.sh "$work/corpus.utf-8"
for charset in cp1257 cp775 cp770 cp772 iso-8859-4; do
  "$cli" convert --from utf-8 --to "$charset" "$work/corpus.utf-8" "$work/corpus.$charset" >/dev/null
done
for charset in utf-8 cp1257 cp775 cp770 cp772 iso-8859-4; do
  repeat_to_size "$work/corpus.$charset" "$work/in.$charset"
done

# Runs a command $runs times, its standard output to $out_to (default
# /dev/null), each time on a fresh output file after the previous run's dirty
# pages are written; prints the best wall time in nanoseconds and the largest
# peak memory in KiB.
measure() {
  local best="" peak=0 stats="$work/stats" target=${out_to:-/dev/null}
  for ((r = 0; r < runs; r++)); do
    rm -f "$work/out"
    sync
    local start end
    start=$(date +%s%N)
    local code=0
    /usr/bin/time -f %M -o "$stats" "$@" >"$target" 2>/dev/null || code=$?
    # iconv -c says by its status that it left characters out; that is expected.
    if [ "$code" -ne 0 ] && [ "$1" != iconv ]; then
      echo "warning: $1 exited with status $code" >&2
    fi
    end=$(date +%s%N)
    local ns=$((end - start))
    if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
    local kib
    kib=$(tail -n 1 "$stats")
    if [ "$kib" -gt "$peak" ]; then peak=$kib; fi
  done
  echo "$best $peak"
}

seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# name | input | varnok-cli arguments | iconv arguments | goals: x dd, iconv/varnok, MiB
letters="1.5 4 32"
whole="1.0 8 16"
detected="1.15 8 16"  # whole text, the charset detected while converting
cases=(
  "cp1257 -> utf-8|cp1257|--letters-only --from cp1257 --to utf-8|-f CP1257 -t UTF-8|$letters"
  "utf-8 -> cp1257|utf-8|--letters-only --from utf-8 --to cp1257|-c -f UTF-8 -t CP1257|$letters"
  "cp775 -> cp1257|cp775|--letters-only --from cp775 --to cp1257|-c -f CP775 -t CP1257|$letters"
  "auto(cp770) -> utf-8|cp770|--letters-only --to utf-8|-f CP770 -t UTF-8|$letters"
  "W cp1257 -> utf-8|cp1257|--from cp1257 --to utf-8|-f CP1257 -t UTF-8|$whole"
  "W utf-8 -> cp1257|utf-8|--from utf-8 --to cp1257|-c -f UTF-8 -t CP1257|$whole"
  "W utf-8 -> cp775|utf-8|--from utf-8 --to cp775|-c -f UTF-8 -t CP775|$whole"
  "W cp775 -> cp1257|cp775|--from cp775 --to cp1257|-c -f CP775 -t CP1257|$whole"
  "W cp772 -> utf-8|cp772|--from cp772 --to utf-8|-f CP772 -t UTF-8|$whole"
  "W iso-8859-4 -> cp770|iso-8859-4|--from iso-8859-4 --to cp770|-c -f ISO-8859-4 -t CP770|$whole"
  "W utf-8 -> utf-8-bom|utf-8|--from utf-8 --to utf-8-bom|-f UTF-8 -t UTF-8|$whole"
  "W auto(cp770) -> utf-8|cp770|--to utf-8|-f CP770 -t UTF-8|$detected"
  "W auto(utf-8) -> cp1257|utf-8|--to cp1257|-c -f UTF-8 -t CP1257|$detected"
  # Some of its lines read better in another page: the line-by-line look
  # for a second charset (issue 26) runs beside the detection.
  "W auto(cp1257) -> utf-8|cp1257|--to utf-8|-f CP1257 -t UTF-8|$detected"
)

echo
echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) CPUs," \
  "Linux $(uname -r); $runs paired rounds (best times, median ratios), files in the page cache"
printf '\n%-24s %9s %9s %9s %8s %8s %10s %10s\n' conversion "dd s" "varnok s" "iconv s" \
  "x dd" "iconv/v" "varnok MiB" "iconv MiB"
status=0
for c in "${cases[@]}"; do
  IFS='|' read -r name input args iconv_args goals <<<"$c"
  read -r goal_dd goal_iconv goal_mib <<<"$goals"
  in="$work/in.$input"
  cat "$in" >/dev/null  # in the page cache for every contender
  # Paired rounds: dd, varnok-cli and iconv one after another, so that a
  # moment of other work weighs on all three; the ratios are the medians of
  # the rounds' own, the times the best.
  x_dd=() iconv_x=() dd_ns="" v_ns="" i_ns="" v_kib=0 i_kib=0
  for ((round = 0; round < runs; round++)); do
    read -r d _ < <(runs=1 measure dd if="$in" of="$work/out" bs=128K status=none)
    # shellcheck disable=SC2086
    read -r v vk < <(runs=1 measure "$cli" convert $args "$in" "$work/out")
    # shellcheck disable=SC2086
    read -r i ik < <(runs=1 out_to="$work/out" measure iconv $iconv_args "$in")
    x_dd+=("$(ratio "$v" "$d")")
    iconv_x+=("$(ratio "$i" "$v")")
    if [ -z "$dd_ns" ] || [ "$d" -lt "$dd_ns" ]; then dd_ns=$d; fi
    if [ -z "$v_ns" ] || [ "$v" -lt "$v_ns" ]; then v_ns=$v; fi
    if [ -z "$i_ns" ] || [ "$i" -lt "$i_ns" ]; then i_ns=$i; fi
    if [ "$vk" -gt "$v_kib" ]; then v_kib=$vk; fi
    if [ "$ik" -gt "$i_kib" ]; then i_kib=$ik; fi
  done
  x=$(printf '%s\n' "${x_dd[@]}" | median)
  xi=$(printf '%s\n' "${iconv_x[@]}" | median)
  printf '%-24s %9s %9s %9s %8s %8s %10s %10s\n' "$name" "$(seconds "$dd_ns")" \
    "$(seconds "$v_ns")" "$(seconds "$i_ns")" "$x" "$xi" "$(mib "$v_kib")" "$(mib "$i_kib")"
  awk -v x="$x" -v xi="$xi" -v k="$v_kib" -v gd="$goal_dd" -v gi="$goal_iconv" \
    -v gm="$goal_mib" 'BEGIN { exit !(x <= gd && xi >= gi && k <= gm * 1024) }' || {
    status=1
    echo "  ^ missed: within ${goal_dd}x dd, iconv ${goal_iconv}x slower, <= ${goal_mib} MiB"
  }
done
echo
echo "Goals: letters only (first four) within 1.5x dd, iconv at least 4x slower, peak memory"
echo "<= 32 MiB; whole text (W) within 1.0x dd (1.15x when detected), iconv at least 8x"
echo "slower, peak <= 16 MiB."
[ "$status" -eq 0 ] && echo "All goals met." || echo "Some goals missed."
exit "$status"
