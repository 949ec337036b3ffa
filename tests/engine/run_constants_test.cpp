// Run constants of the default run, the boron stopping factor, tilt, the plot-scale
// estimate for several beams and zooms, and the one-digit rounding of the scale.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ion_transport.h"

namespace zephos {
namespace {

struct ConstantCase {
    const char* name;
    double RunConstants::*field;
    double expected;
    double tolerance;  // half a unit of the last digit of the reference value
};

class DefaultRunConstants : public ::testing::TestWithParam<ConstantCase> {};

TEST_P(DefaultRunConstants, MatchReferenceValues) {
    const ConstantCase& c = GetParam();
    const RunConstants constants = prepareRunConstants(SimulationParameters{});
    EXPECT_NEAR(constants.*c.field, c.expected, c.tolerance) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    GaIntoSilicon30kV, DefaultRunConstants,
    ::testing::Values(
        ConstantCase{"screeningLength", &RunConstants::screeningLength, 0.115983, 5e-7},
        ConstantCase{"reducedEnergyPerKeV", &RunConstants::reducedEnergyPerKeV, 0.0053294, 5e-8},
        ConstantCase{"initialReducedEnergy", &RunConstants::initialReducedEnergy, 0.159881, 5e-7},
        ConstantCase{"cutoffReducedEnergy", &RunConstants::cutoffReducedEnergy, 0.000133234, 5e-10},
        ConstantCase{"massRatio", &RunConstants::massRatio, 0.402815, 5e-7},
        ConstantCase{"maxTransferFactor", &RunConstants::maxTransferFactor, 0.818776, 5e-7},
        ConstantCase{"lindhardK", &RunConstants::lindhardK, 0.113138, 5e-7},
        ConstantCase{"reducedRangeFactor", &RunConstants::reducedRangeFactor, 17.3625, 5e-5},
        ConstantCase{"atomicRadius", &RunConstants::atomicRadiusAngstrom, 1.681947, 5e-7},
        ConstantCase{"maxImpactCap", &RunConstants::maxImpactCap, 210.300, 5e-4},
        ConstantCase{"cappedFreePath", &RunConstants::cappedFreePath, 2.242596, 5e-7},
        ConstantCase{"plotScaleNm", &RunConstants::plotScaleNm, 20, 1e-12},
        ConstantCase{"cutoffEnergyEV", &RunConstants::cutoffEnergyEV, 25, 0},
        // Tilt 0: the beam meets the surface at pi/2, up to the seven-decimal pi.
        ConstantCase{"beamAngle", &RunConstants::beamAngle, 3.1415927 / 2, 1e-15},
        ConstantCase{"cosTilt", &RunConstants::cosTilt, 1, 1e-15},
        ConstantCase{"sinTilt", &RunConstants::sinTilt, 0, 1e-15}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LindhardK, BoronAloneGetsTheMeasuredFactor) {
    SimulationParameters p;
    p.ionMass = 10.81;
    p.ionZ = 5.0001;
    const double nearBoron = prepareRunConstants(p).lindhardK;
    p.ionZ = 5;
    const double boron = prepareRunConstants(p).lindhardK;
    // Without the factor, kL changes by far less than 1e-3 between Z1 5 and 5.0001.
    EXPECT_NEAR(boron / nearBoron, 1.59, 1e-3);
    p.ionZ = 4.9999;
    EXPECT_NEAR(prepareRunConstants(p).lindhardK / nearBoron, 1.0, 1e-4);
}

TEST(RunConstants, TiltTurnsTheInitialDirection) {
    SimulationParameters p;
    p.tiltDeg = 60;
    const RunConstants c = prepareRunConstants(p);
    EXPECT_NEAR(c.beamAngle, 30 * 3.1415927 / 180, 1e-12);
    EXPECT_NEAR(c.cosTilt, 0.5, 1e-7);
    EXPECT_NEAR(c.sinTilt, std::sqrt(3.0) / 2, 1e-7);
}

struct ScaleCase {
    const char* name;
    double ionZ, ionMass, beamVoltageKv, zoom;
    double plotScaleNm;
};

class PlotScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(PlotScale, RoundsTheEstimatedDepthToOneDigit) {
    const ScaleCase& c = GetParam();
    SimulationParameters p;
    p.ionZ = c.ionZ;
    p.ionMass = c.ionMass;
    p.beamVoltageKv = c.beamVoltageKv;
    p.trajectoryZoom = c.zoom;
    EXPECT_NEAR(prepareRunConstants(p).plotScaleNm, c.plotScaleNm, 1e-9) << c.name;
}

// Estimated depths: 18.83 nm (default), 2.649 nm (1 kV), 46.04 nm (100 kV), 372.3 nm
// (hydrogen, electronic branch with kL 1.819).
INSTANTIATE_TEST_SUITE_P(
    Beams, PlotScale,
    ::testing::Values(ScaleCase{"Default", 31, 69.723, 30, 1.0, 20},
                      ScaleCase{"OneKilovolt", 31, 69.723, 1, 1.0, 3},
                      ScaleCase{"HundredKilovolt", 31, 69.723, 100, 1.0, 50},
                      ScaleCase{"Zoom200", 31, 69.723, 30, 2.0, 10},
                      ScaleCase{"Zoom50", 31, 69.723, 30, 0.5, 40},
                      ScaleCase{"Hydrogen", 1, 1.008, 30, 1.0, 400}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlotScale, HydrogenUsesTheElectronicBranch) {
    SimulationParameters p;
    p.ionZ = 1;
    p.ionMass = 1.008;
    EXPECT_NEAR(prepareRunConstants(p).lindhardK, 1.819, 5e-4);
}

// Depths chosen through the last branch of the nuclear fits (kL < 0.5, eps0 > 0.405):
// depth = 0.6 x 2.5 eps0 / reducedRangeFactor x 1000.
TEST(PlotScale, OneSignificantDigitAboveAndBelowOne) {
    struct Case {
        double depthNm, scaleNm;
    };
    const Case cases[] = {{0.5, 0.5}, {9.6, 10}, {0.04, 0.04}, {0.96, 1}, {150, 200}, {18.83, 20}};
    for (const Case& c : cases) {
        RunConstants constants;
        constants.lindhardK = 0.1;
        constants.reducedRangeFactor = 1500.0 / c.depthNm;  // eps0 = 1 gives depthNm
        EXPECT_NEAR(estimatePlotScale(SimulationParameters{}, constants, 1.0), c.scaleNm,
                    1e-12 * c.scaleNm)
            << "depth " << c.depthNm;
    }
}

TEST(RoundHalfAway, HalvesGoAwayFromZero) {
    struct Case {
        double x;
        int rounded;
    };
    const Case cases[] = {{0.5, 1}, {-0.5, -1}, {9.6, 10}, {-9.6, -10}, {2.4999, 2},
                          {-2.4999, -2}, {0.0, 0}, {1.5, 2}, {-1.5, -2}};
    for (const Case& c : cases) EXPECT_EQ(roundHalfAway(c.x), c.rounded) << c.x;
}

}  // namespace
}  // namespace zephos
