# The HDF5 files of zephos-batch --hdf5 and of Result.to_hdf5, read by h5py: their datasets and
# attributes, and the values against the per-ion CSV, the distributions CSV and the JSON of the
# same run.
import json
import math
import os
import subprocess
import sys

import numpy as np
import pytest

import zephos
from conftest import batch, csv_rows

h5py = pytest.importorskip("h5py")
pytestmark = pytest.mark.skipif(not zephos._zephos.has_hdf5, reason="built without HDF5")

ION_COLUMNS = ["index", "end", "xNm", "yNm", "zNm", "collisions", "energyEV"]

CASES = {
    # Gold looked up by its atomic number (element records), over a chunk of the per-ion
    # datasets (65536 ions) so that the second chunk is a short one.
    "Au, two chunks": dict(ion_z=31, z=79, kv=30, ions=70_000, seed=11, threads=3),
    "layers": dict(model="universal", layer="SiO2:2.2:20|Si", kv=20, ions=3000, seed=2, threads=2),
    # Full cascades on a stack: the cascade's columns after the layer, and its figures.
    "cascades": dict(model="universal", layer="SiO2:2.2:3|Si", cascade="full", recoils="displaced", kv=1, ions=1500,
                     seed=3, threads=2),
}
CASCADE_COLUMNS = ["recoils", "sputtered", "vacancies"]


def arguments(options):
    return [f"--{k.replace('_', '-')}={v}" for k, v in options.items()]


def same_number(stored, printed):
    """An attribute against the JSON's number, printed there with 9 significant digits."""
    if printed is None:
        return math.isnan(stored)
    if isinstance(printed, int) and not isinstance(printed, bool):
        return stored == printed
    # The JSON's digits of the stored double, as C's %.9g gives them.
    return format(stored, ".9g") == format(printed, ".9g")


