#!/usr/bin/env python3
"""Rebuilds docs/validation.md and its plots: the model's mean range, straggle, lateral
spread and backscatter for the validation cases, side by side with independent transport
codes, the depth distribution of every case (drawn by zephos-batch --png) and the range
against the beam voltage (drawn with matplotlib); and the universal model
(zephos-batch --model universal) on every case beside the design's model and the codes.

    python3 tools/validation/make_validation.py --batch build/batch/zephos-batch

Every run goes through one zephos-batch --sweep; --ions sets the ions of the cases (10000,
as the codes ran), --series-ions those of each point of the voltage series.
"""
import argparse
import json
import math
import os
import subprocess
import sys
import tempfile

# The validation cases: 30 keV, normal incidence, amorphous single-element targets.
CASES = [
    {"key": "ga_si", "name": "Ga -> Si", "ion": 31, "z": 14, "density": 2.34, "bin": 1},
    {"key": "ga_au", "name": "Ga -> Au", "ion": 31, "z": 79, "density": 19.3, "bin": 0.5},
    {"key": "he_si", "name": "He -> Si", "ion": 2, "z": 14, "density": 2.34, "bin": 10},
]
SERIES_KV = [5, 10, 20, 30, 50, 75, 100]

# The independent codes' numbers as given with the cases: three binary-collision Monte
# Carlo codes, 10000 ions each, one thread, no recoil cascades, 1 eV ion cut-off; Rp the
# mean depth of the stopped ions, dRp its standard deviation, BS the fraction that left
# through the surface. (code and electronic stopping, Rp nm, dRp nm, BS, collisions per ion)
PEERS = {
    "ga_si": [
        ("RustBCA, Lindhard-Scharff/Bethe interpolated", 26.73, 10.05, 0.0000, 118),
        ("RustBCA, Lindhard-Scharff", 26.75, 9.98, 0.0000, 118),
        ("MyTRIM, SRIM-95 fits", 27.01, 10.33, 0.0000, 145),
        ("OpenTRIM, SRIM-2013, constant flight path", 27.32, 10.39, 0.0000, 193),
        ("OpenTRIM, SRIM-2013, variable flight path", 27.45, 10.76, 0.0000, 100),
    ],
    "ga_au": [
        ("RustBCA, interpolated", 8.54, 5.19, 0.1313, 75),
        ("RustBCA, Lindhard-Scharff", 8.70, 5.23, 0.1288, 76),
        ("MyTRIM", 9.24, 5.75, 0.1435, 105),
        ("OpenTRIM, constant", 9.50, 5.65, 0.1047, 134),
        ("OpenTRIM, variable", 9.72, 5.90, 0.1122, 81),
    ],
    "he_si": [
        ("RustBCA, interpolated", 308.8, 93.1, 0.0123, 1869),
        ("RustBCA, Lindhard-Scharff", 310.3, 93.3, 0.0137, 1867),
        ("MyTRIM", 299.9, 97.7, 0.0174, 396),
        ("OpenTRIM, constant", 285.9, 82.3, 0.0069, 2697),
        ("OpenTRIM, variable", 287.1, 80.8, 0.0078, 257),
    ],
}
QUOTED = {"ga_si": 27.0, "he_si": 282.0}  # widely quoted SRIM values of Rp at 30 keV, nm

# Every case of the codes' table for the universal model, the three above first: ion,
# target, density, energy, and the codes' rows (Rp nm, dRp nm, BS as a fraction). The later
# cases' codes: OpenTRIM (SRIM-2013, variable and constant flight path), RustBCA
# (Lindhard-Scharff), MyTRIM (TRIM-95 coefficients), natural-abundance masses.
ALL_CASES = [
    {"key": "ga_si", "same_physics": 1, "name": "Ga -> Si 30 keV", "ion": 31, "z": 14, "density": 2.34, "kv": 30,
     "peers": [(p[1], p[2], p[3]) for p in PEERS["ga_si"]]},
    {"key": "ga_au", "same_physics": 1, "name": "Ga -> Au 30 keV", "ion": 31, "z": 79, "density": 19.3, "kv": 30,
     "peers": [(p[1], p[2], p[3]) for p in PEERS["ga_au"]]},
    {"key": "he_si", "same_physics": 1, "name": "He -> Si 30 keV", "ion": 2, "z": 14, "density": 2.34, "kv": 30,
     "peers": [(p[1], p[2], p[3]) for p in PEERS["he_si"]]},
    {"key": "b_si", "same_physics": 2, "name": "B -> Si 10 keV", "ion": 5, "z": 14, "density": 2.33, "kv": 10,
     "peers": [(42.96, 19.27, 0.0229), (42.50, 19.07, 0.0259), (46.39, 22.09, 0.0376), (39.39, 17.21, 0.0310)],
     "lateral": [20.89, 20.82, 23.78]},
    {"key": "he_au", "same_physics": 2, "name": "He -> Au 30 keV", "ion": 2, "z": 79, "density": 19.3, "kv": 30,
     "peers": [(90.89, 43.78, 0.1656), (90.97, 44.28, 0.1636), (99.06, 49.79, 0.2294), (96.35, 49.11, 0.2331)],
     "lateral": [63.22, 63.05, 69.43]},
    {"key": "ar_cu", "same_physics": 2, "name": "Ar -> Cu 20 keV", "ion": 18, "z": 29, "density": 8.96, "kv": 20,
     "peers": [(10.69, 5.93, 0.0301), (10.56, 5.79, 0.0274), (10.17, 5.56, 0.0354), (10.49, 5.87, 0.0376)],
     "lateral": [5.53, 5.50, 5.24]},
    # Real compounds and layers (SiO2 2.2 g/cm3, Si 2.33 g/cm3): OpenTRIM variable and
    # constant, RustBCA; the design's model takes SiO2 as data.blk's one element.
    {"key": "ga_sio2", "same_physics": 2, "name": "Ga -> SiO2 30 keV", "ion": 31, "layer": "SiO2:2.2", "kv": 30,
     "averaged": {"z": 10, "mass": 20.0278, "density": 2.2},
     "peers": [(27.45, 9.57, 0.0), (27.53, 9.30, 0.0), (26.56, 8.79, 0.0001)],
     "lateral": [7.00, 6.91, 6.61]},
    {"key": "ga_stack", "same_physics": 2, "name": "Ga -> 20 nm SiO2 on Si 30 keV", "ion": 31,
     "layer": "SiO2:2.2:20|Si:2.33", "kv": 30, "layer_names": ["SiO2", "Si"],
     "peers": [(27.60, 9.84, 0.0), (27.59, 9.64, 0.0), (26.52, 9.04, 0.0)],
     "lateral": [7.22, 7.17, 6.90],
     "shares": [(0.2301, 0.7699), (0.2251, 0.7749), (0.2466, 0.7534)]},
]
STOPPINGS = ["lindhard-scharff", "interpolated"]  # the first is zephos-batch's default
# The codes' ranges without electronic stopping (OpenTRIM, RustBCA), nm: the nuclear part alone.
NUCLEAR_ONLY = {"b_si": (65.17, 63.12), "he_au": (350.2, 323.9)}
NUCLEAR_ONLY_OURS = ["ga_au"]  # run so beside them, which the codes did not
OTHER_CUTOFF = 3  # eV, MyTRIM's, beside the default 1 eV, on the cases MyTRIM ran
OTHER_FLIGHT = "spacing"  # beside the default, poisson


