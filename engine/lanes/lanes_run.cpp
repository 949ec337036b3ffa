// The lanes engine's runner: which chunk and ion each lane runs, their streams, the start
// and end of each ion; the passes themselves are the chosen kernel's (lanes_pass.h). The
// draws of a lane come from its own chunk stream in the exact engine's order, so a lane's
// ions depend on its chunk alone.
#include "engine/lanes/lanes_run.h"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/lanes/lanes_kernel.h"

namespace zephos::lanes {
namespace {

// The kernel a thread finishes its last ions in once no chunk is left and no more of its
// lanes run than this kernel has: narrower, so a pass of few live lanes costs less, and
// making the very same ions to the last bit (the AVX2 kernel's arithmetic and functions give
// the AVX-512 kernel's, which the lanes tests check), or none. Which kernel ran a lane's
// last ions must never show, since that depends on how the threads were scheduled.
const LaneMath* tailMath(const LaneMath& math) {
    if (std::strcmp(math.name, "avx512") == 0) return laneMathNamed("avx2");
    return nullptr;
}

// Moves the ion in flight and the draws ahead of lane from to lane to: every per-lane
// field of the block.
void moveLane(LaneBlock& b, int from, int to) {
    double* doubles[] = {b.eps, b.x, b.y, b.z, b.cosPolar, b.sinPolar, b.azimuth, b.cosLab, b.sinLab,
                         b.freePath, b.electronicLoss, b.correctionLength, b.correctionGain, b.collisions};
    for (double* field : doubles) field[to] = field[from];
    long long* masks[] = {b.live, b.capped, b.abandoned, b.drained};
    for (long long* field : masks) field[to] = field[from];
    b.endKind[to] = b.endKind[from];
    const int left = b.rawEnd[from] - b.rawPosition[from];
    std::memcpy(b.raws + to * LaneBlock::rawCapacity, b.raws + from * LaneBlock::rawCapacity + b.rawPosition[from],
                sizeof(int) * static_cast<std::size_t>(left));
    b.rawPosition[to] = 0;
    b.rawEnd[to] = left;
    b.live[from] = 0;
}

// cos of the azimuth 2 pi u of each of the 32768 draws, as sampleCollision computes it.
const double* cosAzimuthTable() {
    struct Table {
        double values[32768];
        Table() {
            for (int raw = 0; raw < 32768; ++raw) {
                values[raw] = std::cos(2 * enginePi * ((raw + 0.5) * 0.000030517578125));
            }
        }
    };
    static const Table table;
    return table.values;
}

// idle: takes the next chunk; pending: holds a chunk not yet its turn; finished: no chunk left.
enum class LaneState { idle, pending, running, finished };

struct Lane {
    LaneState state = LaneState::idle;
    std::uint64_t chunk = 0;
    std::uint64_t nextIon = 0;  // index of the next ion of the chunk to start
    std::uint64_t endIon = 0;
    std::uint64_t ionIndex = 0;  // the ion in flight
    bool inFlight = false;
    std::string text;
    RandomStream random;  // the chunk's stream, a block at a time into the lane's raws
};

class LaneRunner {
public:
    LaneRunner(const PreparedRun& prepared, const LaneMath& math, const LaneWork& work)
        : c_(prepared.constants), math_(&math), tail_(tailMath(math)), work_(work), width_(math.width) {
        const ScatteringTables& t = prepared.tables;
        const StoppingConstants& st = prepared.stopping;
        LaneBlock& b = *block_;
        b.cutoffReducedEnergy = c_.cutoffReducedEnergy;
        b.massRatio = c_.massRatio;
        b.maxTransferFactor = c_.maxTransferFactor;
        b.maxImpactCap = c_.maxImpactCap;
        b.screeningArea = c_.screeningArea;
        b.cappedMaxImpactNm = prepared.cappedMaxImpactNm;
        b.sMinTerm = std::pow(t.minSinHalfAngle, -2.0) - 1;
        b.atomicRadiusAngstrom = c_.atomicRadiusAngstrom;
        b.electronicCoefficient = st.electronicCoefficient;
        b.lowEnergyLimit = st.lowEnergyLimit;
        b.highEnergyLimit = st.highEnergyLimit;
        b.betheArgumentFactor = st.betheArgumentFactor;
        b.betheCorrection = st.betheCorrection;
        b.betheCoefficient = st.betheCoefficient;
        b.freePathUnit = st.freePathUnit;
        b.cappedFlightNm = prepared.cappedFlightNm;
        b.pointsPerDecade = t.pointsPerDecade;
        b.angleCount = t.angleCount;
        b.lastEnergyIndex = lastEnergyRow(t);
        b.tables = &t;
        b.rows = t.crossSectionRows();
        // The exact engine's buckets, on the rows it checked; the lanes walk them as it does.
        const RowBuckets& buckets = prepared.rowBuckets;
        b.rowsRise = buckets.rowsRise;
        b.bucketBase = buckets.base;
        b.bucketCount = buckets.count;
        b.rowOfBucket = buckets.rowOfBucket.data();
        for (int k = 0; k <= b.lastEnergyIndex; ++k) maxImpactRows_[k] = t.crossSection(k + t.angleCount) - t.crossSection(k);
        b.maxImpactRows = maxImpactRows_.data();
        b.cosLabTable = t.cosLabTable;
        b.sinLabTable = t.sinLabTable;
        b.transferTable = t.transferTable;
        b.pathCorrectionTable = t.pathCorrectionTable;
        b.cosAzimuth = cosAzimuthTable();
        b.cosPhi = collisionPlaneTable().cosPhi;
        b.sinPhi = collisionPlaneTable().sinPhi;
        b.exponential = exponentialDeviateTable();
        lanes_ = std::make_unique<Lane[]>(static_cast<std::size_t>(width_));
        // Every ion starts alike: the exact engine's start once for the run.
        start_ = ionStart(prepared);
    }

