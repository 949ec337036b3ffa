// zephos._zephos: zephos-batch's runner in the Python process. The arguments come as the
// command line zephos-batch would read (zephos/__init__.py builds them from keywords), are
// read and checked by the same parser, and run on the same runner with the GIL released;
// the per-ion ends come back as columns and the distributions as bins, with no file.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_options.h"
#include "batch/batch_report.h"
#include "batch/batch_run.h"
#include "batch/hdf5_file.h"
#include "batch/run_config.h"
#include "engine/random_stream.h"

namespace py = pybind11;

namespace {

using namespace zephos;
using namespace zephos::batch;

// What a run's options ask for beyond the parser's checks: the outputs of the command line
// have no place here.
std::string refusedHere(const BatchOptions& o) {
    if (!o.ionsOutPath.empty() || !o.histogramPath.empty() || !o.pngPath.empty() || !o.hdf5Path.empty() ||
        o.hdf5Ions || !o.sputteredOutPath.empty()) {
        return "zephos.run writes no file: the per-ion ends and the distributions are in its result, and "
               "result.to_hdf5(path) writes them as zephos-batch --hdf5 does";
    }
    if (!o.sweepPath.empty()) return "give a sweep to zephos.sweep as a list of dicts";
    if (o.help || o.version || o.printConfig || o.output == OutputForm::constants) {
        return "zephos.run runs ions: help, version, print-config and constants belong to zephos-batch";
    }
    return "";
}

// The options of args (a run file's first when config names one), or a ValueError with
// zephos-batch's message.
BatchOptions parsedOptions(const std::vector<std::string>& typed, const std::string& config,
                           const std::vector<std::string>& dataFolders) {
    std::vector<std::string> args;
    std::string error;
    std::vector<std::string> folders = dataFolders;
    folders.push_back(ZEPHOS_INSTALLED_DATA_DIR);
    if (!config.empty() && !readRunConfig(config, args, error)) throw py::value_error(error);
    args = laterOptionsWin(args, typed);
    ParseResult parsed = parseBatchOptions(args, ElementFolders{folders});
    if (!parsed.ok) throw py::value_error(parsed.error);
    if (const std::string refused = refusedHere(parsed.options); !refused.empty()) throw py::value_error(refused);
    return parsed.options;
}

// What a result's to_hdf5 writes beside its arrays: the run's options and totals.
struct RunRecord {
    BatchOptions options;
    BatchResult result;
};

// A sputtered atom as the result keeps it: its ion's index (from 1) and its element's Z.
struct SputteredRow {
    std::uint64_t index = 0;
    int z = 0;
    universal::SputteredAtom atom;
};

// A prepared run: its options, seed and streams, and what it gives once run.
struct Job {
    BatchOptions options;
    std::uint64_t seed = 0;
    int threads = 1;
    bool windowStream = false;
    bool keepEnds = true;
    BatchResult result;
    std::string ends;  // IndexedEnd after IndexedEnd, in ion order
    std::string sputtered;  // full cascades' SputteredRow after SputteredRow, in ion order
    std::string json;
};

Job prepareJob(const BatchOptions& options, bool keepEnds) {
    Job job;
    job.options = options;
    job.seed = options.seed ? *options.seed : static_cast<std::uint64_t>(seedFromClock());
    // As zephos-batch: only an explicit one thread runs the window's stream.
    job.threads = options.threads ? *options.threads : usableCores();
    job.windowStream = options.threads && *options.threads == 1;
    job.keepEnds = keepEnds;
    return job;
}

// Runs job on threads (its own, when its options name them); stop ends it early.
void runJob(Job& job, int threads, const std::atomic<bool>& stop, std::atomic<std::uint64_t>& done,
            const std::function<void(std::uint64_t)>& tick) {
    const double plotScaleNm = prepareRunConstants(job.options.parameters).plotScaleNm;
    const bool cascades = job.options.cascade == universal::CascadeMode::full;
    IonOutput output{
        appendIndexedEnd,
        [&job, cascades](std::uint64_t, const std::string& lines) {
            if (!cascades) {
                job.ends += lines;
                return true;
            }
            const auto [ends, rows] = unframeChunk(lines);
            job.ends += ends;
            job.sputtered += rows;
            return true;
        },
        {}};
    if (cascades) {
        output.sputtered = [](std::string& out, std::uint64_t index, int z, const universal::SputteredAtom& atom) {
            const SputteredRow row{index, z, atom};
            out.append(reinterpret_cast<const char*>(&row), sizeof row);
        };
    }
    RunControl control;
    control.threads = job.options.threads ? *job.options.threads : threads;
    control.windowStream = job.windowStream;
    control.binNm = job.options.binNm > 0 ? job.options.binNm : plotScaleNm / 20;
    control.ionOutput = job.keepEnds ? &output : nullptr;
    control.stop = &stop;
    std::uint64_t last = 0;
    control.progress = [&](std::uint64_t now) {
        done.fetch_add(now - last);
        last = now;
        if (tick) tick(0);
    };
    job.result = runBatch(job.options, job.seed, control);
    done.fetch_add(static_cast<std::uint64_t>(job.options.ionCount) - std::min<std::uint64_t>(last, job.options.ionCount));
    job.json = formatJsonReport(job.result, job.options);
}

// Runs the jobs side by side with the GIL released, each on its share of threads (or its
// own), calling progress(done, total) and looking for Ctrl-C about ten times a second on
// this thread. Ctrl-C or an exception from progress stops every run and is raised here
// once every thread has ended.
void runJobs(std::vector<Job>& jobs, int threads, const py::object& progress) {
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> done{0};
    std::uint64_t total = 0;
    for (const Job& job : jobs) total += static_cast<std::uint64_t>(job.options.ionCount);
    std::optional<py::error_already_set> raised;
    const std::thread::id caller = std::this_thread::get_id();
    // Called from the runner's hook on the thread that runs a job; Python only from the caller.
    auto tick = [&](std::uint64_t) {
        if (std::this_thread::get_id() != caller || stop.load()) return;
        py::gil_scoped_acquire gil;
        try {
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
            if (!progress.is_none()) progress(done.load(), total);
        } catch (py::error_already_set& error) {
            raised.emplace(std::move(error));
            stop.store(true);
        }
    };
    {
        py::gil_scoped_release released;
        const int workers = std::max(1, std::min<int>(threads, static_cast<int>(jobs.size())));
        const int share = std::max(1, threads / workers);
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> ended{0};
        auto work = [&] {
            for (;;) {
                const std::size_t k = next.fetch_add(1);
                if (k >= jobs.size()) return;
                if (!stop.load()) runJob(jobs[k], share, stop, done, tick);
                ended.fetch_add(1);
            }
        };
        // The caller's thread runs jobs too, so that its hook is where Ctrl-C is seen; its
        // own done, it keeps watching until the others end.
        std::vector<std::thread> pool;
        for (int w = 1; w < workers; ++w) pool.emplace_back(work);
        work();
        while (ended.load() < jobs.size()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            tick(0);
        }
        for (std::thread& worker : pool) worker.join();
    }
    if (raised) throw std::move(*raised);
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (!progress.is_none()) progress(done.load(), total);
}

template <typename T>
py::array_t<T> column(std::size_t n) {
    return py::array_t<T>(static_cast<py::ssize_t>(n));
}

// The result's pieces as Python objects: the JSON text zephos-batch prints, the per-ion
// columns and the three distributions.
py::dict resultOf(const Job& job) {
    py::dict out;
    out["json"] = py::str(job.json);
    const std::size_t n = job.ends.size() / sizeof(IndexedEnd);
    auto index = column<std::uint64_t>(n);
    auto kind = column<std::uint8_t>(n);
    auto x = column<double>(n), y = column<double>(n), z = column<double>(n), energy = column<double>(n);
    auto collisions = column<std::int64_t>(n);
    auto i = index.mutable_unchecked<1>();
    auto k = kind.mutable_unchecked<1>();
    auto xs = x.mutable_unchecked<1>(), ys = y.mutable_unchecked<1>(), zs = z.mutable_unchecked<1>();
    auto es = energy.mutable_unchecked<1>();
    auto cs = collisions.mutable_unchecked<1>();
    // Full cascades add each ion's cascade, as the per-ion file's last three columns.
    const bool cascades = job.options.cascade == universal::CascadeMode::full;
    const std::size_t cascadeRows = cascades ? n : 0;
    auto recoils = column<std::uint64_t>(cascadeRows), sputtered = column<std::uint64_t>(cascadeRows),
         vacancies = column<std::uint64_t>(cascadeRows);
    auto rs = recoils.mutable_unchecked<1>(), ss = sputtered.mutable_unchecked<1>(), vs = vacancies.mutable_unchecked<1>();
    for (std::size_t r = 0; r < n; ++r) {
        IndexedEnd p;
        std::memcpy(&p, job.ends.data() + r * sizeof p, sizeof p);
        const auto at = static_cast<py::ssize_t>(r);
        i(at) = p.index;
        k(at) = static_cast<std::uint8_t>(p.end.kind);
        xs(at) = p.end.xNm;
        ys(at) = p.end.yNm;
        zs(at) = p.end.zNm;
        cs(at) = p.end.collisions;
        es(at) = p.end.energyEV;
        if (cascades) {
            rs(at) = p.end.recoils;
            ss(at) = p.end.sputtered;
            vs(at) = p.end.vacancies;
        }
    }
    py::dict ends;
    ends["index"] = index;
    ends["end"] = kind;
    ends["x_nm"] = x;
    ends["y_nm"] = y;
    ends["z_nm"] = z;
    ends["collisions"] = collisions;
    ends["energy_ev"] = energy;
    if (cascades) {
        ends["recoils"] = recoils;
        ends["sputtered"] = sputtered;
        ends["vacancies"] = vacancies;
    }
    out["ends"] = job.keepEnds ? py::object(ends) : py::none();
    // The sputtered atoms, a row each, as zephos-batch --sputtered-out writes them.
    if (cascades && job.keepEnds) {
        const std::size_t m = job.sputtered.size() / sizeof(SputteredRow);
        auto ion = column<std::uint64_t>(m);
        auto z = column<std::int32_t>(m);
        std::vector<py::array_t<double>> numbers;
        for (int c = 0; c < 8; ++c) numbers.push_back(column<double>(m));
        auto is = ion.mutable_unchecked<1>();
        auto zs = z.mutable_unchecked<1>();
        for (std::size_t r = 0; r < m; ++r) {
            SputteredRow row;
            std::memcpy(&row, job.sputtered.data() + r * sizeof row, sizeof row);
            const auto at = static_cast<py::ssize_t>(r);
            is(at) = row.index;
            zs(at) = row.z;
            const double values[8] = {row.atom.energyEv,  row.atom.direction[0], row.atom.direction[1],
                                      row.atom.direction[2], row.atom.angleDeg, row.atom.xNm,
                                      row.atom.yNm,      row.atom.originNm};
            for (int c = 0; c < 8; ++c) numbers[static_cast<std::size_t>(c)].mutable_unchecked<1>()(at) = values[c];
        }
        py::dict atoms;
        atoms["index"] = ion;
        atoms["z"] = z;
        const char* names[8] = {"energy_ev", "cos_x", "cos_y", "cos_z", "angle_deg", "x_nm", "y_nm", "origin_nm"};
        for (int c = 0; c < 8; ++c) atoms[names[c]] = numbers[static_cast<std::size_t>(c)];
        out["sputtered"] = atoms;
    } else {
        out["sputtered"] = py::none();
    }

    py::dict distributions;
    if (job.result.distributions) {
        const Distributions& d = *job.result.distributions;
        auto bins = [&](const std::map<long long, std::uint64_t>& counts) {
            // Every bin from the first to the last occupied, as the distributions file has them.
            const long long first = counts.empty() ? 0 : counts.begin()->first;
            const long long last = counts.empty() ? -1 : counts.rbegin()->first;
            const std::size_t size = static_cast<std::size_t>(last - first + 1);
            auto edges = column<double>(size + 1);
            auto count = column<std::uint64_t>(size);
            auto e = edges.mutable_unchecked<1>();
            auto c = count.mutable_unchecked<1>();
            for (std::size_t b = 0; b <= size; ++b) {
                e(static_cast<py::ssize_t>(b)) = static_cast<double>(first + static_cast<long long>(b)) * d.binNm();
            }
            for (std::size_t b = 0; b < size; ++b) c(static_cast<py::ssize_t>(b)) = 0;
            for (const auto& [bin, n] : counts) c(static_cast<py::ssize_t>(bin - first)) = n;
            py::dict one;
            one["edges_nm"] = edges;
            one["counts"] = count;
            return one;
        };
        // Far-out ions would make millions of empty bins; the runner's counts are the truth,
        // and such a run gives the occupied bins alone as the distributions file does.
        auto spread = [](const std::map<long long, std::uint64_t>& counts) {
            return counts.empty() ? 0 : counts.rbegin()->first - counts.begin()->first;
        };
        for (const auto& [name, counts] : {std::pair{"depth", &d.depth()}, std::pair{"lateral", &d.lateral()},
                                           std::pair{"radial", &d.radial()}}) {
            if (spread(*counts) < 1'000'000) {
                distributions[name] = bins(*counts);
            } else {
                auto from = column<double>(counts->size());
                auto count = column<std::uint64_t>(counts->size());
                auto f = from.mutable_unchecked<1>();
                auto c = count.mutable_unchecked<1>();
                py::ssize_t b = 0;
                for (const auto& [bin, n] : *counts) {
                    f(b) = static_cast<double>(bin) * d.binNm();
                    c(b++) = n;
                }
                py::dict one;
                one["from_nm"] = from;
                one["counts"] = count;
                distributions[name] = one;
            }
        }
        out["bin_nm"] = d.binNm();
    }
    out["distributions"] = distributions;
    out["stopped"] = job.result.stopped;
    out["record"] = std::make_shared<RunRecord>(RunRecord{job.options, job.result});
    return out;
}

[[noreturn]] void raiseOsError(const std::string& message) {
    PyErr_SetString(PyExc_OSError, message.c_str());
    throw py::error_already_set();
}

template <typename T>
using Column = py::array_t<T, py::array::c_style | py::array::forcecast>;

// One column of a result's ends, as the type the file holds.
template <typename T>
Column<T> endColumn(const py::object& ends, const char* name) {
    Column<T> column = Column<T>::ensure(ends[py::str(name)]);
    if (!column || column.ndim() != 1) throw py::value_error(std::string("ends[\"") + name + "\"] is no column of numbers");
    return column;
}

// A result's HDF5 file, as zephos-batch --hdf5 writes it: ends (the result's dict of columns)
// as the per-ion datasets, or none. In place only once whole: a failure leaves an earlier file.
void writeHdf5(const RunRecord& record, const std::string& path, const py::object& ends) {
    if (!Hdf5File::built()) raiseOsError("this zephos module is built without HDF5 (libhdf5 was not found)");
    const bool ions = !ends.is_none();
    Column<std::uint64_t> index;
    Column<std::uint8_t> kind;
    Column<double> x, y, z, energy;
    Column<std::int64_t> collisions;
    // Full cascades' ends add each ion's recoils, sputtered atoms and vacancies.
    const bool cascadeCounts = record.options.cascade == universal::CascadeMode::full;
    Column<std::uint64_t> recoils, sputtered, vacancies;
    py::ssize_t n = 0;
    if (ions) {
        index = endColumn<std::uint64_t>(ends, "index");
        kind = endColumn<std::uint8_t>(ends, "end");
        x = endColumn<double>(ends, "x_nm");
        y = endColumn<double>(ends, "y_nm");
        z = endColumn<double>(ends, "z_nm");
        collisions = endColumn<std::int64_t>(ends, "collisions");
        energy = endColumn<double>(ends, "energy_ev");
        n = index.size();
        std::vector<py::ssize_t> sizes = {kind.size(), x.size(), y.size(), z.size(), collisions.size(), energy.size()};
        if (cascadeCounts) {
            recoils = endColumn<std::uint64_t>(ends, "recoils");
            sputtered = endColumn<std::uint64_t>(ends, "sputtered");
            vacancies = endColumn<std::uint64_t>(ends, "vacancies");
            sizes.insert(sizes.end(), {recoils.size(), sputtered.size(), vacancies.size()});
        }
        for (py::ssize_t size : sizes) {
            if (size != n) throw py::value_error("the per-ion columns differ in length");
        }
    }
    std::string error;
    Hdf5File file;
    if (!file.open(path, ions, stackInterfacesNm(record.options), cascadeCounts, error)) raiseOsError(error);
    for (py::ssize_t r = 0; r < n; ++r) {
        if (kind.data()[r] > static_cast<std::uint8_t>(IonEndKind::abandoned)) {
            throw py::value_error("ends[\"end\"][" + std::to_string(r) + "] is no code of zephos.END_NAMES");
        }
        IonEnd end;
        end.kind = static_cast<IonEndKind>(kind.data()[r]);
        end.xNm = x.data()[r];
        end.yNm = y.data()[r];
        end.zNm = z.data()[r];
        end.collisions = static_cast<int>(collisions.data()[r]);
        end.energyEV = energy.data()[r];
        if (cascadeCounts) {
            end.recoils = recoils.data()[r];
            end.sputtered = sputtered.data()[r];
            end.vacancies = vacancies.data()[r];
        }
        if (!file.appendEnd(index.data()[r], end)) raiseOsError(file.writeFailure());
    }
    if (!file.finish(record.result, record.options, Hdf5RunNote{"zephos", 1}, error) || !file.commit(error)) {
        raiseOsError(error);
    }
    if (!file.notFlushed().empty()) PyErr_WarnEx(PyExc_RuntimeWarning, file.notFlushed().c_str(), 1);
}

std::vector<Job> prepareJobs(const std::vector<std::vector<std::string>>& runs, const std::string& config,
                             const std::vector<std::string>& dataFolders, bool keepEnds) {
    std::vector<Job> jobs;
    for (const auto& args : runs) jobs.push_back(prepareJob(parsedOptions(args, config, dataFolders), keepEnds));
    return jobs;
}

}  // namespace

