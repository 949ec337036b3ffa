#!/usr/bin/env bash
# Whole-run time of zephos-batch on 1 rank against R ranks of this machine, one thread a
# rank (each rank bound to a core of its own), the two taken in turn pair by pair so that
# a drift of the machine's speed falls on both; prints each pair's times and ratio, the
# medians, and the time per ion on one rank. The two reports must be the same bytes (the
# seeding across ranks), or the script fails.
#   ranks_speedup.sh ZEPHOS_BATCH [IONS (default 1e7)] [RANKS (default 4)] [PAIRS (default 3)]
# The defaults are Ga into Si at 30 kV. Needs mpirun (openmpi-bin); as root, Open MPI also
# needs OMPI_ALLOW_RUN_AS_ROOT=1 and OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1.
set -euo pipefail
batch="$1" ions="${2:-1e7}" ranks="${3:-4}" pairs="${4:-3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

run() {  # ranks, report file; prints the wall seconds
  local start end
  start="$(date +%s.%N)"
  mpirun --bind-to core -n "$1" "$batch" --ions "$ions" --seed 1 --json --quiet >"$2"
  end="$(date +%s.%N)"
  awk -v a="$start" -v b="$end" 'BEGIN {print b - a}'
}

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "zephos-batch --ions $ions --seed 1 (Ga into Si, 30 kV): 1 rank against $ranks ranks, one thread a rank"
ones=() manys=() ratios=()
for pair in $(seq "$pairs"); do
  one="$(run 1 "$work/one.json")"
  many="$(run "$ranks" "$work/many.json")"
  cmp -s "$work/one.json" "$work/many.json" || { echo "the reports of 1 and $ranks ranks differ"; exit 1; }
  ratio="$(awk -v a="$one" -v b="$many" 'BEGIN {print a / b}')"
  printf 'pair %d: 1 rank %.2f s, %d ranks %.2f s, speed-up %.2f\n' "$pair" "$one" "$ranks" "$many" "$ratio"
  ones+=("$one") manys+=("$many") ratios+=("$ratio")
done
one="$(printf '%s\n' "${ones[@]}" | median)"
many="$(printf '%s\n' "${manys[@]}" | median)"
ratio="$(printf '%s\n' "${ratios[@]}" | median)"
count="$(printf '%.0f' "$ions")"
printf 'median: 1 rank %.2f s (%.2f us an ion), %d ranks %.2f s, speed-up %.2f\n' \
  "$one" "$(awk -v t="$one" -v n="$count" 'BEGIN {print t * 1e6 / n}')" "$ranks" "$many" "$ratio"
