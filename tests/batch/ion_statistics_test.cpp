// The merged results of zephos-batch against one stream's: the ends of one engine's ions
// accumulated whole and split by hand into parts merged in any order, the figures against
// plain sums, no figure over no ion, and a position that no sum could hold.
#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
}  // namespace zephos::batch
