// Electronic stopping against the formulas evaluated here in SI units at chosen energies,
// and the 53-bit stream against the chunk streams whose words it shares.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/random_stream.h"
#include "engine/universal/electronic_stopping.h"
#include "engine/universal/uniform_stream.h"

namespace zephos::universal {
namespace {

// SI constants (CODATA 2018).
constexpr double pi = 3.14159265358979323846;
constexpr double electronVolt = 1.602176634e-19;  // J
constexpr double atomicMass = 1.66053906660e-27;  // kg
constexpr double electronMass = 9.1093837015e-31; // kg
constexpr double coulombConstant = 8.9875517923e9;  // 1 / (4 pi eps0)
constexpr double bohrVelocity = 2.18769126364e6;  // m/s
constexpr double bohrRadius = 5.29177210903e-11;  // m
constexpr double angstrom2Ev = electronVolt * 1e-20;  // eV Angstrom^2 in J m^2

struct Case {
    double z1, m1, z2, energyEv;
};
// Ga, He, B, H and Ar ions at energies from the cut-off region to 1 MeV.
constexpr Case cases[] = {{31, 69.723, 14, 30000},   {31, 69.723, 79, 500}, {2, 4.002602, 14, 30000},
                          {2, 4.002602, 79, 1e6},    {5, 10.811, 14, 10000}, {1, 1.008, 14, 100e3},
                          {18, 39.948, 29, 20000},   {1, 1.008, 6, 2}};

double speed(const Case& c) { return std::sqrt(2 * c.energyEv * electronVolt / (c.m1 * atomicMass)); }

double lindhardSi(const Case& c) {
    const double e2 = coulombConstant * electronVolt * electronVolt;  // J m
    const double z = std::pow(std::pow(c.z1, 2.0 / 3) + std::pow(c.z2, 2.0 / 3), 1.5);
    return 8 * pi * e2 * bohrRadius * std::pow(c.z1, 1.0 / 6) * c.z1 * c.z2 / z * speed(c) / bohrVelocity / angstrom2Ev;
}

double betheSi(const Case& c) {
    const double e2 = coulombConstant * electronVolt * electronVolt;
    const double v2 = speed(c) * speed(c);
    const double meanExcitation = 10 * c.z2 * electronVolt;
    return 4 * pi * e2 * e2 * c.z1 * c.z1 * c.z2 / (electronMass * v2) *
           std::log(1 + 2 * electronMass * v2 / meanExcitation) / angstrom2Ev;
}

TEST(ElectronicStopping, FormulasAgreeWithTheirSiValuesAtChosenEnergies) {
    for (const Case& c : cases) {
        const StoppingCoefficients k = stoppingCoefficients(c.z1, c.m1, c.z2);
        const double low = lindhardSi(c), high = betheSi(c);
        EXPECT_NEAR(lindhardScharff(k, c.energyEv), low, 1e-6 * low) << c.z1 << " " << c.energyEv;
        EXPECT_NEAR(betheStopping(k, c.energyEv), high, 1e-6 * high) << c.z1 << " " << c.energyEv;
        EXPECT_NEAR(stoppingCrossSection(StoppingChoice::lindhardScharff, k, c.energyEv), low, 1e-6 * low);
        const double joined = 1 / (1 / low + 1 / high);
        EXPECT_NEAR(stoppingCrossSection(StoppingChoice::interpolated, k, c.energyEv), joined, 1e-6 * joined);
    }
}

TEST(ElectronicStopping, LindhardScharffMatchesItsCommonEngineeringForm) {
    // 1.212 Z1^(7/6) Z2 / ((Z1^(2/3) + Z2^(2/3))^(3/2) sqrt(M1)) sqrt(E/eV) eV Angstrom^2, as
    // the formula is usually quoted with its constants rounded.
    for (const Case& c : cases) {
        const double quoted = 1.212 * std::pow(c.z1, 7.0 / 6) * c.z2 /
                              (std::pow(std::pow(c.z1, 2.0 / 3) + std::pow(c.z2, 2.0 / 3), 1.5) * std::sqrt(c.m1)) *
                              std::sqrt(c.energyEv);
        EXPECT_NEAR(lindhardScharff(stoppingCoefficients(c.z1, c.m1, c.z2), c.energyEv), quoted, 5e-3 * quoted);
    }
}

TEST(ElectronicStopping, ChoicesHaveTheirNames) {
    for (StoppingChoice choice : {StoppingChoice::lindhardScharff, StoppingChoice::interpolated, StoppingChoice::none})
        EXPECT_EQ(stoppingChoiceNamed(stoppingChoiceName(choice)), choice);
    for (const char* bad : {"", "Lindhard-Scharff", "zbl", "interpolated "}) EXPECT_FALSE(stoppingChoiceNamed(bad)) << bad;
}

TEST(UniformStream53, TakesTheChunkStreamsWordsAndKeepsTheirTopBits) {
    for (std::uint64_t chunk : {0ull, 1ull, 977ull}) {
        const std::uint64_t key = chunkSeedKey(12345);
        RandomStream window;
        window.startChunk(key, chunk);
        UniformStream53 stream;
        stream.startChunk(key, chunk);
        std::set<double> seen;
        for (int word = 0; word < 250; ++word) {
            const UniformStream53 before = stream;
            const std::uint64_t bits = stream.nextWord();
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(static_cast<int>((bits >> (16 * k)) & 0x7FFF), window.randomBuffer[4 * word + k]);
            UniformStream53 again = before;
            const double deviate = again.next();
            EXPECT_GT(deviate, 0.0);
            EXPECT_LT(deviate, 1.0);
            // Exact: deviate x 2^53 is the word's top 52 bits with a 1 appended.
            EXPECT_EQ(deviate * 0x1p53, static_cast<double>(2 * (bits >> 12) + 1));
            seen.insert(deviate);
        }
        EXPECT_EQ(seen.size(), 250u);
    }
}

}  // namespace
}  // namespace zephos::universal
