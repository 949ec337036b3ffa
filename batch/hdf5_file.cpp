// The HDF5 file of a run on libhdf5's C interface, or, in a build without libhdf5, a writer
// that refuses to open. Every call into the library is made under one lock of the process, so
// that the runs of a sweep (and a Python program's threads) may each write a file of their own
// whatever the library's own build.
#include "batch/hdf5_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <limits>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "batch/batch_report.h"
#include "engine/universal/universal_transport.h"
#include "resources/element_symbols.h"

#if ZEPHOS_HAVE_HDF5
#include <hdf5.h>
#endif

namespace zephos::batch {

void appendIndexedEnd(std::string& out, std::uint64_t index, const IonEnd& end) {
    IndexedEnd packed;
    packed.index = index;
    packed.end = end;
    out.append(reinterpret_cast<const char*>(&packed), sizeof packed);
}

#if ZEPHOS_HAVE_HDF5

namespace {

// A stream cannot be written out of order; a folder is OutputFile's to refuse.
std::string refusedPlace(const std::string& path) {
    struct stat info {};
    const bool stream = path == "-" || (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
                                        !S_ISDIR(info.st_mode));
    if (!stream) return "";
    return "cannot write '" + path +
           "' as HDF5: an HDF5 file is written out of order and needs a regular file, not standard output, a "
           "device or a FIFO";
}


std::mutex& libraryLock() {
    static std::mutex lock;
    return lock;
}

// Why the library's last failing call on this thread failed: the system's reason where its
// file driver gives one (the text after "error message = '"), else the description of the
// failure nearest the library's top. Taken as the call fails, since the next call clears it.
thread_local std::string lastFailure;

herr_t keepFailure(hid_t stack, void*) {
    struct Found {
        std::string system, top;
    } found;
    H5Ewalk2(
        stack, H5E_WALK_DOWNWARD,
        [](unsigned n, const H5E_error2_t* error, void* data) -> herr_t {
            auto& f = *static_cast<Found*>(data);
            const std::string text = error->desc != nullptr ? error->desc : "";
            if (n == 0) f.top = text;
            const std::string mark = "error message = '";
            if (const std::size_t at = text.find(mark); at != std::string::npos && f.system.empty()) {
                const std::size_t from = at + mark.size();
                f.system = text.substr(from, text.find('\'', from) - from);
            }
            return 0;
        },
        &found);
    if (!lastFailure.empty()) return 0;  // the first failure is the cause of the others
    lastFailure = !found.system.empty() ? found.system
                  : found.top.empty()    ? "the HDF5 library failed"
                                         : "the HDF5 library failed: " + found.top;
    return 0;
}

// Takes the failures of this thread's calls instead of the library's printing of its error
// stack (a thread-safe build keeps that setting a thread). The library is not ended at the
// process's exit: after a write failure (a full disk) its own ending would close the file
// again and can crash, and the process's end frees everything anyway.
void quietLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { H5dont_atexit(); });
    thread_local bool quiet = false;
    if (!quiet) H5Eset_auto2(H5E_DEFAULT, keepFailure, nullptr);
    quiet = true;
}

// The reason of the first failure since the last one was taken.
std::string libraryReason() {
    std::string reason = lastFailure.empty() ? "the HDF5 library failed" : lastFailure;
    lastFailure.clear();
    return reason;
}

// An identifier of the library's, closed by its own close function.
class Handle {
public:
    Handle() = default;
    Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : id_(other.id_), close_(other.close_) { other.id_ = -1; }
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            id_ = other.id_;
            close_ = other.close_;
            other.id_ = -1;
        }
        return *this;
    }
    void reset() {
        if (id_ >= 0 && close_ != nullptr) close_(id_);
        id_ = -1;
    }
    hid_t get() const { return id_; }
    hid_t release() {
        const hid_t id = id_;
        id_ = -1;
        return id;
    }
    bool valid() const { return id_ >= 0; }

private:
    hid_t id_ = -1;
    herr_t (*close_)(hid_t) = nullptr;
};

// Objects keep no times, so that one run gives one file's bytes every time.
Handle group(hid_t at, const char* name) {
    const Handle create(H5Pcreate(H5P_GROUP_CREATE), H5Pclose);
    if (!create.valid() || H5Pset_obj_track_times(create.get(), false) < 0) return {};
    return {H5Gcreate2(at, name, H5P_DEFAULT, create.get(), H5P_DEFAULT), H5Gclose};
}

Handle textType() {
    Handle type(H5Tcopy(H5T_C_S1), H5Tclose);
    if (!type.valid() || H5Tset_size(type.get(), H5T_VARIABLE) < 0 || H5Tset_cset(type.get(), H5T_CSET_UTF8) < 0) {
        return {};
    }
    return type;
}

Handle scalarSpace() { return {H5Screate(H5S_SCALAR), H5Sclose}; }

Handle lineSpace(hsize_t n, hsize_t max) { return {H5Screate_simple(1, &n, &max), H5Sclose}; }

