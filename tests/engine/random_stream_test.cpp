// The random stream: generator values, the seed from a clock reading, block rollover and
// the wrap of the seed counter, and the range of the deviates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/random_stream.h"

namespace zephos {
namespace {

double deviateOf(int raw) { return (raw + 0.5) / 32768.0; }

TEST(RandomGenerator, FirstRawValuesAfterSeeding) {
    RandomStream stream;
    stream.seedGenerator(1);
    const int expected[] = {346, 130, 10982, 1090, 11656};
    for (int value : expected) EXPECT_EQ(stream.nextRaw(), value);
    stream.seedGenerator(0);
    EXPECT_EQ(stream.nextRaw(), 0);
}

TEST(SeedFromClock, ClockReadings) {
    struct Case {
        int seconds, hundredths, seed;
    };
    // 59 s 99/100: 99000 + 10 x ceil(98.3353) + 9 = 99999, reduced by 3 x 32000.
    const Case cases[] = {{59, 99, 3999}, {0, 0, 0}, {0, 32, 3}, {30, 0, 510},
                          {1, 50, 18025}, {59, 0, 990}, {60, 99, 4019}};
    for (const Case& c : cases) {
        EXPECT_EQ(seedFromClockReading(c.seconds, c.hundredths), c.seed)
            << c.seconds << " s " << c.hundredths;
    }
    for (int s = 0; s < 60; ++s) {
        for (int h = 0; h < 100; ++h) {
            const int seed = seedFromClockReading(s, h);
            ASSERT_GE(seed, 0);
            ASSERT_LE(seed, 32000);
        }
    }
    const int now = seedFromClock();
    EXPECT_GE(now, 0);
    EXPECT_LE(now, 32000);
}

TEST(RandomStream, FirstBlockComesFromSeedPlusOne) {
    RandomStream stream;
    stream.start(0);
    EXPECT_EQ(stream.seedCounter, 1);
    RandomStream reference;
    reference.seedGenerator(1);
    // Every value of the block is used once, entry 0 included.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_DOUBLE_EQ(stream.nextUniform(), deviateOf(reference.nextRaw())) << i;
    }
    EXPECT_DOUBLE_EQ(deviateOf(346), (346 + 0.5) * 0.000030517578125);
}

TEST(RandomStream, DrawAfterABlockUsesTheNextSeed) {
    RandomStream stream;
    stream.start(41);
    for (int i = 0; i < 1000; ++i) stream.nextUniform();
    RandomStream reference;
    reference.seedGenerator(43);
    const int first = reference.nextRaw();
    EXPECT_DOUBLE_EQ(stream.nextUniform(), deviateOf(first));
    EXPECT_EQ(stream.seedCounter, 43);
    EXPECT_EQ(stream.randomPos, 1);
    EXPECT_DOUBLE_EQ(stream.nextUniform(), deviateOf(reference.nextRaw()));
}

TEST(RandomStream, SeedCounterWrapsToOne) {
    RandomStream stream;
    stream.start(32766);  // the first block comes from 32767
    EXPECT_EQ(stream.seedCounter, 32767);
    for (int i = 0; i < 1000; ++i) stream.nextUniform();
    stream.nextUniform();
    EXPECT_EQ(stream.seedCounter, 1);
    RandomStream fromOne;
    fromOne.start(0);
    EXPECT_EQ(stream.randomBuffer[999], fromOne.randomBuffer[999]);
}

TEST(RandomStream, BlocksMatchTheGeneratorStepByStep) {
    for (int seed : {1, 2, 777, 12345, 32766}) {
        RandomStream stream;
        stream.start(seed);
        RandomStream reference;
        reference.seedGenerator(seed + 1);
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(stream.randomBuffer[i], reference.nextRaw()) << i;
        EXPECT_EQ(stream.generatorState, reference.generatorState);
    }
}

TEST(RandomStream, ExponentialDrawIsMinusLogOfTheUniformDraw) {
    RandomStream a;
    RandomStream b;
    a.start(3);
    b.start(3);
    for (int i = 0; i < 2500; ++i) {
        const double e = a.nextExponential();
        const double u = b.nextUniform();
        ASSERT_EQ(e, -std::log(u)) << i;
        ASSERT_EQ(a.uniformDeviate, u);
        ASSERT_EQ(a.randomPos, b.randomPos);
    }
    EXPECT_NEAR(exponentialDeviateTable()[0], std::log(65536.0), 1e-12);
}

TEST(RandomStream, DeviatesNeverReachZeroOrOne) {
    RandomStream stream;
    stream.start(7);
    for (int i = 0; i < 200000; ++i) {
        const double u = stream.nextUniform();
        ASSERT_GE(u, 0.5 / 32768);
        ASSERT_LE(u, 32767.5 / 32768);
    }
}

// The chunk streams of the headless runner, checked against the rule as written: word n of
// chunk c is SplitMix64 at state key + (c x 2^40 + n + 1) x gamma, four raw values a word.
std::uint64_t splitMix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

TEST(ChunkStream, FollowsTheDocumentedRuleAcrossBlocks) {
    constexpr std::uint64_t gamma = 0x9E3779B97F4A7C15u;
    EXPECT_EQ(chunkSeedKey(5), splitMix(5 * gamma));
    const std::uint64_t key = chunkSeedKey(1234);
    for (std::uint64_t chunk : {0ull, 1ull, 999999ull}) {
        RandomStream stream;
        stream.start(9);  // a window stream before: startChunk leaves it behind
        stream.startChunk(key, chunk);
        for (int i = 0; i < 2600; ++i) {
            const std::uint64_t n = static_cast<std::uint64_t>(i / 4);
            const std::uint64_t word = splitMix(key + ((chunk << 40) + n + 1) * gamma);
            const int raw = static_cast<int>((word >> (16 * (i % 4))) & 0x7FFF);
            ASSERT_EQ(stream.nextDraw(), raw) << "chunk " << chunk << " draw " << i;
        }
        EXPECT_EQ(stream.seedCounter, 9 + 1 + 0);  // untouched by the chunk blocks
    }
    // Back to the window's stream: the blocks come from the seed counter again.
    RandomStream chunked;
    chunked.startChunk(key, 3);
    chunked.start(1);
    RandomStream plain;
    plain.start(1);
    for (int i = 0; i < 2500; ++i) ASSERT_EQ(chunked.nextUniform(), plain.nextUniform()) << i;
}

TEST(ChunkStream, NeighbouringChunksAndSeedsAreNotShiftedCopies) {
    // The window's stream from seed s + 1 is the stream from s shifted by one block; chunk
    // streams must not repeat each other at any shift within a few blocks.
    auto drawsOf = [](std::uint64_t key, std::uint64_t chunk) {
        RandomStream stream;
        stream.startChunk(key, chunk);
        std::vector<int> draws(4000);
        for (int& d : draws) d = stream.nextDraw();
        return draws;
    };
    const std::vector<std::vector<int>> streams = {
        drawsOf(chunkSeedKey(1), 0), drawsOf(chunkSeedKey(1), 1), drawsOf(chunkSeedKey(2), 0)};
    for (std::size_t a = 0; a < streams.size(); ++a) {
        for (std::size_t b = 0; b < streams.size(); ++b) {
            if (a == b) continue;
            for (int shift = 0; shift < 3000; shift += 1) {
                int same = 0;
                for (int i = 0; i < 32; ++i) same += streams[a][i] == streams[b][shift + i];
                ASSERT_LT(same, 4) << a << " vs " << b << " at " << shift;
            }
        }
    }
}

}  // namespace
}  // namespace zephos
