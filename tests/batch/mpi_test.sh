#!/usr/bin/env bash
# zephos-batch shared by the ranks of mpirun: one case a run of this script (the first
# argument), so that CTest runs and reports them apart.
#   same-as-one-process  1, 2 and 4 ranks give the very bytes of one process with the same
#                        seed (JSON, per-ion file, histogram, plot; text report), both engines;
#                        a seed of 2^63 - 1 on one thread a rank runs the chunk streams;
#                        full cascades with the sputtered atoms' file on 3 ranks
#   sweep                a sweep over 2 ranks prints what the sweep in one process prints
#   rank-killed          a rank killed by a signal ends the run, non-zero, the old output kept
#   rank-fails           an element file one rank cannot use, a rank started with other
#                        options, a rank that cannot start: a message and a non-zero status
#   ranks-differ         a rank whose element data give other numbers, for the run or for
#                        a sweep line another rank runs: a message naming them, status 2,
#                        before any ion runs
#   hdf5                 rank 0 writes the HDF5 file of 2 and 3 ranks, of the design model
#                        and of full cascades of a stack: h5py (the fourth argument, a
#                        python3 with h5py) reads the datasets and attributes of one
#                        process's file in it, but for the ranks
# Every mpirun is bounded in time: a hang fails the case.
# Arguments: case, mpirun, zephos-batch[, python3].
set -euo pipefail
case="$1" mpirun="$2" batch="$3" python="${4:-}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }

# Open MPI refuses root without these (CI runs as root); a container may forbid the
# cross-memory attach of its shared-memory transport.
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
export OMPI_MCA_btl_vader_single_copy_mechanism=none
# hwloc's GL component, which Open MPI loads to map the machine, opens every X display it
# finds; one that another test's server closes meanwhile ends the rank (XIO, status 1).
export HWLOC_COMPONENTS=-gl
ranks() {
  local n="$1"
  shift
  timeout 120 "$mpirun" --oversubscribe -n "$n" "$@"
}

case "$case" in
same-as-one-process)
  # The two engines of the design model, and the universal model.
  for engine in exact lanes universal; do
    if [ "$engine" = universal ]; then choice=(--model universal); else choice=(--engine "$engine"); fi
    # 5500 ions: 6 chunks, the last one short, so 4 ranks run 2, 2, 1 and 1 chunks.
    common=(--ions 5500 --seed 9 --threads 2 "${choice[@]}" --json --quiet)
    "$batch" "${common[@]}" --ions-out one.csv --histogram one.hist --png one.png >one.json
    for n in 1 2 4; do
      ranks "$n" "$batch" "${common[@]}" --ions-out r.csv --histogram r.hist --png r.png >r.json ||
        fail "$engine on $n ranks: status $?"
      for f in json csv hist png; do
        cmp -s one.$f r.$f || fail "$engine on $n ranks: the .$f output differs from one process's"
      done
      rm -f r.*
    done
    # Fewer chunks than ranks, no files, the text report.
    "$batch" --ions 1500 --seed 4 --threads 2 "${choice[@]}" >one.txt
    ranks 4 "$batch" --ions 1500 --seed 4 --threads 2 "${choice[@]}" >r.txt ||
      fail "$engine, 1500 ions on 4 ranks: status $?"
    cmp -s one.txt r.txt || { diff one.txt r.txt; fail "$engine, 1500 ions on 4 ranks: the text report differs"; }
  done
  lines="$(grep -vc '^#' one.csv)"
  [ "$lines" = 5501 ] || fail "one.csv has $lines lines after its comments, not a header and 5500 ions"
  # A seed above the window's 32000 with one thread a rank: the ranks run the chunk streams,
  # so the seed is taken, and the ions are those of one process on the chunk streams.
  big=9223372036854775807
  "$batch" --ions 2500 --seed "$big" --threads 2 --quiet --ions-out big-one.csv >/dev/null ||
    fail "seed $big in one process: status $?"
  ranks 2 "$batch" --ions 2500 --seed "$big" --threads 1 --json --quiet --ions-out big-r.csv >big.json ||
    fail "seed $big on 2 ranks of one thread: status $?"
  grep -q "\"seed\": $big, \"threads\": 1, \"streams\": \"chunks\"" big.json ||
    fail "seed $big on 2 ranks: $(cat big.json)"
  cmp -s <(grep -v '^#' big-one.csv) <(grep -v '^#' big-r.csv) ||
    fail "seed $big on 2 ranks of one thread: other ions than one process's"
  # Full cascades of a stack: the damage by layer and the energies by depth in the totals,
  # the per-ion counts and the sputtered atoms' rows, from 3 ranks as from one process.
  cascade=(--model universal --cascade full --recoils displaced --layer 'SiO2:2.2:3|Si' --kv 1 --ions 2100
           --seed 5 --threads 2 --json --quiet)
  "$batch" "${cascade[@]}" --ions-out c-one.csv --sputtered-out s-one.csv >c-one.json ||
    fail "cascades in one process: status $?"
  ranks 3 "$batch" "${cascade[@]}" --ions-out c-r.csv --sputtered-out s-r.csv >c-r.json ||
    fail "cascades on 3 ranks: status $?"
  for f in c-one.json c-one.csv s-one.csv; do
    cmp -s "$f" "${f/-one/-r}" || fail "cascades on 3 ranks: $f differs from one process's"
  done
  grep -q '"interstitialDepth"' c-one.json || fail "cascades: no damage by depth in the report"
  [ "$(grep -vc '^#' s-one.csv)" -gt 100 ] || fail "cascades: hardly any sputtered atoms in s-one.csv"
  echo "1, 2 and 4 ranks: the outputs of one process, both engines and the universal model, with cascades"
  ;;
