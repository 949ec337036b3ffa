// The run's random stream: a 32-bit linear congruential generator restarted for every
// block of 1000 raw values from the next value of a seed counter, and the uniform
// deviates taken one by one from the blocks. Also the clock-to-seed rule.
#pragma once

#include <cstdint>

namespace zephos {

inline constexpr int randomBlockSize = 1000;

// -ln u for each of the 32768 deviates u = (raw + 0.5) x 2^-15 the stream can give,
// computed once per process with the same log function, indexed by the raw value.
const double* exponentialDeviateTable();

struct RandomStream {
    int seedCounter = 0;                  // seed of the current block
    int randomBuffer[randomBlockSize] = {};  // raw outputs, 0 to 32767
    int randomPos = randomBlockSize;      // next unused entry of randomBuffer
    double uniformDeviate = 0.0;          // the last deviate drawn
    std::uint32_t generatorState = 0;

    void seedGenerator(int seed) { generatorState = static_cast<std::uint32_t>(seed); }

    // Multiplier 22695477, increment 1, modulo 2^32; the result is bits 16 to 30.
    int nextRaw() {
        generatorState = generatorState * 22695477u + 1u;
        return static_cast<int>((generatorState >> 16) & 0x7FFFu);
    }

    // Starts the next block from seedCounter + 1 (wrapping to 1 after 32767).
    void refillRandomBlock();

    // Sets seedCounter and fills the first block, which so comes from seed + 1.
    void start(int seed) {
        seedCounter = seed;
        refillRandomBlock();
    }

    const double* exponentialDeviates = exponentialDeviateTable();

    // A deviate strictly between 0 and 1: (raw + 0.5) x 2^-15.
    double nextUniform() {
        if (randomPos < randomBlockSize) {
            uniformDeviate = (randomBuffer[randomPos] + 0.5) * 0.000030517578125;
        } else {
            refillRandomBlock();
        }
        ++randomPos;
        return uniformDeviate;
    }

    // Draws like nextUniform (the deviate is left in uniformDeviate) and returns the raw
    // value it came from.
    int nextDraw() {
        if (randomPos >= randomBlockSize) refillRandomBlock();
        const int raw = randomBuffer[randomPos];
        uniformDeviate = (raw + 0.5) * 0.000030517578125;
        ++randomPos;
        return raw;
    }

    // Draws like nextUniform and returns -ln of the deviate, exactly as std::log gives it.
    double nextExponential() {
        if (randomPos >= randomBlockSize) refillRandomBlock();
        const int raw = randomBuffer[randomPos];
        uniformDeviate = (raw + 0.5) * 0.000030517578125;
        ++randomPos;
        return exponentialDeviates[raw];
    }
};

// The seed for a local time of day given as seconds (0 to 59) and hundredths (0 to 99);
// the result lies in 0 to 32000.
int seedFromClockReading(int seconds, int hundredths);

// The seed for the present local time of day.
int seedFromClock();

}  // namespace zephos