def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else 0.5 * (v[n // 2 - 1] + v[n // 2])


def target_keys(case, averaged=False):
    """The target of a case as sweep keys: its layers, or one element (for a compound with
    averaged, data.blk's one element of the design's model)."""
    if averaged:
        a = case["averaged"]
        return {"z": a["z"], "mass": a["mass"], "density": a["density"]}
    if "layer" in case:
        return {"layer": case["layer"]}
    return {"z": case["z"], "density": case["density"]}


def universal_line(case, ions, seed, stopping, averaged=False, flight=None, cutoff=None):
    line = {"model": "universal", "stopping": stopping, "ion-z": case["ion"], "kv": case["kv"],
            "ions": ions, "seed": seed, "quiet": True}
    if flight:
        line["flight"] = flight
    if cutoff:
        line["cutoff"] = cutoff
    line.update(target_keys(case, averaged))
    return line


def design_line(case, ions, seed):
    """The design's model on a case: one element, a compound as data.blk averages it."""
    line = {"ion-z": case["ion"], "kv": case["kv"], "ions": ions, "seed": seed, "quiet": True}
    line.update(target_keys(case, "averaged" in case))
    return line


def case_line(case, kv, ions, seed, png=None):
    line = {"ion-z": case["ion"], "z": case["z"], "density": case["density"], "kv": kv,
            "ions": ions, "seed": seed, "quiet": True}
    if png:
        line["png"] = png
        line["bin"] = case["bin"]
    return line


def run_sweep(batch, lines):
    with tempfile.NamedTemporaryFile("w", suffix=".jsonl", delete=False) as sweep:
        for line in lines:
            sweep.write(json.dumps(line) + "\n")
    try:
        done = subprocess.run([batch, "--sweep", sweep.name], capture_output=True, text=True)
    finally:
        os.unlink(sweep.name)
    results = [json.loads(text) for text in done.stdout.splitlines()]
    failed = [r for r in results if "error" in r]
    if done.returncode != 0 or failed or len(results) != len(lines):
        sys.exit("zephos-batch --sweep failed (status %d): %s%s" %
                 (done.returncode, done.stderr.strip(), "; ".join(r.get("error", "") for r in failed)))
    return results


def constant(batch, case, name):
    args = [batch, "--ion-z", str(case["ion"]), "--z", str(case["z"]),
            "--density", str(case["density"]), "--constants"]
    for text in subprocess.run(args, capture_output=True, text=True, check=True).stdout.splitlines():
        key, _, value = text.partition(" ")
        if key == name:
            return float(value)
    sys.exit("zephos-batch --constants gives no " + name)


def figures(result):
    return {"rp": result["rangeNm"], "drp": result["straggleNm"],
            "lateral": result["lateralStraggleNm"], "lateral_err": result.get("lateralStraggleErrorNm"),
            "bs": result["backscattered"] / result["ions"],
            "collisions": result["collisionsPerIon"],
            "drained": result["drained"] / result["ions"], "ions": result["ions"],
            "shares": [layer["shareAtRest"] for layer in result.get("layers", [])]}


def plot_series(path, series):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, ax = plt.subplots(figsize=(8, 5.5), dpi=100)
    for case, colour in zip(CASES, ["tab:blue", "tab:red", "tab:green"]):
        points = series[case["key"]]
        ax.plot(SERIES_KV, [p["rp"] for p in points], "o-", color=colour,
                label=case["name"] + " (model)")
        peers = [p[1] for p in PEERS[case["key"]]]
        ax.plot([30] * len(peers), peers, "x", color=colour, markersize=8,
                label=case["name"] + " (independent codes, 30 keV)")
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("beam voltage (kV)")
    ax.set_ylabel("mean range Rp (nm)")
    ax.set_title("Mean range against beam voltage")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def fmt(value, digits):
    return "%.*f" % (digits, value)


def with_errors(m):
    rest = m["ions"] * (1 - m["bs"])
    return {"rp_err": m["drp"] / rest ** 0.5, "drp_err": m["drp"] / (2 * rest) ** 0.5,
            "bs_err": (m["bs"] * (1 - m["bs"]) / m["ions"]) ** 0.5}


def layered(case):
    return "layer" in case


def has_design(case):
    """The design's model runs one element: a case of layers it cannot take."""
    return not layered(case) or "averaged" in case


def rows_of(case, universal, design):
    """The table rows of a case: the universal model with each stopping, the universal model
    and the design's with a compound averaged to one element."""
    rows = [("universal, " + s, universal[case["key"]][s]) for s in STOPPINGS]
    if "averaged" in case:
        rows.append(("universal, SiO2 as one element (Z 10)", universal[case["key"]]["averaged"]))
        rows.append(("design, SiO2 as one element (Z 10)", design[case["key"]]))
    elif has_design(case):
        rows.append(("design", design[case["key"]]))
    return rows


def share_errors(m):
    return [(p * (1 - p) / m["ions"]) ** 0.5 for p in m["shares"]]


def goals(case, m):
    """The default stopping's figures against the goals, each within two standard errors of
    the model and the codes' own (their Rp error is dRp / sqrt(10000), their BS error
    sqrt(BS (1 - BS) / 10000) at the highest row, one ion in 10000 at least)."""
    e = with_errors(m)
    rps = [p[0] for p in case["peers"]]
    drps = [p[1] for p in case["peers"]]
    bss = [p[2] for p in case["peers"]]
    rp_ref, drp_ref = median(rps), median(drps)
    rp_goal = 0.08 if case["ion"] <= 2 else 0.03
    peer_rp_err = drp_ref / 100.0
    bs_peer_err = (max(max(bss), 1e-4) * (1 - max(bss)) / 10000) ** 0.5
    bs_err = (e["bs_err"] ** 2 + bs_peer_err ** 2) ** 0.5
    verdict = {
        "rp": abs(m["rp"] - rp_ref) <= rp_goal * rp_ref + 2 * (e["rp_err"] ** 2 + peer_rp_err ** 2) ** 0.5,
        "drp": abs(m["drp"] - drp_ref) <= 0.10 * drp_ref + 2 * (e["drp_err"] ** 2 + (drp_ref / (2 * 10000) ** 0.5) ** 2) ** 0.5,
        "bs": min(bss) - 2 * bs_err <= m["bs"] <= max(bss) + 2 * bs_err,
        "rp_excess": m["rp"] / rp_ref - 1, "drp_excess": m["drp"] / drp_ref - 1, "rp_goal": rp_goal,
    }
    if "shares" in case:
        inside = []
        for layer, (p, err) in enumerate(zip(m["shares"], share_errors(m))):
            rows = [row[layer] for row in case["shares"]]
            peer_err = (max(rows) * (1 - max(rows)) / 10000) ** 0.5
            both = (err ** 2 + peer_err ** 2) ** 0.5
            inside.append(min(rows) - 2 * both <= p <= max(rows) + 2 * both)
        verdict["shares"] = all(inside)
    return verdict


def write_universal(w, ions, seed, universal, design):
    w("## The universal model beside the design's and the codes")
    w("")
    w("`zephos-batch --model universal`: the universal (ZBL) screened potential with its")
    w("screening length, the centre-of-mass angle by 12-point Gauss-Mehler quadrature, one")
    w("collision per mean atomic spacing n^(-1/3) with the impact parameter drawn in the disc of")
    w("one atom per cylinder of mean flight, Lindhard-Scharff electronic stopping (`--stopping")
    w("lindhard-scharff`, the default) or Lindhard-Scharff joined to Bethe's formula by")
    w("1/S = 1/S_LS + 1/S_Bethe (`--stopping interpolated`), a 1 eV cut-off and a planar")
    w("surface without a barrier, flights drawn from the exponential distribution of mean one")
    w("spacing (`--flight poisson`, the default; below beside `--flight spacing`). A compound (`--layer SiO2:2.2`) is taken as it is: the")
    w("collision partner drawn by atom fraction, the spacing from the layer's atomic density,")
    w("the electronic stopping summed over its elements (Bragg's additivity); a stack of layers")
    w("ends a flight on each interface. docs/batch.md tells the model in full.")
    w("%d ions per case, seed %d, normal incidence; beside it the design's model on the same" % (ions, seed))
    w("cases (its 25 eV cut-off), which takes a compound as data.blk's one averaged element")
    w("(SiO2 as Z 10, 20.03 u, 2.2 g/cc) and has no layers; and the universal model given that")
    w("same averaged element, to show what the averaging costs in one physics.")
    w("Each figure with its standard error (dRp / sqrt(ions at rest) for Rp, dRp / sqrt(2 ions")
    w("at rest) for dRp, sqrt(p (1 - p) / ions) for BS and for a share of ions). The reference")
    w("is the median of the codes' rows for the case: the goal is Rp within 3 % of it for ions")
    w("heavier than He and within 8 % for He, dRp within 10 %, BS and the share of ions at rest")
    w("in each layer within the codes' spread. Lateral is the standard deviation of x; the")
    w("codes' lateral column (OpenTRIM's two rows and RustBCA's, given for the later cases only)")
    w("is shown as given, with no goal.")
    w("")
    w("| Case | Model | Rp nm | dRp nm | lateral nm | BS | Rp vs median | dRp vs median | BS codes | lateral codes |")
    w("|---|---|---|---|---|---|---|---|---|---|")
    for case in ALL_CASES:
        rps = [p[0] for p in case["peers"]]
        drps = [p[1] for p in case["peers"]]
        bss = [p[2] for p in case["peers"]]
        rp_ref, drp_ref = median(rps), median(drps)
        lateral_codes = ("%s to %s" % (fmt(min(case["lateral"]), 2), fmt(max(case["lateral"]), 2))
                         if "lateral" in case else "-")
        for name, m in rows_of(case, universal, design):
            e = with_errors(m)
            lateral = fmt(m["lateral"], 2)
            if m.get("lateral_err") is not None:
                lateral += " +- " + fmt(m["lateral_err"], 2)
            w("| %s | %s | %s +- %s | %s +- %s | %s | %s +- %s | %+.1f %% | %+.1f %% | %s to %s | %s |" % (
                case["name"], name, fmt(m["rp"], 2), fmt(e["rp_err"], 2), fmt(m["drp"], 2), fmt(e["drp_err"], 2),
                lateral, fmt(m["bs"], 4), fmt(e["bs_err"], 4), 100 * (m["rp"] / rp_ref - 1),
                100 * (m["drp"] / drp_ref - 1), fmt(min(bss), 4), fmt(max(bss), 4), lateral_codes))
    w("")
    for case in ALL_CASES:
        if "shares" not in case:
            continue
        names = case["layer_names"]
        w("Ions at rest in each layer, %s (%% of all ions):" % case["name"])
        w("")
        w("| Model | " + " | ".join("in " + n for n in names) + " |")
        w("|---|" + "---|" * len(names))
        for s in STOPPINGS:
            m = universal[case["key"]][s]
            w("| universal, %s | " % s + " | ".join(
                "%.2f +- %.2f" % (100 * p, 100 * err) for p, err in zip(m["shares"], share_errors(m))) + " |")
        w("| codes (OpenTRIM variable, constant; RustBCA) | " + " | ".join(
            " / ".join("%.2f" % (100 * row[i]) for row in case["shares"]) for i in range(len(names))) + " |")
        w("")
    w("The defaults against the goals; within means inside the goal widened by two standard")
    w("errors of the model and of the codes' own at 10000 ions:")
    w("")
    verdicts = {}
    for case in ALL_CASES:
        m = universal[case["key"]][STOPPINGS[0]]
        v = goals(case, m)
        verdicts[case["key"]] = v
        text = "- %s: Rp %s (%+.1f %%, goal %.0f %%), dRp %s (%+.1f %%), BS %s" % (
            case["name"], "within the goal" if v["rp"] else "outside the goal", 100 * v["rp_excess"],
            100 * v["rp_goal"], "within 10 %" if v["drp"] else "outside 10 %", 100 * v["drp_excess"],
            "within the codes' spread" if v["bs"] else "outside it")
        if "shares" in v:
            text += ", the shares at rest in the layers %s" % ("within the codes' spread" if v["shares"] else "outside it")
        w(text + ".")
    w("")
    w("**The free flight** (`--flight`): the default `poisson` draws each flight from the")
    w("exponential distribution of mean one atomic spacing, `spacing` makes every flight one")
    w("spacing; both with the same impact-parameter disc, so the same collisions per path and")
    w("the same low-angle cut-off. Lindhard-Scharff stopping, the same ions:")
    w("")
    w("| Case | Rp poisson | Rp spacing | dRp poisson | dRp spacing | dRp change | codes' median Rp, dRp |")
    w("|---|---|---|---|---|---|---|")
    closer = [0, 0]
    for case in ALL_CASES:
        a, b = universal[case["key"]][STOPPINGS[0]], universal[case["key"]]["flight"]
        ea, eb = with_errors(a), with_errors(b)
        rp_ref, drp_ref = median([p[0] for p in case["peers"]]), median([p[1] for p in case["peers"]])
        closer[0] += abs(a["rp"] - rp_ref) < abs(b["rp"] - rp_ref)
        closer[1] += abs(a["drp"] - drp_ref) < abs(b["drp"] - drp_ref)
        w("| %s | %s +- %s | %s +- %s | %s +- %s | %s +- %s | %+.1f %% | %s, %s |" % (
            case["name"], fmt(a["rp"], 2), fmt(ea["rp_err"], 2), fmt(b["rp"], 2), fmt(eb["rp_err"], 2),
            fmt(a["drp"], 2), fmt(ea["drp_err"], 2), fmt(b["drp"], 2), fmt(eb["drp_err"], 2),
            100 * (a["drp"] / b["drp"] - 1), fmt(rp_ref, 2), fmt(drp_ref, 2)))
    w("")
    w("With every flight one spacing the path between collisions does not fluctuate and the")
    w("straggle comes from the deflections alone; the exponential flights add their spread to")
    w("it. Here `poisson` is closer to the codes' median range on %d of the %d cases and to" % (closer[0], len(ALL_CASES)))
    w("their median straggle on %d." % closer[1])
    w("")
    w("Where it stands and why, in the model's own terms. The universal model with")
    w("Lindhard-Scharff stopping and `--flight spacing` is the physics of the codes' RustBCA")
    w("rows (the same potential, one collision per mean atomic spacing, Lindhard-Scharff")
    w("stopping). Against those rows (Rp with `--flight spacing`, and the difference in its")
    w("standard errors):")
    w("")
    same = []
    for case in ALL_CASES:
        m = universal[case["key"]]["flight"]
        ref = case["peers"][case["same_physics"]][0]
        same.append("%s %s against %s nm (%+.1f)" % (case["name"], fmt(m["rp"], 2), fmt(ref, 2),
                                                   (m["rp"] - ref) / with_errors(m)["rp_err"]))
    w("- " + ";\n- ".join(same) + ".")
    w("")
    w("So where it misses or nears the edge of the median's goal, it is that row's physics that")
    spread = max(max(p[0] for p in c["peers"]) / min(p[0] for p in c["peers"]) - 1 for c in ALL_CASES)
    w("the other codes do not share (their ranges spread by up to %.0f %% between themselves on" % (100 * spread))
    w("these cases): their electronic stopping comes from semi-empirical proton")
    w("stopping tables scaled to the ion (SRIM-2013 in OpenTRIM, TRIM-95 coefficients in")
    w("MyTRIM), this model's from Lindhard and Scharff's formula.")
    w("")
    by = {c["key"]: c for c in ALL_CASES}

    def excess(key):
        return 100 * verdicts[key]["rp_excess"]
    w("- **Ga into Au** (%+.1f %% of the median, %s the goal with the errors; on the edge, so" % (
        excess("ga_au"), "just within" if verdicts["ga_au"]["rp"] else "outside"))
    w("  the validation test holds it to RustBCA's row): the TRIM-family codes give 9.24 to")
    w("  9.72 nm, RustBCA 8.54 to 8.70 nm, whose potential and stopping are this model's. The")
    w("  flight path accounts for little of it (OpenTRIM's constant and variable paths give 9.50")
    w("  and 9.72 nm, this model's two flights 8.6 and 8.9 nm), so it is the electronic")
    w("  stopping: the shorter range says Lindhard-Scharff takes more from Ga in Au at 30 keV")
    w("  than the tables do.")
    w("- **B into Si at 10 keV** (%+.1f %% in range, %+.1f %% in straggle): here Lindhard-Scharff"
      % (excess("b_si"), 100 * verdicts["b_si"]["drp_excess"]))
    w("  stopping is weaker for boron than the tables (OpenTRIM 42.5 to 43.0 nm, MyTRIM 39.4 nm;")
    w("  without electronic stopping at all the codes give 63 to 65 nm, so a third of the range is")
    w("  set by it). The weaker loss lets the ion run longer and spread wider, the straggle with")
    w("  the range.")
    w("- **Ga into SiO2** (%+.1f %%) and **Ga into 20 nm SiO2 on Si** (%+.1f %%): the same; RustBCA"
      % (excess("ga_sio2"), excess("ga_stack")))
    w("  gives 26.56 and 26.52 nm, the TRIM-family rows 27.45 to 27.60 nm. The shares of ions at")
    w("  rest in the oxide and in the silicon lie within the codes' spread.")
    w("- **`--stopping interpolated`** lowers the stopping of the light ions (the Bethe term,")
    w("  with L = ln(1 + 2 m v^2 / I), is not small against Lindhard-Scharff for He at 30 keV) and")
    w("  lengthens their ranges: it agrees less well here, so Lindhard-Scharff alone is the")
    w("  default. For the heavy ions the two agree within their errors.")
    w("")
    if all("none" in universal[k] for k in list(NUCLEAR_ONLY) + NUCLEAR_ONLY_OURS):
        write_nuclear_only(w, universal)
    if any("cutoff" in universal[c["key"]] for c in ALL_CASES):
        write_cutoff(w, universal)
    w("The semi-empirical proton stopping per element with the heavy-ion and helium scaling")
    w("(the 1977 hydrogen and helium tabulations, the 1985 textbook's coefficients, ICRU Report")
    w("49's fits), which would take the model to the TRIM-family rows, is not in the model: its")
    w("coefficient tables could not be read from a paper, book or report while it was built, and")
    w("they are taken from no other program's source.")
    w("")
    if "ga_sio2" in universal and "averaged" in universal["ga_sio2"]:
        real = universal["ga_sio2"][STOPPINGS[0]]
        avg = universal["ga_sio2"]["averaged"]
        d = design["ga_sio2"]
        w("**What averaging costs.** SiO2 as data.blk's one element (Z 10, 20.03 u) in the")
        w("universal model gives Rp %s nm and dRp %s nm against the real compound's %s and %s nm"
          % (fmt(avg["rp"], 2), fmt(avg["drp"], 2), fmt(real["rp"], 2), fmt(real["drp"], 2)))
        w("(%+.1f %% and %+.1f %%): one physics, only the target differs. The averaged element has"
          % (100 * (avg["rp"] / real["rp"] - 1), 100 * (avg["drp"] / real["drp"] - 1)))
        w("neither the heavy Si partner, which turns the Ga ion more, nor the Lindhard-Scharff")
        w("stopping summed over Si and O. The design's model on the same averaged element gives")
        w("%s nm (%+.1f %% of the codes' median), its own physics added to the averaging."
          % (fmt(d["rp"], 2), 100 * (d["rp"] / median([p[0] for p in by["ga_sio2"]["peers"]]) - 1)))
        w("")


def write_nuclear_only(w, universal):
    """The two cases the codes also ran without electronic stopping: the nuclear part alone."""
    by = {c["key"]: c for c in ALL_CASES}
    w("**Without electronic stopping** (`--stopping none`), the nuclear part alone: the")
    w("potential, the flights and their impact-parameter disc, the cut-off. The codes ran two")
    w("cases so (OpenTRIM with SRIM-2013's flights, RustBCA with this model's potential and")
    w("flights):")
    w("")
    w("| Case | Rp poisson | Rp spacing | OpenTRIM | RustBCA | poisson vs their median | with Lindhard-Scharff |")
    w("|---|---|---|---|---|---|---|")
    for key, (opentrim, rustbca) in NUCLEAR_ONLY.items():
        a, b = universal[key]["none"], universal[key]["none_flight"]
        w("| %s | %s +- %s | %s +- %s | %s | %s | %+.1f %% | %s |" % (
            by[key]["name"], fmt(a["rp"], 2), fmt(with_errors(a)["rp_err"], 2), fmt(b["rp"], 2),
            fmt(with_errors(b)["rp_err"], 2), fmt(opentrim, 2), fmt(rustbca, 2),
            100 * (a["rp"] / median([opentrim, rustbca]) - 1), fmt(universal[key][STOPPINGS[0]]["rp"], 2)))
    for key in NUCLEAR_ONLY_OURS:
        a, b = universal[key]["none"], universal[key]["none_flight"]
        w("| %s | %s +- %s | %s +- %s | - | - | - | %s |" % (
            by[key]["name"], fmt(a["rp"], 2), fmt(with_errors(a)["rp_err"], 2), fmt(b["rp"], 2),
            fmt(with_errors(b)["rp_err"], 2), fmt(universal[key][STOPPINGS[0]]["rp"], 2)))
    w("")
    b_none = universal["b_si"]["none"]["rp"]
    b_ls = universal["b_si"][STOPPINGS[0]]["rp"]
    tables = median([p[0] for p in by["b_si"]["peers"][:2]])
    w("The nuclear part alone (poisson) against the codes:")
    w("")
    agrees = True
    for key, (opentrim, rustbca) in NUCLEAR_ONLY.items():
        a = universal[key]["none"]
        sigmas = (a["rp"] - rustbca) / with_errors(a)["rp_err"]
        agrees = agrees and abs(sigmas) < 3
        w("- %s: %+.1f of its standard errors from RustBCA's, %+.1f %% from OpenTRIM's." % (
            by[key]["name"], sigmas, 100 * (a["rp"] / opentrim - 1)))
    w("")
    w("It is %sRustBCA's within three standard errors, as the rows with stopping are." %
      ("" if agrees else "not "))
    crossed = all(opentrim > universal[k]["none"]["rp"] and
                  median([p[0] for p in by[k]["peers"][:2]]) < universal[k][STOPPINGS[0]]["rp"]
                  for k, (opentrim, _) in NUCLEAR_ONLY.items())
    if crossed:
        w("OpenTRIM's flights give longer ranges without stopping, and yet its rows with stopping")
        w("are shorter than this model's: the gaps against the median come from the electronic")
        w("stopping, not from the flights or the cut-off.")
    w("For B in Si, Lindhard-Scharff takes the")
    w("range from %s to %s nm (%.0f %% shorter), OpenTRIM's stopping its rows from 65.17 to"
      % (fmt(b_none, 2), fmt(b_ls, 2), 100 * (1 - b_ls / b_none)))
    w("%s nm (%.0f %% shorter): its electronic stopping for boron at 10 keV is the stronger."
      % (fmt(tables, 2), 100 * (1 - tables / 65.17)))
    w("")
    g = universal["ga_au"]
    g_none, g_ls = g["none"]["rp"], g[STOPPINGS[0]]["rp"]
    trim_rows = [p[1] for p in PEERS["ga_au"] if not p[0].startswith("RustBCA")]
    w("For Ga in Au, which the codes did not run without stopping, Lindhard-Scharff takes this")
    w("model's range from %s to %s nm (%.1f %% shorter), and the TRIM-family rows with"
      % (fmt(g_none, 2), fmt(g_ls, 2), 100 * (1 - g_ls / g_none)))
    low, high = 100 * (min(trim_rows) / g_none - 1), 100 * (max(trim_rows) / g_none - 1)
    if high < 0:
        where = "are %.1f to %.1f %% shorter than" % (-high, -low)
    else:
        where = "lie %+.1f to %+.1f %% from" % (low, high)
    w("stopping, %s to %s nm, %s this model's range without any"
      % (fmt(min(trim_rows), 2), fmt(max(trim_rows), 2), where))
    w("electronic stopping. Their tables take little from Ga in Au at 30 keV (0.43 keV per u,")
    w("below the 1 keV per u where OpenTRIM's table begins and from which it is extended as the")
    w("square root of the energy, by the codes' notes), and OpenTRIM's flights lengthen a range")
    w("as in the two cases above; Lindhard-Scharff's loss is larger, and the range shorter.")
    w("")


def write_cutoff(w, universal):
    """The default cut-off beside MyTRIM's on the cases MyTRIM ran."""
    w("**The cut-off** (`--cutoff`): MyTRIM ends its ions at %d eV, the others at 1 eV. The" % OTHER_CUTOFF)
    w("default stopping with each, the same ions:")
    w("")
    w("| Case | Rp 1 eV | Rp %d eV | Rp change | dRp 1 eV | dRp %d eV | BS 1 eV | BS %d eV |"
      % (OTHER_CUTOFF, OTHER_CUTOFF, OTHER_CUTOFF))
    w("|---|---|---|---|---|---|---|---|")
    largest = sigmas = 0
    for case in ALL_CASES:
        if "cutoff" not in universal[case["key"]]:
            continue
        a, b = universal[case["key"]][STOPPINGS[0]], universal[case["key"]]["cutoff"]
        change = 100 * (b["rp"] / a["rp"] - 1)
        largest = max(largest, abs(change))
        sigmas = max(sigmas, abs(b["rp"] - a["rp"]) / math.hypot(with_errors(a)["rp_err"], with_errors(b)["rp_err"]))
        w("| %s | %s +- %s | %s +- %s | %+.1f %% | %s | %s | %s | %s |" % (
            case["name"], fmt(a["rp"], 2), fmt(with_errors(a)["rp_err"], 2), fmt(b["rp"], 2),
            fmt(with_errors(b)["rp_err"], 2), change, fmt(a["drp"], 2), fmt(b["drp"], 2),
            fmt(a["bs"], 4), fmt(b["bs"], 4)))
    w("")
    spread = max(max(p[0] for p in c["peers"]) / min(p[0] for p in c["peers"]) - 1 for c in ALL_CASES)
    w("The cut-off moves the range by %.1f %% at most (at most %.1f standard errors of the" % (largest, sigmas))
    w("difference: the runs share the seed but part at the first ion that ends otherwise),")
    w("against the codes' spread of up to %.0f %%." % (100 * spread))
    w("")


def write_page(path, ions, series_ions, seed, model, series, epsilon, universal=None, design=None):
    out = []
    w = out.append
    w("# How far the model goes: validation against independent codes")
    w("")
    w("Written by `tools/validation/make_validation.py`, which reruns `zephos-batch` (one")
    w("`--sweep`), draws the depth distributions with `zephos-batch --png` and the range")
    w("against the beam voltage with matplotlib (Debian's `python3-matplotlib`). Rebuild with:")
    w("")
    w("```sh")
    w("python3 tools/validation/make_validation.py --batch build/batch/zephos-batch")
    w("```")
    w("")
    w("The model: %d ions per case, seed %d, 30 kV, normal incidence, the engine's 25 eV" % (ions, seed))
    w("cut-off. Rp is the mean depth of the ions at rest (stopped and drained), dRp its standard")
    w("deviation, lateral the standard deviation of x, BS the fraction backscattered. Its")
    w("statistical one sigma is about dRp / sqrt(ions at rest) for Rp and sqrt(BS (1 - BS) / ions)")
    w("for BS.")
    w("")
    w("The independent numbers, as given with the cases: three independent binary-collision")
    w("Monte Carlo codes, run on one machine with 10000 ions each, one thread, normal incidence,")
    w("amorphous single-element targets, no recoil cascades, 1 eV ion cut-off; Si at 2.34 g/cm3,")
    w("Au at 19.3 g/cm3; Rp the mean depth of the stopped ions, dRp its standard deviation, BS")
    w("the fraction of ions that left through the surface (one sigma at that size: Rp about")
    w("0.1 nm for Ga, about 1 nm for He; BS about 0.0034 at 13 %). They give no lateral spread.")
    w("Collisions per ion reflect each code's free-path model and are not comparable one to one.")
    w("")
    verdicts = {}
    for case in CASES:
        key = case["key"]
        m = model[key]
        peers = PEERS[key]
        rps = [p[1] for p in peers]
        mean_rp = sum(rps) / len(rps)
        excess = m["rp"] / mean_rp - 1
        inside = min(rps) - 2 * m["drp"] / (m["ions"] ** 0.5) <= m["rp"] <= max(rps) + 2 * m["drp"] / (m["ions"] ** 0.5)
        verdicts[key] = (inside, excess, min(rps), max(rps))
        w("## %s, 30 keV" % case["name"])
        w("")
        w("| Code | Rp nm | dRp nm | lateral nm | BS | collisions per ion |")
        w("|---|---|---|---|---|---|")
        w("| **this model** | **%s** | **%s** | **%s** | **%s** | **%s** |" % (
            fmt(m["rp"], 2), fmt(m["drp"], 2), fmt(m["lateral"], 2), fmt(m["bs"], 4), fmt(m["collisions"], 0)))
        for name, rp, drp, bs, collisions in peers:
            w("| %s | %s | %s | - | %s | %d |" % (name, fmt(rp, 2), fmt(drp, 2), fmt(bs, 4), collisions))
        if key in QUOTED:
            w("| widely quoted SRIM value | about %g | - | - | - | - |" % QUOTED[key])
        w("")
        w("The model's Rp is %+.0f %% of the codes' mean (%s nm; they span %s to %s nm); %.1f %% of its"
          % (100 * excess, fmt(mean_rp, 2), fmt(min(rps), 2), fmt(max(rps), 2), 100 * m["drained"]))
        w("ions drained (their flight's sub-steps took them below the tables). Reduced energy at")
        w("the start: %s." % ("%.3g" % epsilon[key]))
        w("")
        w("![Depth distribution of the model, %s](validation/depth_%s.png)" % (case["name"], key))
        w("")
    w("## Range against beam voltage")
    w("")
    w("The model at %s kV (%d ions a point, seed %d), with the codes' 30 keV values as crosses:" %
      (", ".join(str(v) for v in SERIES_KV), series_ions, seed))
    w("")
    w("| kV | " + " | ".join(c["name"] + " Rp nm" for c in CASES) + " |")
    w("|---|" + "---|" * len(CASES))
    for i, kv in enumerate(SERIES_KV):
        w("| %d | " % kv + " | ".join(fmt(series[c["key"]][i]["rp"], 1) for c in CASES) + " |")
    w("")
    w("![Mean range against beam voltage](validation/range_vs_kv.png)")
    w("")
    w("## Where the model agrees, where it runs long, and why")
    w("")
    ga_au, ga_si, he_si = verdicts["ga_au"], verdicts["ga_si"], verdicts["he_si"]
    w("**Heavy target: %s.** Ga into Au gives Rp %s nm against the codes' %s to %s nm (%+.0f %% of"
      % ("agrees" if ga_au[0] else "does not agree", fmt(model["ga_au"]["rp"], 2), fmt(ga_au[2], 2),
         fmt(ga_au[3], 2), 100 * ga_au[1]))
    m = model["ga_au"]
    drps = [p[2] for p in PEERS["ga_au"]]
    bss = [p[3] for p in PEERS["ga_au"]]
    bs_sigma = (m["bs"] * (1 - m["bs"]) / m["ions"]) ** 0.5
    drp_in = min(drps) - 2 * m["drp"] / m["ions"] ** 0.5 <= m["drp"] <= max(drps) + 2 * m["drp"] / m["ions"] ** 0.5
    bs_in = min(bss) - 2 * bs_sigma <= m["bs"] <= max(bss) + 2 * bs_sigma
    w("their mean); its straggle %s nm against %s to %s nm is %s the codes' spread, its backscatter"
      % (fmt(m["drp"], 2), fmt(min(drps), 2), fmt(max(drps), 2), "within" if drp_in else "outside"))
    w("%s against %s to %s %s it (within two of the model's standard errors)."
      % (fmt(m["bs"], 4), fmt(min(bss), 4), fmt(max(bss), 4), "within" if bs_in else "outside"))
    w("")
    w("**Light target and light ion: the model runs long.** Ga into Si runs %+.0f %% and He into"
      % (100 * ga_si[1]))
    w("Si %+.0f %% beyond the codes' mean range (the spread between the codes is %.0f %% and %.0f %%,"
      % (100 * he_si[1], 100 * (ga_si[3] / ga_si[2] - 1), 100 * (he_si[3] / he_si[2] - 1)))
    w("the model's standard error %.1f %% and %.1f %%). The straggle runs long with it."
      % tuple(100 * model[k]["drp"] / model[k]["ions"] ** 0.5 / model[k]["rp"] for k in ("ga_si", "he_si")))
    w("This is the model, not noise. Three of its terms make a path too long where the reduced")
    w("energy is high (ε = %.3g for He into Si, %.3g for Ga into Si, %.3g for Ga into Au, from"
      % (epsilon["he_si"], epsilon["ga_si"], epsilon["ga_au"]))
    w("`initialReducedEnergy` of `zephos-batch --constants`):")
    w("")
    w("- **The cut-off of the scattering tables.** The tables hold centre-of-mass deflections")
    w("  down to sin(theta/2) = 0.01 (`minSinHalfAngle`); a collision that would deflect the ion")
    w("  less is not followed at all, and its nuclear energy loss and its small deflection are")
    w("  dropped. At low reduced energy the screening leaves few such weak collisions inside an")
    w("  atom's reach; at high reduced energy the scattering approaches the unscreened one, in")
    w("  which the weak, distant collisions carry a large share of the nuclear stopping. The ion")
    w("  keeps energy it should have given up and its path stays straighter, so it goes deeper")
    w("  and spreads wider.")
    w("- **The free path.** The flight between two collisions is the mean free path between")
    w("  collisions above that cut-off (`freePathUnit` / the largest impact parameter squared,")
    w("  times an exponential deviate). At low reduced energy the largest impact parameter is")
    w("  capped at the atomic radius and every flight is one atomic layer, as the codes fly;")
    w("  at high reduced energy the impact parameter of the cut-off lies inside the atomic")
    w("  radius and the flights are longer: %.0f collisions per He ion in Si here." % model["he_si"]["collisions"])
    w("- **The sub-steps.** Within a flight the electronic loss is taken in sub-steps of at most")
    w("  5 % of the energy, with no collision between them: the ion flies straight on through")
    w("  them, and an ion whose sub-steps take it below the tables is at rest where it stands")
    w("  (drained: %.1f %% of He in Si, %.1f %% of Ga in Si, %.1f %% of Ga in Au here). For a light"
      % (100 * model["he_si"]["drained"], 100 * model["ga_si"]["drained"], 100 * model["ga_au"]["drained"]))
    w("  ion, whose loss is mostly electronic, these straight stretches add to the depth.")
    w("")
    w("The collision counts are no measure of this on their own: for Ga into Si the model counts")
    w("%.0f collisions per ion, more than the codes' 100 to 193, and still runs long, so there it"
      % model["ga_si"]["collisions"])
    w("is the energy and the deflection each flight leaves out that count, not the number of")
    w("flights. This page does not separate the three terms' shares of the excess: that takes")
    w("changes to the engine, which is kept as it is.")
    w("")
    w("Against that, the 25 eV cut-off (the codes use 1 eV) ends an ion a little earlier and")
    w("shortens the range, so it does not explain the excess. Use the model for the shape and")
    w("the order of magnitude of a distribution and for heavy targets; for light targets and light")
    w("ions expect the range, the straggle and the lateral spread to come out long by about the")
    w("figures above; for numbers, use the universal model below.")
    w("")
    if universal is not None:
        write_universal(w, ions, seed, universal, design)
    with open(path, "w") as page:
        page.write("\n".join(out))


# The sputtering cases: the reference code applies the surface binding energy Es to every atom
# that leaves; the vacancy counts are those of the code that counts vacancies with the
# displacement energy Ed given (peers.md).
SPUTTER_CASES = [
    {"key": "ga_si_sputter", "name": "Ga -> Si 30 keV", "ion": 31, "z": 14, "density": 2.33, "kv": 30,
     "energies": {"surface-binding": "Si=4.72", "displacement": "Si=15"},
     "yield": (2.39, 2.47), "vacancies": 531.7, "ions_factor": 1},
    {"key": "ar_cu_sputter", "name": "Ar -> Cu 5 keV", "ion": 18, "z": 29, "density": 8.96, "kv": 5,
     "energies": {"surface-binding": "Cu=3.52", "displacement": "Cu=25"},
     "yield": (6.579, 6.579), "vacancies": 72.1, "ions_factor": 4},
]


# Measured yields beside the model, each with its source. A focused-ion-beam milling rate V /
# (I t) in um^3 per nA s becomes atoms per ion as Y = rate x n x e, with n the target's atom
# density N_A rho / A and e the elementary charge (a rate of 1 um^3/(nA s) is 0.1602 nm^3 an
# ion). The model's beam runs with the shipped tables' Es and Ed for the target, as a user's
# run does.
ELEMENTARY_CHARGE = 1.602176634e-19  # C, exact in the SI since 2019
AVOGADRO = 6.02214076e23             # 1/mol, likewise
MILLING_SOURCE = ("Y. Liao, Practical Electron Microscopy and Database, an online book, page "
                  "\"Milling Rate of Materials in FIB\", Table 2455 (globalsino.com/EM/page2454.html): "
                  "30 keV Ga+, incidence 0 deg")
MEASURED = [
    {"key": "ga_si_measured", "name": "Ga -> Si 30 keV", "ion": 31, "z": 14, "density": 2.33, "mass": 28.085,
     "kv": 30, "rate": 0.15, "source": MILLING_SOURCE},
    {"key": "ga_au_measured", "name": "Ga -> Au 30 keV", "ion": 31, "z": 79, "density": 19.3, "mass": 196.97,
     "kv": 30, "rate": 1.8, "source": MILLING_SOURCE},
]


def wrap(text, width=92):
    """text as lines of at most width characters, broken between words."""
    lines, line = [], ""
    for word in text.split():
        if line and len(line) + 1 + len(word) > width:
            lines.append(line)
            line = word
        else:
            line = word if not line else line + " " + word
    return lines + ([line] if line else [])


def milled_atoms_per_ion(case):
    """The milling rate as atoms per ion, and the atom density in 1/nm^3."""
    per_nm3 = AVOGADRO * case["density"] / case["mass"] * 1e-21
    nm3_per_ion = case["rate"] * 1e9 * ELEMENTARY_CHARGE / 1e-9
    return nm3_per_ion * per_nm3, per_nm3


def measured_line(case, ions, seed):
    return {"model": "universal", "cascade": "full", "ion-z": case["ion"], "z": case["z"], "density": case["density"],
            "kv": case["kv"], "ions": ions, "seed": seed, "quiet": True}


def sputter_line(case, ions, seed, recoils=None, loss=None):
    line = {"model": "universal", "cascade": "full", "ion-z": case["ion"], "z": case["z"],
            "density": case["density"], "kv": case["kv"], "ions": ions, "seed": seed, "quiet": True}
    line.update(case["energies"])
    if recoils:
        line["recoils"] = recoils
    if loss:
        line["recoil-loss"] = loss
    return line


SPUTTER_VARIANTS = [(None, None), ("displaced", None), (None, "nonlocal"), (None, "equipartition")]


def plot_cascades(path, results):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, (left, right) = plt.subplots(1, 2, figsize=(11, 4.5), dpi=100)
    for case, colour in zip(SPUTTER_CASES, ["tab:blue", "tab:red"]):
        c = results[case["key"]][0]["cascade"]
        ions = results[case["key"]][0]["ions"]
        element = c["elements"][0]
        depth = element["vacancyDepth"][:-1]
        w = c["vacancyDepthBinNm"]
        left.step([(i + 0.5) * w for i in range(len(depth))], [v / ions / w for v in depth], where="mid",
                  color=colour, label=case["name"])
        energy = c["sputteredEnergy"][:-1]
        total = max(1, sum(c["sputteredEnergy"]))
        e = c["sputteredEnergyBinEv"]
        right.step([(i + 0.5) * e for i in range(len(energy))], [n / total / e for n in energy], where="mid",
                   color=colour, label=case["name"])
    left.set_xlabel("depth (nm)")
    left.set_ylabel("vacancies per ion per nm")
    left.set_title("Vacancies by depth")
    left.set_xlim(0, 80)
    right.set_xlabel("energy outside the surface (eV)")
    right.set_ylabel("share of sputtered atoms per eV")
    right.set_title("Energies of the sputtered atoms")
    right.set_xlim(0, 40)
    for ax in (left, right):
        ax.grid(True, alpha=0.3)
        ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


CASCADE_HEADING = "## Sputtering and damage: the universal model's cascades"


def write_sputtering(path, ions, seed, results, measured):
    out = []
    w = out.append
    w("")
    w(CASCADE_HEADING)
    w("")
    w("`--model universal --cascade full` follows every atom the ion sets moving (see docs/batch.md).")
    w("Below, %d ions of Ga into Si and %d of Ar into Cu, seed %d, with the codes' Es and Ed"
      % (ions * SPUTTER_CASES[0]["ions_factor"], ions * SPUTTER_CASES[1]["ions_factor"], seed))
    w("(Si 4.72 and 15 eV, Cu 3.52 and 25 eV), each figure with its standard error from the per-ion")
    w("sums of squares. Goals: the yield within 20 % of the sputtering reference, the vacancies per")
    w("ion within 25 % of the code that counts vacancies. The first row of each case is the default")
    w("(`--recoils every --recoil-loss local`); the others change one choice.")
    w("")
    w("| Case | Model | yield atoms/ion | against the reference | vacancies per ion | against the count | BS % |")
    w("|---|---|---|---|---|---|---|")
    for case in SPUTTER_CASES:
        low, high = case["yield"]
        mid = (low + high) / 2
        for (recoils, loss), r in zip(SPUTTER_VARIANTS, results[case["key"]]):
            c = r["cascade"]
            name = "universal, %s, %s" % (recoils or "every", loss or "local")
            y, ye = c["sputteringYield"], c["sputteringYieldError"] or 0
            v, ve = c["vacanciesPerIon"], c["vacanciesPerIonError"] or 0
            dy = 100 * (y - mid) / mid
            dv = 100 * (v - case["vacancies"]) / case["vacancies"]
            w("| %s | %s | %.3f +- %.3f | %+.1f %% | %.1f +- %.1f | %+.1f %% | %.2f |"
              % (case["name"], name, y, ye, dy, v, ve, dv, 100 * r["backscatterFraction"]))
        w("| %s | reference code, Es applied to every atom | %s | | | | |"
          % (case["name"], ("%.2f to %.2f" % (low, high)) if low != high else "%.3f" % low))
        w("| %s | vacancy-counting code, Ed %s | | | %.1f | | |"
          % (case["name"], case["energies"]["displacement"].split("=")[1], case["vacancies"]))
    w("")
    w("![Vacancies by depth and the sputtered atoms' energies](validation/cascades.png)")
    w("")
    w("What decides the yield is how the slow atoms near the surface lose energy. Lindhard and")
    w("Scharff's stopping, proportional to the velocity, taken along every flight of an atom of a")
    w("few eV (`--recoil-loss nonlocal`, as the ion has it), removes about half of the yield the")
    w("reference gives; Oen and Robinson's local loss, which puts the electronic loss into the close")
    w("collisions (a slow atom's collisions are nearly all distant), gives the reference's yields.")
    w("Following only the displaced atoms (`--recoils displaced`, the damage codes' rule) leaves out")
    w("most of the slow atoms that leave, and gives about half again. The vacancies come out above")
    w("the vacancy-counting code's, more for Ga into Si, because the local loss leaves the recoils")
    w("more energy to displace others with. The sputtered atoms' energies peak near Es / 2 and their")
    w("polar angles follow a cosine, as the collision-cascade theory of sputtering has it.")
    w("")
    w("### Measured yields")
    w("")
    w("The measured yields found for these beams are focused-ion-beam milling rates: the volume")
    w("removed per charge, V / (I t), which is Y / n atoms an ion with n the target's atom density")
    w("(N_A rho / A) and the elementary charge e: Y = rate x n x e, 1 um^3/(nA s) being 0.1602")
    w("nm^3 an ion. The model runs the same beam, %d ions, seed %d, with the shipped tables' Es and"
      % (ions, seed))
    w("Ed for the target (`--cascade full`, the defaults), on a flat amorphous target.")
    w("")
    w("| Beam | milling rate um^3/(nA s) | atom density /nm^3 | measured yield atoms/ion | model atoms/ion | model / measured | source |")
    w("|---|---|---|---|---|---|---|")
    for case in MEASURED:
        y, n = milled_atoms_per_ion(case)
        c = measured[case["key"]]["cascade"]
        m, me = c["sputteringYield"], c["sputteringYieldError"] or 0
        w("| %s | %g | %.2f (%g g/cm3, %g g/mol) | %.2f | %.2f +- %.2f | %.2f | %s |"
          % (case["name"], case["rate"], n, case["density"], case["mass"], y, m, me, m / y, case["source"]))
    w("")
    said = []
    for case in MEASURED:
        y, _ = milled_atoms_per_ion(case)
        c = measured[case["key"]]["cascade"]
        m, me = c["sputteringYield"], c["sputteringYieldError"] or 0
        if abs(m - y) <= 2 * me:
            said.append("%s the model gives the milling rate's yield within twice its error (%+.0f %%)"
                        % (case["name"].replace(" -> ", " into "), 100 * (m - y) / y))
        else:
            said.append("%s the model gives %.2f times the milling rate's yield"
                        % (case["name"].replace(" -> ", " into "), m / y))
    for text in wrap("For " + "; for ".join(said) + ". A milling rate is not the yield of a fresh flat "
                     "surface. What a box milled in a FIB loses is the net of what leaves and what comes back: "
                     "redeposition on the walls and floor lowers it, more as the box deepens. The surface that "
                     "mills is the steady state of a high dose: it holds implanted Ga, which dilutes the target "
                     "and changes its surface binding, the more the lower the yield (each ion that stays adds an "
                     "atom for every Y that leave), and a crystalline target is amorphized, a polycrystalline one "
                     "channels the beam in some grains, and the surface roughens, which changes the yield at "
                     "normal incidence. And the rates are a machine's configured values for each material, not a "
                     "measurement of the yield alone. The model follows a fresh, flat, amorphous target of the "
                     "pure element with the sublimation energy as its planar surface binding energy, as the "
                     "independent reference code does, and gives about the reference's yields (the table above): "
                     "silicon's gap lies between a fresh target's yield and a milled box's, and no part of it can "
                     "be told apart on this page."):
        w(text)
    w("")
    w("For Ar into Cu at 5 keV no measured yield could be found in the sources searched for this")
    w("page (the plasma-surface interaction database's fits of Eckstein's compilation of measured")
    w("yields, W. Eckstein, \"Sputtering Yields\", in Sputtering by Particle Bombardment, Topics in")
    w("Applied Physics 110, Springer 2007, hold Xe+ on Cu, dataset 303, but Ar+ on Cu was not among")
    w("the pages at hand), and no figure is given from memory.")
    w("")
    with open(path, "a") as page:
        page.write("\n".join(out))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--batch", required=True, help="the zephos-batch program")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs"),
                        help="folder of validation.md (default: docs/ of the checkout)")
    parser.add_argument("--ions", type=int, default=10000, help="ions of each case (default 10000)")
    parser.add_argument("--series-ions", type=int, default=2000, help="ions of each voltage point (default 2000)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--cascade-ions", type=int, default=500,
                        help="ions of Ga into Si with full cascades (Ar into Cu takes four times as many; default 500)")
    parser.add_argument("--cascades-only", action="store_true",
                        help="run the cascades alone and write their section anew over the page's own, "
                             "keeping everything before it")
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    pictures = os.path.join(out, "validation")
    os.makedirs(pictures, exist_ok=True)
    if args.cascades_only:
        page = os.path.join(out, "validation.md")
        with open(page) as f:
            text = f.read()
        at = text.find(CASCADE_HEADING)
        if at < 0:
            sys.exit(page + " has no section of the cascades to write anew")

        def keep_the_rest():
            with open(page, "w") as f:
                f.write(text[:at].rstrip("\n") + "\n")
        write_cascades(args, out, pictures, keep_the_rest)
        return

    lines = [case_line(c, 30, args.ions, args.seed, os.path.join(pictures, "depth_%s.png" % c["key"]))
             for c in CASES]
    for c in CASES:
        lines += [case_line(c, kv, args.series_ions, args.seed) for kv in SERIES_KV]
    more = [universal_line(c, args.ions, args.seed, s) for c in ALL_CASES for s in STOPPINGS]
    averaged = [c for c in ALL_CASES if "averaged" in c]
    more += [universal_line(c, args.ions, args.seed, STOPPINGS[0], averaged=True) for c in averaged]
    more += [universal_line(c, args.ions, args.seed, STOPPINGS[0], flight=OTHER_FLIGHT) for c in ALL_CASES]
    nuclear_only = [c for c in ALL_CASES if c["key"] in NUCLEAR_ONLY or c["key"] in NUCLEAR_ONLY_OURS]
    more += [universal_line(c, args.ions, args.seed, "none", flight=f) for c in nuclear_only for f in (None, OTHER_FLIGHT)]
    cut = [c for c in ALL_CASES if "z" in c]
    more += [universal_line(c, args.ions, args.seed, STOPPINGS[0], cutoff=OTHER_CUTOFF) for c in cut]
    designed = [c for c in ALL_CASES if has_design(c)]
    more += [design_line(c, args.ions, args.seed) for c in designed]
    all_results = run_sweep(args.batch, lines + more)
    results = all_results[:len(lines)]
    extra = all_results[len(lines):]
    universal = {}
    for i, c in enumerate(ALL_CASES):
        universal[c["key"]] = {s: figures(extra[i * len(STOPPINGS) + j]) for j, s in enumerate(STOPPINGS)}
    extra = extra[len(ALL_CASES) * len(STOPPINGS):]
    for c, r in zip(averaged, extra):
        universal[c["key"]]["averaged"] = figures(r)
    extra = extra[len(averaged):]
    for c, r in zip(ALL_CASES, extra):
        universal[c["key"]]["flight"] = figures(r)
    extra = extra[len(ALL_CASES):]
    for i, c in enumerate(nuclear_only):
        universal[c["key"]]["none"] = figures(extra[2 * i])
        universal[c["key"]]["none_flight"] = figures(extra[2 * i + 1])
    extra = extra[2 * len(nuclear_only):]
    for c, r in zip(cut, extra):
        universal[c["key"]]["cutoff"] = figures(r)
    extra = extra[len(cut):]
    design = {c["key"]: figures(r) for c, r in zip(designed, extra)}
    model = {c["key"]: figures(r) for c, r in zip(CASES, results)}
    series = {}
    rest = results[len(CASES):]
    for i, c in enumerate(CASES):
        series[c["key"]] = [figures(r) for r in rest[i * len(SERIES_KV):(i + 1) * len(SERIES_KV)]]
    epsilon = {c["key"]: constant(args.batch, c, "initialReducedEnergy") for c in CASES}
    plot_series(os.path.join(pictures, "range_vs_kv.png"), series)
    write_page(os.path.join(out, "validation.md"), args.ions, args.series_ions, args.seed, model, series, epsilon,
               universal, design)
    write_cascades(args, out, pictures)


def write_cascades(args, out, pictures, before_writing=None):
    """Runs the cascades and appends their section to the page, with its plot; before_writing
    is called once they have run and the plot is drawn."""
    sputter = [sputter_line(c, args.cascade_ions * c["ions_factor"], args.seed, recoils, loss)
               for c in SPUTTER_CASES for recoils, loss in SPUTTER_VARIANTS]
    done = run_sweep(args.batch, sputter + [measured_line(c, args.cascade_ions, args.seed) for c in MEASURED])
    cascades = {c["key"]: done[i * len(SPUTTER_VARIANTS):(i + 1) * len(SPUTTER_VARIANTS)]
                for i, c in enumerate(SPUTTER_CASES)}
    plot_cascades(os.path.join(pictures, "cascades.png"), cascades)
    if before_writing:
        before_writing()
    measured = dict(zip([c["key"] for c in MEASURED], done[len(sputter):]))
    write_sputtering(os.path.join(out, "validation.md"), args.cascade_ions, args.seed, cascades, measured)
    print("wrote " + os.path.join(out, "validation.md"))


if __name__ == "__main__":
    main()