// A scalar attribute of at.
bool attribute(hid_t at, const char* name, hid_t type, const void* value) {
    const Handle space = scalarSpace();
    const Handle a(H5Acreate2(at, name, type, space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
    return a.valid() && H5Awrite(a.get(), type, value) >= 0;
}

bool textAttribute(hid_t at, const char* name, const std::string& text) {
    const Handle type = textType();
    const char* c = text.c_str();
    return type.valid() && attribute(at, name, type.get(), &c);
}

bool numberAttribute(hid_t at, const char* name, double value) {
    return attribute(at, name, H5T_NATIVE_DOUBLE, &value);
}

bool countAttribute(hid_t at, const char* name, std::uint64_t value) {
    return attribute(at, name, H5T_NATIVE_UINT64, &value);
}

bool wholeAttribute(hid_t at, const char* name, long long value) {
    return attribute(at, name, H5T_NATIVE_LLONG, &value);
}

// numpy's bool as h5py writes it: an enum of FALSE and TRUE on a signed byte.
Handle boolType() {
    Handle type(H5Tenum_create(H5T_NATIVE_SCHAR), H5Tclose);
    const signed char no = 0, yes = 1;
    if (!type.valid() || H5Tenum_insert(type.get(), "FALSE", &no) < 0 || H5Tenum_insert(type.get(), "TRUE", &yes) < 0) {
        return {};
    }
    return type;
}

// How an ion ended: an enum of the reports' names on a byte, the codes of IonEndKind.
Handle endType() {
    Handle type(H5Tenum_create(H5T_NATIVE_UINT8), H5Tclose);
    if (!type.valid()) return {};
    for (IonEndKind kind : {IonEndKind::stopped, IonEndKind::drained, IonEndKind::backscattered, IonEndKind::abandoned}) {
        const auto code = static_cast<std::uint8_t>(kind);
        if (H5Tenum_insert(type.get(), endName(kind), &code) < 0) return {};
    }
    return type;
}

// Deflate at this level after the byte shuffle: on the ends' doubles it gives nearly all the
// size of level 9 at a fraction of its time.
constexpr unsigned deflateLevel = 4;

// A one-dimensional dataset of n values, chunked and compressed where it has any; growing
// (unlimited, chunks of chunk values) when grows.
Handle column(hid_t at, const char* name, hid_t type, hsize_t n, bool grows, hsize_t chunk) {
    const Handle space = lineSpace(n, grows ? H5S_UNLIMITED : n);
    Handle create(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
    if (!space.valid() || !create.valid() || H5Pset_obj_track_times(create.get(), false) < 0) return {};
    if (grows || n > 0) {
        const hsize_t dims = grows ? chunk : std::min<hsize_t>(n, chunk);
        if (H5Pset_chunk(create.get(), 1, &dims) < 0 || H5Pset_shuffle(create.get()) < 0 ||
            H5Pset_deflate(create.get(), deflateLevel) < 0) {
            return {};
        }
    }
    return {H5Dcreate2(at, name, type, space.get(), H5P_DEFAULT, create.get(), H5P_DEFAULT), H5Dclose};
}

// A whole dataset of values, written at once.
template <typename T>
bool writeColumn(hid_t at, const char* name, hid_t type, const std::vector<T>& values) {
    const Handle set = column(at, name, type, values.size(), false, hdf5ChunkIons);
    return set.valid() && (values.empty() || H5Dwrite(set.get(), type, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) >= 0);
}

// A whole table of rows x columns values, row after row, written at once.
template <typename T>
bool writeTable(hid_t at, const char* name, hid_t type, hsize_t rows, hsize_t columns, const std::vector<T>& values) {
    const hsize_t dims[2] = {rows, columns};
    const Handle space(H5Screate_simple(2, dims, nullptr), H5Sclose);
    const Handle create(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
    if (!space.valid() || !create.valid() || H5Pset_obj_track_times(create.get(), false) < 0 ||
        values.size() != rows * columns) {
        return false;
    }
    const Handle set(H5Dcreate2(at, name, type, space.get(), H5P_DEFAULT, create.get(), H5P_DEFAULT), H5Dclose);
    return set.valid() && (values.empty() || H5Dwrite(set.get(), type, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) >= 0);
}

// A histogram of bins of width from 0, the last holding everything above when open: the
// bins' edges as from and to (infinity for an open last bin) and their counts.
template <typename Counts>
bool writeBins(hid_t at, const char* name, const char* fromName, const char* toName, double width, bool open,
               const Counts& counts) {
    std::vector<double> from, to;
    std::vector<std::uint64_t> n;
    for (std::size_t b = 0; b < counts.size(); ++b) {
        from.push_back(static_cast<double>(b) * width);
        to.push_back(open && b + 1 == counts.size() ? std::numeric_limits<double>::infinity()
                                                    : static_cast<double>(b + 1) * width);
        n.push_back(static_cast<std::uint64_t>(counts[b]));
    }
    const Handle one = group(at, name);
    return one.valid() && writeColumn(one.get(), fromName, H5T_NATIVE_DOUBLE, from) &&
           writeColumn(one.get(), toName, H5T_NATIVE_DOUBLE, to) && writeColumn(one.get(), "atoms", H5T_NATIVE_UINT64, n);
}

// The cascade's figures as the JSON's cascade object gives them: its figures as attributes,
// its elements as a table, its distributions with their bin edges; a stack's damage a layer
// at a time as well.
bool writeCascade(hid_t root, const BatchResult& r, const BatchOptions& options) {
    const universal::CascadeTally& t = *r.cascade;
    const CascadeSummary sum = cascadeSummary(r);
    const bool full = r.cascadeMode == universal::CascadeMode::full;
    const double n = static_cast<double>(t.ions);
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    auto each = [&](ExactSum units) { return n > 0 ? universal::CascadeTally::ev(units) / n : 0.0; };
    const Handle cascade = group(root, "cascade");
    if (!cascade.valid() || !textAttribute(cascade.get(), "mode", universal::cascadeModeName(r.cascadeMode))) return false;
    const Handle energy = group(cascade.get(), "energyPerIonEv");
    if (!energy.valid()) return false;
    for (const auto& [name, units] : {std::pair{"electronic", t.electronic}, std::pair{"nuclear", t.nuclear},
                                      std::pair{"sputtered", t.sputteredOut}, std::pair{"backscattered", t.backscatteredOut}}) {
        if (!numberAttribute(energy.get(), name, each(units))) return false;
    }
    // The energies by depth, per ion, in the damage's bins.
    const Handle depth = group(cascade.get(), "depth");
    const std::size_t bins = static_cast<std::size_t>(t.depthBins);
    std::vector<double> from, to, nuclear, electronic;
    for (std::size_t b = 0; b < bins; ++b) {
        from.push_back(static_cast<double>(b) * t.depthBinNm);
        to.push_back(b + 1 == bins ? std::numeric_limits<double>::infinity() : static_cast<double>(b + 1) * t.depthBinNm);
        nuclear.push_back(b < t.nuclearDepth.size() ? each(t.nuclearDepth[b]) : 0.0);
        electronic.push_back(b < t.electronicDepth.size() ? each(t.electronicDepth[b]) : 0.0);
    }
    if (!depth.valid() || !numberAttribute(depth.get(), "binNm", t.depthBinNm) ||
        !writeColumn(depth.get(), "fromNm", H5T_NATIVE_DOUBLE, from) ||
        !writeColumn(depth.get(), "toNm", H5T_NATIVE_DOUBLE, to) ||
        !writeColumn(depth.get(), "nuclearEvPerIon", H5T_NATIVE_DOUBLE, nuclear) ||
        !writeColumn(depth.get(), "electronicEvPerIon", H5T_NATIVE_DOUBLE, electronic)) {
        return false;
    }
    if (!full) return numberAttribute(cascade.get(), "nrtDisplacementsPerIon", sum.nrtPerIon);

    if (!textAttribute(cascade.get(), "recoilRule", universal::recoilRuleName(r.recoilRule)) ||
        !textAttribute(cascade.get(), "recoilLoss", universal::recoilLossName(r.recoilLoss)) ||
        !numberAttribute(cascade.get(), "sputteringYield", sum.yield) ||
        !numberAttribute(cascade.get(), "sputteringYieldError", sum.yieldError.value_or(none)) ||
        !numberAttribute(cascade.get(), "vacanciesPerIon", sum.vacancies) ||
        !numberAttribute(cascade.get(), "vacanciesPerIonError", sum.vacanciesError.value_or(none)) ||
        !countAttribute(cascade.get(), "recoils", t.recoils)) {
        return false;
    }
    struct Element {
        std::int32_t z;
        const char* symbol;
        double surfaceBindingEv, displacementEv, latticeBindingEv;
        std::uint64_t sputtered;
        double yield, yieldError;
        std::uint64_t displacements, vacancies, replacements, interstitials;
    };
    std::vector<std::string> symbols;
    for (const auto& e : r.cascadeElements)
        symbols.push_back(e.z >= 1 && e.z <= elementCount ? std::string(elementSymbols[e.z - 1]) : std::to_string(e.z));
    std::vector<Element> rows;
    for (std::size_t i = 0; i < t.elements.size(); ++i) {
        const auto& e = t.elements[i];
        const int z = r.cascadeElements[i].z;
        rows.push_back({z, symbols[i].c_str(), options.atomEnergies.surfaceBindingEv[z], options.atomEnergies.displacementEv[z],
                        options.atomEnergies.latticeBindingEv[z], e.sputtered, sum.elementYield[i],
                        sum.elementYieldError[i].value_or(none), e.displacements, e.vacancies(), e.replacements,
                        e.interstitials});
    }
    const Handle text = textType();
    const Handle type(H5Tcreate(H5T_COMPOUND, sizeof(Element)), H5Tclose);
    bool ok = text.valid() && type.valid() && H5Tinsert(type.get(), "z", offsetof(Element, z), H5T_NATIVE_INT32) >= 0 &&
              H5Tinsert(type.get(), "symbol", offsetof(Element, symbol), text.get()) >= 0;
    for (const auto& [name, at] : {std::pair{"surfaceBindingEv", offsetof(Element, surfaceBindingEv)},
                                   std::pair{"displacementEv", offsetof(Element, displacementEv)},
                                   std::pair{"latticeBindingEv", offsetof(Element, latticeBindingEv)},
                                   std::pair{"yield", offsetof(Element, yield)},
                                   std::pair{"yieldError", offsetof(Element, yieldError)}}) {
        ok = ok && H5Tinsert(type.get(), name, at, H5T_NATIVE_DOUBLE) >= 0;
    }
    for (const auto& [name, at] : {std::pair{"sputtered", offsetof(Element, sputtered)},
                                   std::pair{"displacements", offsetof(Element, displacements)},
                                   std::pair{"vacancies", offsetof(Element, vacancies)},
                                   std::pair{"replacements", offsetof(Element, replacements)},
                                   std::pair{"interstitials", offsetof(Element, interstitials)}}) {
        ok = ok && H5Tinsert(type.get(), name, at, H5T_NATIVE_UINT64) >= 0;
    }
    if (!ok || !writeColumn(cascade.get(), "elements", type.get(), rows)) return false;

    // Damage by depth: a row an element (as the table's), over every layer or in one.
    const std::size_t elements = t.elements.size();
    auto damage = [&](int layer, const std::vector<std::int64_t>& counts) {
        std::vector<std::int64_t> table;
        for (std::size_t e = 0; e < elements; ++e)
            for (std::size_t b = 0; b < bins; ++b)
                table.push_back(layer < 0 ? t.binOf(counts, e, static_cast<int>(b))
                                          : t.binOf(counts, layer, e, static_cast<int>(b)));
        return table;
    };
    auto writeDamage = [&](hid_t at, int layer) {
        return writeTable(at, "vacancies", H5T_NATIVE_INT64, elements, bins, damage(layer, t.vacancyDepth)) &&
               writeTable(at, "interstitials", H5T_NATIVE_INT64, elements, bins, damage(layer, t.interstitialDepth)) &&
               writeTable(at, "replacements", H5T_NATIVE_INT64, elements, bins, damage(layer, t.replacementDepth));
    };
    if (!writeDamage(depth.get(), -1)) return false;
    if (t.layers > 1 && r.layerNames.size() == static_cast<std::size_t>(t.layers)) {
        const Handle layers = group(cascade.get(), "layers");
        if (!layers.valid()) return false;
        for (int l = 0; l < t.layers; ++l) {
            const std::string name = std::to_string(l + 1);
            const Handle one = group(layers.get(), name.c_str());
            std::int64_t totals[3] = {0, 0, 0};
            const std::vector<std::int64_t>* kinds[3] = {&t.vacancyDepth, &t.interstitialDepth, &t.replacementDepth};
            for (int k = 0; k < 3; ++k)
                for (std::size_t e = 0; e < elements; ++e)
                    for (std::size_t b = 0; b < bins; ++b) totals[k] += t.binOf(*kinds[k], l, e, static_cast<int>(b));
            if (!one.valid() || !textAttribute(one.get(), "composition", r.layerNames[static_cast<std::size_t>(l)]) ||
                !wholeAttribute(one.get(), "vacancies", totals[0]) || !wholeAttribute(one.get(), "interstitials", totals[1]) ||
                !wholeAttribute(one.get(), "replacements", totals[2]) || !writeDamage(one.get(), l)) {
                return false;
            }
        }
    }
    using T = universal::CascadeTally;
    return writeBins(cascade.get(), "sputteredEnergy", "fromEv", "toEv", T::sputterEnergyBinEv, true, t.sputterEnergy) &&
           writeBins(cascade.get(), "sputteredAngle", "fromDeg", "toDeg", T::sputterAngleBinDeg, false, t.sputterAngle) &&
           writeBins(cascade.get(), "sputteredOrigin", "fromNm", "toNm", T::originBinNm, true, t.sputterOrigin);
}

}  // namespace

// The columns of up to a chunk of ions.
struct IonBlock {
    std::vector<std::uint64_t> index;
    std::vector<std::uint8_t> end;
    std::vector<double> x, y, z, energy;
    std::vector<std::int32_t> collisions;
    std::vector<std::uint8_t> layer;                         // a stack's only
    std::vector<std::uint64_t> recoils, sputtered, vacancies;  // full cascades' only

    std::size_t size() const { return index.size(); }
    void reserve(bool layers, bool cascades) {
        index.reserve(hdf5ChunkIons);
        end.reserve(hdf5ChunkIons);
        for (std::vector<double>* c : {&x, &y, &z, &energy}) c->reserve(hdf5ChunkIons);
        collisions.reserve(hdf5ChunkIons);
        if (layers) layer.reserve(hdf5ChunkIons);
        if (cascades)
            for (std::vector<std::uint64_t>* c : {&recoils, &sputtered, &vacancies}) c->reserve(hdf5ChunkIons);
    }
};

// The per-ion datasets, in the per-ion file's order: a stack adds layer, full cascades
// recoils, sputtered and vacancies.
enum IonColumn { indexColumn, endColumn, xColumn, yColumn, zColumn, collisionsColumn, energyColumn, layerColumn,
                 recoilsColumn, sputteredColumn, vacanciesColumn, ionColumns };
constexpr const char* ionColumnNames[ionColumns] = {"index",      "end",      "xNm",   "yNm",     "zNm",      "collisions",
                                                    "energyEV",   "layer",    "recoils", "sputtered", "vacancies"};

// The columns of a run with these interfaces and, or not, full cascades' counts.
std::vector<int> ionColumnsOf(bool layers, bool cascades) {
    std::vector<int> columns = {indexColumn, endColumn, xColumn, yColumn, zColumn, collisionsColumn, energyColumn};
    if (layers) columns.push_back(layerColumn);
    if (cascades) columns.insert(columns.end(), {recoilsColumn, sputteredColumn, vacanciesColumn});
    return columns;
}

struct Hdf5File::State {
    OutputFile output;
    std::string path;
    Handle file, ionsGroup;
    bool ions = false;
    bool open = false;
    Handle sets[ionColumns];
    Handle endKinds;
    std::vector<double> interfacesNm;
    bool cascadeCounts = false;
    std::vector<int> columns;  // of IonColumn, in the file's order
    hsize_t written = 0;
    // The ions are compressed and written by a thread of the file's own, a chunk at a time,
    // while the run's threads go on: filling takes the ions as they come, and a full chunk
    // waits as pending (at most one) until the writer takes it, so at most three chunks are
    // held.
    IonBlock filling;
    std::mutex handOver;
    std::condition_variable changed;
    std::optional<IonBlock> pending;
    bool closing = false;
    std::string failure;  // why writing the ions failed, under handOver
    std::thread writer;

    // The library's type of each column.
    std::vector<hid_t> columnTypes() const {
        return {H5T_NATIVE_UINT64, endKinds.get(),   H5T_NATIVE_DOUBLE, H5T_NATIVE_DOUBLE, H5T_NATIVE_DOUBLE, H5T_NATIVE_INT32,
                H5T_NATIVE_DOUBLE, H5T_NATIVE_UINT8, H5T_NATIVE_UINT64, H5T_NATIVE_UINT64, H5T_NATIVE_UINT64};
    }

    bool fail(std::string& error) {
        error = "cannot write '" + path + "': " + libraryReason();
        return false;
    }

    // Appends block to the datasets, under the library's lock.
    bool writeBlock(const IonBlock& block) {
        const hsize_t n = block.size();
        if (n == 0) return true;
        const hsize_t size = written + n;
        const void* data[ionColumns] = {block.index.data(),   block.end.data(),       block.x.data(),
                                        block.y.data(),       block.z.data(),         block.collisions.data(),
                                        block.energy.data(),  block.layer.data(),     block.recoils.data(),
                                        block.sputtered.data(), block.vacancies.data()};
        const std::vector<hid_t> types = columnTypes();
        for (int c : columns) {
            if (H5Dset_extent(sets[c].get(), &size) < 0) return false;
            const Handle space(H5Dget_space(sets[c].get()), H5Sclose);
            const Handle memory = lineSpace(n, n);
            if (!space.valid() || H5Sselect_hyperslab(space.get(), H5S_SELECT_SET, &written, nullptr, &n, nullptr) < 0 ||
                H5Dwrite(sets[c].get(), types[c], memory.get(), space.get(), H5P_DEFAULT, data[c]) < 0) {
                return false;
            }
        }
        written = size;
        return true;
    }

    void writeBlocks() {
        for (;;) {
            IonBlock block;
            {
                std::unique_lock lock(handOver);
                changed.wait(lock, [&] { return pending.has_value() || closing; });
                if (!pending) return;
                block = std::move(*pending);
                pending.reset();
                changed.notify_all();
            }
            std::string why;
            {
                const std::lock_guard library(libraryLock());
                quietLibrary();
                if (!writeBlock(block)) fail(why);
            }
            if (!why.empty()) {
                const std::lock_guard lock(handOver);
                failure = why;
                changed.notify_all();
                return;
            }
        }
    }

    // Gives the full block to the writer, waiting while it still has the one before; false
    // once writing has failed.
    bool handOn() {
        std::unique_lock lock(handOver);
        changed.wait(lock, [&] { return !pending || !failure.empty(); });
        if (!failure.empty()) return false;
        pending = std::move(filling);
        filling = IonBlock{};
        filling.reserve(!interfacesNm.empty(), cascadeCounts);
        changed.notify_all();
        return true;
    }

    // Ends the writer once it has written what it was given.
    void stopWriter() {
        if (!writer.joinable()) return;
        {
            const std::lock_guard lock(handOver);
            closing = true;
            changed.notify_all();
        }
        writer.join();
    }

    std::string failed() {
        const std::lock_guard lock(handOver);
        return failure;
    }

    bool writeRun(const BatchResult& result, const BatchOptions& options, const Hdf5RunNote& note) {
        const hid_t root = file.get();
        const SimulationParameters& p = options.parameters;
        bool ok = textAttribute(root, "program", note.program) && textAttribute(root, "version", ZEPHOS_VERSION) &&
                  textAttribute(root, "options", jsonRunOptions(options)) && countAttribute(root, "seed", static_cast<std::uint64_t>(result.seed)) &&
                  textAttribute(root, "engine", result.engine) &&
                  textAttribute(root, "model", options.model == ModelKind::universal ? "universal" : "design") &&
                  wholeAttribute(root, "threads", result.threads) && wholeAttribute(root, "ranks", note.ranks) &&
                  textAttribute(root, "streams", result.windowStream ? "window" : "chunks");
        if (!ok) return false;
        // The element files the run read, each once, in the order first read.
        {
            std::vector<std::string> files;
            for (const ElementRecordRead& r : options.elementRecords) {
                if (std::find(files.begin(), files.end(), r.file) == files.end()) files.push_back(r.file);
            }
            std::vector<const char*> texts;
            for (const std::string& f : files) texts.push_back(f.c_str());
            const Handle type = textType();
            const Handle space = lineSpace(texts.size(), texts.size());
            const Handle a(H5Acreate2(root, "elementFiles", type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
            if (!a.valid() || (!texts.empty() && H5Awrite(a.get(), type.get(), texts.data()) < 0)) return false;
        }

        // Every option with a value, as --print-config writes them: numbers as numbers.
        const Handle optionsGroup = group(root, "options");
        const Handle yesNo = boolType();
        if (!optionsGroup.valid() || !yesNo.valid()) return false;
        for (const OptionValue& v : optionValues(options)) {
            if (v.kind == OptionValue::Kind::flag) {
                const signed char set = v.value == "true" ? 1 : 0;
                ok = attribute(optionsGroup.get(), v.key.c_str(), yesNo.get(), &set);
            } else if (v.value.empty()) {
                continue;
            } else if (v.kind == OptionValue::Kind::number && isWhollyNumber(v.value)) {
                const bool whole = v.value.find_first_not_of("-0123456789") == std::string::npos;
                ok = whole ? wholeAttribute(optionsGroup.get(), v.key.c_str(), std::stoll(v.value))
                           : numberAttribute(optionsGroup.get(), v.key.c_str(), std::strtod(v.value.c_str(), nullptr));
            } else {
                ok = textAttribute(optionsGroup.get(), v.key.c_str(), v.value);
            }
            if (!ok) return false;
        }

        // The figures of the JSON; NaN where it has null.
        const Handle figures = group(root, "figures");
        if (!figures.valid() || !textAttribute(figures.get(), "statusLine", result.statusLine) ||
            !textAttribute(figures.get(), "backscatterLine", result.backscatterLine)) {
            return false;
        }
        constexpr double none = std::numeric_limits<double>::quiet_NaN();
        for (const ReportFigure& f : reportFigures(result)) {
            switch (f.kind) {
            case ReportFigure::Kind::count: ok = countAttribute(figures.get(), f.name, f.count); break;
            case ReportFigure::Kind::number: ok = numberAttribute(figures.get(), f.name, f.number.value_or(none)); break;
            case ReportFigure::Kind::text: ok = textAttribute(figures.get(), f.name, f.text); break;
            }
            if (!ok) return false;
        }
        if (!numberAttribute(figures.get(), "binNm", result.distributions ? result.distributions->binNm() : none)) {
            return false;
        }

        const Handle parameters = group(root, "parameters");
        const std::pair<const char*, double> numbers[] = {
            {"ionZ", p.ionZ},           {"ionMass", p.ionMass},      {"kv", p.beamVoltageKv},
            {"targetZ", p.targetZ},     {"targetMass", p.targetMass}, {"density", p.densityGPerCc},
            {"tiltDeg", p.tiltDeg},     {"zoomPercent", p.trajectoryZoom * 100}};
        if (!parameters.valid() || !textAttribute(parameters.get(), "ionName", p.ionName)) return false;
        for (const auto& [name, value] : numbers) {
            if (!numberAttribute(parameters.get(), name, value)) return false;
        }

        // Where each value taken from an element file came from.
        {
            struct Row {
                const char* value;
                const char* file;
                std::int32_t record;
                const char* text;
            };
            std::vector<Row> rows;
            for (const ElementRecordRead& r : options.elementRecords) {
                rows.push_back({r.value.c_str(), r.file.c_str(), r.record, r.text.c_str()});
            }
            const Handle text = textType();
            const Handle type(H5Tcreate(H5T_COMPOUND, sizeof(Row)), H5Tclose);
            if (!type.valid() || H5Tinsert(type.get(), "value", offsetof(Row, value), text.get()) < 0 ||
                H5Tinsert(type.get(), "file", offsetof(Row, file), text.get()) < 0 ||
                H5Tinsert(type.get(), "record", offsetof(Row, record), H5T_NATIVE_INT32) < 0 ||
                H5Tinsert(type.get(), "text", offsetof(Row, text), text.get()) < 0 ||
                !writeColumn(root, "elementRecords", type.get(), rows)) {
                return false;
            }
        }

        // A layered target's layers, from the surface down; the last has no bottom (inf).
        if (!result.layerNames.empty()) {
            struct Layer {
                const char* composition;
                double topNm, bottomNm;
                std::uint64_t atRest;
            };
            std::vector<Layer> rows;
            for (std::size_t i = 0; i < result.layerNames.size(); ++i) {
                rows.push_back({result.layerNames[i].c_str(), i == 0 ? 0.0 : result.interfacesNm[i - 1],
                                i < result.interfacesNm.size() ? result.interfacesNm[i]
                                                               : std::numeric_limits<double>::infinity(),
                                result.atRestInLayer[i]});
            }
            const Handle text = textType();
            // A stack or a compound adds the JSON's figures of each layer as fields of its row
            // (NaN where the JSON has null), and its elements with their collisions; one
            // element alone keeps the four fields.
            const bool detailed = isStackOrCompound(options) && result.inLayer.size() == rows.size();
            struct DetailedLayer {
                Layer counts;
                double figures[5];
            };
            std::vector<DetailedLayer> detailedRows;
            std::vector<LayerFigure> names;
            if (detailed) {
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    DetailedLayer row{rows[i], {}};
                    names = layerFigures(result, options, i);
                    if (names.size() != std::size(row.figures)) return false;
                    for (std::size_t k = 0; k < names.size(); ++k) row.figures[k] = names[k].value.value_or(none);
                    detailedRows.push_back(row);
                }
            }
            const Handle type(H5Tcreate(H5T_COMPOUND, detailed ? sizeof(DetailedLayer) : sizeof(Layer)), H5Tclose);
            const std::size_t at = detailed ? offsetof(DetailedLayer, counts) : 0;
            bool ok = type.valid() && H5Tinsert(type.get(), "composition", at + offsetof(Layer, composition), text.get()) >= 0 &&
                      H5Tinsert(type.get(), "topNm", at + offsetof(Layer, topNm), H5T_NATIVE_DOUBLE) >= 0 &&
                      H5Tinsert(type.get(), "bottomNm", at + offsetof(Layer, bottomNm), H5T_NATIVE_DOUBLE) >= 0 &&
                      H5Tinsert(type.get(), "atRest", at + offsetof(Layer, atRest), H5T_NATIVE_UINT64) >= 0;
            for (std::size_t k = 0; ok && k < names.size(); ++k) {
                ok = H5Tinsert(type.get(), names[k].name, offsetof(DetailedLayer, figures) + k * sizeof(double),
                               H5T_NATIVE_DOUBLE) >= 0;
            }
            if (!ok || !(detailed ? writeColumn(root, "layers", type.get(), detailedRows)
                                  : writeColumn(root, "layers", type.get(), rows))) {
                return false;
            }
            if (detailed) {
                struct Element {
                    std::uint32_t layer;  // from 1, as the per-ion column
                    const char* symbol;
                    std::int32_t z;
                    double mass, atomFraction;
                    std::uint64_t collisions;
                };
                const std::vector<ElementTally> tallies = elementTallies(result, options);
                std::vector<Element> elements;
                for (const ElementTally& e : tallies) {
                    elements.push_back({static_cast<std::uint32_t>(e.layer + 1), e.symbol.c_str(), e.z, e.mass,
                                        e.atomFraction, e.collisions});
                }
                const Handle elementType(H5Tcreate(H5T_COMPOUND, sizeof(Element)), H5Tclose);
                if (!elementType.valid() ||
                    H5Tinsert(elementType.get(), "layer", offsetof(Element, layer), H5T_NATIVE_UINT32) < 0 ||
                    H5Tinsert(elementType.get(), "symbol", offsetof(Element, symbol), text.get()) < 0 ||
                    H5Tinsert(elementType.get(), "z", offsetof(Element, z), H5T_NATIVE_INT32) < 0 ||
                    H5Tinsert(elementType.get(), "mass", offsetof(Element, mass), H5T_NATIVE_DOUBLE) < 0 ||
                    H5Tinsert(elementType.get(), "atomFraction", offsetof(Element, atomFraction), H5T_NATIVE_DOUBLE) < 0 ||
                    H5Tinsert(elementType.get(), "collisions", offsetof(Element, collisions), H5T_NATIVE_UINT64) < 0 ||
                    !writeColumn(root, "elements", elementType.get(), elements)) {
                    return false;
                }
            }
        }

        // The distributions as the distributions file's rows, a group each.
        if (result.distributions) {
            const Distributions& d = *result.distributions;
            const Handle all = group(root, "distributions");
            if (!all.valid() || !numberAttribute(all.get(), "binNm", d.binNm()) ||
                !countAttribute(all.get(), "atRest", d.atRest())) {
                return false;
            }
            const double w = d.binNm();
            const double perNm = d.atRest() > 0 ? 1.0 / (static_cast<double>(d.atRest()) * w) : 0.0;
            for (const auto& [name, bins] : {std::pair{"depth", &d.depth()}, std::pair{"lateral", &d.lateral()},
                                             std::pair{"radial", &d.radial()}}) {
                std::vector<double> from, to, fraction;
                std::vector<std::uint64_t> ions;
                for (const auto& [k, n] : distributionRows(*bins)) {
                    from.push_back(static_cast<double>(k) * w);
                    to.push_back(static_cast<double>(k + 1) * w);
                    ions.push_back(n);
                    fraction.push_back(static_cast<double>(n) * perNm);
                }
                const Handle one = group(all.get(), name);
                if (!one.valid() || !writeColumn(one.get(), "fromNm", H5T_NATIVE_DOUBLE, from) ||
                    !writeColumn(one.get(), "toNm", H5T_NATIVE_DOUBLE, to) ||
                    !writeColumn(one.get(), "ions", H5T_NATIVE_UINT64, ions) ||
                    !writeColumn(one.get(), "fractionPerNm", H5T_NATIVE_DOUBLE, fraction)) {
                    return false;
                }
            }
        }
        return !result.cascade || writeCascade(root, result, options);
    }
};

Hdf5File::Hdf5File() : state_(std::make_unique<State>()) {}

Hdf5File::~Hdf5File() {
    state_->stopWriter();
    const std::lock_guard lock(libraryLock());
    quietLibrary();
    state_.reset();  // the library's objects closed under the lock; the temporary removed
}

bool Hdf5File::built() { return true; }

bool Hdf5File::open(const std::string& path, bool ions, const std::vector<double>& interfacesNm, bool cascadeCounts,
                    std::string& error) {
    State& s = *state_;
    s.path = path;
    if (error = refusedPlace(path); !error.empty()) return false;
    if (!s.output.open(path, error)) return false;
    const std::lock_guard lock(libraryLock());
    quietLibrary();
    libraryReason();  // none of an earlier file's failures
    s.file = Handle(H5Fcreate(s.output.temporaryPath().c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT), H5Fclose);
    if (!s.file.valid()) return s.fail(error);
    s.ions = ions;
    if (ions) {
        s.interfacesNm = interfacesNm;
        s.cascadeCounts = cascadeCounts;
        s.columns = ionColumnsOf(!interfacesNm.empty(), cascadeCounts);
        s.endKinds = endType();
        s.ionsGroup = group(s.file.get(), "ions");
        if (!s.endKinds.valid() || !s.ionsGroup.valid()) return s.fail(error);
        const std::vector<hid_t> types = s.columnTypes();
        for (int c : s.columns) {
            s.sets[c] = column(s.ionsGroup.get(), ionColumnNames[c], types[static_cast<std::size_t>(c)], 0, true, hdf5ChunkIons);
            if (!s.sets[c].valid()) return s.fail(error);
        }
        s.filling.reserve(!interfacesNm.empty(), cascadeCounts);
        s.writer = std::thread([&s] { s.writeBlocks(); });
    }
    s.open = true;
    return true;
}

bool Hdf5File::isOpen() const { return state_->open; }
bool Hdf5File::wantsIons() const { return state_->ions; }

bool Hdf5File::appendEnd(std::uint64_t index, const IonEnd& end) {
    State& s = *state_;
    if (!s.open || !s.ions) return false;
    IonBlock& b = s.filling;
    b.index.push_back(index);
    b.end.push_back(static_cast<std::uint8_t>(end.kind));
    b.x.push_back(end.xNm);
    b.y.push_back(end.yNm);
    b.z.push_back(end.zNm);
    b.collisions.push_back(end.collisions);
    b.energy.push_back(end.energyEV);
    // As the per-ion file's column: the layer (from 1) an ion at rest lies in; 0 for the others.
    if (!s.interfacesNm.empty()) {
        b.layer.push_back(end.atRest() ? static_cast<std::uint8_t>(universal::layerAtDepth(s.interfacesNm, end.zNm) + 1) : 0);
    }
    if (s.cascadeCounts) {
        b.recoils.push_back(end.recoils);
        b.sputtered.push_back(end.sputtered);
        b.vacancies.push_back(end.vacancies);
    }
    return b.size() < hdf5ChunkIons || s.handOn();
}

bool Hdf5File::appendEnds(std::string_view packed) {
    for (std::size_t at = 0; at + sizeof(IndexedEnd) <= packed.size(); at += sizeof(IndexedEnd)) {
        IndexedEnd one;
        std::memcpy(&one, packed.data() + at, sizeof one);
        if (!appendEnd(one.index, one.end)) return false;
    }
    return true;
}

bool Hdf5File::finish(const BatchResult& result, const BatchOptions& options, const Hdf5RunNote& note,
                      std::string& error) {
    State& s = *state_;
    s.stopWriter();
    if (error = s.failed(); !error.empty()) return false;
    if (!s.open) {
        error = "cannot write '" + s.path + "'";
        return false;
    }
    const std::lock_guard lock(libraryLock());
    quietLibrary();
    if (!s.writeBlock(s.filling) || !s.writeRun(result, options, note)) return s.fail(error);
    if (s.ions && !countAttribute(s.ionsGroup.get(), "ions", s.written)) return s.fail(error);
    for (Handle& set : s.sets) set.reset();
    s.ionsGroup.reset();
    s.endKinds.reset();
    // The close writes the library's last metadata: its failure is the file's.
    if (H5Fclose(s.file.release()) < 0) return s.fail(error);
    return true;
}

bool Hdf5File::commit(std::string& error) {
    State& s = *state_;
    if (!s.open) {
        error = "cannot write '" + s.path + "'";
        return false;
    }
    s.open = false;
    return s.output.commit(error);
}

std::string Hdf5File::writeFailure() const { return state_->failed(); }
const std::string& Hdf5File::notFlushed() const { return state_->output.notFlushed(); }

#else  // without libhdf5

struct Hdf5File::State {
    OutputFile output;
    std::string failure;
};

Hdf5File::Hdf5File() : state_(std::make_unique<State>()) {}
Hdf5File::~Hdf5File() = default;
bool Hdf5File::built() { return false; }

bool Hdf5File::open(const std::string& path, bool, const std::vector<double>&, bool, std::string& error) {
    error = "cannot write '" + path + "': this build has no HDF5 (libhdf5 was not found when it was built)";
    return false;
}

bool Hdf5File::isOpen() const { return false; }
bool Hdf5File::wantsIons() const { return false; }
bool Hdf5File::appendEnd(std::uint64_t, const IonEnd&) { return false; }
bool Hdf5File::appendEnds(std::string_view) { return false; }

bool Hdf5File::finish(const BatchResult&, const BatchOptions&, const Hdf5RunNote&, std::string& error) {
    error = "this build has no HDF5";
    return false;
}

bool Hdf5File::commit(std::string& error) {
    error = "this build has no HDF5";
    return false;
}

std::string Hdf5File::writeFailure() const { return state_->failure; }
const std::string& Hdf5File::notFlushed() const { return state_->output.notFlushed(); }

#endif

}  // namespace zephos::batch