PYBIND11_MODULE(_zephos, m) {
    m.doc() = "The compiled core of zephos: zephos-batch's option parser and runner in process.";
    m.attr("version") = ZEPHOS_VERSION;
    m.attr("has_hdf5") = Hdf5File::built();
    py::class_<RunRecord, std::shared_ptr<RunRecord>>(m, "RunRecord", "A run's options and totals, for to_hdf5.");
    m.def("write_hdf5", &writeHdf5, py::arg("record"), py::arg("path"), py::arg("ends"),
          "Writes a result's HDF5 file as zephos-batch --hdf5 does; raises OSError when it cannot.");
    m.attr("end_names") = py::make_tuple(endName(IonEndKind::stopped), endName(IonEndKind::drained),
                                         endName(IonEndKind::backscattered), endName(IonEndKind::abandoned));
    m.def(
        "check",
        [](const std::vector<std::string>& args, const std::string& config, const std::vector<std::string>& folders) {
            const BatchOptions options = parsedOptions(args, config, folders);
            return jsonRunOptions(options);
        },
        py::arg("args"), py::arg("config"), py::arg("data_folders"),
        "Reads args as zephos-batch does; returns the run's options as JSON or raises ValueError.");
    m.def(
        "run_many",
        [](const std::vector<std::vector<std::string>>& runs, const std::string& config,
           const std::vector<std::string>& folders, std::optional<int> threads, bool keepEnds,
           const py::object& progress) {
            std::vector<Job> jobs = prepareJobs(runs, config, folders, keepEnds);
            if (threads && (*threads < 1 || *threads > maxThreads)) {
                throw py::value_error("threads " + std::to_string(*threads) + " is out of range: 1 to " +
                                      std::to_string(maxThreads));
            }
            runJobs(jobs, threads ? *threads : usableCores(), progress);
            py::list results;
            for (const Job& job : jobs) results.append(resultOf(job));
            return results;
        },
        py::arg("runs"), py::arg("config"), py::arg("data_folders"), py::arg("threads"), py::arg("keep_ends"),
        py::arg("progress"),
        "Runs each argument list (zephos-batch's command line) side by side; a list of result dicts.");
}
