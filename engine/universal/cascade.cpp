// The cascade of one ion, mover after mover: the ion first, to its end, then the recoils it
// set moving, last in first out, each with its own pairs, flights and surface.
#include "engine/universal/cascade.h"
#include "engine/universal/choice_names.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/universal/universal_potential.h"

namespace zephos::universal {

namespace {

constexpr double pi = 3.14159265358979323846;

ExactSum units(double ev) { return static_cast<ExactSum>(std::llround(ev / cascadeEnergyUnitEv)); }

int binOf(double value, double width, int bins) {
    if (!(value >= 0)) return 0;
    const double b = std::floor(value / width);
    return b >= bins - 1 ? bins - 1 : static_cast<int>(b);
}

}  // namespace

namespace {

constexpr ChoiceName<CascadeMode> cascadeModeNames[] = {
    {CascadeMode::none, "none"}, {CascadeMode::quick, "quick"}, {CascadeMode::full, "full"}};
constexpr ChoiceName<RecoilRule> recoilRuleNames[] = {{RecoilRule::displaced, "displaced"}, {RecoilRule::every, "every"}};
constexpr ChoiceName<RecoilLoss> recoilLossNames[] = {
    {RecoilLoss::nonlocal, "nonlocal"}, {RecoilLoss::local, "local"}, {RecoilLoss::equipartition, "equipartition"}};

}  // namespace

std::optional<CascadeMode> cascadeModeNamed(std::string_view name) { return choiceNamed(cascadeModeNames, name); }
const char* cascadeModeName(CascadeMode mode) { return nameOfChoice(cascadeModeNames, mode); }
std::optional<RecoilRule> recoilRuleNamed(std::string_view name) { return choiceNamed(recoilRuleNames, name); }
const char* recoilRuleName(RecoilRule rule) { return nameOfChoice(recoilRuleNames, rule); }
std::optional<RecoilLoss> recoilLossNamed(std::string_view name) { return choiceNamed(recoilLossNames, name); }
const char* recoilLossName(RecoilLoss loss) { return nameOfChoice(recoilLossNames, loss); }

namespace {

template <typename T>
void addInto(std::vector<T>& to, const std::vector<T>& from) {
    if (to.size() < from.size()) to.resize(from.size());
    for (std::size_t i = 0; i < from.size(); ++i) to[i] += from[i];
}

}  // namespace

std::int64_t CascadeTally::binOf(const std::vector<std::int64_t>& depth, std::size_t element, int b) const {
    std::int64_t sum = 0;
    for (int l = 0; l < layers; ++l) sum += binOf(depth, l, element, b);
    return sum;
}

void CascadeTally::merge(const CascadeTally& other) {
    if (elements.size() < other.elements.size()) elements.resize(other.elements.size());
    for (std::size_t i = 0; i < other.elements.size(); ++i) {
        elements[i].moved += other.elements[i].moved;
        elements[i].settled += other.elements[i].settled;
        elements[i].displacements += other.elements[i].displacements;
        elements[i].replacements += other.elements[i].replacements;
        elements[i].interstitials += other.elements[i].interstitials;
        elements[i].sputtered += other.elements[i].sputtered;
        elements[i].sputteredSquares += other.elements[i].sputteredSquares;
    }
    ions += other.ions;
    recoils += other.recoils;
    sputteredSquares += other.sputteredSquares;
    vacancySquares += other.vacancySquares;
    electronic += other.electronic;
    nuclear += other.nuclear;
    sputteredOut += other.sputteredOut;
    backscatteredOut += other.backscatteredOut;
    nrtDisplacements += other.nrtDisplacements;
    for (int i = 0; i < sputterEnergyBins; ++i) sputterEnergy[i] += other.sputterEnergy[i];
    for (int i = 0; i < sputterAngleBins; ++i) sputterAngle[i] += other.sputterAngle[i];
    for (int i = 0; i < originBins; ++i) sputterOrigin[i] += other.sputterOrigin[i];
    if (vacancyDepth.size() < other.vacancyDepth.size()) {
        depthBins = other.depthBins;
        depthBinNm = other.depthBinNm;
        layers = other.layers;
    }
    addInto(vacancyDepth, other.vacancyDepth);
    addInto(interstitialDepth, other.interstitialDepth);
    addInto(replacementDepth, other.replacementDepth);
    addInto(nuclearDepth, other.nuclearDepth);
    addInto(electronicDepth, other.electronicDepth);
}

void CascadeTally::appendBytes(std::string& out) const {
    auto put = [&](const void* data, std::size_t size) { out.append(static_cast<const char*>(data), size); };
    const std::uint64_t shape[3] = {elements.size(), vacancyDepth.size(), nuclearDepth.size()};
    put(shape, sizeof shape);
    put(elements.data(), elements.size() * sizeof(PerElement));
    put(&ions, sizeof ions);
    put(&recoils, sizeof recoils);
    const ExactSum sums[7] = {electronic, nuclear, sputteredOut, backscatteredOut, nrtDisplacements, sputteredSquares, vacancySquares};
    put(sums, sizeof sums);
    put(sputterEnergy.data(), sizeof sputterEnergy);
    put(sputterAngle.data(), sizeof sputterAngle);
    put(sputterOrigin.data(), sizeof sputterOrigin);
    for (const std::vector<std::int64_t>* d : {&vacancyDepth, &interstitialDepth, &replacementDepth})
        put(d->data(), d->size() * sizeof(std::int64_t));
    for (const std::vector<ExactSum>* d : {&nuclearDepth, &electronicDepth}) put(d->data(), d->size() * sizeof(ExactSum));
}

bool CascadeTally::fromBytes(std::string_view& in) {
    auto take = [&](void* data, std::size_t size) {
        if (in.size() < size) return false;
        std::memcpy(data, in.data(), size);
        in.remove_prefix(size);
        return true;
    };
    std::uint64_t shape[3] = {0, 0, 0};
    if (!take(shape, sizeof shape) || shape[0] != elements.size() || shape[1] != vacancyDepth.size() ||
        shape[2] != nuclearDepth.size() || interstitialDepth.size() != vacancyDepth.size() ||
        replacementDepth.size() != vacancyDepth.size() || electronicDepth.size() != nuclearDepth.size())
        return false;
    ExactSum sums[7];
    if (!take(elements.data(), elements.size() * sizeof(PerElement)) || !take(&ions, sizeof ions) ||
        !take(&recoils, sizeof recoils) || !take(sums, sizeof sums) || !take(sputterEnergy.data(), sizeof sputterEnergy) ||
        !take(sputterAngle.data(), sizeof sputterAngle) || !take(sputterOrigin.data(), sizeof sputterOrigin))
        return false;
    for (std::vector<std::int64_t>* d : {&vacancyDepth, &interstitialDepth, &replacementDepth})
        if (!take(d->data(), d->size() * sizeof(std::int64_t))) return false;
    for (std::vector<ExactSum>* d : {&nuclearDepth, &electronicDepth})
        if (!take(d->data(), d->size() * sizeof(ExactSum))) return false;
    electronic = sums[0];
    nuclear = sums[1];
    sputteredOut = sums[2];
    backscatteredOut = sums[3];
    nrtDisplacements = sums[4];
    sputteredSquares = sums[5];
    vacancySquares = sums[6];
    return true;
}

double CascadeTransport::collide(double energyEv, double m1, double m2, double thetaCm, double phi, double dir[3],
                                 double recoilDir[3], double* recoilEv) {
    const double t = energyTransfer(energyEv, thetaCm, m1, m2);
    for (int k = 0; k < 3; ++k) recoilDir[k] = dir[k];
    // The struck atom leaves at (pi - thetaCm) / 2 to the mover's old path, on the far side.
    turnDirection(recoilDir, 0.5 * (pi - thetaCm), phi + pi);
    turnDirection(dir, labAngle(thetaCm, m1, m2), phi);
    *recoilEv = t;
    return energyEv - t;
}

double CascadeTransport::damageEnergyEv(double recoilEv, double z, double mass) {
    // Lindhard's partition of a recoil's energy between atoms and electrons in Robinson's
    // fit, as the NRT model takes it: eps = T / E_L with E_L = 86.931 Z^(7/3) eV, k =
    // 0.1337 Z^(1/6) (Z / A)^(1/2), g = 3.4008 eps^(1/6) + 0.40244 eps^(3/4) + eps.
    const double eps = recoilEv / (86.931 * std::pow(z, 7.0 / 3.0));
    const double k = 0.1337 * std::pow(z, 1.0 / 6.0) * std::sqrt(z / mass);
    const double g = 3.4008 * std::pow(eps, 1.0 / 6.0) + 0.40244 * std::pow(eps, 0.75) + eps;
    return recoilEv / (1 + k * g);
}

double CascadeTransport::nrtDisplacements(double recoilEv, double z, double mass, double ed) {
    if (recoilEv < ed) return 0;
    const double td = damageEnergyEv(recoilEv, z, mass);
    if (td < ed) return 0;
    if (td < 2 * ed / 0.8) return 1;
    return 0.8 * td / (2 * ed);
}

std::optional<CascadeTransport> CascadeTransport::prepare(const UniversalSetup& setup, CascadeMode mode,
                                                          const AtomEnergies& energies, std::string* why,
                                                          RecoilRule rule, RecoilLoss loss) {
    std::optional<UniversalTransport> ion = UniversalTransport::prepare(setup, why);
    if (!ion) return std::nullopt;
    CascadeTransport c;
    c.ion_ = *ion;
    c.setup_ = setup;
    c.mode_ = mode;
    c.rule_ = rule;
    c.loss_ = loss;
    c.energies_ = energies;
    const std::vector<TargetLayer>& target = ion->layers();
    // The distinct elements, by Z and mass.
    std::vector<std::vector<int>> elementOf(target.size());
    for (std::size_t l = 0; l < target.size(); ++l) {
        for (const TargetElement& e : target[l].elements) {
            const int z = setup.layers.empty() ? static_cast<int>(std::lround(setup.targetZ)) : e.z;
            int found = -1;
            for (std::size_t i = 0; i < c.elements_.size(); ++i)
                if (c.elements_[i].z == z && c.elements_[i].mass == e.mass) found = static_cast<int>(i);
            if (found < 0) {
                found = static_cast<int>(c.elements_.size());
                c.elements_.push_back({z, e.mass});
            }
            elementOf[l].push_back(found);
        }
    }
    if (mode == CascadeMode::full) {
        for (const Element& e : c.elements_) {
            if (e.z < 1 || e.z > 92 || !energies.surfaceKnown[e.z] || !(energies.surfaceBindingEv[e.z] > 0)) {
                if (why) *why = "element " + std::to_string(e.z) + " of the target has no surface binding energy: give one";
                return std::nullopt;
            }
            if (!(energies.displacementEv[e.z] > 0) || !(energies.latticeBindingEv[e.z] >= 0) ||
                energies.latticeBindingEv[e.z] >= energies.displacementEv[e.z]) {
                if (why) *why = "element " + std::to_string(e.z) + ": the displacement energy must be above 0 and above the lattice binding energy";
                return std::nullopt;
            }
        }
    }
    c.moverZ_.push_back(setup.ionZ);
    c.moverMass_.push_back(setup.ionMass);
    for (const Element& e : c.elements_) {
        c.moverZ_.push_back(e.z);
        c.moverMass_.push_back(e.mass);
    }
    for (std::size_t l = 0; l < target.size(); ++l) {
        Layer layer;
        static_cast<UniversalTransport::LayerShape&>(layer) = ion->layerShape(static_cast<int>(l));
        for (std::size_t s = 0; s < c.moverZ_.size(); ++s) {
            std::vector<Pair> pairs;
            double cumulative = 0;
            for (std::size_t i = 0; i < target[l].elements.size(); ++i) {
                const TargetElement& e = target[l].elements[i];
                // The ion meets the single element with its Z as given, as the ion-only
                // transport does.
                const double z2 = setup.layers.empty() ? setup.targetZ : e.z;
                Pair p;
                p.element = elementOf[l][i];
                p.atomFraction = e.atomFraction;
                cumulative += e.atomFraction;
                p.cumulative = cumulative;
                p.stopping = stoppingCoefficients(c.moverZ_[s], c.moverMass_[s], z2);
                p.screening = screeningLengthAngstrom(c.moverZ_[s], z2);
                p.epsPerEv = reducedEnergy(1.0, c.moverZ_[s], c.moverMass_[s], z2, e.mass, p.screening);
                pairs.push_back(p);
            }
            pairs.back().cumulative = 1.0;
            layer.pairs.push_back(std::move(pairs));
        }
        c.layers_.push_back(std::move(layer));
    }
    return c;
}

CascadeTally CascadeTransport::emptyTally(double binNm, double maxDepthNm) const {
    CascadeTally t;
    t.elements.resize(elements_.size());
    t.depthBinNm = binNm;
    t.depthBins = std::max(1, static_cast<int>(std::ceil(maxDepthNm / binNm)) + 1);
    t.layers = static_cast<int>(layers_.size());
    const std::size_t cells = t.rows() * static_cast<std::size_t>(t.depthBins);
    for (std::vector<std::int64_t>* d : {&t.vacancyDepth, &t.interstitialDepth, &t.replacementDepth}) d->assign(cells, 0);
    t.nuclearDepth.assign(static_cast<std::size_t>(t.depthBins), 0);
    t.electronicDepth.assign(static_cast<std::size_t>(t.depthBins), 0);
    return t;
}

IonEnd CascadeTransport::follow(UniformStream53& stream, CascadeTally& tally, std::uint64_t* collisionsWith,
                                std::vector<SputteredAtom>* sputteredAtoms) const {
    // A tally of no shape yet (default-made) takes this target's, so that its vacancy bins exist.
    if (tally.depthBins < 1) tally = emptyTally();
    // The recoils waiting to be followed; kept per thread so that a cascade allocates only
    // while the deepest cascade so far grows.
    thread_local std::vector<Mover> pending;
    pending.clear();
    const double tilt = setup_.tiltDeg * (pi / 180.0);
    Mover ion;
    ion.direction[0] = std::sin(tilt);
    ion.direction[1] = 0;
    ion.direction[2] = std::cos(tilt);
    ion.energy = setup_.energyKeV * 1000.0;
    IonEnd end;
    ++tally.ions;
    // Each element's sputtered atoms before this ion, for the squares of its own.
    thread_local std::vector<std::uint64_t> elementSputtered;
    elementSputtered.clear();
    auto counts = [&](std::uint64_t& sputtered, std::uint64_t& vacancies) {
        sputtered = vacancies = 0;
        for (const CascadeTally::PerElement& e : tally.elements) {
            sputtered += e.sputtered;
            vacancies += e.vacancies();
        }
    };
    std::uint64_t sputteredBefore = 0, vacanciesBefore = 0;
    counts(sputteredBefore, vacanciesBefore);
    for (const CascadeTally::PerElement& e : tally.elements) elementSputtered.push_back(e.sputtered);
    const std::uint64_t recoilsBefore = tally.recoils;
    run(ion, stream, tally, pending, &end, collisionsWith, sputteredAtoms);
    while (!pending.empty()) {
        const Mover next = pending.back();
        pending.pop_back();
        ++tally.recoils;
        run(next, stream, tally, pending, nullptr, nullptr, sputteredAtoms);
    }
    std::uint64_t sputteredAfter = 0, vacanciesAfter = 0;
    counts(sputteredAfter, vacanciesAfter);
    for (std::size_t i = 0; i < tally.elements.size(); ++i) {
        const std::uint64_t mine = tally.elements[i].sputtered - elementSputtered[i];
        tally.elements[i].sputteredSquares += mine * mine;
    }
    const ExactSum s = sputteredAfter - sputteredBefore, v = vacanciesAfter - vacanciesBefore;
    tally.sputteredSquares += s * s;
    tally.vacancySquares += v * v;
    end.recoils = tally.recoils - recoilsBefore;
    end.sputtered = sputteredAfter - sputteredBefore;
    end.vacancies = vacanciesAfter - vacanciesBefore;
    return end;
}

void CascadeTransport::run(Mover m, UniformStream53& stream, CascadeTally& tally, std::vector<Mover>& pending,
                           IonEnd* ionEnd, std::uint64_t* collisionsWith,
                           std::vector<SputteredAtom>* sputteredAtoms) const {
    const bool isIon = ionEnd != nullptr;
    const double cutoff = setup_.cutoffEv;
    const double mass = moverMass_[m.species];
    const int ownZ = static_cast<int>(std::lround(moverZ_[m.species]));
    const Layer* layer = &layers_[m.layer];
    const std::vector<Pair>* pairs = &layer->pairs[m.species];
    double* position = m.position;
    double* direction = m.direction;
    double& energy = m.energy;
    int collisions = 0;
    auto stopping = [&](double e) {
        double s = 0;
        for (const Pair& p : *pairs) s += p.atomFraction * stoppingCrossSection(setup_.stopping, p.stopping, e);
        return s;
    };
    // Where the depth rows of the tally take what happens at the mover's place now.
    auto depthBin = [&]() {
        return static_cast<std::size_t>(binOf(position[2] * 0.1, tally.depthBinNm, tally.depthBins));
    };
    auto damageAt = [&](std::vector<std::int64_t>& depth, int element) {
        const std::size_t row = static_cast<std::size_t>(m.layer) * tally.elements.size() + static_cast<std::size_t>(element);
        ++depth[row * static_cast<std::size_t>(tally.depthBins) + depthBin()];
    };
    auto toAtoms = [&](ExactSum amount) {
        tally.nuclear += amount;
        tally.nuclearDepth[depthBin()] += amount;
    };
    // A flight's electronic loss is put where the flight ends.
    auto loseToElectrons = [&](double loss) {
        const double before = energy;
        energy = std::fmax(energy - loss, 0.0);
        const ExactSum amount = units(before) - units(energy);
        tally.electronic += amount;
        tally.electronicDepth[depthBin()] += amount;
    };
    // The ion's end where it is now.
    auto endIon = [&](IonEndKind kind) {
        ionEnd->kind = kind;
        ionEnd->xNm = position[0] * 0.1;
        ionEnd->yNm = position[1] * 0.1;
        ionEnd->zNm = position[2] * 0.1;
        ionEnd->energyEV = energy;
        ionEnd->collisions = collisions;
    };
    // Ends the mover where it is, at rest: its energy stays with the target's atoms.
    auto rest = [&](IonEndKind kind) {
        toAtoms(units(energy));
        if (isIon) {
            endIon(kind);
        } else if (m.displaced) {
            ++tally.elements[m.species - 1].interstitials;
            damageAt(tally.interstitialDepth, m.species - 1);
        } else {
            ++tally.elements[m.species - 1].settled;
        }
    };

    // The shares of a recoil's electronic loss along its flights and in its collisions.
    const double alongFlights = isIon || loss_ == RecoilLoss::nonlocal ? 1.0 : loss_ == RecoilLoss::local ? 0.0 : 0.5;
    const double inCollisions = 1.0 - alongFlights;
    // The ion starts a uniform fraction of a spacing from its first atom, as in the ion-only
    // transport; a recoil leaves from a site, its next atom a spacing away. With the
    // exponential flights every flight is drawn alike, having no memory of where the last atom
    // was.
    const bool poisson = setup_.flight == FlightChoice::poisson;
    auto exponential = [&]() { return -layer->freePath * std::log(stream.next()); };
    double flight = poisson ? exponential() : isIon ? layer->freePath * stream.next() : layer->freePath;
    for (;;) {
        double to[3];
        for (int k = 0; k < 3; ++k) to[k] = position[k] + direction[k] * flight;
        const double loss = alongFlights == 0 ? 0.0 : alongFlights * layer->atomDensity * stopping(energy) * flight;
        if (to[2] < layer->top || to[2] > layer->bottom) {
            const double plane = to[2] < layer->top ? layer->top : layer->bottom;
            const double share = (plane - position[2]) / (to[2] - position[2]);
            for (int k = 0; k < 3; ++k) to[k] = position[k] + (to[k] - position[k]) * share;
            to[2] = plane;
            for (int k = 0; k < 3; ++k) position[k] = to[k];
            loseToElectrons(loss * share);
            if (plane == 0) {
                if (isIon) {
                    // The ion meets no barrier, as in the ion-only transport.
                    tally.backscatteredOut += units(energy);
                    endIon(IonEndKind::backscattered);
                    return;
                }
                // The planar barrier: an atom leaves when its energy along the normal is above
                // the surface binding energy, keeping the energy along the surface (refraction);
                // else it is turned back into the target.
                const double es = energies_.surfaceBindingEv[ownZ];
                const double normal = energy * direction[2] * direction[2];
                if (normal > es && energy >= cutoff) {
                    const double outside = energy - es;
                    const double cosOut = std::sqrt((normal - es) / outside);
                    ++tally.elements[m.species - 1].sputtered;
                    toAtoms(units(energy) - units(outside));
                    tally.sputteredOut += units(outside);
                    ++tally.sputterEnergy[binOf(outside, CascadeTally::sputterEnergyBinEv, CascadeTally::sputterEnergyBins)];
                    const double angle = std::acos(std::fmin(1.0, cosOut)) * (180.0 / pi);
                    ++tally.sputterAngle[binOf(angle, CascadeTally::sputterAngleBinDeg, CascadeTally::sputterAngleBins)];
                    ++tally.sputterOrigin[binOf(m.originZ * 0.1, CascadeTally::originBinNm, CascadeTally::originBins)];
                    if (sputteredAtoms) {
                        // Outside, the motion along the surface is the same momentum on less
                        // energy: the direction's surface part grows by sqrt(E / E_out).
                        const double along = std::sqrt(energy / outside);
                        SputteredAtom atom;
                        atom.element = m.species - 1;
                        atom.energyEv = outside;
                        atom.direction[0] = direction[0] * along;
                        atom.direction[1] = direction[1] * along;
                        atom.direction[2] = -cosOut;
                        atom.angleDeg = angle;
                        atom.xNm = position[0] * 0.1;
                        atom.yNm = position[1] * 0.1;
                        atom.originNm = m.originZ * 0.1;
                        sputteredAtoms->push_back(atom);
                    }
                    return;
                }
                direction[2] = -direction[2];
                if (energy < cutoff) return rest(IonEndKind::stopped);
                flight = poisson ? exponential() : layer->freePath * stream.next();
                continue;
            }
            if (energy < cutoff) return rest(IonEndKind::stopped);
            m.layer += plane == layer->top ? -1 : 1;
            layer = &layers_[m.layer];
            pairs = &layer->pairs[m.species];
            flight = poisson ? exponential() : layer->freePath * stream.next();
            continue;
        }
        for (int k = 0; k < 3; ++k) position[k] = to[k];
        loseToElectrons(loss);
        if (energy < cutoff) return rest(IonEndKind::stopped);
        if (collisions >= UniversalTransport::collisionLimit) return rest(IonEndKind::abandoned);

        const int drawn = pairs->size() == 1 ? 0 : ion_.partnerFor(m.layer, stream.next());
        const Pair& partner = (*pairs)[static_cast<std::size_t>(drawn)];
        if (collisionsWith) ++collisionsWith[ion_.elementSlot(m.layer, drawn)];
        const double impact = layer->maxImpact * std::sqrt(stream.next());
        const double azimuth = 2.0 * pi * stream.next();
        const double thetaCm = scatteringAngleCm(partner.epsPerEv * energy, impact / partner.screening);
        if (inCollisions > 0) {
            const double a = partner.screening;
            const double r0 = closestApproach(partner.epsPerEv * energy, impact / a) * a;
            loseToElectrons(inCollisions * stoppingCrossSection(setup_.stopping, partner.stopping, energy) *
                            (0.045 / (pi * a * a)) * std::exp(-0.3 * r0 / a));
        }
        const Element& struck = elements_[partner.element];
        double recoilDir[3], transfer = 0;
        energy = collide(energy, mass, struck.mass, thetaCm, azimuth, direction, recoilDir, &transfer);
        ++collisions;
        const double ed = energies_.displacementEv[struck.z];
        if (mode_ == CascadeMode::quick && isIon) {
            tally.nrtDisplacements += static_cast<ExactSum>(
                std::llround(nrtDisplacements(transfer, struck.z, struck.mass, ed) * 0x1p20));
        }
        const double eb = energies_.latticeBindingEv[struck.z];
        const bool displaced = transfer > ed;
        if (mode_ == CascadeMode::full && (displaced || (rule_ == RecoilRule::every && transfer - eb > cutoff))) {
            CascadeTally::PerElement& counts = tally.elements[partner.element];
            ++counts.moved;
            toAtoms(units(transfer) - units(transfer - eb));
            // The mover takes the site it emptied when it is of the struck atom's kind and
            // too slow to leave it again.
            const bool replaces = displaced && energy < ed && ownZ == struck.z;
            if (displaced) {
                ++counts.displacements;
                damageAt(replaces ? tally.replacementDepth : tally.vacancyDepth, partner.element);
            }
            Mover recoil;
            recoil.species = 1 + partner.element;
            recoil.layer = m.layer;
            for (int k = 0; k < 3; ++k) {
                recoil.position[k] = position[k];
                recoil.direction[k] = recoilDir[k];
            }
            recoil.energy = transfer - eb;
            recoil.originZ = position[2];
            recoil.displaced = displaced;
            pending.push_back(recoil);
            if (replaces) {
                ++counts.replacements;
                toAtoms(units(energy));
                if (isIon) endIon(IonEndKind::stopped);
                return;
            }
        } else {
            toAtoms(units(transfer));
        }
        if (energy < cutoff) return rest(IonEndKind::stopped);
        flight = poisson ? exponential() : layer->freePath;
    }
}

}  // namespace zephos::universal