sweep)
  # Each line names its threads, so the results do not hang on how the lines fall to ranks;
  # a refused line and a blank one in between.
  cat >sweep.jsonl <<'EOF'
{"kv": 10, "ions": 1200, "seed": 1, "threads": 2}
{"kv": 20, "ions": 300, "seed": 2, "threads": 1}

{"kv": 500}
{"ion-z": 2, "z": 79, "ions": 400, "seed": 3, "threads": 2, "engine": "lanes"}
{"kv": 40, "ions": 900, "seed": 4, "threads": 2, "ions-out": "line6.csv"}
EOF
  set +e
  "$batch" --sweep sweep.jsonl >one.out 2>one.err
  oneStatus=$?
  mv line6.csv one6.csv
  ranks 2 "$batch" --sweep sweep.jsonl >file.out 2>file.err
  fileStatus=$?
  ranks 2 "$batch" --sweep - <sweep.jsonl >stdin.out 2>stdin.err
  stdinStatus=$?
  set -e
  [ "$oneStatus" = 3 ] || { cat one.err; fail "one process: status $oneStatus, not 3 for the refused line"; }
  [ "$(wc -l <one.out)" = 5 ] || fail "one process printed $(wc -l <one.out) result lines, not 5"
  grep -q '^{"line": 4, "error": "--kv '"'"'500'"'"' is out of range' one.out || fail "no error result for line 4"
  for form in file stdin; do
    status="${form}Status"
    [ "${!status}" = 3 ] || { cat "$form.err"; fail "2 ranks, sweep from $form: status ${!status}, not 3"; }
    cmp -s one.out "$form.out" || { diff one.out "$form.out"; fail "2 ranks, sweep from $form: the results differ"; }
  done
  cmp -s one6.csv line6.csv || fail "line 6's per-ion file differs on 2 ranks"
  echo "a sweep over 2 ranks: the results of one process, in line order"
  ;;
hdf5)
  # The design model, and full cascades of a stack with their cascade group and columns.
  for kind in design cascades; do
    if [ "$kind" = design ]; then
      ions=5500 common=(--ions 5500 --seed 9 --threads 2 --json --quiet --hdf5-ions)
    else
      ions=2100 common=(--model universal --cascade full --recoils displaced --layer 'SiO2:2.2:3|Si' --kv 1
                        --ions 2100 --seed 5 --threads 2 --json --quiet --hdf5-ions)
    fi
    "$batch" "${common[@]}" --hdf5 one.h5 --ions-out one.csv >one.json
    for n in 2 3; do
      ranks "$n" "$batch" "${common[@]}" --hdf5 r.h5 --ions-out r.csv >r.json || fail "hdf5 ($kind) on $n ranks: status $?"
      cmp -s one.json r.json || fail "hdf5 ($kind) on $n ranks: the JSON differs from one process's"
      cmp -s one.csv r.csv || fail "hdf5 ($kind) on $n ranks: the per-ion file differs from one process's"
      "$python" - one.h5 r.h5 "$n" "$ions" "$kind" <<'EOF' || fail "hdf5 ($kind) on $n ranks: the file differs from one process's"
