// The lanes' state as the vector kernels see it: one array entry a lane for every quantity
// of an ion in flight, the run's constants and tables, and each lane's raw draws ahead. The
// runner fills it and the kernel of the chosen instruction set runs one pass over it.
#pragma once

#include "engine/ion_statistics.h"
#include "engine/lanes/lanes_math.h"
#include "engine/row_search.h"

namespace zephos::lanes {

struct LaneBlock {
    // The run's constants, as the exact engine reads them.
    double cutoffReducedEnergy = 0, massRatio = 0, maxTransferFactor = 0, maxImpactCap = 0;
    double screeningArea = 0, cappedMaxImpactNm = 0, sMinTerm = 0, atomicRadiusAngstrom = 0;
    double electronicCoefficient = 0, lowEnergyLimit = 0, highEnergyLimit = 0;
    double betheArgumentFactor = 0, betheCorrection = 0, betheCoefficient = 0, freePathUnit = 0;
    double cappedFlightNm = 0;  // the capped flight, as prepared
    double pointsPerDecade = 0;
    int angleCount = 0;
    int lastEnergyIndex = 0;  // the energy rows end here; above, an ion is abandoned
    const ScatteringTables* tables = nullptr;  // for the stepped search where the buckets fail
    bool rowsRise = false;  // the cross-section rows never decrease: the search by buckets holds
    const double* rows = nullptr;  // cross-section rows, from -crossSectionGuardRows
    const double *cosLabTable = nullptr, *sinLabTable = nullptr, *transferTable = nullptr;
    const double* pathCorrectionTable = nullptr;
    const double* maxImpactRows = nullptr;  // rows[k + angleCount] - rows[k] for each energy row k
    // The cross-section row search starts from the bucket of the value sought (RowBuckets):
    // rowOfBucket[b] is the last row not above the least value of bucket bucketBase + b.
    static constexpr int bucketShift = RowBuckets::shift;
    long long bucketBase = 0;
    long long bucketCount = 0;
    const int* rowOfBucket = nullptr;
    // By the raw draw: cos of the azimuth 2 pi u, cos and sin of the collision plane's
    // angle, and -ln u.
    const double *cosAzimuth = nullptr, *cosPhi = nullptr, *sinPhi = nullptr, *exponential = nullptr;

    // Each lane's stream ahead: the raw values of lane i from raws[i x rawCapacity +
    // rawPosition[i]] to rawEnd[i]. A pass takes at most maxDrawsPerPass of them.
    static constexpr int rawCapacity = 2048;
    static constexpr int maxDrawsPerPass = 5;
    alignas(64) int rawPosition[maxLaneWidth] = {};
    alignas(64) int rawEnd[maxLaneWidth] = {};
    alignas(64) int raws[maxLaneWidth * rawCapacity] = {};

    // The ions in flight. Flags are all ones (true) or zero, as the vector comparisons give.
    // A field added here is moved with its lane by the runner's moveLane too.
    alignas(64) double eps[maxLaneWidth] = {}, x[maxLaneWidth] = {}, y[maxLaneWidth] = {};
    alignas(64) double z[maxLaneWidth] = {}, cosPolar[maxLaneWidth] = {}, sinPolar[maxLaneWidth] = {};
    alignas(64) double azimuth[maxLaneWidth] = {}, cosLab[maxLaneWidth] = {}, sinLab[maxLaneWidth] = {};
    alignas(64) double freePath[maxLaneWidth] = {}, electronicLoss[maxLaneWidth] = {};
    alignas(64) double correctionLength[maxLaneWidth] = {}, correctionGain[maxLaneWidth] = {};
    alignas(64) double collisions[maxLaneWidth] = {};
    alignas(64) long long live[maxLaneWidth] = {}, capped[maxLaneWidth] = {};
    alignas(64) long long abandoned[maxLaneWidth] = {}, drained[maxLaneWidth] = {};

    // Set by a pass for each lane whose ion ended in it (the bit of the lane in the pass's
    // result): how it ended. Its position, energy and collisions stay as they were then.
    IonEndKind endKind[maxLaneWidth] = {};
};

}  // namespace zephos::lanes
