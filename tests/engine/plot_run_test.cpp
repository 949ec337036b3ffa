// The window's run as the window sees it, through a recording surface: the frame of a
// pass, the status and progress texts, Escape, the out-of-frame question with its Yes and
// No paths, the end-of-run reset, reproducibility and a physical sanity check.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/plot_run.h"
#include "engine/text_reading.h"
#include "tests/engine/recording_surface.h"

namespace zephos {
namespace {

using test::CallKind;
using test::RecordedCall;
using test::RecordingSurface;

// A window's run with the parameters it owns, as the shell holds them.
struct WindowRun {
    PlotRun run;
    SimulationParameters parameters;
    SimulationParameters parameterSnapshot;
    void prepareRun(DrawingSurface& surface) { run.prepareRun(surface, parameters); }
    void runTrajectories(DrawingSurface& surface) {
        run.runTrajectories(surface, parameters, parameterSnapshot);
    }
    void runSimulation(DrawingSurface& surface) {
        run.runSimulation(surface, parameters, parameterSnapshot);
    }
};

// Stands in for an accepting Parameters dialog: at its first opening it makes the built-in
// silicon a named specimen, and it keeps the snapshot of the texts.
class FakeParametersDialog {
public:
    int openings = 0;
    void fill(WindowRun& plot) {
        if (openings++ == 0) plot.parameters.specimenMode = SpecimenMode::named;
        plot.parameterSnapshot = plot.parameters;
    }
};

// The Parameters command once the dialog has accepted its values.
void runCommand(WindowRun& plot, RecordingSurface& surface, FakeParametersDialog& dialog) {
    dialog.fill(plot);
    plot.runSimulation(surface);
}

std::unique_ptr<WindowRun> seededRun(int seed = 1) {
    auto plot = std::make_unique<WindowRun>();
    plot->run.setFixedSeed(seed);
    return plot;
}

bool sameCall(const RecordedCall& a, const RecordedCall& b) {
    return a.kind == b.kind && a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 &&
           a.colour == b.colour && a.text == b.text;
}

std::vector<RecordedCall> textsAt(const RecordingSurface& s, int x, int y) {
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : s.callsOf(CallKind::drawText)) {
        if (c.x0 == x && c.y0 == y) out.push_back(c);
    }
    return out;
}

TEST(RecordedRun, DrawsTheFrameStatusLineAndResult) {
    auto plot = seededRun();
    FakeParametersDialog dialog;
    RecordingSurface surface;
    runCommand(*plot, surface, dialog);

    const std::string status =
        "  Eo(kV)=30;  Ion=Ga (Gallium);  Specimen=Silicon;  Tilt(deg)=0;  Traj.No.=100";
    const RecordedCall opening[] = {
        {CallKind::beginRun},
        {CallKind::beginPass},
        {CallKind::drawLine, 20, 72, 620, 72, black},         // surface, 20 px short each side
        {CallKind::drawColouredLine, 320, 62, 320, 72, red},  // tilt mark at tilt 0
        {CallKind::drawLine, 30, 82, 130, 82, black},         // 100-pixel scale bar
        {CallKind::drawText, 80, 92, 0, 0, black, "20 nm"},
        {CallKind::drawText, 5, 30, 0, 0, black, status},
        {CallKind::showWaitCursor},
        {CallKind::drawText, 300, 455, 0, 0, blue, escapeHintText},
    };
    ASSERT_GT(surface.calls.size(), std::size(opening));
    for (std::size_t i = 0; i < std::size(opening); ++i) {
        EXPECT_TRUE(sameCall(surface.calls[i], opening[i])) << "call " << i << ": "
                                                            << surface.calls[i].text;
    }

    char result[64];
    formatBackscatterLine(result, sizeof result, plot->run.backscatterCount(), 100);
    const std::size_t n = surface.calls.size();
    EXPECT_TRUE(sameCall(surface.calls[n - 3],
                         {CallKind::drawText, 300, 455, 0, 0, white, escapeHintText}));
    EXPECT_TRUE(sameCall(surface.calls[n - 2], {CallKind::drawText, 330, 455, 0, 0, black, result}));
    EXPECT_EQ(surface.calls[n - 1].kind, CallKind::endPass);
    EXPECT_EQ(surface.countOf(CallKind::beginRun), 1);
    EXPECT_EQ(surface.countOf(CallKind::beginPass), 1);
    EXPECT_EQ(surface.countOf(CallKind::showWaitCursor), 1);

    // One progress text per trajectory, red below 100 % and white (invisible) at 100 %.
    const auto progress = textsAt(surface, 150, 455);
    ASSERT_EQ(progress.size(), 100u);
    EXPECT_EQ(progress[36].text, "Trajectory (37%)");
    EXPECT_EQ(progress[36].colour, red);
    EXPECT_EQ(progress[99].text, "Trajectory (100%)");
    EXPECT_EQ(progress[99].colour, white);

    // Every track is drawn in reds only, and every ion's first segment starts where the
    // beam enters.
    int entrySegments = 0;
    for (const RecordedCall& c : surface.callsOf(CallKind::drawColouredLine)) {
        ASSERT_EQ(c.colour.green, 0);
        ASSERT_EQ(c.colour.blue, 0);
        if (c.x0 == 320 && c.y0 == 72) ++entrySegments;
    }
    EXPECT_GE(entrySegments, 100);

    EXPECT_EQ(plot->run.statistics().ions, 100u);
    EXPECT_EQ(plot->run.statistics().backscattered,
              static_cast<std::uint64_t>(plot->run.backscatterCount()));
    EXPECT_EQ(plot->run.statistics().stopped + plot->run.statistics().backscattered +
                  plot->run.statistics().abandoned,
              100u);
}

TEST(RecordedRun, EndOfRunResetAndTheNextRun) {
    auto plot = seededRun();
    plot->parameters.trajectoryZoom = 2.0;
    std::snprintf(plot->parameters.zoomText, zoomTextSize, "200");
    plot->parameters.ionCount = 5;
    FakeParametersDialog dialog;
    RecordingSurface first;
    runCommand(*plot, first, dialog);
    EXPECT_EQ(textsAt(first, 80, 92).at(0).text, "10 nm");  // zoom 200 %
    EXPECT_EQ(plot->parameters.specimenMode, SpecimenMode::numbers);
    EXPECT_EQ(plot->parameters.prevSpecimenMode, SpecimenMode::named);
    EXPECT_EQ(plot->parameters.trajectoryZoom, 1.0);
    EXPECT_STREQ(plot->parameters.zoomText, "100");

    // The second run shows the numbers form at the scale of zoom 100 %.
    RecordingSurface second;
    runCommand(*plot, second, dialog);
    EXPECT_EQ(textsAt(second, 80, 92).at(0).text, "20 nm");
    EXPECT_EQ(textsAt(second, 5, 30).at(0).text,
              "  Eo(kV)=30;  Ion=Ga (Gallium);  Tz=14;  Tw=28.0855;  Rho=2.34;  Tilt(deg)=0;"
              "  Traj.No.=100");
    EXPECT_EQ(plot->parameters.prevSpecimenMode, SpecimenMode::numbers);
}

TEST(RecordedRun, TiltMarkStartsLeftOfTheBeamEntry) {
    struct Case {
        const char* tiltText;
        double tiltDeg;
        int startX;
    };
    // 10 tan(tilt), truncated: 60 deg 17.32 -> 17; 45 deg lands just below 10 with the
    // degree factor used here -> 9.
    const Case cases[] = {{"0", 0, 320}, {"45", 45, 311}, {"60", 60, 303}, {"30", 30, 315}};
    for (const Case& c : cases) {
        auto plot = seededRun();
        plot->parameters.tiltDeg = c.tiltDeg;
        std::snprintf(plot->parameters.tiltText, numberTextSize, "%s", c.tiltText);
        plot->parameters.ionCount = 1;
        RecordingSurface surface;
        plot->prepareRun(surface);
        plot->runTrajectories(surface);
        const RecordedCall mark = surface.callsOf(CallKind::drawColouredLine).at(0);
        EXPECT_TRUE(sameCall(mark, {CallKind::drawColouredLine, c.startX, 62, 320, 72, red}))
            << c.tiltDeg << ": " << mark.x0;
        EXPECT_NE(textsAt(surface, 5, 30).at(0).text.find(std::string("Tilt(deg)=") + c.tiltText),
                  std::string::npos);
    }
}

TEST(RecordedRun, SingleIonShowsNoProgress) {
    auto plot = seededRun();
    plot->parameters.ionCount = 1;
    RecordingSurface surface;
    plot->prepareRun(surface);
    plot->runTrajectories(surface);
    const auto progress = textsAt(surface, 150, 455);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].text, "Trajectory (100%)");
    EXPECT_EQ(progress[0].colour, white);
}