import sys
import h5py
import numpy as np
one, shared, ranks = h5py.File(sys.argv[1], "r"), h5py.File(sys.argv[2], "r"), int(sys.argv[3])
ions, kind = int(sys.argv[4]), sys.argv[5]
names = []
one.visit(names.append)
other = []
shared.visit(other.append)
assert names == other, (names, other)
assert shared.attrs["ranks"] == ranks and one.attrs["ranks"] == 1
assert shared["ions/index"].shape == (ions,)
assert ("cascade/layers/2/vacancies" in names and "ions/sputtered" in names) == (kind == "cascades")
def attributes(obj):
    # The output files' own names differ, and the ranks.
    return {k: v for k, v in obj.attrs.items() if k not in ("ranks", "hdf5", "ions-out")}
for name in [""] + names:
    a, b = (one[name] if name else one), (shared[name] if name else shared)
    assert attributes(a).keys() == attributes(b).keys(), name
    for key, value in attributes(a).items():
        assert np.array_equal(value, attributes(b)[key]), (name, key)
    if isinstance(a, h5py.Dataset):
        assert np.array_equal(a[()], b[()]), name
EOF
      rm -f r.*
    done
  done
  echo "2 and 3 ranks: rank 0 writes one process's HDF5 file"
  ;;
rank-killed)
  echo "an earlier result" >ions.csv
  # Far more ions than the run lives: rank 1 is killed while both run.
  "$mpirun" --oversubscribe -n 2 "$batch" --ions 100000000 --seed 1 --threads 1 --ions-out ions.csv \
    >out.txt 2>err.txt &
  launcher=$!
  victim=""
  for _ in $(seq 200); do
    for child in $(pgrep -P "$launcher" || true); do
      if tr '\0' '\n' <"/proc/$child/environ" 2>/dev/null | grep -qx OMPI_COMM_WORLD_RANK=1; then victim="$child"; fi
    done
    [ -n "$victim" ] && break
    sleep 0.1
  done
  [ -n "$victim" ] || { kill "$launcher"; fail "rank 1 never started"; }
  sleep 1  # inside the run, past the start-up
  kill -KILL "$victim"
  set +e
  for _ in $(seq 600); do
    kill -0 "$launcher" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$launcher" 2>/dev/null; then
    kill -KILL "$launcher"
    fail "the run hangs 60 s after rank 1 was killed"
  fi
  wait "$launcher"
  status=$?
  set -e
  cat err.txt
  [ "$status" != 0 ] || fail "the run with a killed rank ended with status 0"
  grep -q "rank 1 .*signal 9" err.txt || fail "no message that rank 1 was killed"
  [ "$(cat ions.csv)" = "an earlier result" ] || fail "ions.csv was overwritten by the failed run"
  leftovers="$(ls -A | grep -v -x -e ions.csv -e out.txt -e err.txt || true)"
  [ -z "$leftovers" ] || fail "the failed run left files behind: $leftovers"
  [ ! -s out.txt ] || fail "the failed run printed a result"
  ;;
rank-fails)
  mkdir node0 node1
  # On rank 1's node the weights file has no record for Si.
  printf 'not a table of weights\n' >node1/aw_data
  set +e
  ranks 1 --wdir "$work/node0" "$batch" --z 14 --ions 2000 --seed 1 : \
    -n 1 --wdir "$work/node1" "$batch" --z 14 --ions 2000 --seed 1 >out.txt 2>err.txt
  status=$?
  set -e
  [ "$status" = 2 ] || { cat err.txt; fail "a rank without its element data: status $status, not 2"; }
  grep -q "^zephos-batch: rank 1: --z '14': no record 14 in aw_data; give --mass$" err.txt ||
    { cat err.txt; fail "no message naming rank 1's element file"; }
  [ ! -s out.txt ] || fail "a run whose rank failed printed a result"

  set +e
  ranks 1 "$batch" --ions 2000 --seed 1 : -n 1 "$batch" --ions 3000 --seed 1 >out.txt 2>err.txt
  status=$?
  set -e
  [ "$status" = 2 ] || { cat err.txt; fail "ranks with other options: status $status, not 2"; }
  grep -qx "zephos-batch: rank 1: started with other options than rank 0" err.txt ||
    { cat err.txt; fail "no message naming the rank with other options"; }

  set +e
  ranks 1 "$batch" --ions 2000 --seed 1 : -n 1 "$work/no-such-program" >out.txt 2>err.txt
  status=$?
  set -e
  [ "$status" != 0 ] && [ "$status" != 124 ] || { cat err.txt; fail "a rank that cannot start: status $status"; }
  grep -q "no-such-program" err.txt || { cat err.txt; fail "no message naming the program that cannot start"; }
  echo "failing ranks end the run with their message"
  ;;
