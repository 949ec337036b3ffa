// One ion of the universal model, flight after collision, to rest, out through the surface,
// or abandoned after collisionLimit collisions; a flight that meets an interface ends there.
#include "engine/universal/universal_transport.h"
#include "engine/universal/choice_names.h"

#include <cmath>
#include <limits>

#include "engine/universal/universal_potential.h"

namespace zephos::universal {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double avogadro = 6.02214076e23;

bool finitePositive(double value) { return std::isfinite(value) && value > 0; }


}  // namespace

namespace {

constexpr ChoiceName<FlightChoice> flightChoiceNames[] = {{FlightChoice::poisson, "poisson"}, {FlightChoice::spacing, "spacing"}};

}  // namespace

std::optional<FlightChoice> flightChoiceNamed(std::string_view name) { return choiceNamed(flightChoiceNames, name); }
const char* flightChoiceName(FlightChoice choice) { return nameOfChoice(flightChoiceNames, choice); }

std::optional<UniversalTransport> UniversalTransport::prepare(const UniversalSetup& setup, std::string* why) {
    auto fail = [&](const char* reason) -> std::optional<UniversalTransport> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (!(std::isfinite(setup.ionZ) && setup.ionZ >= 1)) return fail("the ion's atomic number must be at least 1");
    if (setup.layers.empty()) {
        if (!(std::isfinite(setup.targetZ) && setup.targetZ >= 1)) return fail("the target's atomic number must be at least 1");
        if (!finitePositive(setup.ionMass) || !finitePositive(setup.targetMass)) return fail("masses must be above 0");
        if (!finitePositive(setup.densityGPerCc)) return fail("the density must be above 0");
    } else {
        if (!finitePositive(setup.ionMass)) return fail("masses must be above 0");
        if (static_cast<int>(setup.layers.size()) > maxTargetLayers) return fail("the target has more than 16 layers");
        for (std::size_t i = 0; i < setup.layers.size(); ++i) {
            const TargetLayer& layer = setup.layers[i];
            const bool last = i + 1 == setup.layers.size();
            if (layer.elements.empty() || static_cast<int>(layer.elements.size()) > maxTargetElements)
                return fail("a layer has 1 to 16 elements");
            double total = 0;
            for (const TargetElement& e : layer.elements) {
                if (e.z < 1 || e.z > 92) return fail("the target's atomic number must be at least 1");
                if (!finitePositive(e.mass)) return fail("masses must be above 0");
                if (!finitePositive(e.atomFraction)) return fail("atom fractions must be above 0");
                total += e.atomFraction;
            }
            if (std::fabs(total - 1.0) > 1e-9) return fail("a layer's atom fractions must add up to 1");
            if (!finitePositive(layer.densityGPerCc) && !finitePositive(layer.atomsPerNm3))
                return fail("the density must be above 0");
            if (last ? layer.thicknessNm != 0 : !finitePositive(layer.thicknessNm))
                return fail("every layer but the last has a thickness above 0 nm; the last is semi-infinite");
        }
    }
    if (!finitePositive(setup.cutoffEv)) return fail("the cut-off energy must be above 0 eV");
    if (!(std::isfinite(setup.energyKeV) && setup.energyKeV * 1000 > setup.cutoffEv))
        return fail("the ion energy must be above the cut-off energy");
    if (!(std::isfinite(setup.tiltDeg) && setup.tiltDeg >= 0 && setup.tiltDeg < 90))
        return fail("the tilt must be at least 0 and below 90 degrees");

    UniversalTransport t;
    t.setup_ = setup;
    if (setup.layers.empty()) {
        TargetLayer one;
        one.elements.push_back({static_cast<int>(setup.targetZ), setup.targetMass, 1.0});
        one.densityGPerCc = setup.densityGPerCc;
        t.target_.push_back(one);
    } else {
        t.target_ = setup.layers;
    }
    double top = 0;
    for (std::size_t i = 0; i < t.target_.size(); ++i) {
        const TargetLayer& given = t.target_[i];
        Layer layer;
        double cumulative = 0;
        for (const TargetElement& e : given.elements) {
            // The single element keeps its Z as given (a design-model Z need not be whole).
            const double z2 = setup.layers.empty() ? setup.targetZ : e.z;
            Partner partner;
            partner.mass = e.mass;
            partner.atomFraction = e.atomFraction;
            cumulative += e.atomFraction;
            partner.cumulative = cumulative;
            partner.stopping = stoppingCoefficients(setup.ionZ, setup.ionMass, z2);
            partner.screening = screeningLengthAngstrom(setup.ionZ, z2);
            partner.epsPerEv = reducedEnergy(1.0, setup.ionZ, setup.ionMass, z2, e.mass, partner.screening);
            partner.slot = t.elementSlots_++;
            layer.partners.push_back(partner);
        }
        layer.partners.back().cumulative = 1.0;
        layer.atomDensity = given.atomsPerNm3 > 0 ? given.atomsPerNm3 * 1e-3
                                                  : given.densityGPerCc * avogadro / meanAtomicMass(given) * 1e-24;
        layer.freePath = std::cbrt(1.0 / layer.atomDensity);
        layer.maxImpact = 1.0 / std::sqrt(pi * layer.atomDensity * layer.freePath);
        layer.top = top;
        if (i + 1 < t.target_.size()) {
            top += given.thicknessNm * 10.0;
            layer.bottom = top;
            t.interfacesNm_.push_back(top * 0.1);
        } else {
            layer.bottom = std::numeric_limits<double>::infinity();
        }
        t.layers_.push_back(std::move(layer));
    }
    return t;
}

