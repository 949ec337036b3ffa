// 53-bit uniform deviates for the universal model, from the same SplitMix64 words as the
// chunk streams of engine/random_stream.h: chunk c of a seedKey is the same stretch of the
// sequence, but each 64-bit word gives one deviate of 53 bits.
#pragma once

#include <cstdint>

namespace zephos::universal {

struct UniformStream53 {
    static constexpr std::uint64_t gamma = 0x9E3779B97F4A7C15u;
    std::uint64_t state = 0;  // SplitMix64 state of the last word used

    void startChunk(std::uint64_t seedKey, std::uint64_t chunk) { state = seedKey + (chunk << 40) * gamma; }

    // SplitMix64 (Steele, Lea and Flood 2014): the next word of the sequence.
    std::uint64_t nextWord() {
        state += gamma;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

    // A deviate strictly between 0 and 1 of 53 bits: the word's top 52 bits k and a final
    // 1, (2k + 1) x 2^-53, exact in a double. (With the top 53 bits, k + 0.5 needs 54 bits
    // above 2^52 and rounds, to exactly 1 for the largest word.)
    double next() { return static_cast<double>(((nextWord() >> 12) << 1) | 1u) * 0x1p-53; }
};

}  // namespace zephos::universal
