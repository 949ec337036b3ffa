// The whole cascade of the universal model: the ion, and every target atom it or a recoil
// sets moving with more than its displacement energy, each followed with the physics of its
// own pair with each element (the ZBL potential, its electronic stopping) down to the
// cut-off; vacancies, interstitials and replacements; atoms that leave through the planar
// surface over its binding energy (sputtering); and the energy deposited. A quick mode
// follows the ion alone and counts the displacements its collisions make by the
// Norgett-Robinson-Torrens formula.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ion_statistics.h"
#include "engine/universal/atom_energies.h"
#include "engine/universal/electronic_stopping.h"
#include "engine/universal/universal_transport.h"

namespace zephos::universal {

enum class CascadeMode { none, quick, full };

// Which struck atoms a full cascade follows: those given more than their displacement
// energy (the damage codes' rule), or every atom given enough to move above the cut-off
// once its lattice binding is paid (the sputtering codes' rule; vacancies, replacements and
// interstitials are still counted for the displaced ones only). Slow atoms near the surface
// are most of what is sputtered, so the second rule is the default.
enum class RecoilRule { displaced, every };
std::optional<RecoilRule> recoilRuleNamed(std::string_view name);
const char* recoilRuleName(RecoilRule rule);

// How a recoil loses energy to electrons: nonlocal, n S L along each flight as the ion does;
// local, in each collision by the Oen-Robinson formula S (0.045 / (pi a^2)) exp(-0.3 r0 / a),
// which puts the loss into the close collisions (Oen and Robinson, Nucl. Instrum. Methods 132
// (1976) 647); or equipartition, half of each. The ion keeps the nonlocal loss. The local
// loss is the default: the nonlocal loss of Lindhard and Scharff's v-proportional stopping,
// extrapolated to atoms of a few eV whose collisions are all distant, takes away about half
// of the yield that the independent codes and the measurements give.
enum class RecoilLoss { nonlocal, local, equipartition };
std::optional<RecoilLoss> recoilLossNamed(std::string_view name);
const char* recoilLossName(RecoilLoss loss);

// The --cascade names: "none", "quick", "full".
std::optional<CascadeMode> cascadeModeNamed(std::string_view name);
const char* cascadeModeName(CascadeMode mode);

// Energies are kept as whole multiples of this many eV, so sums over ions merge exactly.
inline constexpr double cascadeEnergyUnitEv = 0x1p-20;

// Counts per element of the target (indexed as CascadeTransport::elements) and energies in
// eV, of one ion's cascade or summed over many; merging adds, so any split of the ions gives
// the same sums.
struct CascadeTally {
    struct PerElement {
        std::uint64_t moved = 0;          // atoms set moving and followed
        std::uint64_t settled = 0;        // of those not displaced, at rest again
        std::uint64_t displacements = 0;  // atoms given more than the displacement energy
        std::uint64_t replacements = 0;   // of those, sites taken back by an atom of the kind
        std::uint64_t interstitials = 0;  // displaced atoms at rest elsewhere
        std::uint64_t sputtered = 0;      // atoms set moving that left through the surface
        std::uint64_t sputteredSquares = 0;  // sum over ions of the square of each ion's sputtered
        // Displacements less replacements: the empty sites left.
        std::uint64_t vacancies() const { return displacements - replacements; }
    };
    std::vector<PerElement> elements;
    std::uint64_t ions = 0;
    std::uint64_t recoils = 0;            // atoms set moving and followed
    // Sums over ions of the squares of each ion's sputtered atoms and vacancies, for the
    // standard errors of the means per ion.
    ExactSum sputteredSquares = 0, vacancySquares = 0;
    // Energies in units of cascadeEnergyUnitEv: lost to electrons, left in the target as
    // motion of its atoms (transfers below the displacement energy, binding energies spent,
    // atoms come to rest), carried out by sputtered atoms and by the backscattered ion.
    ExactSum electronic = 0, nuclear = 0, sputteredOut = 0, backscatteredOut = 0;
    // The quick mode's displacements by the NRT formula, in units of 2^-20.
    ExactSum nrtDisplacements = 0;
    // The sputtered atoms' energies outside the surface: bins of sputterEnergyBinEv, the last
    // holding everything above; their polar angles to the outward normal in bins of
    // sputterAngleBinDeg; and the depths they started from, in bins of originBinNm.
    static constexpr double sputterEnergyBinEv = 1, sputterAngleBinDeg = 5, originBinNm = 0.1;
    static constexpr int sputterEnergyBins = 101, sputterAngleBins = 18, originBins = 101;
    std::array<std::uint64_t, sputterEnergyBins> sputterEnergy{};
    std::array<std::uint64_t, sputterAngleBins> sputterAngle{};
    std::array<std::uint64_t, originBins> sputterOrigin{};
    // Damage by depth, a row of depthBins bins of depthBinNm for each element in each layer
    // (row layer * elements + element, the layer the event happened in); the last bin holds
    // everything deeper. Vacancies at the sites left (displacements less replacements),
    // interstitials where displaced atoms came to rest, replacements where an atom took the
    // site of one of its kind.
    double depthBinNm = 1;
    int depthBins = 0;
    int layers = 1;
    std::vector<std::int64_t> vacancyDepth, interstitialDepth, replacementDepth;  // rows x depthBins
    // The energy given to the target's atoms and to its electrons by depth, in units of
    // cascadeEnergyUnitEv, bins as the damage's; their sums are nuclear and electronic.
    std::vector<ExactSum> nuclearDepth, electronicDepth;