TEST(RecordedRun, ScaleBelowOneNanometreIsLabelledZero) {
    auto plot = seededRun();
    plot->parameters.ionCount = 1;
    RecordingSurface surface;
    plot->parameters.trajectoryZoom = 40;  // 20 nm at 100 %
    plot->prepareRun(surface);
    EXPECT_DOUBLE_EQ(plot->run.plotScaleNm(), 0.5);
    plot->runTrajectories(surface);
    EXPECT_TRUE(sameCall(surface.calls.at(4), {CallKind::drawLine, 30, 82, 130, 82, black}));
    EXPECT_EQ(textsAt(surface, 80, 92).at(0).text, "0 nm");
}

// Gold stops gallium within a few nm; near the cut-off some ions fall below the energy
// tables and are abandoned: they count as trajectories, show no progress and are not
// backscattered.
TEST(RecordedRun, AbandonedIonsCountWithoutProgressText) {
    auto plot = seededRun(3);
    plot->parameters.ionCount = 200;
    plot->parameters.targetZ = 79;
    plot->parameters.targetMass = 196.97;
    plot->parameters.densityGPerCc = 19.3;
    RecordingSurface surface;
    surface.size = {2000, 2000};  // room for every track: no question
    plot->prepareRun(surface);
    plot->runTrajectories(surface);
    const RangeStatistics& r = plot->run.statistics();
    EXPECT_GT(r.abandoned, 0u);
    EXPECT_EQ(r.drained, 0u);  // the window counts a drained ion as abandoned
    EXPECT_EQ(r.ions, 200u);
    EXPECT_EQ(r.stopped + r.backscattered + r.abandoned, 200u);
    EXPECT_EQ(textsAt(surface, 150, 1975).size(), 200 - r.abandoned);
    EXPECT_EQ(r.backscattered, static_cast<std::uint64_t>(plot->run.backscatterCount()));
    char result[64];
    formatBackscatterLine(result, sizeof result, plot->run.backscatterCount(), 200);
    EXPECT_EQ(textsAt(surface, 330, 1975).at(0).text, result);
}