def check_against_outputs(f, report, ions_csv, bins_csv):
    """The file f against the JSON report and the two CSV files of the same run."""
    # The run as attributes.
    assert f.attrs["version"] == report["version"] == zephos.version
    assert json.loads(f.attrs["options"]) == report["options"]
    for key in ("seed", "threads", "streams"):
        assert f.attrs[key] == report[key], key
    assert f.attrs["ranks"] == 1
    assert f.attrs["engine"] == report.get("engine", "exact")
    assert f.attrs["model"] == report.get("model", "design")
    files = list(dict.fromkeys(r["file"] for r in report["elementRecords"]))
    assert list(f.attrs["elementFiles"]) == files
    records = f["elementRecords"][()]
    assert [(v.decode(), fi.decode(), int(rec), t.decode()) for v, fi, rec, t in records] == \
        [(r["value"], r["file"], r["record"], r["text"]) for r in report["elementRecords"]]
    options = f["options"].attrs
    for key, value in report["options"].items():
        assert options[key] == value, key

    # Every figure of the JSON, NaN for its nulls.
    figures = f["figures"].attrs
    scalars = {k: v for k, v in report.items()
               if k not in ("parameters", "elementRecords", "options", "layers", "version", "cascade")}
    for key, value in scalars.items():
        if isinstance(value, str):
            assert figures[key] == value, key
        else:
            assert same_number(figures[key], value), (key, figures[key], value)
    for key, value in report["parameters"].items():
        stored = f["parameters"].attrs[key]
        assert (stored == value) if isinstance(value, str) else same_number(stored, value), key
    if "layers" in report:
        layers = f["layers"][()]
        assert len(layers) == len(report["layers"])
        for stored, printed in zip(layers, report["layers"]):
            assert stored["composition"].decode() == printed["composition"]
            assert same_number(stored["topNm"], printed["topNm"])
            assert math.isinf(stored["bottomNm"]) if printed["bottomNm"] is None else \
                same_number(stored["bottomNm"], printed["bottomNm"])
            assert stored["atRest"] == printed["atRest"]
            # A stack adds the JSON's figures of each layer and its elements' collisions.
            for key in ("rangeNm", "rangeErrorNm", "straggleNm", "densityGPerCc", "atomsPerNm3"):
                assert same_number(stored[key], printed[key]), key
        printed_elements = [(n, e) for n, layer in enumerate(report["layers"], start=1) for e in layer["elements"]]
        elements = f["elements"][()]
        assert len(elements) == len(printed_elements) == 3
        for stored, (layer, printed) in zip(elements, printed_elements):
            assert (stored["layer"], stored["symbol"].decode(), stored["z"]) == (layer, printed["symbol"], printed["z"])
            assert stored["collisions"] == printed["collisions"] > 0
            assert same_number(stored["atomFraction"], printed["atomFraction"])
            assert same_number(stored["mass"], printed["mass"])

    # The per-ion columns are the CSV's numbers, which read back exactly.
    header, rows = csv_rows(ions_csv)
    # A stack adds the layer an ion at rest lies in (from 1; the CSV leaves it empty for the
    # others, the file has 0).
    columns = header.split(",")
    assert columns == ION_COLUMNS + (["layer"] if "layers" in report else []) + \
        (CASCADE_COLUMNS if "cascade" in report else [])
    ions = f["ions"]
    assert sorted(ions) == sorted(columns) and ions.attrs["ions"] == len(rows) == report["ions"]
    if "layer" in columns:
        assert ions["layer"][()].tolist() == [int(row[7] or 0) for row in rows]
        assert {1, 2} <= set(ions["layer"][()].tolist()) <= {0, 1, 2}
    for name in columns:
        d = ions[name]
        assert d.shape == (len(rows),) and d.chunks == (65536,), name
        assert d.compression == "gzip" and d.shuffle, name
    codes = {code: name for name, code in h5py.check_enum_dtype(ions["end"].dtype).items()}
    assert [codes[c] for c in ions["end"][()]] == [row[1] for row in rows]
    assert ions["index"][()].tolist() == [int(row[0]) for row in rows]
    assert ions["collisions"][()].tolist() == [int(row[5]) for row in rows]
    for column in (2, 3, 4, 6):
        assert np.array_equal(ions[ION_COLUMNS[column]][()], [float(row[column]) for row in rows]), column
    for name in CASCADE_COLUMNS if "cascade" in report else []:
        at = columns.index(name)
        assert ions[name].dtype == np.uint64 and ions[name][()].tolist() == [int(row[at]) for row in rows], name
    if "cascade" in report:
        check_cascade(f, report, ions)
    # A slice is read without the rest.
    assert ions["zNm"][1000:1003].tolist() == [float(row[4]) for row in rows[1000:1003]]

    # The distributions are the distributions file's rows.
    header, bins = csv_rows(bins_csv)
    assert f["distributions"].attrs["binNm"] == report["binNm"]
    for name in ("depth", "lateral", "radial"):
        mine = [row for row in bins if row[0] == name]
        group = f["distributions"][name]
        for column, key in ((1, "fromNm"), (2, "toNm"), (4, "fractionPerNm")):
            assert group[key][()].tolist() == [float(row[column]) for row in mine], (name, key)
        assert group["ions"][()].tolist() == [int(row[3]) for row in mine], name


