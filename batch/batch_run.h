// A headless run of zephos-batch: the ions split over transports on threads, each
// with its stream by the documented rule (the window's stream for one thread, a stream per
// chunk of 1000 ions otherwise), the results merged exactly, and the per-ion ends handed
// on in ion order whatever the threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "batch/batch_options.h"
#include "engine/ion_statistics.h"
#include "engine/ion_transport.h"

namespace zephos::lanes {
struct LaneMath;
}

namespace zephos::batch {

// Ions per chunk: the unit of a chunk stream, of the work a thread takes, and of the
// per-ion output handed on.
inline constexpr std::uint64_t chunkIons = 1000;

// Every core this process may run on: the CPU affinity mask, bounded by the hardware.
int usableCores();

// A transport prepared for options as the window would prepare it, on the window's stream
// from seed (0 to 32000).
std::unique_ptr<IonTransport> prepareTransport(const BatchOptions& options, int seed);

struct IonOutput {
    // Appends the line of ion index (from 1) to out; called on the worker threads.
    using Format = std::function<void(std::string& out, std::uint64_t index, const IonEnd& end)>;
    Format format;
    // Writes the lines of chunk (numbered over the whole run), this process's chunks in
    // ion order, one call at a time; false stops the run.
    std::function<bool(std::uint64_t chunk, const std::string& lines)> write;
    // With full cascades, when set: appends the row of an atom of element z that ion index
    // sputtered. A chunk's bytes are then framed, its ends' lines first (frameChunk).
    using SputteredFormat =
        std::function<void(std::string& out, std::uint64_t index, int z, const universal::SputteredAtom& atom)>;
    SputteredFormat sputtered;
};

struct BatchResult {
    RangeStatistics statistics;
    std::optional<Distributions> distributions;  // with a bin width given
    std::string statusLine;       // as the plot's status line, with the whole count
    std::string backscatterLine;
    double plotScaleNm = 0;
    std::uint64_t seed = 0;
    int threads = 1;
    bool windowStream = false;    // the window's stream on one thread
    std::string engine = "exact";  // exact, or lanes-avx512, lanes-avx2, lanes-scalar
    // The universal model's stopping name and cut-off, none for the design's model.
    std::optional<std::string> universalStopping;
    std::string universalFlight;  // the universal model's free flights
    double cutoffEv = 0;
    // A layered target's layers (their compositions as written), the depths of the
    // interfaces in nm, and the ions at rest in each layer; all empty for one element.
    std::vector<std::string> layerNames;
    std::vector<double> interfacesNm;
    std::vector<std::uint64_t> atRestInLayer;
    // Likewise: the ions at rest in each layer as statistics of their depths (from the
    // surface), and the collisions with each element of each layer, the layers' elements one
    // after another.
    std::vector<RangeStatistics> inLayer;
    std::vector<std::uint64_t> collisionsWithElement;
    // With --cascade quick or full: the cascades' counts and energies over every ion, and
    // the target's elements they are counted by.
    std::optional<universal::CascadeTally> cascade;
    std::vector<universal::CascadeTransport::Element> cascadeElements;
    universal::CascadeMode cascadeMode = universal::CascadeMode::none;
    universal::RecoilRule recoilRule = universal::RecoilRule::every;
    universal::RecoilLoss recoilLoss = universal::RecoilLoss::local;
    bool writeFailed = false;
    bool stopped = false;  // ended early by RunControl::stop: the totals cover part of the ions
};

struct RunControl {
    int threads = 1;
    // The window's one stream, on one thread; otherwise a stream per chunk, whatever the
    // number of threads.
    bool windowStream = false;
    double binNm = 0;                      // > 0: collect the distributions with that bin
    const IonOutput* ionOutput = nullptr;  // per-ion lines, or none
    // The kernel of --engine lanes; none: the one ZEPHOS_LANES names, else the widest.
    const lanes::LaneMath* laneMath = nullptr;
    // Called on the calling thread about ten times a second with the ions done so far.
    std::function<void(std::uint64_t done)> progress;
    // The chunks this process runs: firstChunk, firstChunk + chunkStride and so on (each
    // rank of an MPI run takes every chunkStride-th chunk from its own rank on).
    std::uint64_t firstChunk = 0;
    std::uint64_t chunkStride = 1;
    // Set (from any thread, the progress hook's included) to end the run early: the chunks
    // begun are finished, no other is begun, and runBatch returns with stopped set.
    const std::atomic<bool>* stop = nullptr;
    // Called once this process's totals are merged, before the result lines are made from
    // them: where the ranks of an MPI run bring in the other ranks' totals.
    std::function<void(BatchResult& result)> combine;
};

// A chunk's bytes with its sputtered atoms' rows: the length of the ends' part, the ends'
// part and the rows; and the two parts back (both empty when bytes are no such chunk).
void frameChunk(std::string& out, const std::string& ends, const std::string& rows);
std::pair<std::string_view, std::string_view> unframeChunk(std::string_view bytes);

// The number of chunks of a run of ions, and how many of them this process runs.
std::uint64_t chunkCount(std::uint64_t ions);
std::uint64_t ownChunkCount(std::uint64_t chunks, std::uint64_t firstChunk, std::uint64_t chunkStride);

// seed: 0 to 2^63 - 1 on the chunk streams; the window's stream is run only for a seed of
// 0 to 32000 (the callers refuse a larger one), and a larger one runs the chunk streams.
BatchResult runBatch(const BatchOptions& options, std::uint64_t seed, const RunControl& control);

}  // namespace zephos::batch
