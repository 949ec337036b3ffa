"""Zephos in Python: Monte Carlo runs of an ion beam into a solid, in this process.

zephos.run() takes zephos-batch's options as keywords (dashes as underscores), checks them
as zephos-batch does (a refused value raises ValueError with zephos-batch's message), runs
the ions on zephos-batch's runner with the GIL released, and gives a Result: every figure
of zephos-batch's JSON, numpy arrays of the per-ion ends and of the distributions. For the
same options and seed the figures and the ends are the very ones zephos-batch gives.
zephos.sweep() runs a list of such runs side by side.

    >>> import zephos
    >>> r = zephos.run(ion="Ga", target="Si", kv=30, ions=10_000, seed=1)
    >>> r.rangeNm, r.rangeErrorNm, r.backscatterFraction
    >>> depths = r.ends["z_nm"][r.at_rest]
"""

import json as _json
import os as _os

from . import _zephos

__all__ = ["run", "sweep", "Result", "version", "END_NAMES"]

version = _zephos.version
# How an ion ended, by the code in Result.ends["end"].
END_NAMES = tuple(_zephos.end_names)

_HERE = _os.path.dirname(_os.path.abspath(__file__))
# The shipped element data: beside the module in the build; the compiled module adds the
# install's data folder.
_DATA_FOLDERS = [_os.path.join(_HERE, "data")]

# Element symbols by atomic number, for ion= and target=.
_SYMBOLS = (
    "H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn Ga Ge As Se "
    "Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce Pr Nd Pm Sm Eu Gd Tb "
    "Dy Ho Er Tm Yb Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn Fr Ra Ac Th Pa U").split()
_ATOMIC_NUMBER = {symbol.lower(): z for z, symbol in enumerate(_SYMBOLS, start=1)}


def _atomic_number(what, value):
    if isinstance(value, str):
        z = _ATOMIC_NUMBER.get(value.strip().lower())
        if z is None:
            raise ValueError(f"{what} {value!r} is no element symbol from H to U")
        return z
    return value


def _text(key, value):
    if isinstance(value, bool):
        raise ValueError(f"--{key} takes a value, not {value!r}")
    if isinstance(value, float):
        return repr(value)  # the shortest text that reads back as the same number
    if isinstance(value, (int, str)):
        return str(value)
    if hasattr(value, "item"):  # a numpy scalar
        return _text(key, value.item())
    raise TypeError(f"--{key}: a number or a text, not {type(value).__name__}")


def _arguments(options):
    """zephos-batch's command line for a dict of options."""
    options = dict(options)
    for alias, key in (("ion", "ion_z"), ("target", "z"), ("target_z", "z")):
        if alias in options:
            value = options.pop(alias)
            if value is None:
                continue
            if options.get(key) is not None:
                raise ValueError(f"{alias} and {key} name the same option: give one")
            options[key] = _atomic_number(alias, value)
    args = []
    for key, value in options.items():
        if value is None:
            continue
        name = str(key).replace("_", "-")
        if name == "layer" and isinstance(value, (list, tuple)):
            # A stack: one --layer a layer, from the surface down, each read by zephos-batch.
            if not value:
                raise ValueError("layer: an empty list gives no target; leave layer out for --z")
            for text in value:
                if not isinstance(text, str):
                    raise TypeError(f"layer: each layer is a text as --layer takes, not {type(text).__name__}")
                args.append(f"--layer={text}")
            continue
        # A whole float seed is the integer it holds: its shortest text, read digit for digit,
        # would be another integer above 2**53 (2.0**62 is 4611686018427387904, not ...388000).
        if name == "seed" and isinstance(value, float) and value.is_integer():
            value = int(value)
        args.append(f"--{name}={_text(name, value)}")
    return args


class Result:
    """One run's result.

    Every key of zephos-batch's JSON is an attribute and an item: r.rangeNm, r["rangeNm"],
    r.straggleErrorNm, r.backscatterFraction, r.seed, r.options, ... (r.figures is the dict).
    r.json is the JSON text itself, as zephos-batch --json prints it with --histogram.

    r.ends: numpy arrays of the per-ion ends in ion order (None with keep_ends=False):
    "index" (from 1), "end" (a code into zephos.END_NAMES), "x_nm", "y_nm", "z_nm",
    "collisions", "energy_ev", and with cascade="full" "recoils", "sputtered" and "vacancies"
    of each ion's cascade (r.cascade then holds the yields, vacancies and energies, as the
    JSON's "cascade"). r.at_rest is the mask of the ions stopped or drained.

    r.sputtered: with cascade="full", numpy arrays of the sputtered atoms, a row each in ion
    order, as zephos-batch --sputtered-out writes them: "index" (the ion's, from 1), "z" (the
    element's), "energy_ev" outside, "cos_x", "cos_y", "cos_z" (the direction outside, z into
    the target), "angle_deg" to the outward normal, "x_nm", "y_nm" where it left, and
    "origin_nm", the depth it was struck from; None otherwise or with keep_ends=False.

    r.distributions: "depth", "lateral" and "radial", each with "edges_nm" (one more than
    its bins) and "counts" of the ions at rest, every bin from the first to the last
    occupied; r.bin_nm is the bin width.

    r.to_hdf5(path) writes the run as zephos-batch --hdf5 writes it.
    """

    def __init__(self, raw):
        self.json = raw["json"]
        self.figures = _json.loads(self.json)
        self.ends = raw["ends"]
        self.sputtered = raw["sputtered"]
        self.distributions = raw["distributions"]
        self.bin_nm = raw.get("bin_nm")
        self._record = raw["record"]

    def __getattr__(self, name):
        figures = self.__dict__.get("figures", {})
        if name in figures:
            return figures[name]
        raise AttributeError(name)

    def __getitem__(self, key):
        return self.figures[key]

    def __dir__(self):
        return sorted(set(super().__dir__()) | set(self.figures))

    @property
    def at_rest(self):
        if self.ends is None:
            return None
        end = self.ends["end"]
        return (end == END_NAMES.index("stopped")) | (end == END_NAMES.index("drained"))

    def to_hdf5(self, path, ions=None):
        """Write this result as the HDF5 file zephos-batch --hdf5 writes (h5py reads it).

        The root's attributes name the program, its version, the run's options as JSON, the
        seed, engine, model, streams, threads, ranks and the element files read; /options
        holds every option with its value, /figures every figure of the JSON (NaN where it
        is null), /parameters the run's parameters, /elementRecords where each looked-up
        value came from, /distributions/{depth,lateral,radial} the rows fromNm, toNm, ions
        and fractionPerNm, and /ions the per-ion ends (index, end, xNm, yNm, zNm,
        collisions, energyEV) as chunked, compressed columns.

        ions: None writes the per-ion ends when the result holds them (keep_ends=True),
        True asks for them, False leaves them out. The file is written beside path and takes
        its name only once whole, so a failure (raised as OSError) leaves an earlier file as
        it was; a folder, a device, a FIFO or standard output is refused.
        """
        if ions and self.ends is None:
            raise ValueError("this result holds no per-ion ends: run with keep_ends=True")
        ends = self.ends if ions or ions is None else None
        _zephos.write_hdf5(self._record, _os.fspath(path), ends)

    def __repr__(self):
        f = self.figures
        return (f"<zephos.Result {f['ions']} ions, range {f['rangeNm']} +- {f['rangeErrorNm']} nm, "
                f"backscatter {f['backscatterFraction']}>")


