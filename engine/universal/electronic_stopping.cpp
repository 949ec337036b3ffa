// Electronic stopping formulas of the universal model and their option names.
#include "engine/universal/electronic_stopping.h"
#include "engine/universal/choice_names.h"

#include <cmath>

#include "engine/universal/universal_potential.h"

namespace zephos::universal {

namespace {

constexpr double pi = 3.14159265358979323846;
// The electron's mass in u (CODATA 2018), and the Bohr velocity's kinetic energy per u:
// u c^2 alpha^2 / 2 with u c^2 = 931494102.42 eV and 1/alpha = 137.035999.
constexpr double electronMassU = 5.48579909065e-4;
constexpr double bohrEnergyPerUEv = 931494102.42 / (137.035999084 * 137.035999084) / 2.0;

}  // namespace

namespace {

constexpr ChoiceName<StoppingChoice> stoppingChoiceNames[] = {{StoppingChoice::lindhardScharff, "lindhard-scharff"},
                                                              {StoppingChoice::interpolated, "interpolated"},
                                                              {StoppingChoice::none, "none"}};

}  // namespace

std::optional<StoppingChoice> stoppingChoiceNamed(std::string_view name) { return choiceNamed(stoppingChoiceNames, name); }
const char* stoppingChoiceName(StoppingChoice choice) { return nameOfChoice(stoppingChoiceNames, choice); }

StoppingCoefficients stoppingCoefficients(double z1, double m1, double z2) {
    StoppingCoefficients c;
    const double zSum = std::pow(z1, 2.0 / 3.0) + std::pow(z2, 2.0 / 3.0);
    // v / v0 = sqrt(E / (M1 x bohrEnergyPerU)).
    c.lindhardPerRootEv = 8.0 * pi * coulombEvAngstrom * bohrRadiusAngstrom * std::pow(z1, 7.0 / 6.0) * z2 /
                          std::pow(zSum, 1.5) / std::sqrt(m1 * bohrEnergyPerUEv);
    // m_e v^2 = 2 E m_e / M1.
    const double e2 = coulombEvAngstrom * coulombEvAngstrom;
    c.betheTimesEnergy = 4.0 * pi * e2 * z1 * z1 * z2 * m1 / (2.0 * electronMassU);
    c.betheLogPerEv = 4.0 * electronMassU / (m1 * 10.0 * z2);
    return c;
}

double lindhardScharff(const StoppingCoefficients& c, double energyEv) {
    return c.lindhardPerRootEv * std::sqrt(energyEv);
}

double betheStopping(const StoppingCoefficients& c, double energyEv) {
    return c.betheTimesEnergy / energyEv * std::log1p(c.betheLogPerEv * energyEv);
}

double stoppingCrossSection(StoppingChoice choice, const StoppingCoefficients& c, double energyEv) {
    if (choice == StoppingChoice::none) return 0.0;
    const double low = lindhardScharff(c, energyEv);
    if (choice == StoppingChoice::lindhardScharff) return low;
    const double high = betheStopping(c, energyEv);
    return low * high / (low + high);
}

}  // namespace zephos::universal
