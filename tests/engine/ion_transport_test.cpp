// The transport as its users see it: the flights it tells an observer, an ion ended early
// by the observer, the streams it runs on, and the window's run against the same ions
// followed without a plot.
#include <gtest/gtest.h>

#include <vector>

#include "engine/ion_transport.h"
#include "engine/plot_run.h"

namespace zephos {
namespace {

struct Flight {
    Position from, to;
    int pass;
};

// Records every flight and pass; ends the ion at flight number stopAt (from 1), if any.
class FlightLog : public IonObserver {
public:
    std::vector<Flight> flights;
    int passes = 0;
    int stopAt = 0;
    void passBegins() override { ++passes; }
    bool flew(const Position& from, const Position& to, double, int pass) override {
        flights.push_back({from, to, pass});
        return static_cast<int>(flights.size()) != stopAt;
    }
};

SimulationParameters goldIntoGold() {
    SimulationParameters p;  // Ga into Au: stopped, drained and backscattered ions
    p.targetZ = 79;
    p.targetMass = 196.97;
    p.densityGPerCc = 19.3;
    return p;
}

bool samePlace(const Position& a, const Position& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

TEST(IonTransport, FlightsChainFromTheStartToTheEnd) {
    IonTransport transport(goldIntoGold());
    transport.startStream(5);
    const IonStart start = ionStart(transport.prepared());
    ASSERT_FALSE(start.abandoned);
    int kinds[4] = {};
    for (int ion = 0; ion < 200; ++ion) {
        FlightLog log;
        const std::optional<IonEnd> end = transport.followIon(log);
        ASSERT_TRUE(end.has_value());
        kinds[static_cast<int>(end->kind)] += 1;
        ASSERT_FALSE(log.flights.empty());
        EXPECT_TRUE(samePlace(log.flights[0].from, {start.xNm, 0, start.zNm})) << ion;
        for (std::size_t k = 1; k < log.flights.size(); ++k) {
            ASSERT_TRUE(samePlace(log.flights[k].from, log.flights[k - 1].to)) << ion << " flight " << k;
            ASSERT_GT(log.flights[k].pass, log.flights[k - 1].pass);
        }
        const Position& last = log.flights.back().to;
        EXPECT_EQ(end->xNm, last.x);
        EXPECT_EQ(end->zNm, last.z);
        // Every pass but a stopped ion's last one makes a collision step.
        EXPECT_EQ(transport.lastCollisionSteps(),
                  end->kind == IonEndKind::backscattered ? log.passes : log.passes - 1);
        EXPECT_LE(end->collisions, static_cast<int>(log.flights.size()));
        if (end->kind == IonEndKind::backscattered) {
            EXPECT_LT(end->zNm, -start.maxImpactNm);
        }
        if (end->atRest()) {
            EXPECT_GE(end->energyEV, 0);
        }
    }
    EXPECT_GT(kinds[static_cast<int>(IonEndKind::stopped)], 0);
    EXPECT_GT(kinds[static_cast<int>(IonEndKind::drained)], 0);
    EXPECT_GT(kinds[static_cast<int>(IonEndKind::backscattered)], 0);
}

TEST(IonTransport, AnObserverEndsTheIonAndTheNextStartsAfresh) {
    IonTransport cut(SimulationParameters{});
    cut.startStream(9);
    FlightLog stopper;
    stopper.stopAt = 3;
    EXPECT_FALSE(cut.followIon(stopper).has_value());
    EXPECT_EQ(stopper.flights.size(), 3u);
    // The next ion starts from the beam again, on the stream where the cut one left it.
    FlightLog log;
    const IonEnd next = cut.followIon(log).value();
    EXPECT_EQ(log.flights.at(0).pass, 1);
    EXPECT_EQ(log.flights.at(0).from.z, ionStart(cut.prepared()).zNm);
    EXPECT_GT(next.collisions, 0);
}

TEST(IonTransport, ChunkStreamsDependOnTheirChunkAlone) {
    auto endsOf = [](std::uint64_t chunk, bool first) {
        IonTransport t(goldIntoGold());
        t.startStream(1);
        IonObserver unwatched;
        if (!first) t.followIon(unwatched);  // a different stream position before the chunk
        t.startChunkStream(chunkSeedKey(4), chunk);
        std::vector<double> z;
        // Watched or not, the transport follows the same ions.
        for (int i = 0; i < 20; ++i) z.push_back(first ? t.followIon().zNm : t.followIon(unwatched)->zNm);
        return z;
    };
    EXPECT_EQ(endsOf(3, true), endsOf(3, false));
    EXPECT_NE(endsOf(3, true), endsOf(4, true));
}

// The window's run follows the very ions of a transport on its seed, and counts them into
// the same statistics (a drained ion counted as abandoned).
TEST(IonTransport, TheWindowsRunFollowsTheTransportsIons) {
    SimulationParameters p = goldIntoGold();
    p.ionCount = 300;
    const SimulationParameters snapshot = p;
    PlotRun run;
    run.setFixedSeed(12);
    NullSurface surface({4000, 4000});
    run.runSimulation(surface, p, snapshot);

    IonTransport transport(goldIntoGold());
    transport.startStream(12);
    RangeStatistics expected(fixedPointUnit(transport.constants().plotScaleNm, 300));
    IonObserver unwatched;
    int backscattered = 0;
    for (int i = 0; i < 300; ++i) {
        IonEnd end = transport.followIon(unwatched).value();
        if (end.kind == IonEndKind::drained) end.kind = IonEndKind::abandoned;
        if (end.kind == IonEndKind::backscattered) ++backscattered;
        expected.add(end);
    }
    EXPECT_EQ(run.statistics(), expected);
    EXPECT_EQ(run.backscatterCount(), backscattered);
    EXPECT_GT(expected.abandoned, 0u);
}

}  // namespace
}  // namespace zephos
