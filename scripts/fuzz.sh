#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang into build-fuzz/ and runs each for a
# bounded time (default 30 s each; check.sh runs them so in CI). A longer run:
#   ./scripts/fuzz.sh 3600                 every harness for an hour
#   ./scripts/fuzz.sh 600 fuzz_text_reading  one harness for ten minutes
# Seeds come from the shipped files in the tree (data/, the batch page's and the help's
# examples, the sweep lines of examples/); what a run learns stays in build-fuzz/corpus/<harness>/ for the next run. A
# crash leaves its input in build-fuzz/crashes/ and fails the script: make it a case of the
# ordinary suites, then mend it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
seconds="${1:-30}"
shift || true
harnesses=("$@")
[ "${#harnesses[@]}" -gt 0 ] || harnesses=(fuzz_element_file fuzz_text_reading fuzz_batch_options fuzz_specimen_file fuzz_sweep_line fuzz_solid_formula)
out="$root/build-fuzz"
jobs="$(nproc 2>/dev/null || echo 2)"

CC=clang CXX=clang++ cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPHOS_FUZZ=ON >/dev/null
cmake --build "$out" -j "$jobs" --target "${harnesses[@]}"

# Seed corpora, made afresh from the tree on every run.
seeds="$out/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"/{fuzz_element_file,fuzz_text_reading,fuzz_batch_options,fuzz_specimen_file,fuzz_sweep_line,fuzz_solid_formula} "$out/crashes"
cp "$root"/data/aw_data "$root"/data/aro_data "$root"/data/an_data "$seeds/fuzz_element_file/"
cp "$root"/data/data.blk "$seeds/fuzz_specimen_file/"
# Every value of the numeric element files, one seed each.
n=0
for f in "$root"/data/aw_data "$root"/data/aro_data; do
  grep -o '=[^;]*;' "$f" | tr -d '=;' | while read -r value; do
    printf '%s' "$value" > "$seeds/fuzz_text_reading/$(basename "$f")_$((n++))"
  done
done
printf '%s' "1e308" > "$seeds/fuzz_text_reading/large"
printf '%s' "-2.5e-7" > "$seeds/fuzz_text_reading/small"
# Option lines: the batch page's example and one with every option of the help text, each
# argument ended by a NUL.
printf -- '--ions\0001000\000--seed\0007\000--json' > "$seeds/fuzz_batch_options/readme"
printf -- '--kv=30\000--ions=100\000--z=14\000--mass=28.0855\000--density=2.34\000--tilt=0\000--zoom=100\000--ion-z=31\000--ion-mass=69.723\000--ion-name=Ga\000--constants' \
  > "$seeds/fuzz_batch_options/every_option"
# Sweep lines: every line of the shipped sweeps, and lines of every kind of value (escapes,
# surrogate pairs, raw UTF-8, null, flags, a line's own threads, element look-ups).
n=0
for f in "$root"/examples/*.jsonl; do
  while IFS= read -r line; do
    printf '%s' "$line" > "$seeds/fuzz_sweep_line/$(basename "$f" .jsonl)_$((n++))"
  done < "$f"
done
i=0
for line in \
  '{"ion-name": "a\"b\\c\/d\u00e9\ud83d\ude00 \t", "ion-z": 2}' \
  "{\"ion-name\": \"$(printf '\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80')\", \"z\": 79, \"tilt\": -0.5E+1}" \
  '{"tilt": null, "json": true, "quiet": false}' \
  '{"threads": 1, "engine": "lanes", "ions": 1e6, "seed": "32000"}' \
  '{"z": 26, "mass": "55.847", "zoom": 250, "bin": 0.5, "png": "a=b.png"}' \
  '{"ion-name": "He", "kv": "--json", "histogram": "", "ions-out": "ions.csv"}' \
  ' { } ' ''; do
  printf '%s' "$line" > "$seeds/fuzz_sweep_line/made_$((i++))"
done
# Formulas: the calculator's examples, the shipped compounds, nesting, pairs, and refusals.
i=0
for formula in SiO2 Al2O3 C5H8O2 Si3N4 GaAs InP TiN H2O 'Ca(OH)2' '((CH3)2)3' 'Si0.5Ge0.5' \
  'Si:0.5 Ge:0.5' 'Ga: 1, As : 1;' 'Xx2' 'SiO0' 'Si-2' 'Si(O2' '(((((((((Si)))))))))'; do
  printf '%s' "$formula" > "$seeds/fuzz_solid_formula/made_$((i++))"
done
# The option names as the dictionary of the sweep line's keys, with JSON's words.
dicts="$out/dicts"
mkdir -p "$dicts"
{ grep -o '{"--[a-z-]*"' "$root/batch/batch_options.cpp" | sed 's/{"--\(.*\)"/"\\"\1\\""/'
  printf '%s\n' '"true"' '"false"' '"null"' '"\\u"' '"\\ud800\\udc00"' '"e-"' '"\\\""'; } > "$dicts/fuzz_sweep_line"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for h in "${harnesses[@]}"; do
  corpus="$out/corpus/$h"
  mkdir -p "$corpus"
  log="$out/$h.log"
  dict=()
  [ -f "$dicts/$h" ] && dict=(-dict="$dicts/$h")
  if "$out/fuzz/$h" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "${dict[@]}" \
       -artifact_prefix="$out/crashes/$h-" "$corpus" "$seeds/$h" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
    status=1
    tail -n 60 "$log" >&2
  fi
  execs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')"
  printf '%-22s %s  %s executions in %s s, corpus %s inputs\n' "$h" "$result" "$execs" "$seconds" \
    "$(ls "$corpus" | wc -l)"
done
exit "$status"
