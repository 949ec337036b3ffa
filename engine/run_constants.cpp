// Constants derived from the parameters at the start of a run, the range estimate that
// sets the plot scale, and the rounding rule shared by the engine.
#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/ion_transport.h"

namespace zephos {

int roundHalfAway(double x) {
    if (!(x == x)) return 0;
    if (x >= INT_MAX - 0.5) return INT_MAX;
    if (x <= INT_MIN + 0.5) return INT_MIN;
    if (x >= 0) return static_cast<int>(x + 0.5);
    return -static_cast<int>(-x + 0.5);
}

int truncateToInt(double x, int limit) {
    if (!(x == x)) return 0;
    if (x >= limit) return limit;
    if (x <= -static_cast<double>(limit)) return -limit;
    return static_cast<int>(x);
}

double computedDensity(const SimulationParameters& p) {
    return p.densityGPerCc < minimumComputedDensity ? minimumComputedDensity : p.densityGPerCc;
}

RunConstants prepareRunConstants(const SimulationParameters& p) {
    const double pi = enginePi;
    const double z1 = p.ionZ, z2 = p.targetZ, m1 = p.ionMass, m2 = p.targetMass;
    RunConstants c;
    c.beamAngle = (90 - p.tiltDeg) * (1.0 / 180.0) * pi;
    const double tiltAngle = pi * 0.5 - c.beamAngle;
    c.cutoffEnergyEV = 25.0;
    c.massRatio = m2 / m1;
    c.maxTransferFactor = 4 * c.massRatio / ((1 + c.massRatio) * (1 + c.massRatio));
    const double s = std::pow(z1, 0.23) + std::pow(z2, 0.23);
    c.screeningLength = 0.4683237 / s;  // universal screening length, Angstrom
    const double a = c.screeningLength;
    // 69.449: the inverse of the squared elementary charge in 1/(keV Angstrom).
    c.reducedEnergyPerKeV = a / (z1 * z2) * 69.449 * m2 / (m1 + m2);
    // 6022.52: 10^4 x 0.602252, Avogadro's number / 10^24 turning g/cm3 into atoms per
    // Angstrom^3 (with rho / M2).
    const double rho = computedDensity(p);
    c.reducedRangeFactor = 6022.52 * rho * pi * a * a * c.maxTransferFactor / m2;
    const double ratio = (1 + c.massRatio) / s;
    c.lindhardK = std::sqrt(z1 * z2 / m2 * (ratio * ratio * ratio)) * 0.0793;
    c.lindhardK *= std::pow(z1, 1.0 / 6.0);
    if (z1 == 5) c.lindhardK *= 1.59;  // boron's measured electronic stopping
    c.initialReducedEnergy = c.reducedEnergyPerKeV * p.beamVoltageKv;
    c.cutoffReducedEnergy = 0.001 * c.cutoffEnergyEV * c.reducedEnergyPerKeV;
    c.cosTilt = std::cos(tiltAngle);
    c.sinTilt = std::sin(tiltAngle);
    c.screeningArea = pi * a * a;
    // 1.6605778811026237: one atomic mass unit in g, times 10^24, gives Angstrom^3.
    const double atomicVolume = m2 / rho * 1.6605778811026237;
    c.atomicRadiusAngstrom = std::pow(atomicVolume / (4 * pi * (1.0 / 3.0)), 1.0 / 3.0);
    c.atomicAreaAngstrom2 = pi * c.atomicRadiusAngstrom * c.atomicRadiusAngstrom;
    c.maxImpactCap = c.atomicAreaAngstrom2 / c.screeningArea;
    c.cappedFreePath = atomicVolume / c.atomicAreaAngstrom2;
    c.plotScaleNm = estimatePlotScale(p, c, c.initialReducedEnergy);
    return c;
}

double estimatePlotScale(const SimulationParameters& p, const RunConstants& c, double x) {
    const double kL = c.lindhardK;
    double range = 0;
    double f = 0;
    if (kL < 0.5) {
        // Nuclear stopping dominates: power-law fits of the reduced range; a boundary
        // value goes to the range above it.
        if (x < 0.00026) {
            range = 0.46 * std::pow(x, 0.4);
        } else if (x < 0.0334) {
            range = 1.05 * std::pow(x, 0.5);
        } else if (x < 0.405) {
            range = 1.85 * std::pow(x, 2.0 / 3.0);
        } else {
            range = 2.5 * x;
        }
        f = 0.6;
    } else {
        // Electronic stopping proportional to sqrt(eps), held at its 30 keV value above.
        const double e0 = p.beamVoltageKv;
        if (e0 > 30) {
            range = std::sqrt(c.reducedEnergyPerKeV) *
                    (std::sqrt(30.0) * 2 / kL + (e0 - 30) / (std::sqrt(30.0) * kL));
        } else {
            range = std::sqrt(e0 * c.reducedEnergyPerKeV) * 2 / kL;
        }
        f = 0.4;
    }
    const double depthNm = f * (range / c.reducedRangeFactor * 1000);
    // One significant digit.
    double l = std::log10(depthNm);
    if (l < 0) l = l - 1;
    const int k = truncateToInt(l, 400);   // a finite depth has |l| < 330
    const double m = std::pow(10.0, k);
    const int n = roundHalfAway(depthNm / m);
    return n * (m / p.trajectoryZoom);
}

StoppingConstants initStopping(const SimulationParameters& p, const RunConstants& c) {
    const double pi = enginePi;
    const double z1 = p.ionZ, z2 = p.targetZ, m1 = p.ionMass, m2 = p.targetMass;
    const double rho = computedDensity(p), a = c.screeningLength, perKeV = c.reducedEnergyPerKeV;
    // Mean excitation energy per target electron, eV.
    const double excitation = z2 < 13 ? 12 + 7 / z2 : 9.76 + 68.5 / std::pow(z2, 1.19);
    StoppingConstants s;
    // 6.02252: Avogadro's number scaled so that the path comes out in nm.
    s.freePathUnit = m2 / (rho * 6.02252 * pi * a * a);
    s.electronicCoefficient = c.lindhardK * c.reducedRangeFactor * 0.001;
    s.lowEnergyLimit = 25 * m1 * std::pow(z1, 4.0 / 3.0) * perKeV;
    const double upper = 25 * m1 * z2 * perKeV;
    s.highEnergyLimit = upper > s.lowEnergyLimit ? upper : s.lowEnergyLimit;
    s.betheArgumentFactor = 2.178 / (perKeV * m1 * z2 * excitation);
    s.betheCoefficient = 10 * z1 * z1 / excitation * rho / m2 * perKeV;
    s.betheCorrection = z1 < 3 ? 100 * z1 / z2 : 5.0;
    return s;
}

}  // namespace zephos
