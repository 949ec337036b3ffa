// What the solid calculator makes of a reading: the effective atomic number and weight by
// data.blk's rule (each atom of the formula counted once, so both are averages weighted by
// atom fraction), the mass fractions, the atomic density, and the values as data.blk texts.
#pragma once

#include "companions/solcalc/solid_formula.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zephos {

struct CompoundComponent {
    int atomicNumber = 0;
    double atoms = 0;          // as read
    double atomicWeight = 0;   // from aw_data
    double atomFraction = 0;
    double massFraction = 0;
};

struct SolidCompound {
    bool ok = false;
    std::string error;
    double effectiveZ = 0;   // sum of atom fraction x Z
    double effectiveA = 0;   // sum of atom fraction x atomic weight: the mean mass of an atom
    std::vector<CompoundComponent> components;
};

// The atomic weight of element z, or none with the reason.
using AtomicWeightLookup = std::function<std::optional<double>(int z, std::string& why)>;

// The weights read from the element file at path (aw_data), record z for element z, with
// the program's numeric reading; a record that is missing or no weight 1 to 260 is none.
AtomicWeightLookup atomicWeightsFromFile(std::string path);

SolidCompound computeCompound(const std::vector<ElementAmount>& elements,
                              const AtomicWeightLookup& weights);

// Avogadro's constant (the 2019 SI exact value), for atoms per cubic centimetre.
inline constexpr double avogadroPerMol = 6.02214076e23;
double atomsPerCubicCm(double densityGPerCc, double effectiveA);

// A density typed by the user: one decimal number, blanks around it allowed; none when the
// text is anything else.
std::optional<double> readDensityText(const std::string& text);

// A value as data.blk holds it: at most four decimals, trailing zeros dropped ("10",
// "20.0278", "3.3333"); none when that takes more than the 9 characters a value may have.
std::optional<std::string> specimenValueText(double value);

}  // namespace zephos
