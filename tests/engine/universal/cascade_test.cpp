// The cascade: each collision keeps momentum and energy; the ion of a cascade is the ion of
// the ion-only transport; every cascade hands all of the ion's energy to electrons, to the
// target's atoms or out through the surface, and every recoil ends exactly once.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/universal/cascade.h"

namespace zephos::universal {
namespace {

constexpr double pi = 3.14159265358979323846;

TEST(Cascade, EachCollisionKeepsMomentumAndEnergy) {
    struct Case {
        double energy, m1, m2, thetaCm, phi, dir[3];
    };
    const double s = std::sqrt(0.5);
    const Case cases[] = {
        {30000, 69.723, 28.0855, 0.3, 1.0, {0, 0, 1}},
        {5000, 39.948, 63.546, 2.5, 4.0, {s, 0, s}},
        {100, 28.0855, 15.999, pi * 0.999, 0.2, {0.6, -0.48, 0.64}},
        {1e4, 4.0026, 196.97, 1.2, 5.5, {0, s, -s}},
        {50, 1.008, 1.008, 1.0e-4, 3.0, {0.36, 0.48, 0.8}},
    };
    for (const Case& c : cases) {
        double dir[3] = {c.dir[0], c.dir[1], c.dir[2]}, recoil[3], recoilEv = 0;
        const double after = CascadeTransport::collide(c.energy, c.m1, c.m2, c.thetaCm, c.phi, dir, recoil, &recoilEv);
        EXPECT_NEAR(after + recoilEv, c.energy, 1e-9 * c.energy);
        // p = sqrt(2 m E) along the direction, before and after.
        for (int k = 0; k < 3; ++k) {
            const double before = std::sqrt(2 * c.m1 * c.energy) * c.dir[k];
            const double sum = std::sqrt(2 * c.m1 * after) * dir[k] + std::sqrt(2 * c.m2 * recoilEv) * recoil[k];
            EXPECT_NEAR(sum, before, 1e-7 * std::sqrt(2 * c.m1 * c.energy)) << "axis " << k << " theta " << c.thetaCm;
        }
        EXPECT_NEAR(std::hypot(recoil[0], recoil[1], recoil[2]), 1.0, 1e-12);
    }
}

UniversalSetup argonIntoCopper() {
    UniversalSetup s;
    s.ionZ = 18;
    s.ionMass = 39.948;
    s.targetZ = 29;
    s.targetMass = 63.546;
    s.densityGPerCc = 8.96;
    s.energyKeV = 5;
    return s;
}

UniversalSetup galliumIntoOxideOnSilicon() {
    UniversalSetup s;
    s.energyKeV = 10;
    TargetLayer oxide;
    oxide.elements = {{14, 28.0855, 1.0 / 3}, {8, 15.999, 2.0 / 3}};
    oxide.densityGPerCc = 2.2;
    oxide.thicknessNm = 5;
    TargetLayer silicon;
    silicon.elements = {{14, 28.0855, 1.0}};
    silicon.densityGPerCc = 2.33;
    s.layers = {oxide, silicon};
    return s;
}

TEST(Cascade, TheIonOfQuickAndFullCascadesIsTheIonAlone) {
    // Argon cannot take a copper site, so no replacement ends it early.
    UniversalSetup spaced = galliumIntoOxideOnSilicon();
    spaced.flight = FlightChoice::spacing;
    for (const UniversalSetup& setup : {argonIntoCopper(), galliumIntoOxideOnSilicon(), spaced}) {
        const auto alone = UniversalTransport::prepare(setup);
        ASSERT_TRUE(alone);
        for (CascadeMode mode : {CascadeMode::quick, CascadeMode::full}) {
            std::string why;
            // The recoils follow the ion, so which of them move does not matter here.
            const auto cascade =
                CascadeTransport::prepare(setup, mode, AtomEnergies::fromTables(), &why, RecoilRule::displaced);
            ASSERT_TRUE(cascade) << why;
            CascadeTally tally = cascade->emptyTally();
            for (std::uint64_t i = 0; i < 100; ++i) {
                UniformStream53 a, b;
                a.startChunk(77, i);
                b.startChunk(77, i);
                const IonEnd one = alone->follow(a);
                const IonEnd two = cascade->follow(b, tally);
                ASSERT_EQ(one.kind, two.kind) << i;
                EXPECT_EQ(one.xNm, two.xNm);
                EXPECT_EQ(one.yNm, two.yNm);
                EXPECT_EQ(one.zNm, two.zNm);
                EXPECT_EQ(one.energyEV, two.energyEV);
                EXPECT_EQ(one.collisions, two.collisions);
            }
        }
    }
}

TEST(Cascade, EnergyIsConservedAndEveryRecoilEndsOnce) {
    UniversalSetup tilted = argonIntoCopper();
    tilted.tiltDeg = 60;  // ions come back out too
    for (RecoilRule rule : {RecoilRule::displaced, RecoilRule::every})
    for (const UniversalSetup& setup : {argonIntoCopper(), tilted, galliumIntoOxideOnSilicon()}) {
        const auto cascade = CascadeTransport::prepare(setup, CascadeMode::full, AtomEnergies::fromTables(), nullptr, rule);
        ASSERT_TRUE(cascade);
        CascadeTally total = cascade->emptyTally();
        UniformStream53 stream;
        stream.startChunk(5, 0);
        const double e0 = setup.energyKeV * 1000;
        // Every struck atom followed makes cascades some fifty times larger.
        const int ions = rule == RecoilRule::every ? 30 : 200;
        for (int i = 0; i < ions; ++i) {
            CascadeTally one = cascade->emptyTally();
            cascade->follow(stream, one);
            const double out = CascadeTally::ev(one.electronic) + CascadeTally::ev(one.nuclear) +
                               CascadeTally::ev(one.sputteredOut) + CascadeTally::ev(one.backscatteredOut);
            // Each change of energy is rounded to 2^-20 eV once.
            ASSERT_NEAR(out, e0, 1e-9 * e0 + 1e-3) << "ion " << i;
            std::uint64_t moved = 0, ended = 0;
            for (const auto& e : one.elements) {
                moved += e.moved;
                ended += e.interstitials + e.settled + e.sputtered + e.replacements;
                EXPECT_LE(e.displacements, e.moved);
                EXPECT_LE(e.interstitials + e.replacements, e.displacements);
            }
            EXPECT_EQ(one.recoils, moved);
            EXPECT_EQ(ended, moved);
            total.merge(one);
        }
        std::uint64_t sputtered = 0, vacancies = 0;
        std::int64_t binned = 0;
        for (const auto& e : total.elements) {
            sputtered += e.sputtered;
            vacancies += e.vacancies();
        }
        for (std::int64_t v : total.vacancyDepth) binned += v;
        EXPECT_GT(sputtered, 0u);
        EXPECT_EQ(static_cast<std::uint64_t>(binned), vacancies);
        // Every interstitial and replacement is in a depth bin of its element and layer, and
        // the energies by depth add up to the totals.
        std::uint64_t interstitials = 0, replacements = 0;
        std::int64_t inBinsI = 0, inBinsR = 0;
        for (std::size_t e = 0; e < total.elements.size(); ++e) {
            interstitials += total.elements[e].interstitials;
            replacements += total.elements[e].replacements;
            for (int b = 0; b < total.depthBins; ++b) {
                inBinsI += total.binOf(total.interstitialDepth, e, b);
                inBinsR += total.binOf(total.replacementDepth, e, b);
            }
        }
        EXPECT_EQ(total.layers, static_cast<int>(std::max<std::size_t>(1, setup.layers.size())));
        EXPECT_EQ(static_cast<std::uint64_t>(inBinsI), interstitials);
        EXPECT_EQ(static_cast<std::uint64_t>(inBinsR), replacements);
        ExactSum nuclear = 0, electronic = 0;
        for (ExactSum u : total.nuclearDepth) nuclear += u;
        for (ExactSum u : total.electronicDepth) electronic += u;
        EXPECT_TRUE(nuclear == total.nuclear && electronic == total.electronic);
        std::uint64_t inBins = 0;
        for (std::uint64_t n : total.sputterEnergy) inBins += n;
        EXPECT_EQ(inBins, sputtered);
    }
}

TEST(Cascade, ADefaultMadeTallyTakesTheTargetsShape) {
    const auto cascade = CascadeTransport::prepare(argonIntoCopper(), CascadeMode::full, AtomEnergies::fromTables(),
                                                   nullptr, RecoilRule::displaced);
    ASSERT_TRUE(cascade);
    CascadeTally made, shaped = cascade->emptyTally();
    UniformStream53 a, b;
    a.startChunk(2, 0);
    b.startChunk(2, 0);
    for (int i = 0; i < 20; ++i) {
        cascade->follow(a, made);
        cascade->follow(b, shaped);
    }
    EXPECT_EQ(made.vacancyDepth, shaped.vacancyDepth);
    EXPECT_EQ(made.nuclear, shaped.nuclear);
    EXPECT_EQ(made.recoils, shaped.recoils);
}

TEST(Cascade, QuickModeCountsDisplacementsByTheNrtFormula) {
    // Below Ed nothing, then one up to 2 Ed / 0.8 of damage energy, then 0.8 Td / (2 Ed).
    EXPECT_EQ(CascadeTransport::nrtDisplacements(20, 29, 63.546, 25), 0);
    EXPECT_EQ(CascadeTransport::nrtDisplacements(40, 29, 63.546, 25), 1);
    const double td = CascadeTransport::damageEnergyEv(10000, 29, 63.546);
    EXPECT_LT(td, 10000);
    EXPECT_GT(td, 7000);  // a 10 keV copper recoil loses a small share to electrons
    EXPECT_DOUBLE_EQ(CascadeTransport::nrtDisplacements(10000, 29, 63.546, 25), 0.8 * td / 50);

    const auto quick = CascadeTransport::prepare(argonIntoCopper(), CascadeMode::quick, AtomEnergies::fromTables());
    ASSERT_TRUE(quick);
    CascadeTally tally = quick->emptyTally();
    UniformStream53 stream;
    stream.startChunk(9, 0);
    for (int i = 0; i < 200; ++i) quick->follow(stream, tally);
    EXPECT_EQ(tally.recoils, 0u);
    // Each displacement takes at least Ed (30 eV for copper) of the ion's 5 keV; its nuclear
    // loss of about 4 keV in damage energy over 2 Ed / 0.8 makes some 50.
    const double perIon = static_cast<double>(tally.nrtDisplacements) * 0x1p-20 / 200;
    EXPECT_GT(perIon, 20);
    EXPECT_LT(perIon, 5000.0 / 30);
}

TEST(Cascade, RefusesAFullCascadeWithoutASurfaceBindingEnergy) {
    UniversalSetup helium;
    helium.targetZ = 2;  // helium: no solid, no sublimation energy
    helium.targetMass = 4.0026;
    helium.densityGPerCc = 0.2;
    std::string why;
    EXPECT_FALSE(CascadeTransport::prepare(helium, CascadeMode::full, AtomEnergies::fromTables(), &why));
    EXPECT_EQ(why, "element 2 of the target has no surface binding energy: give one");
    EXPECT_TRUE(CascadeTransport::prepare(helium, CascadeMode::quick, AtomEnergies::fromTables()));
}

}  // namespace
}  // namespace zephos::universal