def run(ion=None, target=None, *, ion_z=None, ion_mass=None, ion_name=None, kv=None, ions=None,
        z=None, target_z=None, mass=None, density=None, tilt=None, zoom=None, seed=None,
        threads=None, engine=None, model=None, stopping=None, cutoff=None, layer=None, bin=None,
        config=None, progress=None, keep_ends=True, **more):
    """Run ions into a specimen and return a Result.

    The keywords are zephos-batch's options with underscores for dashes, with its defaults
    when left None: ion_z (31, Ga), ion_mass, ion_name, kv (30), ions (100), z (14, Si),
    mass, density, tilt (0), zoom (100), seed (from the clock; an int of 0 to 2**63 - 1, or of
    0 to 32000 on the window's stream), threads (every core; 1 runs the window program's own
    stream with the exact engine and the design model), engine ("exact" or "lanes"), model ("design" or
    "universal"), stopping and cutoff (of the universal model), bin (of the distributions,
    nm; a twentieth of the plot scale). layer gives the universal model's target as
    zephos-batch's --layer does: a text "SiO2:2.2:20" (layers may be joined by "|") or a
    list of such texts from the surface down, ["SiO2:2.2:20", "Si:2.33"], refused as
    --layer refuses them; the result's layers is then a list of dicts, one a layer, with
    its composition, topNm, bottomNm, atRest and shareAtRest (and for a stack or a
    compound its rangeNm, densities and elements with their collisions). A number may be an int, a float or a text, as it
    would be typed; ion and target (or target_z) take an element symbol or an atomic
    number, whose weight, density and name come from the element data as with --ion-z and
    --z alone. Further keywords go to zephos-batch as options too. config names a TOML run
    file (zephos-batch --config); the keywords override it.

    Every value is read and checked as zephos-batch reads it: a refused one raises
    ValueError with zephos-batch's message, before any ion runs.

    progress, if given, is called as progress(done, total) about ten times a second and at
    the end, on this thread. Ctrl-C (KeyboardInterrupt), or an exception raised by progress,
    stops the run: the threads end after their current chunk of 1000 ions and the exception
    is raised. The GIL is released while the ions run.

    keep_ends=False leaves out the per-ion arrays (24 bytes an ion are kept otherwise).
    """
    options = dict(ion=ion, target=target, ion_z=ion_z, ion_mass=ion_mass, ion_name=ion_name, kv=kv,
                   ions=ions, z=z, target_z=target_z, mass=mass, density=density, tilt=tilt, zoom=zoom,
                   seed=seed, threads=threads, engine=engine, model=model, stopping=stopping, cutoff=cutoff,
                   layer=layer, bin=bin)
    options.update(more)
    raw = _zephos.run_many([_arguments(options)], config or "", _DATA_FOLDERS, None, keep_ends, progress)
    return Result(raw[0])


def sweep(runs, *, threads=None, config=None, progress=None, keep_ends=True):
    """Run a list of runs side by side and return their Results in the same order.

    Each run is a dict of run()'s keywords (or zephos-batch's option names with dashes, as
    in a sweep file). Every run is checked before any ion runs: the first refused raises
    ValueError with zephos-batch's message, naming the run. The runs share threads (every
    core by default) as zephos-batch --sweep shares them; a run that names its own threads
    keeps them. A run without a seed takes one from the clock. progress(done, total) counts
    the ions of every run.
    """
    arguments = []
    for number, options in enumerate(runs):
        if not isinstance(options, dict):
            raise TypeError(f"run {number}: a dict of options, not {type(options).__name__}")
        try:
            args = _arguments({str(k).replace("-", "_"): v for k, v in options.items()})
            _zephos.check(args, config or "", _DATA_FOLDERS)
        except ValueError as error:
            raise ValueError(f"run {number}: {error}") from None
        arguments.append(args)
    raws = _zephos.run_many(arguments, config or "", _DATA_FOLDERS, threads, keep_ends, progress)
    return [Result(raw) for raw in raws]