// When the run's last ion is abandoned, no progress text follows the last one shown in red:
// the loop erases it before the result, so the finished picture keeps no "Trajectory (99%)".
TEST(RecordedRun, TheLastProgressTextIsErasedWhenTheLastIonIsAbandoned) {
    int lastAbandoned = 0;
    for (int seed = 1; seed <= 60; ++seed) {
        auto plot = seededRun(seed);
        plot->parameters.ionCount = 20;
        plot->parameters.beamVoltageKv = 100;
        plot->parameters.tiltDeg = 45;
        plot->parameters.targetZ = 79;
        plot->parameters.targetMass = 196.97;
        plot->parameters.densityGPerCc = 19.3;
        RecordingSurface surface;
        surface.size = {2000, 2000};  // room for every track: no question
        plot->prepareRun(surface);
        plot->runTrajectories(surface);
        const std::vector<RecordedCall> progress = textsAt(surface, 150, 1975);
        ASSERT_FALSE(progress.empty()) << seed;
        const bool sawTheLast = std::any_of(progress.begin(), progress.end(), [](const RecordedCall& c) {
            return c.text == "Trajectory (100%)";
        });
        lastAbandoned += sawTheLast ? 0 : 1;
        // The last text drawn there is white: at 100 %, or over the last one shown in red.
        EXPECT_EQ(progress.back().colour, white) << seed;
        if (!sawTheLast) {
            const auto lastRed = std::find_if(progress.rbegin(), progress.rend(),
                                              [](const RecordedCall& c) { return c.colour == red; });
            ASSERT_NE(lastRed, progress.rend()) << seed;
            EXPECT_EQ(progress.back().text, lastRed->text) << seed;
        }
    }
    EXPECT_GT(lastAbandoned, 0) << "no run ended on an abandoned ion";
}

