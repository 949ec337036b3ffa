// The universal model's target as it is: layers of one or more elements with their atom
// fractions, the layer's density and its thickness, the last layer semi-infinite; and the
// text a user writes for a layer.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephos::universal {

inline constexpr int maxTargetElements = 16;  // in one layer
inline constexpr int maxTargetLayers = 16;

struct TargetElement {
    int z = 0;
    double mass = 0;          // u
    double atomFraction = 0;  // of the layer's atoms; a layer's fractions add up to 1
};

struct TargetLayer {
    std::vector<TargetElement> elements;
    double densityGPerCc = 0;  // used when atomsPerNm3 is 0
    double atomsPerNm3 = 0;    // the atomic density when given so
    double thicknessNm = 0;    // 0 for the semi-infinite last layer
    std::string formula;       // as written, for the reports
};

// The mean atomic mass of a layer, sum f_i M_i, in u.
double meanAtomicMass(const TargetLayer& layer);

// Atoms per Angstrom^3 of a layer: atomsPerNm3 / 1000, or rho N_A / (sum f_i M_i) 1e-24.
double layerAtomsPerAngstrom3(const TargetLayer& layer);

// The density in g/cc that data.blk gives a compound written as its formula (SiO2, Si3N4,
// GaAs, InP, Al2O3, TiN, C5H8O2 for PMMA, H2O for ice), or none.
std::optional<double> namedMaterialDensity(std::string_view formula);

// A layer written as COMPOSITION[:DENSITY[:THICKNESS]]:
//  COMPOSITION  a formula of element symbols each with an optional count (SiO2, Al2O3,
//               C5H8O2, Ga0.5As0.5), the counts taken as atom ratios; or pairs
//               SYMBOL=FRACTION joined by commas (Si=0.25,O=0.75), whose atom fractions
//               must add up to 1 within 0.001
//  DENSITY      g/cc, or atoms per nm^3 written with the suffix /nm3 (66.2/nm3); without
//               it, the density of a named material of data.blk, or densityOf's
//  THICKNESS    nm, above 0; none for the semi-infinite last layer
// massOf gives an element's atomic mass (aw_data) or none; densityOf a density for a
// composition without one (a single element's, from aro_data) or none.
struct LayerTextReading {
    std::optional<TargetLayer> layer;
    std::string error;  // one line when layer is empty
};
using MassLookup = std::function<std::optional<double>(int z)>;
using DensityLookup = std::function<std::optional<double>(const TargetLayer& layer)>;
LayerTextReading readLayerText(std::string_view text, const MassLookup& massOf,
                               const DensityLookup& densityOf = {});

}  // namespace zephos::universal
