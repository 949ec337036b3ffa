// The lanes engine: the exact engine's followIon taken apart into the phases of one pass,
// each phase run over every lane, with the logarithms, sines, cosines and arc tangents of
// a phase computed for all lanes in one vector call. Square roots stay per lane: they are
// single instructions. The draws of a lane come from its own chunk stream in the exact
// engine's order, so a lane's ions depend on its chunk alone.
#include "tools/batch/lanes_run.h"

#include <cmath>
#include <memory>
#include <vector>

namespace zephos::batch {
namespace {

constexpr int W = maxLaneWidth;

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
    RandomStream random;
};

class LaneRunner {
public:
    LaneRunner(const Engine& engine, const LaneMath& math, const LaneWork& work)
        : c_(engine.constants), t_(engine.tables), st_(engine.stopping), math_(math), work_(work),
          width_(math.width) {
        cappedMaxImpactNm_ = std::sqrt(c_.maxImpactCap * c_.screeningArea / enginePi) * 0.1;
        sMinTerm_ = std::pow(t_.minSinHalfAngle, -2.0) - 1;
        searchLength_ = t_.angleCount + searchOverlap;
        rowsRise_ = t_.searchSteps[0] == -50 && t_.searchSteps[1] == -20 && t_.searchSteps[2] == -5 &&
                    t_.searchSteps[3] == -1;
        const double* rows = t_.crossSectionRows();
        for (int j = -crossSectionGuardRows; j < crossSectionLastRow; ++j) rowsRise_ &= rows[j] <= rows[j + 1];
        lanes_ = std::make_unique<Lane[]>(static_cast<std::size_t>(width_));
        // Every ion starts alike: the start's maximum impact parameter once for the run.
        startLane(0);
        if (energyIndex(0, std::log10(eps_[0]))) {
            maxImpactSquared(0);
            maxImpact(0);
        }
        start_.abandoned = abandoned_[0];
        start_.capped = capped_[0];
        start_.maxImpactNm = maxImpactNm_[0];
    }

    void run();

private:
    const RunConstants& c_;
    const ScatteringTables& t_;
    const StoppingConstants& st_;
    const LaneMath& math_;
    const LaneWork& work_;
    const int width_;
    double cappedMaxImpactNm_ = 0;
    double sMinTerm_ = 0;
    const double* cosAzimuth_ = cosAzimuthTable();
    const CollisionPlaneTable& plane_ = collisionPlaneTable();
    std::unique_ptr<Lane[]> lanes_;
    struct Start {
        bool abandoned = false;
        bool capped = false;
        double maxImpactNm = 0;
    } start_;
    bool stop_ = false;

    // The ions in flight, one entry a lane.
    alignas(64) double eps_[W], x_[W], y_[W], z_[W], cosPolar_[W], sinPolar_[W], azimuth_[W];
    alignas(64) double maxImpact2_[W], maxImpactNm_[W], sampledImpact2_[W], collisionAzimuth_[W];
    alignas(64) double cosLab_[W], sinLab_[W], transfer_[W], pathCorrection_[W];
    alignas(64) double freePath_[W], electronicLoss_[W], correctionLength_[W], correctionGain_[W];
    alignas(64) double saved_[W], expDeviate_[W], length_[W], stepLoss_[W];
    alignas(64) double work1_[W], work2_[W], work3_[W];
    int collisionCount_[W], energyIndex_[W], regime_[W], searchStart_[W], azimuthDraw_[W];
    int passNumber_[W];
    bool capped_[W], abandoned_[W], drained_[W], live_[W], subStep_[W], cut_[W], searching_[W] = {};
    // The rows below the energy row the search by halves covers (the stepped search's
    // overshoot stays within 10 of them), and the rows it covers in all.
    static constexpr int searchOverlap = 16;
    int searchLength_ = 0;
    bool rowsRise_ = false;  // the cross-section rows never decrease