int layerAtDepth(const std::vector<double>& interfacesNm, double zNm) {
    int layer = 0;
    while (layer < static_cast<int>(interfacesNm.size()) && zNm >= interfacesNm[layer]) ++layer;
    return layer;
}

int UniversalTransport::layerAtDepth(double zNm) const { return universal::layerAtDepth(interfacesNm_, zNm); }

int UniversalTransport::partnerFor(int layer, double u) const {
    const std::vector<Partner>& partners = layers_[layer].partners;
    int i = 0;
    while (i + 1 < static_cast<int>(partners.size()) && u >= partners[i].cumulative) ++i;
    return i;
}

double UniversalTransport::stoppingIn(const Layer& layer, double energyEv) const {
    // Bragg's additivity: the compound's cross-section is the atom-fraction weighted sum.
    const Partner& first = layer.partners[0];
    double s = first.atomFraction * stoppingCrossSection(setup_.stopping, first.stopping, energyEv);
    for (std::size_t i = 1; i < layer.partners.size(); ++i) {
        const Partner& p = layer.partners[i];
        s += p.atomFraction * stoppingCrossSection(setup_.stopping, p.stopping, energyEv);
    }
    return s;
}

IonEnd UniversalTransport::follow(UniformStream53& stream, FlightObserver* observer,
                                  std::uint64_t* collisionsWith) const {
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
    // fraction of one spacing deep along the path, or, in a gas, an exponential flight (which
    // has no memory of where the last atom was).
    const bool poisson = setup_.flight == FlightChoice::poisson;
    auto exponential = [&](const Layer& in) { return -in.freePath * std::log(stream.next()); };
    int li = 0;
    const Layer* layer = &layers_[0];
    double flight = poisson ? exponential(*layer) : layer->freePath * stream.next();
    for (;;) {
        double to[3];
        for (int k = 0; k < 3; ++k) to[k] = position[k] + direction[k] * flight;
        const double loss = layer->atomDensity * stoppingIn(*layer, energy) * flight;
        if (to[2] < layer->top || to[2] > layer->bottom) {
            // The flight meets the layer's top (the surface for the first) or its bottom: the
            // path goes as far as that plane, having lost the share of the flight's loss.
            const double plane = to[2] < layer->top ? layer->top : layer->bottom;
            const double share = (plane - position[2]) / (to[2] - position[2]);
            for (int k = 0; k < 3; ++k) to[k] = position[k] + (to[k] - position[k]) * share;
            to[2] = plane;
            tell(position, to);
            energy = std::fmax(energy - loss * share, 0.0);
            if (plane == 0) return finish(IonEndKind::backscattered, to);
            for (int k = 0; k < 3; ++k) position[k] = to[k];
            if (energy < setup_.cutoffEv) return finish(IonEndKind::stopped, position);
            li += plane == layer->top ? -1 : 1;
            layer = &layers_[li];
            // The next layer's atoms sit at random against the interface, as against the
            // surface.
            flight = poisson ? exponential(*layer) : layer->freePath * stream.next();
            continue;
        }
        tell(position, to);
        for (int k = 0; k < 3; ++k) position[k] = to[k];
        energy -= loss;
        if (energy < setup_.cutoffEv) {
            energy = std::fmax(energy, 0.0);
            return finish(IonEndKind::stopped, position);
        }
        if (end.collisions >= collisionLimit) return finish(IonEndKind::abandoned, position);

        const Partner& partner =
            layer->partners.size() == 1 ? layer->partners[0] : layer->partners[partnerFor(li, stream.next())];
        const double impact = layer->maxImpact * std::sqrt(stream.next());
        const double azimuth = 2.0 * pi * stream.next();
        const double thetaCm = scatteringAngleCm(partner.epsPerEv * energy, impact / partner.screening);
        energy -= energyTransfer(energy, thetaCm, setup_.ionMass, partner.mass);
        ++end.collisions;
        if (collisionsWith) ++collisionsWith[partner.slot];
        turnDirection(direction, labAngle(thetaCm, setup_.ionMass, partner.mass), azimuth);
        if (energy < setup_.cutoffEv) return finish(IonEndKind::stopped, position);
        flight = poisson ? exponential(*layer) : layer->freePath;
    }
}

}  // namespace zephos::universal