    void run();

private:
    const RunConstants& c_;
    const LaneMath* math_;
    const LaneMath* tail_;  // the narrower kernel of the last ions, or none
    const LaneWork& work_;
    int width_;
    std::unique_ptr<LaneBlock> block_ = std::make_unique<LaneBlock>();
    std::vector<double> maxImpactRows_ = std::vector<double>(crossSectionLastRow + 1);
    std::unique_ptr<Lane[]> lanes_;
    IonStart start_;
    bool stop_ = false;

    int holding() const;
    void narrowToTail();
    void setUpIon(int i);
    void endIon(int i, IonEndKind kind);
    void takeBlock(int i, bool first);
    bool takeChunk(int i, bool wait);
    void refill(int i);
};

// The lane's next block of raw values behind those not yet drawn (the first of a chunk
// from a fresh start).
void LaneRunner::takeBlock(int i, bool first) {
    LaneBlock& b = *block_;
    int* raws = b.raws + i * LaneBlock::rawCapacity;
    const int left = first ? 0 : b.rawEnd[i] - b.rawPosition[i];
    if (left > 0) std::memmove(raws, raws + b.rawPosition[i], sizeof(int) * static_cast<std::size_t>(left));
    RandomStream& random = lanes_[i].random;
    if (first) {
        std::memcpy(raws + left, random.randomBuffer, sizeof random.randomBuffer);
    } else {
        // The stream's next block, made by the kernel straight into the lane's raws.
        random.chunkState = math_->fillRaws(random.chunkState, raws + left, randomBlockSize / 4);
    }
    b.rawPosition[i] = 0;
    b.rawEnd[i] = left + randomBlockSize;
}

void LaneRunner::endIon(int i, IonEndKind kind) {
    LaneBlock& b = *block_;
    b.live[i] = 0;
    Lane& lane = lanes_[i];
    lane.inFlight = false;
    IonEnd end;
    end.kind = kind;
    end.xNm = b.x[i];
    end.yNm = b.y[i];
    end.zNm = b.z[i];
    end.collisions = static_cast<int>(b.collisions[i]);
    end.energyEV = b.eps[i] / c_.reducedEnergyPerKeV * 1000;
    if (end.atRest() && !(end.energyEV > 0)) end.energyEV = 0;
    work_.ionEnded(lane.ionIndex, end, lane.text);
}

void LaneRunner::setUpIon(int i) {
    Lane& lane = lanes_[i];
    LaneBlock& b = *block_;
    lane.ionIndex = lane.nextIon++;
    lane.inFlight = true;
    b.live[i] = -1;
    b.eps[i] = c_.initialReducedEnergy;
    b.collisions[i] = 0;
    b.cosPolar[i] = c_.cosTilt;
    b.sinPolar[i] = c_.sinTilt;
    b.azimuth[i] = 0;
    b.sinLab[i] = 0;
    b.cosLab[i] = 1;
    b.freePath[i] = 0;
    b.electronicLoss[i] = 0;
    b.correctionLength[i] = 0;
    b.correctionGain[i] = 0;
    b.capped[i] = start_.capped ? -1 : 0;
    b.drained[i] = 0;
    b.abandoned[i] = 0;
    if (start_.abandoned) {
        // No position is computed for an ion below the tables from the start: the exact
        // engine reports the position it last held, which before any ion is the origin.
        b.x[i] = b.y[i] = b.z[i] = 0;
        endIon(i, IonEndKind::abandoned);
        return;
    }
    // Start one maximum impact parameter above the surface, on the beam line.
    b.x[i] = start_.xNm;
    b.y[i] = 0;
    b.z[i] = start_.zNm;
}

// An idle lane takes the next chunk, a pending one asks again for its turn; false when the
// lane is finished or the run stops.
bool LaneRunner::takeChunk(int i, bool wait) {
    Lane& lane = lanes_[i];
    if (lane.state == LaneState::idle) {
        const std::uint64_t chunk = work_.nextChunk->fetch_add(1);
        if (chunk >= work_.chunks) {
            lane.state = LaneState::finished;
            return false;
        }
        lane.state = LaneState::pending;
        lane.chunk = chunk;
    }
    const int turn = work_.turn ? work_.turn(lane.chunk, wait) : 1;
    if (turn < 0) {
        stop_ = true;
        return false;
    }
    if (turn == 0) return true;
    lane.state = LaneState::running;
    const std::uint64_t runChunk = work_.firstChunk + lane.chunk * work_.chunkStride;
    lane.random.startChunk(work_.seedKey, runChunk);
    takeBlock(i, true);
    lane.nextIon = runChunk * work_.chunkIons;
    lane.endIon = std::min(work_.ions, lane.nextIon + work_.chunkIons);
    lane.text.clear();
    return true;
}

// A lane without an ion in flight: the next ion of its chunk, or of the next chunk.
void LaneRunner::refill(int i) {
    Lane& lane = lanes_[i];
    while (!lane.inFlight && !stop_) {
        if (lane.state == LaneState::running) {
            if (lane.nextIon < lane.endIon) {
                setUpIon(i);  // may end at once, below the tables
                continue;
            }
            work_.chunkDone(lane.chunk, lane.text);
            lane.state = LaneState::idle;
        }
        if (!takeChunk(i, false) || lane.state != LaneState::running) return;
    }
}

// The lanes holding a chunk, running or waiting for its turn.
int LaneRunner::holding() const {
    int count = 0;
    for (int i = 0; i < width_; ++i) count += lanes_[i].state == LaneState::running || lanes_[i].state == LaneState::pending;
    return count;
}

// The running lanes into the first of the narrower kernel's, which runs every pass from now.
void LaneRunner::narrowToTail() {
    int to = 0;
    for (int from = 0; from < width_; ++from) {
        if (lanes_[from].state != LaneState::running) continue;
        if (to < from) {  // lanes to to from - 1 are finished
            moveLane(*block_, from, to);
            std::swap(lanes_[from], lanes_[to]);
        }
        ++to;
    }
    math_ = tail_;
    width_ = tail_->width;
}

void LaneRunner::run() {
    for (;;) {
        bool anyInFlight = false, anyPending = false;
        for (int i = 0; i < width_ && !stop_; ++i) {
            Lane& lane = lanes_[i];
            if (!lane.inFlight && lane.state != LaneState::finished) refill(i);
            anyInFlight |= lane.inFlight;
            anyPending |= lane.state == LaneState::pending;
        }
        if (stop_) return;
        // No chunk left to take and few enough lanes running: the narrower kernel from now on.
        if (tail_ != nullptr && math_ != tail_ && !anyPending && work_.nextChunk->load() >= work_.chunks &&
            holding() <= tail_->width) {
            narrowToTail();
        }
        if (!anyInFlight) {
            if (!anyPending) return;
            // No lane holds an unfinished chunk: waiting cannot hold up the run.
            for (int i = 0; i < width_; ++i) {
                if (lanes_[i].state != LaneState::pending) continue;
                takeChunk(i, true);
                break;
            }
            if (stop_) return;
            continue;
        }
        // Room in every lane's raws for the draws of a pass.
        LaneBlock& b = *block_;
        for (int i = 0; i < width_; ++i) {
            if (lanes_[i].inFlight && b.rawEnd[i] - b.rawPosition[i] < LaneBlock::maxDrawsPerPass) takeBlock(i, false);
        }
        const unsigned ended = math_->pass(b);
        for (int i = 0; i < width_; ++i) {
            if (ended & (1u << i)) endIon(i, b.endKind[i]);
        }
    }
}

}  // namespace

void runLanes(const PreparedRun& prepared, const LaneMath& math, const LaneWork& work) {
    auto runner = std::make_unique<LaneRunner>(prepared, math, work);
    runner->run();
}

}  // namespace zephos::lanes