def check_cascade(f, report, ions):
    """The file's cascade group against the JSON's cascade object."""
    c, g = report["cascade"], f["cascade"]
    for key in ("mode", "recoilRule", "recoilLoss"):
        assert g.attrs[key] == c[key], key
    for key in ("sputteringYield", "sputteringYieldError", "vacanciesPerIon", "vacanciesPerIonError", "recoils"):
        assert same_number(g.attrs[key], c[key]), key
    for key, value in c["energyPerIonEv"].items():
        assert same_number(g["energyPerIonEv"].attrs[key], value), key
    # The per-ion columns add up to the report's totals.
    elements = g["elements"][()]
    assert ions["sputtered"][()].sum() == sum(e["sputtered"] for e in c["elements"]) > 0
    assert ions["vacancies"][()].sum() == sum(e["vacancies"] for e in c["elements"]) > 0
    assert ions["recoils"][()].sum() == c["recoils"]
    assert [e["symbol"].decode() for e in elements] == [e["symbol"] for e in c["elements"]] == ["Si", "O"]
    depth = g["depth"]
    for stored, printed, row in zip(elements, c["elements"], range(len(elements))):
        for key in ("z", "sputtered", "displacements", "vacancies", "replacements", "interstitials"):
            assert stored[key] == printed[key], key
        for key in ("yield", "yieldError", "surfaceBindingEv", "displacementEv", "latticeBindingEv"):
            assert same_number(stored[key], printed[key]), key
        for kind in ("vacancies", "interstitials", "replacements"):
            json_key = {"vacancies": "vacancyDepth", "interstitials": "interstitialDepth",
                        "replacements": "replacementDepth"}[kind]
            assert depth[kind][row].tolist() == printed[json_key], kind
    bins = len(c["nuclearDepthEvPerIon"])
    assert depth["fromNm"][()].tolist() == [b * c["depositedDepthBinNm"] for b in range(bins)]
    assert math.isinf(depth["toNm"][-1])
    for key, json_key in (("nuclearEvPerIon", "nuclearDepthEvPerIon"), ("electronicEvPerIon", "electronicDepthEvPerIon")):
        assert all(same_number(a, b) for a, b in zip(depth[key][()], c[json_key])), key
    # The energy by depth is the energy deposited.
    assert math.isclose(depth["nuclearEvPerIon"][()].sum(), c["energyPerIonEv"]["nuclear"], rel_tol=1e-9)
    # A stack's damage a layer at a time: its totals, its rows, and the layers add up to the whole.
    assert sorted(g["layers"]) == ["1", "2"]
    for n, printed in enumerate(c["layers"], start=1):
        one = g["layers"][str(n)]
        assert one.attrs["composition"] == printed["composition"]
        for kind in ("vacancies", "interstitials", "replacements"):
            assert one.attrs[kind] == printed[kind] == one[kind][()].sum(), kind
        for row, e in enumerate(printed["elements"]):
            assert one["vacancies"][row].tolist() == e["vacancyDepth"]
    for kind in ("vacancies", "interstitials", "replacements"):
        assert np.array_equal(g["layers"]["1"][kind][()] + g["layers"]["2"][kind][()], depth[kind][()]), kind
    # The oxide's oxygen leaves no vacancy in the silicon beneath.
    assert g["layers"]["2"]["vacancies"][1].sum() == 0 < g["layers"]["1"]["vacancies"][1].sum()
    for name, edge in (("sputteredEnergy", "fromEv"), ("sputteredAngle", "fromDeg"), ("sputteredOrigin", "fromNm")):
        assert g[name]["atoms"][()].tolist() == c[name], name
        assert g[name]["atoms"][()].sum() == ions["sputtered"][()].sum(), name
    assert g["sputteredAngle"]["toDeg"][-1] == 90 and math.isinf(g["sputteredEnergy"]["toEv"][-1])


@pytest.mark.parametrize("options", CASES.values(), ids=CASES.keys())
def test_zephos_batch_writes_what_its_csv_and_json_say(folder, options):
    done = batch(*arguments(options), "--json", "--quiet", "--ions-out", "ions.csv", "--histogram", "bins.csv",
                 "--hdf5", "run.h5", "--hdf5-ions")
    assert done.returncode == 0, done.stderr
    report = json.loads(done.stdout)
    with h5py.File("run.h5", "r") as f:
        assert f.attrs["program"] == "zephos-batch"
        assert f["options"].attrs["hdf5-ions"] == np.True_
        check_against_outputs(f, report, "ions.csv", "bins.csv")
        assert ("layers" in f) == ("layers" in report)


def tree(f):
    """Every object's name with its attributes' names."""
    names = {"/": sorted(f.attrs)}

    def visit(name, obj):
        names[name] = sorted(obj.attrs)  # returning None walks on

    f.visititems(visit)
    return names


