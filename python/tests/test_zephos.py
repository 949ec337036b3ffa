# The Python module against zephos-batch: the same options and seed give the same JSON
# and the same ions, a refused value raises zephos-batch's message, the progress callback,
# Ctrl-C, the GIL and sweeps.
import json
import os
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import zephos

from conftest import batch, csv_rows


def threads_now():
    return len(os.listdir("/proc/self/task"))


CASES = {
    "chunk streams": dict(threads=3),
    "window stream": dict(threads=1),
    "lanes": dict(engine="lanes", threads=2),
    "universal": dict(model="universal", threads=2),
}


@pytest.mark.parametrize("extra", CASES.values(), ids=CASES.keys())
def test_the_bytes_of_zephos_batch(folder, extra):
    options = dict(ion_z=31, z=79, kv=25, ions=2500, seed=7, **extra)
    args = [f"--{k.replace('_', '-')}={v}" for k, v in options.items()]
    done = batch(*args, "--json", "--quiet", "--ions-out", "ions.csv", "--histogram", "bins.csv")
    assert done.returncode == 0, done.stderr
    r = zephos.run(**options)
    assert r.json == done.stdout
    assert r.backscatterFraction == r.figures["backscatterFraction"] and 0 < r.backscatterFraction < 1

    header, rows = csv_rows("ions.csv")
    assert header == "index,end,xNm,yNm,zNm,collisions,energyEV"
    ends = r.ends
    assert len(rows) == 2500 and len(ends["index"]) == 2500
    assert ends["index"].tolist() == [int(row[0]) for row in rows]
    assert [zephos.END_NAMES[e] for e in ends["end"]] == [row[1] for row in rows]
    for column, name in ((2, "x_nm"), (3, "y_nm"), (4, "z_nm"), (6, "energy_ev")):
        # The file's numbers read back exactly.
        assert np.array_equal(ends[name], np.array([float(row[column]) for row in rows])), name
    assert ends["collisions"].tolist() == [int(row[5]) for row in rows]
    assert int(r.at_rest.sum()) == r.stopped + r.drained

    _, bins = csv_rows("bins.csv")
    for name in ("depth", "lateral", "radial"):
        mine = [row for row in bins if row[0] == name]
        d = r.distributions[name]
        assert d["counts"].tolist() == [int(row[3]) for row in mine], name
        assert d["edges_nm"][:-1].tolist() == [float(row[1]) for row in mine], name
        assert d["edges_nm"][-1] == float(mine[-1][2])
    assert r.bin_nm == r.binNm
    # No file from the module.
    assert sorted(os.listdir(folder)) == ["an_data", "aro_data", "aw_data", "bins.csv", "ions.csv"]


def test_symbols_name_the_elements(folder):
    by_symbol = zephos.run(ion="Ga", target="Au", ions=300, seed=2, keep_ends=False)
    by_number = zephos.run(ion_z=31, z=79, ions=300, seed=2, keep_ends=False)
    assert by_symbol.json == by_number.json and by_symbol.ends is None
    with pytest.raises(ValueError, match="no element symbol"):
        zephos.run(ion="Xx")


REFUSED = [
    dict(kv=0),
    dict(ions="many"),
    dict(tilt=float("nan")),
    dict(engine="fast"),
    dict(model="design", cutoff=3),
    dict(seed=-1),
    dict(seed=2**63),
    dict(seed=40000, threads=1),
    dict(frobnicate=1),
]


@pytest.mark.parametrize("options", REFUSED, ids=[str(o) for o in REFUSED])
def test_a_refused_value_raises_zephos_batchs_message(folder, options):
    args = [f"--{k.replace('_', '-')}={repr(v) if isinstance(v, float) else v}" for k, v in options.items()]
    refused = batch("--ions", "10", *args)
    assert refused.returncode == 2
    message = refused.stderr.strip().removeprefix("zephos-batch: ")
    with pytest.raises(ValueError) as raised:
        zephos.run(**{"ions": 10, **options})
    assert str(raised.value) == message
    assert sorted(os.listdir(folder)) == ["an_data", "aro_data", "aw_data"]