    std::size_t rows() const { return static_cast<std::size_t>(layers) * elements.size(); }
    // Bin b of a damage row: of element e summed over the layers, or of e in layer l.
    std::int64_t binOf(const std::vector<std::int64_t>& depth, std::size_t element, int b) const;
    std::int64_t binOf(const std::vector<std::int64_t>& depth, int layer, std::size_t element, int b) const {
        return depth[(static_cast<std::size_t>(layer) * elements.size() + element) * static_cast<std::size_t>(depthBins) +
                     static_cast<std::size_t>(b)];
    }

    void merge(const CascadeTally& other);
    // The tally as bytes of this build, for another process of the same run, and back: false
    // when the bytes are not a tally of the same shape as this one.
    void appendBytes(std::string& out) const;
    bool fromBytes(std::string_view& in);
    static double ev(ExactSum units) { return static_cast<double>(units) * cascadeEnergyUnitEv; }
};

// An atom that left through the surface: its element (indexed as CascadeTransport::elements),
// its energy outside, its direction outside (cosines, z into the target, so the last is
// negative) and its polar angle to the outward normal, where it left, and the depth of the
// site it was struck from.
struct SputteredAtom {
    int element = 0;
    double energyEv = 0;
    double direction[3] = {0, 0, -1};
    double angleDeg = 0;
    double xNm = 0, yNm = 0;
    double originNm = 0;
};

class CascadeTransport {
public:
    // Empty, with the reason in why, when the setup is outside what the model can run or an
    // element of the target has no surface binding energy (full cascades need one).
    static std::optional<CascadeTransport> prepare(const UniversalSetup& setup, CascadeMode mode,
                                                   const AtomEnergies& energies, std::string* why = nullptr,
                                                   RecoilRule rule = RecoilRule::every,
                                                   RecoilLoss loss = RecoilLoss::local);

    // A tally sized for this target, with vacancy depth bins of binNm reaching maxDepthNm.
    CascadeTally emptyTally(double binNm = 1, double maxDepthNm = 200) const;

    // One ion and, in the full mode, its whole cascade, adding it to tally. The ion's path
    // takes its deviates from the stream before any recoil's, so in quick mode, and in full
    // mode until a replacement ends it, the ion is the very ion of the ion-only transport.
    // With collisionsWith, each of the ion's collisions adds 1 to its partner's slot, as the
    // ion-only transport counts them.
    // With sputteredAtoms, every atom the cascade sputters is appended to it, in the order they leave.
    IonEnd follow(UniformStream53& stream, CascadeTally& tally, std::uint64_t* collisionsWith = nullptr,
                  std::vector<SputteredAtom>* sputteredAtoms = nullptr) const;

    struct Element {
        int z = 0;
        double mass = 0;
    };
    // The target's distinct elements, in the order they first appear from the surface down.
    const std::vector<Element>& elements() const { return elements_; }
    const UniversalTransport& ionTransport() const { return ion_; }
    CascadeMode mode() const { return mode_; }

    // An elastic collision of a moving atom (mass m1, energy energyEv, direction dir) with an
    // atom at rest (mass m2), at centre-of-mass angle thetaCm and azimuth phi: the mover's
    // new direction in dir and its energy returned, the struck atom's direction in recoilDir
    // and its energy in recoilEv.
    static double collide(double energyEv, double m1, double m2, double thetaCm, double phi, double dir[3],
                          double recoilDir[3], double* recoilEv);

    // The NRT count of displacements made by a primary recoil of energy T in eV of element
    // (z, mass u) with displacement energy ed: the damage energy Td = T / (1 + k g(eps))
    // of Lindhard's partition (Robinson's fit), then 0 below ed, 1 up to 2 ed / 0.8, and
    // 0.8 Td / (2 ed) above.
    static double damageEnergyEv(double recoilEv, double z, double mass);
    static double nrtDisplacements(double recoilEv, double z, double mass, double ed);

private:
    struct Pair {
        StoppingCoefficients stopping;
        double screening = 0, epsPerEv = 0;
        double cumulative = 0, atomFraction = 0;
        int element = 0;  // index into elements_
    };
    // The ion transport's layer, and the pairs of every mover with its atoms.
    struct Layer : UniversalTransport::LayerShape {
        // pairs[s]: the pairs of mover s (0 the ion, 1 + e element e) with this layer's atoms.
        std::vector<std::vector<Pair>> pairs;
    };
    struct Mover {
        int species = 0;  // 0 the ion, 1 + e element e
        int layer = 0;
        double position[3] = {0, 0, 0}, direction[3] = {0, 0, 1};
        double energy = 0;
        double originZ = 0;  // Angstrom, where a recoil left its site
        bool displaced = false;
    };
    void run(Mover mover, UniformStream53& stream, CascadeTally& tally, std::vector<Mover>& pending,
             IonEnd* ionEnd, std::uint64_t* collisionsWith, std::vector<SputteredAtom>* sputteredAtoms) const;

    UniversalTransport ion_;
    UniversalSetup setup_;
    CascadeMode mode_ = CascadeMode::none;
    RecoilRule rule_ = RecoilRule::every;
    RecoilLoss loss_ = RecoilLoss::local;
    AtomEnergies energies_;
    std::vector<Element> elements_;
    std::vector<double> moverZ_, moverMass_;  // by species
    std::vector<Layer> layers_;
};

}  // namespace zephos::universal
