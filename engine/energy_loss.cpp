// Electronic energy loss between collisions: the stopping power in its three regimes,
// the 5 % sub-steps, the length and loss of the next free flight, and the scaling of the
// loss to the part of a flight inside the specimen.
#include <cmath>

#include "engine/ion_transport.h"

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

void IonTransport::electronicStep(double lengthNm) {
    const double eps = ion_.reducedEnergy;
    const double s = stoppingPower(prepared_.stopping, eps);
    const double limit = 0.05 * eps;  // no sub-step loses more than 5 % of the energy
    ion_.stepLoss = s * lengthNm;
    if (ion_.stepLoss > limit) {
        ion_.stepState = 2;
        ion_.freePath += limit / s;
        ion_.reducedEnergy = eps - limit;
        ion_.electronicLoss += limit;
    } else {
        ion_.stepState = 3;
    }
}

void IonTransport::computeFlightPath() {
    const double savedEnergy = ion_.reducedEnergy;
    ion_.freePath = 0;
    ion_.electronicLoss = 0;
    ion_.stepState = 1;
    // Drawn whether or not the flight length uses it, to keep the order of draws.
    ion_.expDeviate = random_.nextExponential();  // -ln u
    if (ion_.impactLimit == ImpactLimit::crossSection) {
        double length = 0;
        do {
            // maxImpactNm is not needed here: the next collision sets it before any use.
            updateMaxImpactSquared();
            if (ionAbandoned_) {  // energy below the tables: the ion is abandoned
                ion_.drained = true;
                return;
            }
            ion_.meanFreePath = prepared_.stopping.freePathUnit / ion_.maxImpact2;
            length = ion_.meanFreePath * ion_.expDeviate;
            electronicStep(length);
        } while (ion_.stepState != 3);
        ion_.freePath += length;
        ion_.electronicLoss += ion_.stepLoss;
    }
    // Not an else: an impact parameter capped during the sub-steps above adds the capped
    // flight after them, as the steps of the flight are laid down one after the other.
    if (ion_.impactLimit == ImpactLimit::atomicRadius) {
        // Capped: every flight is one atomic layer, with the low-energy loss only.
        const double length = prepared_.cappedFlightNm;
        ion_.stepLoss = std::sqrt(ion_.reducedEnergy) * prepared_.stopping.electronicCoefficient * length;
        ion_.meanFreePath = length;
        ion_.freePath += length;
        ion_.electronicLoss += ion_.stepLoss;
    }
    ion_.reducedEnergy = savedEnergy;
}

void IonTransport::scaleLossInside(double zEnd, double zStart) {
    if (zEnd > 0 && zStart > 0) return;
    if (zEnd > 0) {
        ion_.electronicLoss = ion_.electronicLoss * zEnd / std::fabs(zStart - zEnd);
    } else if (zStart > 0) {
        ion_.electronicLoss = ion_.electronicLoss * zStart / (zStart - zEnd);
    } else {
        ion_.electronicLoss = 0;
    }
}

}  // namespace zephos