def test_layer_takes_a_text_or_a_list_of_them_as_zephos_batch_takes_them(folder):
    done = batch("--model", "universal", "--layer", "SiO2:2.2:20", "--layer", "Si:2.33", "--ions", "1500",
                 "--seed", "5", "--json", "--quiet", "--histogram", "bins.csv")
    assert done.returncode == 0, done.stderr
    as_list = zephos.run(model="universal", layer=["SiO2:2.2:20", "Si:2.33"], ions=1500, seed=5)
    joined = zephos.run(model="universal", layer=("SiO2:2.2:20|Si:2.33"), ions=1500, seed=5, keep_ends=False)
    assert as_list.json == done.stdout
    # One text joined by | is the same stack.
    assert joined.json == as_list.json
    oxide, silicon = as_list.layers
    assert (oxide["composition"], oxide["topNm"], oxide["bottomNm"]) == ("SiO2", 0, 20)
    assert (silicon["composition"], silicon["topNm"], silicon["bottomNm"]) == ("Si", 20, None)
    assert [e["symbol"] for e in oxide["elements"]] == ["Si", "O"]
    # The ions' depths agree with the counts a layer.
    z = as_list.ends["z_nm"][as_list.at_rest]
    assert (int((z < 20).sum()), int((z >= 20).sum())) == (oxide["atRest"], silicon["atRest"])

    for layer, batch_args in ((["SiO2:2.2", "Si"], ["--layer", "SiO2:2.2", "--layer", "Si"]),
                              ("Xq:1", ["--layer", "Xq:1"]),
                              (["Si:2.33:5"], ["--layer", "Si:2.33:5"])):
        refused = batch("--model", "universal", "--ions", "10", *batch_args)
        assert refused.returncode == 2
        with pytest.raises(ValueError) as raised:
            zephos.run(model="universal", ions=10, layer=layer)
        assert str(raised.value) == refused.stderr.strip().removeprefix("zephos-batch: ")
    with pytest.raises(ValueError, match="empty list"):
        zephos.run(model="universal", layer=[])
    with pytest.raises(TypeError, match="each layer is a text"):
        zephos.run(model="universal", layer=["Si", 14])


def test_a_seed_up_to_2_63_minus_1_is_carried_exactly(folder):
    big = 2**63 - 1
    done = batch("--ions=2500", f"--seed={big}", "--threads=3", "--json", "--quiet", "--histogram", "bins.csv")
    assert done.returncode == 0, done.stderr
    # Python's json keeps every digit of an integer, where a reader of doubles would not.
    assert json.loads(done.stdout)["seed"] == big
    r = zephos.run(ions=2500, seed=big, threads=3)
    assert r.json == done.stdout
    assert r.seed == big and type(r.seed) is int and r.options["seed"] == big
    # The chunk streams on the sweep's one thread give the same ions; the neighbour seed others.
    one = zephos.sweep([dict(ions=2500, seed=big)], threads=1)[0]
    assert one.threads == 1 and one.streams == "chunks"
    assert np.array_equal(one.ends["z_nm"], r.ends["z_nm"])
    other = zephos.run(ions=2500, seed=big - 1, threads=3)
    assert not np.array_equal(other.ends["z_nm"], r.ends["z_nm"])
    # The window's stream keeps the window's seeds; the lanes take any seed on one thread.
    with pytest.raises(ValueError, match="window's stream"):
        zephos.run(ions=10, seed=32001, threads=1)
    assert zephos.run(ions=10, seed=big, threads=1, engine="lanes").seed == big
    # A whole float is the integer it holds, beyond 2**53 too.
    assert zephos.run(ions=10, seed=2.0**62, keep_ends=False).seed == 2**62


def test_progress_is_called_on_this_thread_up_to_the_whole(folder):
    calls = []
    caller = threading.get_ident()
    zephos.run(ions=200_000, seed=1, threads=2, keep_ends=False,
               progress=lambda done, total: calls.append((done, total, threading.get_ident())))
    assert len(calls) >= 2
    assert all(total == 200_000 and ident == caller for _, total, ident in calls)
    done = [d for d, _, _ in calls]
    assert done == sorted(done) and done[-1] == 200_000


