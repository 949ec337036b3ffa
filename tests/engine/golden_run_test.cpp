// Golden runs of the trajectory loop: a few beams at fixed seeds, each run whole through
// the recording surface, pinning the ends of the ions, the collision count, the range
// statistics, the out-of-frame questions and a digest of everything drawn, so that a change
// to the physics, to the order of the random draws or to the plot moves a number here.
// The cases cover the path correction and its gain of a capped ion, the loss scaled to
// the part of a flight inside the specimen, the capped flight added after the sub-steps,
// the colour of a segment, the clamp of drawn depths to the surface and the frame margin.
//
// The numbers below were produced by the engine as it stands. To regenerate them after an
// intended change, run
//   ZEPHOS_PRINT_GOLDEN=1 ./engine_tests --gtest_filter='*GoldenRun*'
// which prints the table rows instead of checking them; paste them over `golden`.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/plot_run.h"
#include "engine/text_buffer.h"
#include "tests/engine/recording_surface.h"

namespace zephos {
namespace {

using test::CallKind;
using test::RecordedCall;
using test::RecordingSurface;

// 64-bit FNV-1a over what a run drew, in call order: every segment's end points and
// colour and every text with its position and colour. The beginnings and ends of the run
// and its passes, the question and the cursor are left out: only what is seen is pinned.
class DrawingDigest {
public:
    void addSegment(int x0, int y0, int x1, int y1, Colour colour) {
        addByte('L');
        for (int v : {x0, y0, x1, y1}) addInt(v);
        addColour(colour);
    }
    void addText(int x, int y, const std::string& text, Colour colour) {
        addByte('T');
        addInt(x);
        addInt(y);
        for (char c : text) addByte(static_cast<unsigned char>(c));
        addByte(0);
        addColour(colour);
    }
    std::uint64_t value() const { return hash_; }

private:
    void addByte(unsigned char b) {
        hash_ ^= b;
        hash_ *= 0x100000001b3ull;
    }
    void addInt(int v) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8) addByte(static_cast<unsigned char>(u >> shift));
    }
    void addColour(Colour c) {
        addByte(c.red);
        addByte(c.green);
        addByte(c.blue);
    }
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

// The one place that reads the recorded calls for the digest: lines in any colour count
// as segments.
std::uint64_t drawingDigest(const std::vector<RecordedCall>& calls) {
    DrawingDigest digest;
    for (const RecordedCall& c : calls) {
        switch (c.kind) {
            case CallKind::drawLine:
            case CallKind::drawColouredLine:
                digest.addSegment(c.x0, c.y0, c.x1, c.y1, c.colour);
                break;
            case CallKind::drawText:
                digest.addText(c.x0, c.y0, c.text, c.colour);
                break;
            default:
                break;
        }
    }
    return digest.value();
}

struct Beam {
    const char* name;
    const char* ionName;
    double ionZ, ionMass;
    double targetZ, targetMass, density;
    double energyKeV;
    double tiltDeg;
    int ions;
    int seed;
    ClientSize client;
    std::vector<bool> answers;  // to the out-of-frame question, in turn; then No
};

struct Golden {
    int stopped, backscattered, abandoned;
    long long collisions;
    double meanDepthNm, depthStraggleNm, lateralStraggleNm, maxDepthNm;
    int questions;  // out-of-frame questions asked
    std::uint64_t digest;
};

void setText(char* buffer, int size, double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    copyText(buffer, size, text);
}

struct Outcome {
    RangeStatistics statistics;
    int questions;
    std::uint64_t digest;
};

Outcome runBeam(const Beam& b, BuildArithmetic arithmetic = {}) {
    PlotRun run(arithmetic);
    run.setFixedSeed(b.seed);
    SimulationParameters p;
    copyText(p.ionName, b.ionName);
    p.ionZ = b.ionZ;
    p.ionMass = b.ionMass;
    p.targetZ = b.targetZ;
    p.targetMass = b.targetMass;
    p.densityGPerCc = b.density;
    p.beamVoltageKv = b.energyKeV;
    p.tiltDeg = b.tiltDeg;
    p.ionCount = b.ions;
    setText(p.eoText, numberTextSize, b.energyKeV);
    setText(p.tzText, numberTextSize, b.targetZ);
    setText(p.twText, numberTextSize, b.targetMass);
    setText(p.rhoText, numberTextSize, b.density);
    setText(p.tiltText, numberTextSize, b.tiltDeg);
    setText(p.nText, numberTextSize, b.ions);
    const SimulationParameters snapshot = p;

    RecordingSurface surface;
    surface.size = b.client;
    surface.answers.assign(b.answers.begin(), b.answers.end());
    run.runSimulation(surface, p, snapshot);
    return {run.statistics(), surface.countOf(CallKind::askRestartAtCoarserScale), drawingDigest(surface.calls)};
}

// Ga 69.723, He 4.0026, Si 28.0855 (2.34 g/cm3), Au 196.97 (19.3 g/cm3).
const Beam beams[] = {
    {"GaIntoSi", "Ga (Gallium)", 31, 69.723, 14, 28.0855, 2.34, 30, 0, 40, 1234, {640, 480}, {}},
    {"GaIntoAu", "Ga (Gallium)", 31, 69.723, 79, 196.97, 19.3, 30, 0, 40, 7, {640, 480}, {}},
    {"HeIntoSi", "He (Helium)", 2, 4.0026, 14, 28.0855, 2.34, 30, 0, 30, 5, {640, 480}, {}},
    {"GaIntoSiTilt60", "Ga (Gallium)", 31, 69.723, 14, 28.0855, 2.34, 30, 60, 40, 11, {640, 480}, {}},
    // 5 keV into gold: for 33 of the 40 ions the impact parameter reaches its cap inside
    // the sub-steps of a flight, which then adds the capped flight (at 2 and 3 keV the cap
    // is reached at a collision instead).
    {"GaIntoAuCapped", "Ga (Gallium)", 31, 69.723, 79, 196.97, 19.3, 5, 0, 40, 3, {640, 480}, {}},
    // A small window: tracks leave the frame; the first question gets Yes (a restart at a
    // larger scale), the next one No.
    {"GaIntoSiOutOfFrame", "Ga (Gallium)", 31, 69.723, 14, 28.0855, 2.34, 30, 0, 40, 21, {200, 160}, {true}},
};

// One row per beam, in the order of beams.
const Golden golden[] = {
    {40, 0, 0, 9228, 34.896963239004243, 14.391175765215245, 12.727406026059926, 71.440415119556206, 0, 0x6b21fbf119189cc4ull},  // GaIntoSi
    {26, 8, 6, 4212, 10.035264079432968, 5.568113716298777, 7.2100691393681586, 22.544731788127052, 0, 0xed5aa3afbb220158ull},  // GaIntoAu
    {29, 0, 1, 13721, 471.66221554868042, 137.74876183574349, 139.92585333513867, 786.46126412997558, 0, 0x90a9d50d056d2ee5ull},  // HeIntoSi
    {36, 4, 0, 8952, 17.190693419490451, 9.3865188439575213, 16.185638118338684, 44.707805729854336, 1, 0x08a85745ba40971bull},  // GaIntoSiTilt60
    {26, 12, 2, 3097, 3.7816334911596559, 2.0568007000487807, 2.8781487363301386, 8.0091691579912876, 0, 0xdf6621eb1b36b776ull},  // GaIntoAuCapped
    {40, 0, 0, 9220, 36.59745014451218, 12.248567861567288, 10.802293650055729, 63.813062389015279, 2, 0x0d90126f7fcba3cdull},  // GaIntoSiOutOfFrame
};
static_assert(std::size(beams) == std::size(golden));

class GoldenRun : public ::testing::TestWithParam<int> {};

TEST_P(GoldenRun, MatchesTheRecordedRun) {
    const Beam& beam = beams[GetParam()];
    const Outcome out = runBeam(beam);
    const RangeStatistics& r = out.statistics;
    if (std::getenv("ZEPHOS_PRINT_GOLDEN") != nullptr) {
        std::printf("    {%d, %d, %d, %lld, %.17g, %.17g, %.17g, %.17g, %d, 0x%016llxull},  // %s\n",
                    static_cast<int>(r.stopped), static_cast<int>(r.backscattered),
                    static_cast<int>(r.abandoned), static_cast<long long>(r.collisions),
                    r.rangeNm().value_or(0), r.straggleNm().value_or(0),
                    r.lateralStraggleNm().value_or(0), r.maxDepthNm().value_or(0), out.questions,
                    static_cast<unsigned long long>(out.digest), beam.name);
        GTEST_SKIP() << "printed, not checked";
    }
    const Golden& g = golden[GetParam()];
    // The window counts an ion drained by its sub-steps as abandoned, none as drained.
    EXPECT_EQ(r.stopped, static_cast<std::uint64_t>(g.stopped));
    EXPECT_EQ(r.drained, 0u);
    EXPECT_EQ(r.backscattered, static_cast<std::uint64_t>(g.backscattered));
    EXPECT_EQ(r.abandoned, static_cast<std::uint64_t>(g.abandoned));
    EXPECT_EQ(r.collisions, static_cast<std::uint64_t>(g.collisions));
    EXPECT_NEAR(r.rangeNm().value_or(-1), g.meanDepthNm, 1e-9);
    EXPECT_NEAR(r.straggleNm().value_or(-1), g.depthStraggleNm, 1e-9);
    EXPECT_NEAR(r.lateralStraggleNm().value_or(-1), g.lateralStraggleNm, 1e-9);
    EXPECT_NEAR(r.maxDepthNm().value_or(-1), g.maxDepthNm, 1e-9);
    EXPECT_EQ(out.questions, g.questions);
    EXPECT_EQ(out.digest, g.digest) << std::hex << "digest 0x" << out.digest;
}

// zephos16's arithmetic (16-bit int, constants as quotients) draws the very same runs: with
// a fixed seed only the tilt mark's and the result line's constants differ, and they give the
// same pixels and texts.
TEST_P(GoldenRun, SixteenBitArithmeticMatchesTheRecordedRun) {
    if (std::getenv("ZEPHOS_PRINT_GOLDEN") != nullptr) {
        GTEST_SKIP() << "printing";
    }
    const Outcome out =
        runBeam(beams[GetParam()], {IntegerWidth::bits16, ConstantForm::quotients});
    const Golden& g = golden[GetParam()];
    EXPECT_EQ(out.statistics.collisions, static_cast<std::uint64_t>(g.collisions));
    EXPECT_EQ(out.statistics.backscattered, static_cast<std::uint64_t>(g.backscattered));
    EXPECT_EQ(out.questions, g.questions);
    EXPECT_EQ(out.digest, g.digest) << std::hex << "digest 0x" << out.digest;
}

INSTANTIATE_TEST_SUITE_P(Beams, GoldenRun, ::testing::Range(0, static_cast<int>(std::size(beams))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(beams[info.param].name);
                         });

}  // namespace
}  // namespace zephos
