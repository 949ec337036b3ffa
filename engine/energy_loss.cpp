// Electronic energy loss between collisions: the stopping power in its three regimes,
// the 5 % sub-steps, the length and loss of the next free flight, and the scaling of the
// loss to the part of a flight inside the specimen.
#include <cmath>

#include "engine/engine.h"

namespace zephos {

double stoppingPower(const StoppingConstants& s, double eps) {
    if (eps < s.lowEnergyLimit) return std::sqrt(eps) * s.electronicCoefficient;
    const double x = s.betheArgumentFactor * eps;
    if (eps > s.highEnergyLimit) {
        return s.betheCoefficient / x * std::log10(1 + x + s.betheCorrection / x);
    }
    // Between the limits: the two losses added as resistances in parallel.
    const double high = s.betheCoefficient / x * std::log10(x + s.betheCorrection / x);
    const double low = std::sqrt(eps) * s.electronicCoefficient;
    return 1 / (1 / high + 1 / low);
}

void Engine::electronicStep(double lengthNm) {
    const double eps = ion.reducedEnergy;
    const double s = stoppingPower(stopping, eps);
    const double limit = 0.05 * eps;  // no sub-step loses more than 5 % of the energy
    ion.stepLoss = s * lengthNm;
    if (ion.stepLoss > limit) {
        ion.stepState = 2;
        ion.freePath += limit / s;
        ion.reducedEnergy = eps - limit;
        ion.electronicLoss += limit;
    } else {
        ion.stepState = 3;
    }
}

void Engine::computeFlightPath() {
    const double savedEnergy = ion.reducedEnergy;
    ion.freePath = 0;
    ion.electronicLoss = 0;
    ion.stepState = 1;
    // Drawn whether or not the flight length uses it, to keep the order of draws.
    ion.expDeviate = random.nextExponential();  // -ln u
    if (ion.impactLimit == ImpactLimit::crossSection) {
        double length = 0;
        do {
            // maxImpactNm is not needed here: the next collision sets it before any use.
            updateMaxImpactSquared();
            if (ionAbandoned) {  // energy below the tables: the ion is abandoned
                ion.drained = true;
                return;
            }
            ion.meanFreePath = stopping.freePathUnit / ion.maxImpact2;
            length = ion.meanFreePath * ion.expDeviate;
            electronicStep(length);
        } while (ion.stepState != 3);
        ion.freePath += length;
        ion.electronicLoss += ion.stepLoss;
    }
    // Not an else: an impact parameter capped during the sub-steps above adds the capped
    // flight after them, as the steps of the flight are laid down one after the other.
    if (ion.impactLimit == ImpactLimit::atomicRadius) {
        // Capped: every flight is one atomic layer, with the low-energy loss only.
        const double length = 0.1 * constants.cappedFreePath;  // Angstrom to nm
        ion.stepLoss = std::sqrt(ion.reducedEnergy) * stopping.electronicCoefficient * length;
        ion.meanFreePath = length;
        ion.freePath += length;
        ion.electronicLoss += ion.stepLoss;
    }
    ion.reducedEnergy = savedEnergy;
}

void Engine::scaleLossInside(double zEnd, double zStart) {
    if (zEnd > 0 && zStart > 0) return;
    if (zEnd > 0) {
        ion.electronicLoss = ion.electronicLoss * zEnd / std::fabs(zStart - zEnd);
    } else if (zStart > 0) {
        ion.electronicLoss = ion.electronicLoss * zStart / (zStart - zEnd);
    } else {
        ion.electronicLoss = 0;
    }
}

}  // namespace zephos