@pytest.mark.parametrize("name", ["Au, two chunks", "cascades"])
def test_to_hdf5_writes_zephos_batchs_layout_and_numbers(folder, name):
    options = CASES[name]
    done = batch(*arguments(options), "--json", "--quiet", "--ions-out", "ions.csv", "--histogram", "bins.csv",
                 "--hdf5", "batch.h5", "--hdf5-ions")
    assert done.returncode == 0, done.stderr
    r = zephos.run(**options)
    r.to_hdf5("module.h5")
    with h5py.File("module.h5", "r") as mine, h5py.File("batch.h5", "r") as theirs:
        assert mine.attrs["program"] == "zephos"
        # The module's run has no output options; everything else is alike.
        outputs = {"ions-out", "histogram", "hdf5", "hdf5-ions", "json", "quiet"}
        mine_tree, their_tree = tree(mine), tree(theirs)
        their_tree["options"] = [k for k in their_tree["options"] if k not in outputs]
        mine_tree["options"] = [k for k in mine_tree["options"] if k not in outputs]
        assert mine_tree == their_tree
        check_against_outputs(mine, json.loads(done.stdout), "ions.csv", "bins.csv")
        for column in theirs["ions"]:
            assert np.array_equal(mine["ions"][column][()], theirs["ions"][column][()]), column
    if name != "Au, two chunks":
        return

    # Without the ends: no /ions, from a result that keeps none or when asked so.
    bare = zephos.run(**options, keep_ends=False)
    bare.to_hdf5("bare.h5")
    r.to_hdf5(folder / "also_bare.h5", ions=False)
    for path in ("bare.h5", "also_bare.h5"):
        with h5py.File(path, "r") as f:
            assert "ions" not in f and same_number(f["figures"].attrs["rangeNm"], r.rangeNm)
    with pytest.raises(ValueError, match="holds no per-ion ends"):
        bare.to_hdf5("x.h5", ions=True)
    # zephos-batch without --hdf5-ions writes no ends either.
    assert batch("--ions", "200", "--hdf5", "cli_bare.h5").returncode == 0
    with h5py.File("cli_bare.h5", "r") as f:
        assert "ions" not in f and "distributions" in f


def test_to_hdf5_refuses_and_a_failed_write_leaves_the_earlier_file(folder):
    r = zephos.run(ions=3000, seed=4)
    with open("old.h5", "w") as f:
        f.write("earlier\n")
    os.mkfifo("pipe")
    os.mkdir("dir")
    for path, message in (("pipe", "written out of order"), ("dir", "Is a directory"),
                          ("no/such/x.h5", "No such file or directory")):
        with pytest.raises(OSError, match=message):
            r.to_hdf5(path)
    # An end code that is none of zephos.END_NAMES, met part way through the writing.
    r.ends["end"][2000] = 9
    with pytest.raises(ValueError, match=r'ends\["end"\]\[2000\] is no code'):
        r.to_hdf5("old.h5")
    with open("old.h5") as f:
        assert f.read() == "earlier\n"
    assert sorted(os.listdir(folder)) == ["an_data", "aro_data", "aw_data", "dir", "old.h5", "pipe"]
    # zephos.run writes no file itself, and says where the HDF5 file comes from.
    with pytest.raises(ValueError, match=r"result.to_hdf5\(path\) writes them"):
        zephos.run(ions=10, hdf5="x.h5")


def test_the_reading_example_remakes_the_depth_distribution(folder):
    script = os.path.join(os.environ["ZEPHOS_SOURCE_DIR"], "examples", "python", "read_hdf5.py")
    done = batch("--z", "79", "--ions", "5000", "--seed", "7", "--json", "--quiet", "--hdf5", "run.h5", "--hdf5-ions")
    assert done.returncode == 0, done.stderr
    report = json.loads(done.stdout)
    for args in (["run.h5", "--out", "depth.png"], ["--out", "made.png"]):
        shown = subprocess.run([sys.executable, script, *args], capture_output=True, text=True, timeout=300)
        assert shown.returncode == 0, shown.stderr
        assert "the per-ion ends give the file's depth distribution: yes" in shown.stdout, shown.stdout
        with open(args[-1], "rb") as f:
            assert f.read(8) == b"\x89PNG\r\n\x1a\n"
        if args[0] == "run.h5":
            assert f"rangeNm {report['rangeNm']:.6g} +- {report['rangeErrorNm']:.3g}" in shown.stdout
    assert os.path.exists("example_run.h5")