    void startLane(int i);
    void setUpIon(int i);
    void endIon(int i, IonEndKind kind);
    bool energyIndex(int i, double log10Eps);
    void maxImpactSquared(int i);
    void maxImpact(int i);
    void scatter(int i, bool resample);
    int steppedSearch(int i) const;
    void searchRows();
    void noDeflection(int i);
    void pass();
    void flight();
    bool takeChunk(int i, bool wait);
    void refill(int i);
};

void LaneRunner::startLane(int i) {
    eps_[i] = c_.initialReducedEnergy;
    collisionCount_[i] = 0;
    cosPolar_[i] = c_.cosTilt;
    sinPolar_[i] = c_.sinTilt;
    capped_[i] = false;
    drained_[i] = false;
    abandoned_[i] = false;
    azimuth_[i] = 0;
    sinLab_[i] = 0;
    cosLab_[i] = 1;
    freePath_[i] = 0;
    electronicLoss_[i] = 0;
    correctionLength_[i] = 0;
    correctionGain_[i] = 0;
    passNumber_[i] = 0;
}

// computeEnergyIndex; false when the energy is below the tables.
bool LaneRunner::energyIndex(int i, double log10Eps) {
    const int k = roundHalfAway((3 - log10Eps) * t_.pointsPerDecade);
    energyIndex_[i] = k;
    regime_[i] = k < 0 ? 1 : 2;
    if (k > 10 * t_.pointsPerDecade - 2) abandoned_[i] = true;
    return !abandoned_[i];
}

// updateMaxImpactSquared after its energy index.
void LaneRunner::maxImpactSquared(int i) {
    if (capped_[i]) {
        maxImpact2_[i] = c_.maxImpactCap;
        if (regime_[i] == 2) searchStart_[i] = energyIndex_[i] + t_.angleCount;
        return;
    }
    if (regime_[i] == 1) {
        const double eps = eps_[i];
        maxImpact2_[i] = 0.25 / (eps * eps) * sMinTerm_;
    } else {
        searchStart_[i] = energyIndex_[i] + t_.angleCount;
        maxImpact2_[i] = t_.crossSection(searchStart_[i]) - t_.crossSection(energyIndex_[i]);
    }
    if (maxImpact2_[i] > c_.maxImpactCap) {
        maxImpact2_[i] = c_.maxImpactCap;
        capped_[i] = true;
    }
}

void LaneRunner::maxImpact(int i) {
    maxImpactNm_[i] = capped_[i] ? cappedMaxImpactNm_
                                 : std::sqrt(maxImpact2_[i] * c_.screeningArea / enginePi) * 0.1;
}

void LaneRunner::noDeflection(int i) {
    cosLab_[i] = 1;
    sinLab_[i] = 0;
    transfer_[i] = 0;
    pathCorrection_[i] = 0;
}

// scatter up to the table search: the analytic regime whole, the table regime's draw.
void LaneRunner::scatter(int i, bool resample) {
    RandomStream& random = lanes_[i].random;
    if (resample) sampledImpact2_[i] = random.nextUniform() * maxImpact2_[i];
    if (regime_[i] == 1) {
        const double x = sampledImpact2_[i], a = c_.massRatio, eps = eps_[i];
        const double q = 1 / std::sqrt(1 + x * eps * eps / a);
        const double s2 = q * q;
        transfer_[i] = c_.maxTransferFactor * s2;
        const double cosTheta = 1 - 2 * s2;
        cosLab_[i] = (1 + a * cosTheta) / std::sqrt(1 + 2 * a * cosTheta + a * a);
        sinLab_[i] = std::sqrt(1 - cosLab_[i] * cosLab_[i]);
        pathCorrection_[i] = s2 < 1 ? q / std::sqrt(1 - s2) : 1719.0;
        pathCorrection_[i] = pathCorrection_[i] * std::sqrt(random.nextUniform());
    } else {
        searching_[i] = true;
    }
}

// The exact engine's stepped search for the first row whose cross-section above the energy
// row does not exceed the sampled (p/a)^2; a false comparison (also NaN) ends a stage.
int LaneRunner::steppedSearch(int i) const {
    const double* rows = t_.crossSectionRows();
    const double above = rows[energyIndex_[i]];
    const double x = sampledImpact2_[i];
    int j = searchStart_[i];
    for (int s = 0; s < 4; ++s) {
        const int d = t_.searchSteps[s];
        do {
            j += d;
        } while (rows[j] - above > x);
        if (s < 3) j -= d;
    }
    return j;
}

// The table searches of every searching lane side by side. On rows that never decrease the
// stepped search ends on the last row j below searchStart with rows[j] - above <= x (from
// a start at or below that row, on searchStart - 1): a search by halves without branches
// finds the same row among the searchOverlap rows below the energy row and the angle rows
// above it, all lanes together. A lane whose row lies lower, or any lane on rows that do
// decrease somewhere, takes the stepped search itself.
void LaneRunner::searchRows() {
    const double* rows = t_.crossSectionRows();
    int lo[W], row[W];
    double above[W];
    bool halves[W];
    for (int i = 0; i < width_; ++i) {
        halves[i] = false;
        if (!searching_[i]) continue;
        lo[i] = energyIndex_[i] - searchOverlap;
        above[i] = rows[energyIndex_[i]];
        halves[i] = rowsRise_ && lo[i] >= -crossSectionGuardRows &&
                    searchStart_[i] - lo[i] == searchLength_ && rows[lo[i]] - above[i] <= sampledImpact2_[i];
        if (!halves[i]) row[i] = steppedSearch(i);
    }
    for (int length = searchLength_; length > 1;) {
        const int half = length / 2;
        for (int i = 0; i < width_; ++i) {
            const int probe = lo[i] + half;
            if (halves[i] && rows[probe] - above[i] <= sampledImpact2_[i]) lo[i] = probe;
        }
        length -= half;
    }
    for (int i = 0; i < width_; ++i) {
        if (!searching_[i]) continue;
        searching_[i] = false;
        const int n = (halves[i] ? lo[i] : row[i]) - energyIndex_[i] + 1;
        if (n < 0) {
            abandoned_[i] = true;
            continue;
        }
        cosLab_[i] = t_.cosLabTable[n];
        sinLab_[i] = t_.sinLabTable[n];
        transfer_[i] = t_.transferTable[n];
        pathCorrection_[i] = t_.pathCorrectionTable[n] * std::sqrt(lanes_[i].random.nextUniform());
    }
}

void LaneRunner::endIon(int i, IonEndKind kind) {
    live_[i] = false;
    Lane& lane = lanes_[i];
    lane.inFlight = false;
    IonEnd end;
    end.kind = kind;
    end.xNm = x_[i];
    end.yNm = y_[i];
    end.zNm = z_[i];
    end.collisions = collisionCount_[i];
    end.energyEV = eps_[i] / c_.reducedEnergyPerKeV * 1000;
    if (end.atRest() && !(end.energyEV > 0)) end.energyEV = 0;
    work_.ionEnded(lane.ionIndex, end, lane.text);
}

void LaneRunner::setUpIon(int i) {
    Lane& lane = lanes_[i];
    lane.ionIndex = lane.nextIon++;
    lane.inFlight = true;
    startLane(i);  // all but the start's impact parameter, the same for every ion
    abandoned_[i] = start_.abandoned;
    capped_[i] = start_.capped;
    maxImpactNm_[i] = start_.maxImpactNm;
    if (abandoned_[i]) {
        x_[i] = y_[i] = z_[i] = 0;
        endIon(i, IonEndKind::abandoned);
        return;
    }
    x_[i] = -maxImpactNm_[i] / (std::sin(c_.beamAngle) / std::cos(c_.beamAngle));
    y_[i] = 0;
    z_[i] = -maxImpactNm_[i];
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
        pass();
    }
}