ranks-differ)
  mkdir node0 node1
  # Rank 1's node has an aw_data of its own, valid, but with another weight for Si; the
  # other files come from the shipped data, as on rank 0's node.
  sed 's/^14 Si=28.0855;/14 Si=28.1;/' "$(dirname "$batch")/data/aw_data" >node1/aw_data
  grep -q '^14 Si=28.1;' node1/aw_data || fail "the test's aw_data has no record 14 Si=28.1"
  # The same arguments on both ranks, rank 0 in node0 and rank 1 in node1; its status.
  onTwoNodes() {
    set +e
    ranks 1 --wdir "$work/node0" "$batch" "$@" : -n 1 --wdir "$work/node1" "$batch" "$@" >out.txt 2>err.txt
    status=$?
    set -e
  }
  # refused: the case, its arguments, the message rank 1 gives (a grep pattern). Every
  # refused run ends with status 2 before any ion runs: no result, the old file kept.
  refused() {
    local what="$1" message="$2"
    shift 2
    echo "an earlier result" >ions.csv
    onTwoNodes "$@"
    [ "$status" = 2 ] || { cat err.txt; fail "$what: status $status, not 2"; }
    grep -qx "$message" err.txt || { cat err.txt; fail "$what: no message '$message'"; }
    [ ! -s out.txt ] || { cat out.txt; fail "$what: a result was printed"; }
    [ "$(cat ions.csv)" = "an earlier result" ] || fail "$what: ions.csv was overwritten"
  }
  refused "a run over ranks with other element data" \
    "zephos-batch: rank 1: its element data give the target Si a mass of 28.1 where rank 0's give 28.0855" \
    --z 14 --ions 2000 --seed 1 --ions-out "$work/ions.csv"
  # Given on the command line, the weight is the same on both ranks: the run goes on.
  onTwoNodes --z 14 --mass 28.0855 --ions 2000 --seed 1
  [ "$status" = 0 ] || { cat err.txt; fail "ranks given the weight: status $status"; }
  grep -q "^BS coefficient = " out.txt || fail "ranks given the weight printed no result"

  # A sweep: line 2 falls to rank 1, whose aw_data give another Si.
  printf '{"z": 79, "ions": 300, "seed": 1}\n{"z": 14, "ions": 300, "seed": 2, "ions-out": "%s"}\n' \
    "$work/ions.csv" >sweep.jsonl
  refused "a sweep over ranks with other element data" \
    "zephos-batch: rank 1: sweep line 2: its element data give the target Si a mass of 28.1 where rank 0's give 28.0855" \
    --sweep "$work/sweep.jsonl"
  # Line 3 falls to rank 0, which runs it; rank 1's aw_data lack the ion, so it refuses it.
  sed -i 's/^79 Au=[^;]*;/79 Au=;/' node1/aw_data
  printf '{"z": 14, "mass": 28, "ions": 300, "seed": 1}\n{"ion-z": 2, "ions": 300}\n{"z": 79, "ions": 300}\n' \
    >sweep.jsonl
  refused "a sweep line refused on rank 1 alone" \
    "zephos-batch: rank 1: sweep line 3: it refuses the line (--z '79': .*) where rank 0 takes it" \
    --sweep "$work/sweep.jsonl"
  echo "ranks whose element data differ end the run with a message naming the difference"
  ;;
*)
  fail "unknown case $case"
  ;;
esac