class Interruption : public ::testing::Test {
protected:
    void run(std::function<int(RecordingSurface&, int)> escape) {
        plot = seededRun();
        surface.escapeScript = [this, escape](int poll) { return escape(surface, poll); };
        runCommand(*plot, surface, dialog);
    }
    std::unique_ptr<WindowRun> plot;
    FakeParametersDialog dialog;
    RecordingSurface surface;
};

TEST_F(Interruption, StopsAfterTheTrajectoryDuringWhichEscapeWasSeen) {
    // Escape held from the start of trajectory 37 on.
    run([](RecordingSurface& s, int) { return s.lastText == "Trajectory (36%)" ? 1 : 0; });
    EXPECT_EQ(plot->parameters.ionCount, 37);
    EXPECT_STREQ(plot->parameters.nText, "100");  // restored from the dialog's snapshot
    EXPECT_EQ(plot->run.statistics().ions, 37u);

    const auto progress = textsAt(surface, 150, 455);
    ASSERT_EQ(progress.size(), 38u);  // 37 in red, then the 37 % text erased in white
    EXPECT_EQ(progress[36].text, "Trajectory (37%)");
    EXPECT_EQ(progress[36].colour, red);
    EXPECT_EQ(progress[37].text, "Trajectory (37%)");
    EXPECT_EQ(progress[37].colour, white);

    const auto status = textsAt(surface, 5, 30);
    ASSERT_EQ(status.size(), 3u);  // drawn, erased, drawn with the number done
    const std::string head = "  Eo(kV)=30;  Ion=Ga (Gallium);  Specimen=Silicon;  Tilt(deg)=0;";
    EXPECT_EQ(status[1].text, head + "  Traj.No.=100");
    EXPECT_EQ(status[1].colour, white);
    EXPECT_EQ(status[2].text, head + "  Traj.No.=37");
    EXPECT_EQ(status[2].colour, black);

    char result[64];
    formatBackscatterLine(result, sizeof result, plot->run.backscatterCount(), 37);
    EXPECT_EQ(textsAt(surface, 330, 455).at(0).text, result);
}

TEST_F(Interruption, OnlyTheLastPollOfATrajectoryDecides) {
    // Escape seen at the first pass of trajectory 37 only.
    int pressedAt = 0;
    run([&](RecordingSurface& s, int poll) {
        if (pressedAt == 0 && s.lastText == "Trajectory (36%)") pressedAt = poll;
        return poll == pressedAt ? 1 : 0;
    });
    EXPECT_GT(pressedAt, 0);
    EXPECT_EQ(plot->parameters.ionCount, 100);
    EXPECT_EQ(plot->run.statistics().ions, 100u);
}

// A 200 x 200 client area: surface at 30, bottom limit 160, so many tracks leave it.
class OutOfFrame : public ::testing::Test {
protected:
    void run(std::deque<bool> answers) {
        plot = seededRun();
        plot->parameters.ionCount = 50;
        surface.size = {200, 200};
        surface.answers = std::move(answers);
        surface.onBeginPass = [this] {
            streamAtPass.push_back({plot->run.transport().stream().seedCounter, plot->run.transport().stream().randomPos});
        };
        runCommand(*plot, surface, dialog);
    }
    std::unique_ptr<WindowRun> plot;
    FakeParametersDialog dialog;
    RecordingSurface surface;
    std::vector<std::pair<int, int>> streamAtPass;
};

TEST_F(OutOfFrame, YesRestartsCoarserUntilAnsweredNo) {
    run({true, true, false});
    EXPECT_EQ(surface.countOf(CallKind::askRestartAtCoarserScale), 3);  // at every exit until the No
    EXPECT_EQ(surface.countOf(CallKind::beginRun), 1);
    EXPECT_EQ(surface.countOf(CallKind::beginPass), 3);
    EXPECT_EQ(surface.countOf(CallKind::endPass), 3);
    const auto labels = textsAt(surface, 80, 50);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].text, "20 nm");
    EXPECT_EQ(labels[1].text, "30 nm");
    EXPECT_EQ(labels[2].text, "45 nm");
    EXPECT_DOUBLE_EQ(plot->run.plotScaleNm(), 45);

    // The stream is not reseeded: the restarts begin where the stream stood.
    ASSERT_EQ(streamAtPass.size(), 3u);
    EXPECT_EQ(streamAtPass[0], std::make_pair(2, 0));
    EXPECT_NE(streamAtPass[1], streamAtPass[0]);
    EXPECT_NE(streamAtPass[2], streamAtPass[1]);

    // A pass cut short shows no result; the last one does, over all 50 ions.
    EXPECT_EQ(textsAt(surface, 330, 175).size(), 1u);
    EXPECT_EQ(plot->run.statistics().ions, 50u);
}