void LaneRunner::pass() {
    const int w = width_;
    for (int i = 0; i < w; ++i) live_[i] = lanes_[i].inFlight;

    // The flight of the previous pass, and the ends before a collision.
    for (int i = 0; i < w; ++i) {
        if (!live_[i]) continue;
        passNumber_[i] += 1;
        eps_[i] -= electronicLoss_[i];
        if (abandoned_[i]) {  // drained in the previous flight
            endIon(i, drained_[i] ? IonEndKind::drained : IonEndKind::abandoned);
        } else if (eps_[i] <= c_.cutoffReducedEnergy) {
            endIon(i, IonEndKind::stopped);
        }
    }

    // sampleCollision: the energy row, the maximum impact parameter, the draws.
    for (int i = 0; i < w; ++i) work1_[i] = live_[i] ? eps_[i] : 1.0;
    math_.log10(work1_);
    for (int i = 0; i < w; ++i) {
        if (!live_[i]) continue;
        if (!energyIndex(i, work1_[i])) {
            endIon(i, IonEndKind::abandoned);
            continue;
        }
        maxImpactSquared(i);
        maxImpact(i);
        RandomStream& random = lanes_[i].random;
        sampledImpact2_[i] = random.nextUniform() * maxImpact2_[i];
        azimuthDraw_[i] = random.nextDraw();
        collisionAzimuth_[i] = 2 * enginePi * random.uniformDeviate;
        const double z = z_[i];
        if (collisionCount_[i] == 0) {
            noDeflection(i);
        } else if (z >= maxImpactNm_[i]) {
            scatter(i, true);
        } else {
            const double p = std::sqrt(random.nextUniform()) * maxImpactNm_[i];
            if (cosAzimuth_[azimuthDraw_[i]] * p * sinPolar_[i] + z > 0) {
                scatter(i, false);
            } else {
                noDeflection(i);
                collisionCount_[i] -= 1;
            }
        }
    }
    searchRows();
    for (int i = 0; i < w; ++i) {
        if (live_[i] && abandoned_[i]) endIon(i, IonEndKind::abandoned);
    }

    // The step to the collision.
    for (int i = 0; i < w; ++i) work1_[i] = live_[i] ? azimuth_[i] : 0.0;
    math_.sincos(work1_, work2_, work3_);
    for (int i = 0; i < w; ++i) {
        if (!live_[i]) continue;
        bool moves = true;
        if (capped_[i]) {
            correctionLength_[i] = c_.atomicRadius * pathCorrection_[i];
            if (correctionLength_[i] > freePath_[i]) {
                moves = false;
            } else {
                correctionGain_[i] = std::sqrt(eps_[i]) * st_.electronicCoefficient * correctionLength_[i];
            }
        }
        if (!moves) continue;
        eps_[i] = eps_[i] - transfer_[i] * eps_[i] + correctionGain_[i];
        freePath_[i] = freePath_[i] - correctionLength_[i];
        collisionCount_[i] += 1;
        x_[i] += work3_[i] * freePath_[i] * sinPolar_[i];
        y_[i] += work2_[i] * freePath_[i] * sinPolar_[i];
        z_[i] += freePath_[i] * cosPolar_[i];
        if (z_[i] < -maxImpactNm_[i]) endIon(i, IonEndKind::backscattered);
    }

    // turnDirection with the collision plane's table; the arc tangent for all lanes.
    for (int i = 0; i < w; ++i) {
        double sa = 0;
        if (live_[i]) {
            const int draw = azimuthDraw_[i];
            double cTn = plane_.cosPhi[draw] * sinPolar_[i] * sinLab_[i] + cosPolar_[i] * cosLab_[i];
            if (std::fabs(cTn) > 1) cTn = cTn > 0 ? 1.0 : -1.0;
            work3_[i] = cTn;
            const double sTn = std::sqrt(1 - cTn * cTn);
            work2_[i] = sTn;
            if (std::fabs(sinLab_[i]) >= 1e-20 && std::fabs(sTn) > 1e-20) {
                sa = plane_.sinPhi[draw] * sinLab_[i] / sTn;
            }
        }
        work1_[i] = std::fabs(sa) < 1 ? sa : 0.0;
        saved_[i] = std::sqrt(1 - work1_[i] * work1_[i]);
        length_[i] = sa;
    }
    math_.atan2(work1_, saved_, stepLoss_);
    for (int i = 0; i < w; ++i) {
        if (!live_[i]) continue;
        const double cT = cosPolar_[i], sT = sinPolar_[i], psi0 = azimuth_[i];
        const double cTn = work3_[i], sTn = work2_[i];
        cosPolar_[i] = cTn;
        sinPolar_[i] = sTn;
        if (std::fabs(sinLab_[i]) < 1e-20 || std::fabs(sTn) <= 1e-20) continue;
        const double sa = length_[i];
        const double alpha = std::fabs(sa) >= 1 ? (sa > 0 ? 1.0 : -1.0) * enginePi * 0.5 : stepLoss_[i];
        double phi = collisionAzimuth_[i] + enginePi;
        if (phi > 2 * enginePi) phi -= 2 * enginePi;
        if (std::fabs(sT) < 1e-20) {
            azimuth_[i] = phi + psi0;
            continue;
        }
        const double sign = cosLab_[i] - cT * cTn >= 0 ? 1.0 : -1.0;
        double psi = sign * alpha + (1 - sign) * enginePi * 0.5 + psi0;
        if (psi > 2 * enginePi) psi -= 2 * enginePi;
        azimuth_[i] = psi;
    }

    flight();

    // scaleLossInside for the flight just computed.
    for (int i = 0; i < w; ++i) {
        if (!live_[i]) continue;
        const double zStart = z_[i], zEnd = z_[i] + freePath_[i] * cosPolar_[i];
        if (zEnd > 0 && zStart > 0) continue;
        if (zEnd > 0) {
            electronicLoss_[i] = electronicLoss_[i] * zEnd / std::fabs(zStart - zEnd);
        } else if (zStart > 0) {
            electronicLoss_[i] = electronicLoss_[i] * zStart / (zStart - zEnd);
        } else {
            electronicLoss_[i] = 0;
        }
    }
}

