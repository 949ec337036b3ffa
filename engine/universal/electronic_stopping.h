// Electronic stopping of the universal model: Lindhard-Scharff at low velocity, the Bethe
// formula at high velocity, and their harmonic interpolation, as stopping cross-sections
// in eV Angstrom^2 per target atom.
#pragma once

#include <optional>
#include <string_view>

namespace zephos::universal {

// none: no electronic loss at all, the nuclear part of the model alone (a diagnostic: how
// much of a range the electronic stopping sets).
enum class StoppingChoice { lindhardScharff, interpolated, none };

// The --stopping names: "lindhard-scharff", "interpolated", "none".
std::optional<StoppingChoice> stoppingChoiceNamed(std::string_view name);
const char* stoppingChoiceName(StoppingChoice choice);

struct StoppingCoefficients {
    double lindhardPerRootEv = 0;  // S_LS = k sqrt(E / eV)
    double betheTimesEnergy = 0;   // 4 pi e^4 Z1^2 Z2 M1 / (2 m_e), eV^2 Angstrom^2
    double betheLogPerEv = 0;      // 2 m_e v^2 / I per eV of ion energy: 4 m_e / (M1 I)
};

// Ion (z1, m1 in u) in a target of atomic number z2.
StoppingCoefficients stoppingCoefficients(double z1, double m1, double z2);

// Lindhard and Scharff (1961): S = 8 pi e^2 a0 Z1^(7/6) Z2 / (Z1^(2/3) + Z2^(2/3))^(3/2) v/v0.
double lindhardScharff(const StoppingCoefficients& c, double energyEv);

// Bethe's non-relativistic formula for a bare ion, 4 pi e^4 Z1^2 Z2 / (m_e v^2) L, with
// Bloch's mean excitation energy I = 10 eV Z2 and L = ln(1 + 2 m_e v^2 / I): the "1 +"
// keeps L positive below the Bethe regime, where the interpolation makes this term the
// larger one, and changes nothing once 2 m_e v^2 >> I.
double betheStopping(const StoppingCoefficients& c, double energyEv);

// The stopping cross-section of a choice: Lindhard-Scharff alone, 1/S = 1/S_LS + 1/S_B, or 0.
double stoppingCrossSection(StoppingChoice choice, const StoppingCoefficients& c, double energyEv);

}  // namespace zephos::universal
