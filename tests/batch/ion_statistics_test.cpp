// The merged results of zephos-batch against one stream's: the ends of one engine's ions
// accumulated whole and split by hand into parts merged in any order, the figures against
// plain sums, no figure over no ion, and a position that no sum could hold.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "batch/batch_run.h"
#include "engine/ion_statistics.h"

namespace zephos::batch {
namespace {

std::vector<IonEnd> ionEndsOf(const BatchOptions& options, int seed, int count) {
    auto transport = prepareTransport(options, seed);
    IonObserver unwatched;
    std::vector<IonEnd> ends;
    for (int i = 0; i < count; ++i) ends.push_back(transport->followIon(unwatched).value());
    return ends;
}

TEST(BatchStatistics, SplitStreamMergesToTheWholeStreamsFigures) {
    BatchOptions options;
    options.parameters.targetZ = 79;  // Ga into Au: stopped, drained and backscattered ions
    options.parameters.targetMass = 196.97;
    options.parameters.densityGPerCc = 19.3;
    const std::vector<IonEnd> ends = ionEndsOf(options, 17, 3000);
    const double unit = fixedPointUnit(10);

    RangeStatistics whole(unit);
    Distributions wholeBins(0.5);
    double sum = 0, sumSquares = 0;
    for (const IonEnd& end : ends) {
        whole.add(end);
        wholeBins.add(end);
        if (end.atRest()) {
            sum += end.zNm;
            sumSquares += end.zNm * end.zNm;
        }
    }
    ASSERT_GT(whole.drained, 0u);
    ASSERT_GT(whole.backscattered, 0u);

    // Cut at uneven places, merged in an order unlike the ions'.
    const std::size_t cuts[] = {0, 1, 700, 1901, 2999, 3000};
    std::vector<RangeStatistics> parts;
    std::vector<Distributions> binParts;
    for (std::size_t k = 0; k + 1 < std::size(cuts); ++k) {
        parts.emplace_back(unit);
        binParts.emplace_back(0.5);
        for (std::size_t i = cuts[k]; i < cuts[k + 1]; ++i) {
            parts.back().add(ends[i]);
            binParts.back().add(ends[i]);
        }
    }
    RangeStatistics merged(unit);
    Distributions mergedBins(0.5);
    for (std::size_t k : {3u, 0u, 4u, 2u, 1u}) {
        merged.merge(parts[k]);
        mergedBins.merge(binParts[k]);
    }
    EXPECT_TRUE(merged == whole);
    EXPECT_TRUE(mergedBins == wholeBins);
    EXPECT_EQ(merged.rangeNm(), whole.rangeNm());
    EXPECT_EQ(merged.straggleNm(), whole.straggleNm());
    EXPECT_EQ(merged.lateralStraggleNm(), whole.lateralStraggleNm());
    EXPECT_EQ(merged.maxDepthNm(), whole.maxDepthNm());
    EXPECT_EQ(merged.collisionsPerIon(), whole.collisionsPerIon());

    // The fixed-point figures agree with plain double sums.
    const double n = static_cast<double>(whole.atRest());
    const double mean = sum / n;
    EXPECT_NEAR(*whole.rangeNm(), mean, 1e-9 * mean);
    EXPECT_NEAR(*whole.straggleNm(), std::sqrt(sumSquares / n - mean * mean), 1e-8);
    EXPECT_EQ(wholeBins.atRest(), whole.atRest());
}

TEST(BatchStatistics, NoFigureOverNoIonAndNoneFromASumOutOfRange) {
    RangeStatistics none(fixedPointUnit(20));
    none.add({IonEndKind::backscattered, 1, 2, -3, 5, 100});
    none.add({IonEndKind::abandoned, 1, 2, 3, 5, 100});
    EXPECT_FALSE(none.rangeNm());
    EXPECT_FALSE(none.straggleNm());
    EXPECT_FALSE(none.lateralStraggleNm());
    EXPECT_FALSE(none.maxDepthNm());
    EXPECT_EQ(none.collisionsPerIon(), 5.0);

    // A position 2^40 plot scales out cannot be held: the figures go, never wrap round.
    RangeStatistics far(fixedPointUnit(20));
    far.add({IonEndKind::stopped, 0, 0, 10, 1, 0});
    far.add({IonEndKind::stopped, 0, 0, 20 * 1099511627776.0, 1, 0});
    EXPECT_FALSE(far.rangeNm());
    EXPECT_FALSE(far.straggleNm());
    EXPECT_EQ(far.atRest(), 2u);

    // Positions far out, 2^14 plot scales, still give the right figures.
    RangeStatistics many(fixedPointUnit(20));
    IonEnd edge{IonEndKind::drained, 20 * 16384.0, 0, 20 * 16384.0, 1, 0};
    for (int i = 0; i < 1000; ++i) many.add(edge);
    RangeStatistics total(fixedPointUnit(20));
    for (int i = 0; i < 40; ++i) total.merge(many);  // 40000 ions of about 2^91 units^2
    ASSERT_TRUE(total.rangeNm());
    EXPECT_DOUBLE_EQ(*total.rangeNm(), 20 * 16384.0);
    EXPECT_NEAR(*total.straggleNm(), 0.0, 1e-6);
}

// A run of fewer ions sums in a finer unit, a bit for each factor 4 short of 10^10 ions, and
// its squares still fit: 10^4 ions 2^14 plot scales out at 2^-41 of the scale.
TEST(BatchStatistics, FewerIonsSumInAFinerUnit) {
    const struct {
        std::uint64_t ions;
        int finerBits;
    } cases[] = {{10000000000ull, 0}, {2500000000ull, 1}, {10000, 9}, {40, 10}, {1, 10}};
    for (const auto& c : cases) {
        EXPECT_EQ(fixedPointUnit(20, c.ions), std::ldexp(fixedPointUnit(20), -c.finerBits)) << c.ions;
    }
    RangeStatistics many(fixedPointUnit(20, 10000));
    for (int i = 0; i < 10000; ++i) many.add({IonEndKind::stopped, 20 * 16384.0, 0, 20 * 16384.0, 1, 0});
    ASSERT_TRUE(many.rangeNm());
    EXPECT_DOUBLE_EQ(*many.rangeNm(), 20 * 16384.0);
    EXPECT_DOUBLE_EQ(*many.lateralStraggleNm(), 0.0);
}

// The standard errors each run reports against the scatter of its figure over 50 runs on
// independent seeds: with 50 runs the scatter itself is known to about 10%, so the bound
// of a factor 1.6 either way fails only a formula off in scale or in kind.
TEST(BatchStatistics, StandardErrorsMatchTheScatterOverIndependentSeeds) {
    BatchOptions options;
    options.parameters.targetZ = 79;  // Au: a backscatter fraction well away from 0 and 1
    options.parameters.targetMass = 196.97;
    options.parameters.densityGPerCc = 19.3;
    options.ionCount = 2000;
    RunControl control;
    control.threads = 2;
    constexpr int runs = 50;
    using Figure = std::optional<double> (RangeStatistics::*)() const;
    const std::pair<Figure, Figure> figures[] = {
        {&RangeStatistics::rangeNm, &RangeStatistics::rangeErrorNm},
        {&RangeStatistics::straggleNm, &RangeStatistics::straggleErrorNm},
        {&RangeStatistics::lateralStraggleNm, &RangeStatistics::lateralStraggleErrorNm},
        {&RangeStatistics::backscatterFraction, &RangeStatistics::backscatterFractionError},
    };
    std::vector<double> values[4], errors[4];
    for (int seed = 1; seed <= runs; ++seed) {
        const RangeStatistics s = runBatch(options, seed * 101, control).statistics;
        for (int f = 0; f < 4; ++f) {
            values[f].push_back((s.*figures[f].first)().value());
            errors[f].push_back((s.*figures[f].second)().value());
        }
    }
    for (int f = 0; f < 4; ++f) {
        double mean = 0, meanError = 0;
        for (int r = 0; r < runs; ++r) {
            mean += values[f][r] / runs;
            meanError += errors[f][r] / runs;
        }
        double scatter = 0;
        for (double v : values[f]) scatter += (v - mean) * (v - mean) / (runs - 1);
        scatter = std::sqrt(scatter);
        EXPECT_GT(meanError, 0) << "figure " << f;
        EXPECT_LT(scatter / meanError, 1.6) << "figure " << f << ": scatter " << scatter << ", error " << meanError;
        EXPECT_GT(scatter / meanError, 1 / 1.6) << "figure " << f << ": scatter " << scatter << ", error " << meanError;
    }
}

// The errors by hand for four ions at rest at depths 1, 2, 3 and 6 nm and x 0, 0, 0, 4 nm,
// and one backscattered: n = 4, mean 3, sigma^2 = 3.5, m4 = (16 + 1 + 0 + 81) / 4 = 24.5.
TEST(BatchStatistics, StandardErrorsOfASmallSetByHand) {
    RangeStatistics s(fixedPointUnit(10));
    for (double z : {1.0, 2.0, 3.0, 6.0}) s.add({IonEndKind::stopped, z == 6 ? 4.0 : 0.0, 0, z, 1, 0});
    s.add({IonEndKind::backscattered, 0, 0, 0, 1, 0});
    EXPECT_NEAR(*s.rangeErrorNm(), std::sqrt(3.5 / 3), 1e-9);
    EXPECT_NEAR(*s.straggleErrorNm(), std::sqrt((24.5 - 3.5 * 3.5) / 4) / (2 * std::sqrt(3.5)), 1e-6);
    // x: mean 1, sigma^2 = 3, m4 = (1 + 1 + 1 + 81) / 4 = 21.
    EXPECT_NEAR(*s.lateralStraggleErrorNm(), std::sqrt((21 - 9) / 4.0) / (2 * std::sqrt(3.0)), 1e-6);
    EXPECT_DOUBLE_EQ(*s.backscatterFraction(), 0.2);
    EXPECT_NEAR(*s.backscatterFractionError(), std::sqrt(0.2 * 0.8 / 5), 1e-12);

    RangeStatistics one(fixedPointUnit(10));
    one.add({IonEndKind::stopped, 0, 0, 5, 1, 0});
    EXPECT_FALSE(one.rangeErrorNm());
    EXPECT_FALSE(one.straggleErrorNm());
    EXPECT_FALSE(one.backscatterFractionError());
}

}  // namespace
}  // namespace zephos::batch