// computeFlightPath for every live lane: the sub-steps of all lanes advance together, two
// vector logarithms a round (the energy row and the high-energy stopping).
void LaneRunner::flight() {
    const int w = width_;
    bool anySubStep = false;
    for (int i = 0; i < w; ++i) {
        subStep_[i] = false;
        cut_[i] = false;
        if (!live_[i]) continue;
        saved_[i] = eps_[i];
        freePath_[i] = 0;
        electronicLoss_[i] = 0;
        expDeviate_[i] = lanes_[i].random.nextExponential();
        length_[i] = 0;
        stepLoss_[i] = 0;
        subStep_[i] = !capped_[i];
        anySubStep |= subStep_[i];
    }
    while (anySubStep) {
        for (int i = 0; i < w; ++i) work1_[i] = subStep_[i] ? eps_[i] : 1.0;
        math_.log10(work1_);
        for (int i = 0; i < w; ++i) {
            work2_[i] = 1.0;
            if (!subStep_[i]) continue;
            if (!energyIndex(i, work1_[i])) {
                drained_[i] = true;  // the flight is cut where it stands
                subStep_[i] = false;
                cut_[i] = true;
                continue;
            }
            maxImpactSquared(i);
            length_[i] = st_.freePathUnit / maxImpact2_[i] * expDeviate_[i];
            const double eps = eps_[i];
            if (eps >= st_.lowEnergyLimit) {
                const double x = st_.betheArgumentFactor * eps;
                work2_[i] = eps > st_.highEnergyLimit ? 1 + x + st_.betheCorrection / x
                                                      : x + st_.betheCorrection / x;
            }
        }
        math_.log10(work2_);
        anySubStep = false;
        for (int i = 0; i < w; ++i) {
            if (!subStep_[i]) continue;
            const double eps = eps_[i];
            double s;
            if (eps < st_.lowEnergyLimit) {
                s = std::sqrt(eps) * st_.electronicCoefficient;
            } else {
                const double x = st_.betheArgumentFactor * eps;
                const double high = st_.betheCoefficient / x * work2_[i];
                if (eps > st_.highEnergyLimit) {
                    s = high;
                } else {
                    const double low = std::sqrt(eps) * st_.electronicCoefficient;
                    s = 1 / (1 / high + 1 / low);
                }
            }
            const double limit = 0.05 * eps;
            stepLoss_[i] = s * length_[i];
            if (stepLoss_[i] > limit) {
                freePath_[i] += limit / s;
                eps_[i] = eps - limit;
                electronicLoss_[i] += limit;
                anySubStep = true;
            } else {
                subStep_[i] = false;
                freePath_[i] += length_[i];
                electronicLoss_[i] += stepLoss_[i];
            }
        }
    }
    for (int i = 0; i < w; ++i) {
        if (!live_[i] || cut_[i]) continue;
        if (capped_[i]) {
            const double length = 0.1 * c_.cappedFreePath;
            stepLoss_[i] = std::sqrt(eps_[i]) * st_.electronicCoefficient * length;
            freePath_[i] += length;
            electronicLoss_[i] += stepLoss_[i];
        }
        eps_[i] = saved_[i];
    }
}

}  // namespace

void runLanes(const Engine& prepared, const LaneMath& math, const LaneWork& work) {
    auto runner = std::make_unique<LaneRunner>(prepared, math, work);
    runner->run();
}

}  // namespace zephos::batch
