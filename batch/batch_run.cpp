// The headless run: transports on threads taking chunks of ions in turn, exact merging of
// their statistics, and the per-ion lines written in ion order.
#include "batch/batch_run.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/plot_run.h"
#include "engine/text_buffer.h"
#include "engine/lanes/lanes_run.h"

namespace zephos::batch {
namespace {

// Hands the chunks' lines to the writer in chunk order, holding chunks finished early; a
// thread may run at most lookahead chunks ahead of the first unwritten one, so the held
// lines stay bounded. The workers only hand their lines over: the writing is done by the
// thread that waits for them (writeReady), so no worker stops computing to write another's
// chunks, and asking for a turn takes no lock unless the chunk has to wait.
class OrderedLines {
public:
    // The chunks are counted among this process's own; the writer is told the chunk's
    // number in the whole run.
    OrderedLines(const IonOutput& output, std::uint64_t lookahead, std::uint64_t firstChunk,
                 std::uint64_t chunkStride)
        : output_(output), lookahead_(lookahead), firstChunk_(firstChunk), chunkStride_(chunkStride) {}

    // Waits until chunk may be computed; false when the run has failed.
    bool waitForTurn(std::uint64_t chunk) {
        const int turn = tryTurn(chunk);
        if (turn != 0) return turn > 0;
        std::unique_lock lock(mutex_);
        turn_.wait(lock, [&] { return tryTurn(chunk) != 0; });
        return !failed_.load();
    }

    // waitForTurn without waiting: 1 when chunk may be computed, 0 not yet, -1 failed.
    int tryTurn(std::uint64_t chunk) const {
        if (failed_.load()) return -1;
        return chunk < next_.load() + lookahead_ ? 1 : 0;
    }

    // The lines of chunk, all its ions ended.
    void finish(std::uint64_t chunk, std::string lines) {
        std::lock_guard lock(mutex_);
        held_.emplace(chunk, std::move(lines));
        ready_.notify_one();
    }

    // Ends the writer's wait in writeReady at once (a worker has ended).
    void wake() {
        std::lock_guard lock(mutex_);
        woken_ = true;
        ready_.notify_one();
    }

    // Writes every held chunk that is next in order, after waiting at most wait for the
    // next one (or for wake); one thread at a time calls it.
    void writeReady(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, wait, [&] { return woken_ || nextHeld(); });
        woken_ = false;
        while (!failed_.load() && nextHeld()) {
            const std::uint64_t chunk = next_.load();
            const std::string lines = std::move(held_.begin()->second);
            held_.erase(held_.begin());
            lock.unlock();
            const bool written = output_.write(firstChunk_ + chunk * chunkStride_, lines);
            lock.lock();
            if (!written) failed_.store(true);
            next_.store(chunk + 1);
            turn_.notify_all();
        }
    }

    bool failed() const { return failed_.load(); }

private:
    const IonOutput& output_;
    std::uint64_t lookahead_;
    std::uint64_t firstChunk_, chunkStride_;
    std::mutex mutex_;
    std::condition_variable turn_;   // the workers', for a chunk's turn
    std::condition_variable ready_;  // the writer's, for the next chunk or a worker's end
    std::map<std::uint64_t, std::string> held_;
    std::atomic<std::uint64_t> next_{0};  // the first chunk not yet written
    std::atomic<bool> failed_{false};
    bool woken_ = false;

    bool nextHeld() const { return !held_.empty() && held_.begin()->first == next_.load(); }
};

struct WorkerTotals {
    RangeStatistics statistics;
    std::optional<Distributions> distributions;
    std::vector<std::uint64_t> atRestInLayer;  // with a layered target
    std::vector<RangeStatistics> inLayer;
    std::vector<std::uint64_t> collisionsWithElement;
    std::optional<universal::CascadeTally> cascade;  // with --cascade quick or full
};

}  // namespace

int usableCores() {
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        const int allowed = CPU_COUNT(&mask);
        if (allowed > 0 && (cores <= 0 || allowed < cores)) cores = allowed;
    }
    return std::clamp(cores, 1, maxThreads);
}

std::unique_ptr<IonTransport> prepareTransport(const BatchOptions& options, int seed) {
    auto transport = std::make_unique<IonTransport>(options.parameters);
    transport->startStream(seed);
    return transport;
}

void frameChunk(std::string& out, const std::string& ends, const std::string& rows) {
    const std::uint64_t size = ends.size();
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    out += ends;
    out += rows;
}

