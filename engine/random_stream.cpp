// Block refill of the random stream and the seed taken from the local time of day.
#include "engine/random_stream.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace zephos {

void RandomStream::refillRandomBlock() {
    randomPos = 0;
    if (seedCounter >= 32767) {
        seedCounter = 1;
    } else {
        ++seedCounter;
    }
    seedGenerator(seedCounter);
    // The state is kept in a local while the block is filled: the buffer's ints may alias
    // the unsigned state, which would otherwise be stored and reloaded for every value.
    std::uint32_t state = generatorState;
    for (int& raw : randomBuffer) {
        state = state * 22695477u + 1u;
        raw = static_cast<int>((state >> 16) & 0x7FFFu);
    }
    generatorState = state;
    // Entry 0 becomes the current deviate; the next draw still reads entry 0.
    uniformDeviate = (randomBuffer[0] + 0.5) * 0.000030517578125;
}

int seedFromClockReading(int seconds, int hundredths) {
    int c = static_cast<int>(std::ceil(seconds * 1.6667));
    int f = static_cast<int>(std::floor(hundredths * 0.1));
    int seed = 1000 * hundredths + 10 * c + f;
    for (;;) {
        while (seed > 32000) seed -= 32000;
        if (seed >= 0) return seed;
        seed += 40000;
    }
}

int seedFromClock() {
    auto now = std::chrono::system_clock::now();
    std::time_t wholeSeconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    if (std::tm* t = std::localtime(&wholeSeconds)) local = *t;
    auto sinceEpoch = now.time_since_epoch();
    long long millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000;
    if (millis < 0) millis += 1000;
    return seedFromClockReading(local.tm_sec, static_cast<int>(millis / 10));
}

}  // namespace zephos
