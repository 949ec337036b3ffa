// One ion of the universal model, flight after collision, to rest, out through the surface,
// or abandoned after collisionLimit collisions.
#include "engine/universal/universal_transport.h"

#include <cmath>

#include "engine/universal/universal_potential.h"

namespace zephos::universal {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double avogadro = 6.02214076e23;

bool finitePositive(double value) { return std::isfinite(value) && value > 0; }

// Turns the unit vector d by polar angle theta about itself, at azimuth phi.
void turn(double d[3], double theta, double phi) {
    const double cosTheta = std::cos(theta), sinTheta = std::sin(theta);
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double side = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    double n[3];
    if (side < 1e-10) {
        const double sign = d[2] < 0 ? -1.0 : 1.0;
        n[0] = sinTheta * cosPhi;
        n[1] = sinTheta * sinPhi;
        n[2] = sign * cosTheta;
    } else {
        n[0] = d[0] * cosTheta + sinTheta * (d[0] * d[2] * cosPhi - d[1] * sinPhi) / side;
        n[1] = d[1] * cosTheta + sinTheta * (d[1] * d[2] * cosPhi + d[0] * sinPhi) / side;
        n[2] = d[2] * cosTheta - sinTheta * side * cosPhi;
    }
    const double norm = 1.0 / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; ++k) d[k] = n[k] * norm;
}

}  // namespace

std::optional<UniversalTransport> UniversalTransport::prepare(const UniversalSetup& setup, std::string* why) {
    auto fail = [&](const char* reason) -> std::optional<UniversalTransport> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (!(std::isfinite(setup.ionZ) && setup.ionZ >= 1)) return fail("the ion's atomic number must be at least 1");
    if (!(std::isfinite(setup.targetZ) && setup.targetZ >= 1)) return fail("the target's atomic number must be at least 1");
    if (!finitePositive(setup.ionMass) || !finitePositive(setup.targetMass)) return fail("masses must be above 0");
    if (!finitePositive(setup.densityGPerCc)) return fail("the density must be above 0");
    if (!finitePositive(setup.cutoffEv)) return fail("the cut-off energy must be above 0 eV");
    if (!(std::isfinite(setup.energyKeV) && setup.energyKeV * 1000 > setup.cutoffEv))
        return fail("the ion energy must be above the cut-off energy");
    if (!(std::isfinite(setup.tiltDeg) && setup.tiltDeg >= 0 && setup.tiltDeg < 90))
        return fail("the tilt must be at least 0 and below 90 degrees");

    UniversalTransport t;
    t.setup_ = setup;
    t.stopping_ = stoppingCoefficients(setup.ionZ, setup.ionMass, setup.targetZ);
    t.atomDensity_ = setup.densityGPerCc * avogadro / setup.targetMass * 1e-24;
    t.freePath_ = std::cbrt(1.0 / t.atomDensity_);
    t.maxImpact_ = 1.0 / std::sqrt(pi * t.atomDensity_ * t.freePath_);
    t.screening_ = screeningLengthAngstrom(setup.ionZ, setup.targetZ);
    t.epsPerEv_ = reducedEnergy(1.0, setup.ionZ, setup.ionMass, setup.targetZ, setup.targetMass, t.screening_);
    return t;
}

IonEnd UniversalTransport::follow(UniformStream53& stream, FlightObserver* observer) const {
    const double tilt = setup_.tiltDeg * (pi / 180.0);
    double position[3] = {0, 0, 0};  // Angstrom
    double direction[3] = {std::sin(tilt), 0, std::cos(tilt)};
    double energy = setup_.energyKeV * 1000.0;
    IonEnd end;
    auto finish = [&](IonEndKind kind, const double at[3]) {
        end.kind = kind;
        end.xNm = at[0] * 0.1;
        end.yNm = at[1] * 0.1;
        end.zNm = at[2] * 0.1;
        end.energyEV = energy;
        return end;
    };
    auto tell = [&](const double from[3], const double to[3]) {
        if (!observer) return;
        const double fromNm[3] = {from[0] * 0.1, from[1] * 0.1, from[2] * 0.1};
        const double toNm[3] = {to[0] * 0.1, to[1] * 0.1, to[2] * 0.1};
        observer->flight(fromNm, toNm, energy);
    };
    // The atoms sit at random against the surface: the first collision lies a uniform
    // fraction of one spacing deep along the path.
    double flight = freePath_ * stream.next();
    for (;;) {
        double to[3];
        for (int k = 0; k < 3; ++k) to[k] = position[k] + direction[k] * flight;
        const double loss = atomDensity_ * stoppingCrossSection(setup_.stopping, stopping_, energy) * flight;
        if (to[2] < 0) {
            // Out through the surface: the path ends where it crosses z = 0, having lost
            // the share of the flight's loss on the way there.
            const double share = position[2] / (position[2] - to[2]);
            for (int k = 0; k < 3; ++k) to[k] = position[k] + (to[k] - position[k]) * share;
            to[2] = 0;
            tell(position, to);
            energy = std::fmax(energy - loss * share, 0.0);
            return finish(IonEndKind::backscattered, to);
        }
        tell(position, to);
        for (int k = 0; k < 3; ++k) position[k] = to[k];
        energy -= loss;
        if (energy < setup_.cutoffEv) {
            energy = std::fmax(energy, 0.0);
            return finish(IonEndKind::stopped, position);
        }
        if (end.collisions >= collisionLimit) return finish(IonEndKind::abandoned, position);

        const double impact = maxImpact_ * std::sqrt(stream.next());
        const double azimuth = 2.0 * pi * stream.next();
        const double thetaCm = scatteringAngleCm(epsPerEv_ * energy, impact / screening_);
        energy -= energyTransfer(energy, thetaCm, setup_.ionMass, setup_.targetMass);
        ++end.collisions;
        turn(direction, labAngle(thetaCm, setup_.ionMass, setup_.targetMass), azimuth);
        if (energy < setup_.cutoffEv) return finish(IonEndKind::stopped, position);
        flight = freePath_;
    }
}

}  // namespace zephos::universal
