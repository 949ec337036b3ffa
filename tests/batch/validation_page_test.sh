#!/usr/bin/env bash
# Rebuilds the validation page with few ions into a scratch folder: the model's figures come
# out in every case's table and agree with zephos-batch run alone, and the four plots are
# written as PNG files; the universal model's table holds every case.
set -euo pipefail
python="$1" script="$2" batch="$3"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
"$python" "$script" --batch "$batch" --out "$out" --ions 300 --series-ions 100 --seed 3 --cascade-ions 5 >/dev/null
page="$out/validation.md"
rows="$(grep -cE '^\| \*\*this model\*\* \| \*\*[0-9]+\.[0-9]{2}\*\* \| \*\*[0-9]+\.[0-9]{2}\*\* \| \*\*[0-9]+\.[0-9]{2}\*\* \| \*\*0\.[0-9]{4}\*\* \| \*\*[0-9]+\*\* \|$' "$page")"
[ "$rows" = 3 ] || { echo "expected the model's row in 3 tables, found $rows"; exit 1; }
# He into Si: the page's Rp is the run's own.
alone="$("$batch" --ion-z 2 --z 14 --density 2.34 --kv 30 --ions 300 --seed 3 --json --quiet)"
rp="$(printf '%s' "$alone" | sed -E 's/.*"rangeNm": ([0-9.e+-]+).*/\1/')"
want="$(printf '%.2f' "$rp")"
grep -A5 '^## He -> Si' "$page" | grep -q "^| \*\*this model\*\* | \*\*$want\*\*" ||
  { echo "He -> Si: the page does not show Rp $want of the run alone"; exit 1; }
# The universal model's table: every case with both stoppings, the design's model on every
# case but the stack, SiO2 as one element in both models; the stack's ions at rest per layer;
# and He into Si with the default stopping as the run alone gives it.
urows="$(grep -cE '^\| [A-Za-z]+ -> [^|]+ keV \| (universal, lindhard-scharff|universal, interpolated|design|(universal|design), SiO2 as one element \(Z 10\)) \| [0-9]+\.[0-9]{2} \+- ' "$page")"
[ "$urows" = 24 ] || { echo "expected 24 rows in the universal model's table, found $urows"; exit 1; }
srows="$(grep -cE '^\| universal, (lindhard-scharff|interpolated) \| [0-9]+\.[0-9]{2} \+- [0-9.]+ \| [0-9]+\.[0-9]{2} \+- [0-9.]+ \|$' "$page")"
[ "$srows" = 2 ] || { echo "expected the stack's shares per layer for both stoppings, found $srows rows"; exit 1; }
frows="$(grep -cE '^\| [A-Za-z]+ -> [^|]+ keV \| ([0-9]+\.[0-9]{2} \+- [0-9.]+ \| ){3}' "$page")"
[ "$frows" = 8 ] || { echo "expected every case with both free flights, found $frows rows"; exit 1; }
# The cases without electronic stopping, both flights: two beside the codes' figures, Ga
# into Au without them.
nrows="$(grep -cE '^\| (B -> Si 10|He -> Au 30) keV \| ([0-9]+\.[0-9]{2} \+- [0-9.]+ \| ){2}[0-9]+\.[0-9]{2} \| [0-9]+\.[0-9]{2} \| [+-][0-9.]+ % \| [0-9]+\.[0-9]{2} \|$' "$page")"
[ "$nrows" = 2 ] || { echo "expected the two cases without electronic stopping, found $nrows rows"; exit 1; }
grep -qE '^\| Ga -> Au 30 keV \| ([0-9]+\.[0-9]{2} \+- [0-9.]+ \| ){2}- \| - \| - \| [0-9]+\.[0-9]{2} \|$' "$page" ||
  { echo "no row of Ga into Au without electronic stopping"; exit 1; }
# The two cut-offs on the six single-element cases.
cutrows="$(grep -cE '^\| [A-Za-z]+ -> [A-Za-z]+ [0-9]+ keV \| ([0-9]+\.[0-9]{2} \+- [0-9.]+ \| ){2}[+-][0-9.]+ % \| ([0-9.]+ \| ){3}[0-9.]+ \|$' "$page")"
[ "$cutrows" = 6 ] || { echo "expected the six single-element cases with both cut-offs, found $cutrows rows"; exit 1; }
ualone="$("$batch" --model universal --ion-z 2 --z 14 --density 2.34 --kv 30 --ions 300 --seed 3 --json --quiet)"
urp="$(printf '%.2f' "$(printf '%s' "$ualone" | sed -E 's/.*"rangeNm": ([0-9.e+-]+).*/\1/')")"
grep -q "^| He -> Si 30 keV | universal, lindhard-scharff | $urp +- " "$page" ||
  { echo "He -> Si: the universal table does not show Rp $urp of the run alone"; exit 1; }
grep -q '^| 100 | [0-9.]* | [0-9.]* | [0-9.]* |$' "$page" || { echo "no 100 kV row in the series"; exit 1; }
for plot in depth_ga_si depth_ga_au depth_he_si range_vs_kv; do
  file="$out/validation/$plot.png"
  [ -s "$file" ] || { echo "$plot.png not written"; exit 1; }
  [ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || { echo "$plot.png is not a PNG"; exit 1; }
  grep -q "(validation/$plot.png)" "$page" || { echo "the page does not show $plot.png"; exit 1; }
done
# The cascades' section: each sputtering case with the four choices, and its plot.
crows="$(grep -cE '^\| (Ga -> Si 30 keV|Ar -> Cu 5 keV) \| universal, (every|displaced), (local|nonlocal|equipartition) \| [0-9]+\.[0-9]{3} \+- ' "$page")"
[ "$crows" = 8 ] || { echo "expected 8 rows of cascades, found $crows"; exit 1; }
[ -s "$out/validation/cascades.png" ] || { echo "no plot of the cascades"; exit 1; }
# The measured yields beside the model's: Ga into Si and Au, the milling rates made atoms an ion.
mrows="$(grep -cE '^\| Ga -> (Si 30 keV \| 0\.15 \| 49\.96|Au 30 keV \| 1\.8 \| 59\.01) .*\| (1\.20|17\.02) \| [0-9]+\.[0-9]{2} \+- ' "$page")"
[ "$mrows" = 2 ] || { echo "expected the measured yields of Ga into Si and Au, found $mrows rows"; exit 1; }
echo "validation page rebuilt: 3 cases, 4 plots, the universal model on 8 cases, the cascades on 2, the measured yields of 2"