def test_the_gil_is_free_while_ions_run(folder):
    counted = [0]
    running = threading.Event()

    def count():
        while not running.is_set():
            counted[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    start = time.monotonic()
    try:
        zephos.run(ions=100_000, seed=1, threads=2, keep_ends=False)
    finally:
        running.set()
        counter.join()
    # Held, the counter would barely have run: Python switches only every 5 ms, and not
    # at all inside the call.
    assert time.monotonic() - start > 0.2
    assert counted[0] > 100_000


@pytest.mark.parametrize("how", ["ctrl-c", "progress raises"])
def test_an_interrupted_run_stops_leaving_no_thread_and_no_file(folder, how):
    before = threads_now()
    calls = []

    def progress(done, total):
        calls.append(done)
        if how == "progress raises" and len(calls) == 3:
            raise KeyboardInterrupt
    if how == "ctrl-c":
        timer = threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
    start = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        # Long enough to run for minutes if nothing stopped it.
        zephos.run(ions=1_000_000_000, seed=1, threads=4, progress=progress)
    assert time.monotonic() - start < 10
    if how == "ctrl-c":
        timer.join()
    # No thread of the run is left; one an earlier test started may have ended meanwhile.
    assert threads_now() <= before
    assert sorted(os.listdir(folder)) == ["an_data", "aro_data", "aw_data"]
    # The module runs again as ever.
    assert zephos.run(ions=50, seed=3).ions == 50


def test_a_sweep_runs_its_runs_side_by_side_as_each_alone(folder):
    runs = [dict(kv=kv, ions=1500, seed=seed, threads=2) for kv, seed in ((10, 1), (30, 2), (50, 3))]
    runs.append({"ion-z": 2, "z": 79, "ions": 800, "seed": 4, "threads": 1})
    totals = []
    results = zephos.sweep(runs, threads=4, progress=lambda done, total: totals.append((done, total)))
    assert [r.json for r in results] == [zephos.run(**{k.replace("-", "_"): v for k, v in o.items()}).json
                                         for o in runs]
    assert totals[-1] == (5300, 5300)
    # A run without its own threads shares the sweep's; the figures are the same.
    shared = zephos.sweep([dict(kv=30, ions=1500, seed=2)], threads=3)[0]
    assert shared.threads == 3 and shared.rangeNm == results[1].rangeNm
    with pytest.raises(ValueError, match=r"^run 1: --kv '-5' is out of range"):
        zephos.sweep([dict(ions=10), dict(kv=-5)])


def test_the_range_example_runs_and_draws(folder):
    script = os.path.join(os.environ["ZEPHOS_SOURCE_DIR"], "examples", "python", "range_against_voltage.py")
    done = subprocess.run([sys.executable, script, "--ions", "300", "--out", "range.png"],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    rows = [line.split() for line in done.stdout.splitlines()[1:-1]]
    assert [(row[0], int(row[1])) for row in rows] == [(t, kv) for t in ("Si", "Au")
                                                       for kv in (5, 10, 20, 30, 40, 50)]
    # The range grows with the voltage, and Ga stops sooner in Au than in Si.
    si = [float(row[2]) for row in rows[:6]]
    au = [float(row[2]) for row in rows[6:]]
    assert si == sorted(si) and au == sorted(au) and all(a < s for a, s in zip(au, si))
    with open("range.png", "rb") as f:
        assert f.read(8) == b"\x89PNG\r\n\x1a\n"


def test_a_cascade_run_gives_zephos_batchs_bytes_and_each_ions_cascade(folder):
    options = dict(model="universal", cascade="full", ion_z=18, z=29, density=8.96, kv=1, ions=1200, seed=4,
                   threads=2)
    args = [f"--{k.replace('_', '-')}={v}" for k, v in options.items()]
    done = batch(*args, "--json", "--quiet", "--ions-out", "ions.csv", "--histogram", "bins.csv",
                 "--sputtered-out", "atoms.csv")
    assert done.returncode == 0, done.stderr
    r = zephos.run(**options)
    assert r.json == done.stdout
    header, rows = csv_rows("ions.csv")
    assert header.endswith(",recoils,sputtered,vacancies")
    for column, name in ((7, "recoils"), (8, "sputtered"), (9, "vacancies")):
        assert r.ends[name].tolist() == [int(row[column]) for row in rows], name
    assert r.cascade["recoils"] == int(r.ends["recoils"].sum())
    assert r.cascade["sputteringYield"] == pytest.approx(r.ends["sputtered"].mean())
    # The sputtered atoms as arrays: zephos-batch's rows, each ion's count of them.
    header, atoms = csv_rows("atoms.csv")
    assert header == "index,element,energyEV,cosX,cosY,cosZ,angleDeg,xNm,yNm,originNm"
    s = r.sputtered
    assert len(atoms) == len(s["index"]) == r.ends["sputtered"].sum() > 0
    assert s["index"].tolist() == [int(row[0]) for row in atoms]
    assert set(s["z"].tolist()) == {29} and {row[1] for row in atoms} == {"Cu"}
    for column, name in enumerate(["energy_ev", "cos_x", "cos_y", "cos_z", "angle_deg", "x_nm", "y_nm", "origin_nm"], 2):
        assert s[name].tolist() == [float(row[column]) for row in atoms], name
    assert np.bincount(s["index"].astype(np.int64), minlength=len(rows) + 1)[1:].tolist() == r.ends["sputtered"].tolist()
    assert zephos.run(**options, keep_ends=False).sputtered is None
    assert zephos.run(ions=10).sputtered is None


def test_the_damage_by_depth_reaches_past_the_deepest_ions(folder):
    # He into Si at 30 keV does most of its damage beyond 200 nm, near the end of its range.
    r = zephos.run(model="universal", cascade="full", recoils="displaced", ion_z=2, z=14, density=2.33, kv=30,
                   ions=60, seed=1, threads=2)
    c = r.cascade
    for element in c["elements"]:
        for key in ("vacancyDepth", "interstitialDepth", "replacementDepth"):
            bins = element[key]
            assert len(bins) * c["vacancyDepthBinNm"] > r.maxDepthNm, key
            assert bins[-1] == 0, key  # the open last bin holds nothing
    vacancies = c["elements"][0]["vacancyDepth"]
    assert sum(vacancies[int(200 / c["vacancyDepthBinNm"]):]) > sum(vacancies) / 3
    assert len(c["nuclearDepthEvPerIon"]) == len(vacancies)