std::size_t firstQuestion(const RecordingSurface& surface) {
    auto at = std::find_if(surface.calls.begin(), surface.calls.end(), [](const RecordedCall& c) {
        return c.kind == CallKind::askRestartAtCoarserScale;
    });
    return static_cast<std::size_t>(at - surface.calls.begin());
}

TEST_F(OutOfFrame, YesEndsThePassAtOnceAndStartsOver) {
    run({true, false});
    const std::size_t q = firstQuestion(surface);
    ASSERT_LT(q, surface.calls.size());
    EXPECT_TRUE(sameCall(surface.calls[q - 1],
                         {CallKind::drawText, 300, 175, 0, 0, white, escapeHintText}));
    const CallKind after[] = {CallKind::endPass, CallKind::beginPass, CallKind::drawLine};
    for (std::size_t i = 0; i < std::size(after); ++i) {
        EXPECT_EQ(surface.calls[q + 1 + i].kind, after[i]) << i;
    }
}

TEST_F(OutOfFrame, NoRepairsTheWindowAndAsksNoMore) {
    run({false});
    EXPECT_EQ(surface.countOf(CallKind::askRestartAtCoarserScale), 1);
    EXPECT_EQ(surface.countOf(CallKind::beginPass), 1);
    EXPECT_DOUBLE_EQ(plot->run.plotScaleNm(), 20);
    const std::size_t q = firstQuestion(surface);
    ASSERT_LT(q, surface.calls.size());
    EXPECT_TRUE(sameCall(surface.calls[q + 1],
                         {CallKind::drawText, 300, 175, 0, 0, blue, escapeHintText}));
    EXPECT_EQ(plot->run.statistics().ions, 50u);  // every ion followed to its end
}

TEST_F(OutOfFrame, TextsFollowTheClientSizeTakenAfterTheQuestion) {
    // The window is made 300 x 250 while the question box is up.
    surface.sizeAtCapture = [] { return ClientSize{300, 250}; };
    run({false});
    const std::size_t q = firstQuestion(surface);
    ASSERT_LT(q, surface.calls.size());
    EXPECT_TRUE(sameCall(surface.calls[q + 1],
                         {CallKind::drawText, 300, 225, 0, 0, blue, escapeHintText}));
    EXPECT_EQ(textsAt(surface, 330, 225).size(), 1u);  // the result line, too
    EXPECT_EQ(plot->run.layout().areaWidth, 300);
}

