// Electronic loss and free flight: the stopping regimes, a flight covered by one
// sub-step, the 5 % sub-steps, the capped flight, and the loss kept inside the specimen.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/ion_transport.h"
#include "tests/engine/transport_probe.h"

namespace zephos {
namespace {

using test::preparedTransport;

// Hydrogen into silicon: the three stopping regimes lie at reachable energies.
TEST(StoppingPower, ThreeRegimes) {
    SimulationParameters p;
    p.ionZ = 1;
    p.ionMass = 1.008;
    auto e = preparedTransport(p);
    const StoppingConstants& s = e->stopping;
    const double perKeV = e->constants.reducedEnergyPerKeV;
    EXPECT_NEAR(s.lowEnergyLimit, 25 * 1.008 * perKeV, 1e-12);
    EXPECT_NEAR(s.highEnergyLimit, 25 * 1.008 * 14 * perKeV, 1e-12);
    EXPECT_NEAR(s.betheCorrection, 100.0 / 14, 1e-12);  // Z1 below 3
    struct Case {
        double eps;
        int regime;
    };
    const Case cases[] = {{0.5 * s.lowEnergyLimit, 1}, {s.lowEnergyLimit, 2},
                          {0.5 * (s.lowEnergyLimit + s.highEnergyLimit), 2},
                          {s.highEnergyLimit, 2}, {2 * s.highEnergyLimit, 3}};
    for (const Case& c : cases) {
        const double low = std::sqrt(c.eps) * s.electronicCoefficient;
        const double x = s.betheArgumentFactor * c.eps;
        double expected = low;
        if (c.regime == 2) {
            const double high = s.betheCoefficient / x * std::log10(x + s.betheCorrection / x);
            expected = 1 / (1 / high + 1 / low);
        } else if (c.regime == 3) {
            expected = s.betheCoefficient / x * std::log10(1 + x + s.betheCorrection / x);
        }
        EXPECT_NEAR(stoppingPower(s, c.eps), expected, 1e-12 * expected) << c.eps;
    }
    // Gallium stays far below its low-energy limit for the whole run.
    auto ga = preparedTransport();
    EXPECT_GT(ga->stopping.lowEnergyLimit, 1000 * ga->constants.initialReducedEnergy);
}

TEST(FlightPath, OneSubStepCoversTheFlight) {
    auto e = preparedTransport();
    e->ion.reducedEnergy = e->constants.initialReducedEnergy;
    e->ion.impactLimit = ImpactLimit::crossSection;
    RandomStream copy = e->random;
    const double u = copy.nextUniform();
    e->computeFlightPath();
    EXPECT_FALSE(e->ionAbandoned);
    EXPECT_EQ(e->ion.stepState, 3);
    EXPECT_DOUBLE_EQ(e->ion.expDeviate, -std::log(u));
    EXPECT_DOUBLE_EQ(e->ion.meanFreePath, e->stopping.freePathUnit / e->ion.maxImpact2);
    EXPECT_DOUBLE_EQ(e->ion.freePath, e->ion.meanFreePath * e->ion.expDeviate);
    EXPECT_DOUBLE_EQ(e->ion.electronicLoss,
                     stoppingPower(e->stopping, e->ion.reducedEnergy) * e->ion.freePath);
    EXPECT_DOUBLE_EQ(e->ion.reducedEnergy, e->constants.initialReducedEnergy);
    EXPECT_EQ(e->random.randomPos, 1);
}

// He into silicon at eps 1 with a long flight (u = 5.5/32768, -ln u = 8.69): the loss of
// the whole flight exceeds 5 % of the energy, so it is made in 5 % sub-steps, each followed
// by the whole flight length recomputed at the lowered energy.
TEST(FlightPath, SubStepsLoseFivePercentEach) {
    SimulationParameters p;
    p.ionZ = 2;
    p.ionMass = 4.0026;
    auto e = preparedTransport(p);
    const double eps = 1.0;
    e->ion.reducedEnergy = eps;
    e->ion.impactLimit = ImpactLimit::crossSection;
    e->random.randomBuffer[e->random.randomPos] = 5;
    e->computeFlightPath();
    ASSERT_FALSE(e->ionAbandoned);
    EXPECT_EQ(e->ion.stepState, 3);
    EXPECT_DOUBLE_EQ(e->ion.reducedEnergy, eps);  // restored; the loop applies the loss
    // m sub-steps of 5 % leave eps 0.95^m, and the last flight loses at most 5 % of that.
    int subSteps = 0;
    double left = eps;
    while (eps - left * 0.95 < e->ion.electronicLoss - 1e-12) {
        left *= 0.95;
        ++subSteps;
    }
    EXPECT_GE(subSteps, 2);
    EXPECT_NEAR(e->ion.electronicLoss - (eps - left), e->ion.stepLoss, 1e-12);
    EXPECT_LE(e->ion.stepLoss, 0.05 * left + 1e-15);
    EXPECT_GT(e->ion.freePath, e->ion.meanFreePath * e->ion.expDeviate);
}

TEST(FlightPath, CappedFlightIsOneAtomicLayer) {
    auto e = preparedTransport();
    const double eps = e->constants.initialReducedEnergy;
    e->ion.reducedEnergy = eps;
    e->ion.impactLimit = ImpactLimit::atomicRadius;
    e->computeFlightPath();
    const double layerNm = 0.1 * e->constants.cappedFreePath;
    EXPECT_DOUBLE_EQ(e->ion.freePath, layerNm);
    EXPECT_DOUBLE_EQ(e->ion.meanFreePath, layerNm);
    EXPECT_DOUBLE_EQ(e->ion.electronicLoss,
                     std::sqrt(eps) * e->stopping.electronicCoefficient * layerNm);
    EXPECT_EQ(e->random.randomPos, 1);  // the deviate is drawn even though unused
}

TEST(ScaleLossInside, KeepsTheFractionInsideTheSpecimen) {
    struct Case {
        double zStart, zEnd, kept;
    };
    const Case cases[] = {{-1, 3, 0.75}, {2, -2, 0.5}, {-1, -0.5, 0}, {1, 2, 1},
                          {0, 2, 1},     {2, 0, 1},    {0, -1, 0}};
    TransportProbe e;
    for (const Case& c : cases) {
        e.ion.electronicLoss = 0.08;
        e.scaleLossInside(c.zEnd, c.zStart);
        EXPECT_DOUBLE_EQ(e.ion.electronicLoss, 0.08 * c.kept)
            << "from " << c.zStart << " to " << c.zEnd;
    }
}

}  // namespace
}  // namespace zephos