std::pair<std::string_view, std::string_view> unframeChunk(std::string_view bytes) {
    std::uint64_t size = 0;
    if (bytes.size() < sizeof size) return {};
    std::memcpy(&size, bytes.data(), sizeof size);
    bytes.remove_prefix(sizeof size);
    if (size > bytes.size()) return {};
    return {bytes.substr(0, size), bytes.substr(size)};
}

std::uint64_t chunkCount(std::uint64_t ions) { return (ions + chunkIons - 1) / chunkIons; }

std::uint64_t ownChunkCount(std::uint64_t chunks, std::uint64_t firstChunk, std::uint64_t chunkStride) {
    return firstChunk < chunks ? (chunks - firstChunk + chunkStride - 1) / chunkStride : 0;
}

BatchResult runBatch(const BatchOptions& options, std::uint64_t seed, const RunControl& control) {
    BatchResult result;
    result.seed = seed;
    const bool lanes = options.engine == EngineKind::lanes;
    // The universal model draws 53-bit deviates from the chunk streams' words, so it always
    // runs the chunk streams; it is prepared once and read by every thread.
    std::optional<universal::UniversalTransport> universalModel;
    // With cascades, the ion and its recoils follow one chunk stream: a cascade belongs to
    // its ion's chunk, so no split over threads or ranks shows in the results.
    std::optional<universal::CascadeTransport> cascades;
    if (options.model == ModelKind::universal) {
        universalModel = universal::UniversalTransport::prepare(universalSetup(options));
        if (options.cascade != universal::CascadeMode::none) {
            cascades = universal::CascadeTransport::prepare(universalSetup(options), options.cascade,
                                                            options.atomEnergies, nullptr, options.recoils,
                                                            options.recoilLoss);
            result.cascadeElements = cascades->elements();
            result.cascadeMode = options.cascade;
            result.recoilRule = options.recoils;
            result.recoilLoss = options.recoilLoss;
        }
        result.universalStopping = universal::stoppingChoiceName(options.stopping);
        result.universalFlight = universal::flightChoiceName(options.flight);
        result.cutoffEv = options.cutoffEv.value_or(defaultCutoffEv);
        if (!options.layers.empty()) {
            for (const universal::TargetLayer& layer : options.layers) result.layerNames.push_back(layer.formula);
            result.interfacesNm = universalModel->interfacesNm();
            result.atRestInLayer.assign(options.layers.size(), 0);
            result.collisionsWithElement.assign(universalModel->elementSlots(), 0);
        }
    }
    const lanes::LaneMath& laneMath = control.laneMath != nullptr ? *control.laneMath : lanes::chosenLaneMath();
    // The lanes always run the chunk streams: one stream cannot feed several ions at once.
    result.windowStream = control.windowStream && !lanes && !universalModel;
    if (lanes) result.engine = std::string("lanes-") + laneMath.name;
    const std::uint64_t ions = static_cast<std::uint64_t>(options.ionCount);
    const std::uint64_t stride = std::max<std::uint64_t>(1, control.chunkStride);
    // The window's stream runs every ion on one thread: a process that runs only some of
    // the chunks runs the chunk streams.
    if (stride > 1 || control.firstChunk > 0) result.windowStream = false;
    // The window's stream has the window's seeds; a transport on the chunk streams starts
    // every chunk's own before its first draw, so its window's stream is never drawn from.
    if (seed > maxWindowSeed) result.windowStream = false;
    const int windowSeed = seed <= maxWindowSeed ? static_cast<int>(seed) : 0;
    result.threads = result.windowStream ? 1 : std::max(1, control.threads);
    const std::uint64_t chunks = ownChunkCount(chunkCount(ions), control.firstChunk, stride);
    // Chunk k of this process's own is chunk firstChunk + k stride of the run.
    auto runChunk = [&](std::uint64_t own) { return control.firstChunk + own * stride; };
    const std::uint64_t seedKey = chunkSeedKey(seed);

    std::unique_ptr<IonTransport> first = prepareTransport(options, windowSeed);
    result.plotScaleNm = first->constants().plotScaleNm;
    const double unit = fixedPointUnit(result.plotScaleNm);
    // The cascades' depth bins reach the plot scale, which lies past the deepest ions of the
    // universal model's ranges (He into Si at 30 keV: 900 nm against a mean range of 312),
    // and 200 nm at least, in bins of 1 nm up to a thousand of them and wider beyond.
    const double damageBinNm = std::max(1.0, std::ceil(result.plotScaleNm / 1000));
    const double damageReachNm = std::max(200.0, result.plotScaleNm);
    result.inLayer.assign(result.layerNames.size(), RangeStatistics(unit));
    // The status line as the plot draws it, with the whole count for Traj.No.
    SimulationParameters shown = options.parameters;
    copyText(shown.nText, "");
    char status[statusTextSize];
    buildStatusLine(status, shown);
    result.statusLine = std::string(status) + std::to_string(options.ionCount);

    std::optional<OrderedLines> lines;
    // A thread of lanes holds a chunk a lane, and every lane of every thread takes its next
    // chunk at about the same time while the first of the round before may still run: the
    // lookahead leaves room for two rounds, so that no lane waits for its turn.
    const std::uint64_t heldPerThread = lanes ? 2 * static_cast<std::uint64_t>(laneMath.width) + 4 : 4;
    if (control.ionOutput != nullptr) {
        lines.emplace(*control.ionOutput, heldPerThread * static_cast<std::uint64_t>(result.threads),
                      control.firstChunk, stride);
    }
    std::atomic<std::uint64_t> nextChunk{0};
    std::atomic<std::uint64_t> done{0};
    std::vector<WorkerTotals> totals(static_cast<std::size_t>(result.threads));

    auto work = [&](int index, std::unique_ptr<IonTransport> transport) {
        if (!transport) transport = prepareTransport(options, windowSeed);
        // Kept on this thread's own stack while it runs: neighbouring totals would share
        // cache lines written once per ion.
        WorkerTotals mine;
        mine.statistics = RangeStatistics(unit);
        if (control.binNm > 0) mine.distributions.emplace(control.binNm);
        mine.atRestInLayer.assign(result.layerNames.size(), 0);
        mine.inLayer = result.inLayer;
        mine.collisionsWithElement = result.collisionsWithElement;
        if (cascades) mine.cascade = cascades->emptyTally(damageBinNm, damageReachNm);
        std::string text;
        if (lanes) {
            lanes::LaneWork laneWork;
            laneWork.seedKey = seedKey;
            laneWork.ions = ions;
            laneWork.chunks = chunks;
            laneWork.chunkIons = chunkIons;
            laneWork.firstChunk = control.firstChunk;
            laneWork.chunkStride = stride;
            laneWork.nextChunk = &nextChunk;
            if (lines) {
                laneWork.turn = [&](std::uint64_t chunk, bool wait) {
                    if (wait) return lines->waitForTurn(chunk) ? 1 : -1;
                    return lines->tryTurn(chunk);
                };
            }
            laneWork.ionEnded = [&](std::uint64_t index, const IonEnd& end, std::string& chunkText) {
                mine.statistics.add(end);
                if (mine.distributions) mine.distributions->add(end);
                if (lines) control.ionOutput->format(chunkText, index + 1, end);
            };
            laneWork.chunkDone = [&](std::uint64_t chunk, std::string& chunkText) {
                if (lines) lines->finish(chunk, std::move(chunkText));
                const std::uint64_t from = runChunk(chunk) * chunkIons;
                done.fetch_add(std::min(ions, from + chunkIons) - from);
            };
            lanes::runLanes(transport->prepared(), laneMath, laneWork);
            totals[static_cast<std::size_t>(index)] = std::move(mine);
            return;
        }
        universal::UniformStream53 universalStream;
        // The sputtered atoms of one ion, and their rows for the chunk, when asked.
        const bool sputteredRows = lines && cascades && control.ionOutput->sputtered;
        std::vector<universal::SputteredAtom> sputtered;
        std::string rows, framed;
        for (;;) {
            const std::uint64_t chunk = nextChunk.fetch_add(1);
            if (chunk >= chunks) break;
            if (lines && !lines->waitForTurn(chunk)) break;
            if (universalModel) {
                universalStream.startChunk(seedKey, runChunk(chunk));
                const std::uint64_t from = runChunk(chunk) * chunkIons;
                const std::uint64_t to = std::min(ions, from + chunkIons);
                text.clear();
                rows.clear();
                for (std::uint64_t i = from; i < to; ++i) {
                    sputtered.clear();
                    const IonEnd end =
                        cascades ? cascades->follow(universalStream, *mine.cascade,
                                                    mine.collisionsWithElement.empty() ? nullptr
                                                                                       : mine.collisionsWithElement.data(),
                                                    sputteredRows ? &sputtered : nullptr)
                                 : universalModel->follow(universalStream, nullptr,
                                                          mine.collisionsWithElement.empty()
                                                              ? nullptr
                                                              : mine.collisionsWithElement.data());
                    mine.statistics.add(end);
                    if (!mine.atRestInLayer.empty() && end.atRest()) {
                        const auto layer = static_cast<std::size_t>(universalModel->layerAtDepth(end.zNm));
                        ++mine.atRestInLayer[layer];
                        mine.inLayer[layer].add(end);
                    }
                    if (mine.distributions) mine.distributions->add(end);
                    if (lines) control.ionOutput->format(text, i + 1, end);
                    for (const universal::SputteredAtom& atom : sputtered)
                        control.ionOutput->sputtered(rows, i + 1, cascades->elements()[static_cast<std::size_t>(atom.element)].z, atom);
                }
                if (sputteredRows) {
                    framed.clear();
                    frameChunk(framed, text, rows);
                    lines->finish(chunk, framed);
                } else if (lines) {
                    lines->finish(chunk, text);
                }
                done.fetch_add(to - from);
                continue;
            }
            // One thread runs the window's stream straight through; more threads give
            // every chunk its own stream, so who runs a chunk does not matter.
            if (!result.windowStream) transport->startChunkStream(seedKey, runChunk(chunk));
            const std::uint64_t from = runChunk(chunk) * chunkIons;
            const std::uint64_t to = std::min(ions, from + chunkIons);
            text.clear();
            for (std::uint64_t i = from; i < to; ++i) {
                const IonEnd end = transport->followIon();
                mine.statistics.add(end);
                if (mine.distributions) mine.distributions->add(end);
                if (lines) control.ionOutput->format(text, i + 1, end);
            }
            if (lines) lines->finish(chunk, text);
            done.fetch_add(to - from);
        }
        totals[static_cast<std::size_t>(index)] = std::move(mine);
    };

    std::mutex finishedMutex;
    std::condition_variable finishedSignal;
    int finished = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < result.threads; ++t) {
        std::unique_ptr<IonTransport> transport = t == 0 ? std::move(first) : nullptr;
        workers.emplace_back([&, t, transport = std::move(transport)]() mutable {
            work(t, std::move(transport));
            {
                std::lock_guard lock(finishedMutex);
                ++finished;
                finishedSignal.notify_all();
            }
            if (lines) lines->wake();
        });
    }
    {
        std::unique_lock lock(finishedMutex);
        auto progressShown = std::chrono::steady_clock::now();
        while (finished < result.threads) {
            // This thread writes the per-ion lines as the chunks come in order.
            if (lines) {
                lock.unlock();
                lines->writeReady(std::chrono::milliseconds(100));
                lock.lock();
            } else {
                finishedSignal.wait_for(lock, std::chrono::milliseconds(100));
            }
            // About ten times a second, however often the lines come.
            if (control.progress && std::chrono::steady_clock::now() - progressShown >= std::chrono::milliseconds(100)) {
                progressShown = std::chrono::steady_clock::now();
                lock.unlock();
                control.progress(done.load());
                lock.lock();
            }
            // Every thread's next chunk is then past the last: each ends after its own.
            if (control.stop != nullptr && control.stop->load() && !result.stopped) {
                nextChunk.store(chunks);
                result.stopped = true;
            }
        }
    }
    for (std::thread& worker : workers) worker.join();
    if (lines) lines->writeReady(std::chrono::milliseconds(0));  // the chunks ended last

    // Exact sums and counts: merged in thread order, though no order would show.
    result.statistics = RangeStatistics(unit);
    if (control.binNm > 0) result.distributions.emplace(control.binNm);
    for (const WorkerTotals& part : totals) {
        result.statistics.merge(part.statistics);
        if (result.distributions && part.distributions) result.distributions->merge(*part.distributions);
        for (std::size_t i = 0; i < part.atRestInLayer.size(); ++i) result.atRestInLayer[i] += part.atRestInLayer[i];
        for (std::size_t i = 0; i < part.inLayer.size(); ++i) result.inLayer[i].merge(part.inLayer[i]);
        for (std::size_t i = 0; i < part.collisionsWithElement.size(); ++i)
            result.collisionsWithElement[i] += part.collisionsWithElement[i];
        if (part.cascade) {
            if (!result.cascade) result.cascade = cascades->emptyTally(damageBinNm, damageReachNm);
            result.cascade->merge(*part.cascade);
        }
    }
    result.writeFailed = lines && lines->failed();
    if (control.combine) control.combine(result);

    char line[statusTextSize];
    formatBackscatterLine(line, statusTextSize, static_cast<long long>(result.statistics.backscattered),
                          static_cast<long long>(result.statistics.ions));
    result.backscatterLine = line;
    return result;
}

}  // namespace zephos::batch