// The question comes right after the first flight whose end pixel lies outside the frame (x
// beyond 10 pixels of either side, y beyond 10 pixels above the bottom limit, 40 above the
// bottom), and no sooner: over client sizes, zooms and seeds, so that many first exits land a
// pixel or two past a limit.
TEST(OutOfFrameCheck, AsksRightAfterTheFirstFlightEndingOutsideTheFrame) {
    const struct {
        int width, height;
        double zoom;
        int seed;
    } cases[] = {
        {200, 200, 1.0, 1}, {200, 200, 1.0, 2}, {201, 203, 1.0, 3},  {160, 120, 2.0, 4},
        {161, 121, 2.0, 5}, {99, 180, 3.0, 6},  {640, 480, 10.0, 7}, {641, 479, 10.0, 8},
        {300, 90, 1.5, 9},  {301, 91, 1.5, 10}, {120, 300, 4.0, 11}, {121, 301, 4.0, 12},
    };
    int asked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", seed " + std::to_string(c.seed));
        auto plot = seededRun(c.seed);
        plot->parameters.ionCount = 30;
        plot->parameters.trajectoryZoom = c.zoom;
        RecordingSurface surface;
        surface.size = {c.width, c.height};
        surface.answers = {false};
        plot->runSimulation(surface);
        const int bottomLimit = c.height - 40;
        auto outside = [&](const RecordedCall& line) {
            return line.x1 > c.width - 10 || line.x1 < 10 || line.y1 > bottomLimit - 10;
        };
        // The flights follow the tilt mark, the pass's first coloured line.
        std::size_t question = surface.calls.size(), firstOutside = surface.calls.size();
        bool tiltMarkSeen = false;
        for (std::size_t i = 0; i < surface.calls.size(); ++i) {
            const RecordedCall& call = surface.calls[i];
            if (call.kind == CallKind::askRestartAtCoarserScale) {
                question = i;
                break;
            }
            if (call.kind != CallKind::drawColouredLine) continue;
            if (!tiltMarkSeen) {
                tiltMarkSeen = true;
                continue;
            }
            if (firstOutside == surface.calls.size() && outside(call)) firstOutside = i;
        }
        if (question == surface.calls.size()) {
            EXPECT_EQ(firstOutside, surface.calls.size()) << "a flight left the frame unasked";
            continue;
        }
        ++asked;
        ASSERT_LT(firstOutside, question) << "asked before any flight left the frame";
        // Only the hint drawn in white lies between that flight and the question.
        EXPECT_EQ(question - firstOutside, 2u);
        EXPECT_EQ(surface.calls[firstOutside + 1].kind, CallKind::drawText);
    }
    EXPECT_GE(asked, 10);
}

TEST(PlotRuns, CopiedAndAssignedRunsRunAlike) {
    auto a = seededRun(5);
    a->parameters.ionCount = 20;
    NullSurface surface;
    a->prepareRun(surface);
    auto copy = std::make_unique<WindowRun>(*a);
    auto assigned = std::make_unique<WindowRun>();
    *assigned = *a;
    a->runTrajectories(surface);
    copy->runTrajectories(surface);
    assigned->runTrajectories(surface);
    EXPECT_EQ(copy->run.statistics(), a->run.statistics());
    EXPECT_EQ(assigned->run.statistics(), a->run.statistics());
}

TEST(PlotRuns, SameSeedSameRunSideBySide) {
    auto a = seededRun(77);
    auto b = seededRun(77);
    auto c = seededRun(78);
    RecordingSurface sa, sb, sc;
    a->prepareRun(sa);
    b->prepareRun(sb);
    c->prepareRun(sc);
    a->runTrajectories(sa);
    b->runTrajectories(sb);
    c->runTrajectories(sc);
    ASSERT_EQ(sa.calls.size(), sb.calls.size());
    for (std::size_t i = 0; i < sa.calls.size(); ++i) {
        ASSERT_TRUE(sameCall(sa.calls[i], sb.calls[i])) << i;
    }
    EXPECT_EQ(a->run.statistics(), b->run.statistics());
    EXPECT_NE(a->run.statistics(), c->run.statistics());
}

// Ga into Si at 30 keV, 2000 ions. Peer transport codes give a mean depth of 26.7 to
// 27.5 nm; this model ignores deflections below a half-angle of 0.573 degrees, uses a
// 25 eV cut-off and LSS electronic stopping, and lands higher (about 33 nm over 10000
// ions). The band 20 to 35 nm admits those model differences, while the statistical
// error at 2000 ions is about 0.3 nm (straggle about 13 nm / sqrt(2000)); a factor-two
// fault in a path length, a loss or a table would fall outside it.
TEST(PhysicsSanity, GalliumIntoSiliconMeanDepth) {
    auto plot = seededRun(1234);
    plot->parameters.ionCount = 2000;
    NullSurface surface;
    plot->prepareRun(surface);
    plot->runTrajectories(surface);
    const RangeStatistics& r = plot->run.statistics();
    EXPECT_EQ(r.ions, 2000u);
    EXPECT_GT(r.stopped, 1950u);
    EXPECT_TRUE(std::isfinite(r.rangeNm().value()));
    EXPECT_TRUE(std::isfinite(r.straggleNm().value()));
    EXPECT_TRUE(std::isfinite(r.lateralStraggleNm().value()));
    EXPECT_GT(r.rangeNm().value(), 20.0);
    EXPECT_LT(r.rangeNm().value(), 35.0);
    EXPECT_GT(r.straggleNm().value(), 5.0);
    EXPECT_LT(r.straggleNm().value(), 20.0);
    // A heavy ion on a light specimen hardly comes back (peers: none at all).
    EXPECT_LT(r.backscattered, 0.02 * r.ions);
    EXPECT_GE(r.maxDepthNm().value(), r.rangeNm().value());
}

}  // namespace
}  // namespace zephos

