#!/usr/bin/python3
"""Ga into Si and into Au from 5 to 50 kV: the mean range against the voltage, with its
standard error as error bars, and the depth distribution at 30 kV with its counting error
as a band. Writes a PNG and prints the figures as a table.

    PYTHONPATH=build/python /usr/bin/python3 examples/python/range_against_voltage.py \\
        --ions 20000 --out range.png
"""
import argparse

import matplotlib

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt
import numpy as np

import zephos

TARGETS = ("Si", "Au")
VOLTAGES = (5, 10, 20, 30, 40, 50)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ions", type=int, default=20000, help="ions a run (default 20000)")
    parser.add_argument("--seed", type=int, default=1, help="seed of every run (default 1)")
    parser.add_argument("--out", default="range_against_voltage.png", help="the PNG to write")
    args = parser.parse_args()

    runs = [dict(ion="Ga", target=t, kv=kv, ions=args.ions, seed=args.seed)
            for t in TARGETS for kv in VOLTAGES]
    results = zephos.sweep(runs, keep_ends=False)

    figure, (ranges, depth) = plt.subplots(1, 2, figsize=(11, 4.5))
    print("target  kV  rangeNm  rangeErrorNm  straggleNm  backscatterFraction")
    for t in TARGETS:
        mine = [(run, r) for run, r in zip(runs, results) if run["target"] == t]
        kv = [run["kv"] for run, _ in mine]
        ranges.errorbar(kv, [r.rangeNm for _, r in mine], yerr=[r.rangeErrorNm for _, r in mine],
                        marker="o", capsize=3, label=f"Ga into {t}")
        for run, r in mine:
            print(f"{t:6} {run['kv']:3} {r.rangeNm:8.3f} {r.rangeErrorNm:13.4f} {r.straggleNm:11.3f} "
                  f"{r.backscatterFraction:20.4f}")
        # The depth distribution at 30 kV, with the counting error of each bin.
        r = dict((run["kv"], r) for run, r in mine)[30]
        d = r.distributions["depth"]
        centres = (d["edges_nm"][:-1] + d["edges_nm"][1:]) / 2
        scale = 1.0 / (r.stopped + r.drained) / r.bin_nm  # fraction per nm
        density = d["counts"] * scale
        error = np.sqrt(d["counts"]) * scale
        depth.plot(centres, density, label=f"Ga into {t}, 30 kV")
        depth.fill_between(centres, density - error, density + error, alpha=0.3)
    ranges.set_xlabel("beam voltage (kV)")
    ranges.set_ylabel("mean range (nm)")
    ranges.set_title(f"{args.ions} ions a point, error bars one standard error")
    ranges.legend()
    depth.set_xlabel("depth (nm)")
    depth.set_ylabel("fraction of the ions at rest per nm")
    depth.set_title("depth distribution, band one counting error")
    depth.legend()
    figure.tight_layout()
    figure.savefig(args.out, dpi=100)
    print(f"wrote {args.out}")


if __name__ == "__main__":
    main()