namespace zephos {
namespace {

// Near vacuum, every density the Parameters dialog takes (0 < Rho < 23) runs to its end:
// the scale bar's label is the length itself, every drawn point is defined and bounded, and
// the straggles scale with 1 / rho like the range instead of collapsing to 0 once the sums of
// squares would overflow. Below 1e-300 g/cc the physics holds at 1e-300.
TEST(RecordedRun, NearVacuumRunsToTheEndWithDefinedNumbers) {
    struct Case {
        const char* rhoText;
        const char* scaleLabel;
    };
    const Case cases[] = {{"2.34", "20 nm"},   {"1e-18", "4e+19 nm"}, {"1e-150", "4e+151 nm"},
                          {"1e-300", "4e+301 nm"}, {"5e-324", "4e+301 nm"}};
    double rangeTimesRho = 0;
    double straggleTimesRho = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rhoText);
        auto plot = seededRun(7);
        plot->parameters.densityGPerCc = readNumber(c.rhoText);
        ASSERT_GT(plot->parameters.densityGPerCc, 0);
        std::snprintf(plot->parameters.rhoText, numberTextSize, "%s", c.rhoText);
        plot->parameters.ionCount = 20;
        RecordingSurface surface;
        plot->prepareRun(surface);
        plot->runTrajectories(surface);
        const RangeStatistics& s = plot->run.statistics();
        EXPECT_EQ(s.ions, 20u);
        EXPECT_EQ(textsAt(surface, 80, 92).at(0).text, c.scaleLabel);
        for (const RecordedCall& line : surface.callsOf(CallKind::drawColouredLine)) {
            for (int v : {line.x0, line.y0, line.x1, line.y1}) {
                ASSERT_LE(std::abs(v), pixelLimit + 640);
            }
        }
        ASSERT_GT(s.stopped, 1u);
        const double rho = std::max(plot->parameters.densityGPerCc, minimumComputedDensity);
        EXPECT_TRUE(std::isfinite(s.straggleNm().value()));
        EXPECT_GT(s.straggleNm().value(), 0);
        EXPECT_GT(s.lateralStraggleNm().value(), 0);
        if (c.rhoText == std::string("1e-18")) {
            rangeTimesRho = s.rangeNm().value() * rho;
            straggleTimesRho = s.straggleNm().value() * rho;
        } else if (rangeTimesRho > 0) {
            EXPECT_NEAR(s.rangeNm().value() * rho / rangeTimesRho, 1, 1e-6);
            EXPECT_NEAR(s.straggleNm().value() * rho / straggleTimesRho, 1, 1e-6);
        }
    }
}

TEST(RunConstantsTest, IntegerConversionsAreDefinedForEveryDouble) {
    struct Case {
        double value;
        int rounded;
        int truncated;
    };
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    const Case cases[] = {{2.5, 3, 2},           {-2.5, -3, -2},         {0.49, 0, 0},
                          {nan, 0, 0},           {inf, INT_MAX, INT_MAX}, {-inf, INT_MIN, -INT_MAX},
                          {1e300, INT_MAX, INT_MAX}, {-1e300, INT_MIN, -INT_MAX},
                          {2147483647.4, INT_MAX, INT_MAX}};
    for (const Case& c : cases) {
        EXPECT_EQ(roundHalfAway(c.value), c.rounded) << c.value;
        EXPECT_EQ(truncateToInt(c.value), c.truncated) << c.value;
    }
    EXPECT_EQ(truncateToInt(1e9, pixelLimit), pixelLimit);
    EXPECT_EQ(truncateToInt(-1e9, pixelLimit), -pixelLimit);
    EXPECT_EQ(truncateToInt(-12.9, pixelLimit), -12);
}

}  // namespace
}  // namespace zephos
