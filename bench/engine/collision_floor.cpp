// The collision floor: a stripped collision with the same transcendental work and table
// reads as the engine's, and none of its bookkeeping.
#include "bench/engine/collision_floor.h"

#include <cmath>

namespace zephos::bench {

CollisionFloor::CollisionFloor() {
    for (int j = 0; j < 2400; ++j) table[j] = std::pow(10.0, j / 400.0) - 1.0;
}

double CollisionFloor::uniform() {
    if (position >= 1000) {
        state = static_cast<unsigned>(++seed);
        for (int& raw : buffer) {
            state = state * 22695477u + 1u;
            raw = static_cast<int>((state >> 16) & 0x7fffu);
        }
        position = 0;
    }
    return (buffer[position++] + 0.5) * (1.0 / 32768.0);
}

double CollisionFloor::run(long n) {
    static const int steps[4] = {-50, -20, -5, -1};
    for (long i = 0; i < n; ++i) {
        int k = static_cast<int>((3 - std::log10(eps)) * 200 + 0.5);
        if (k < 0) k = 0;
        if (k > 1990) k = 1990;
        const double maxImpact2 = table[k + 400] - table[k];
        double impact2 = uniform() * maxImpact2;
        const double phi = 2 * 3.1415927 * uniform();
        impact2 = uniform() * maxImpact2;
        int j = k + 400;
        for (int s = 0; s < 4; ++s) {
            const int d = steps[s];
            do {
                j += d;
            } while (j > k && table[j] - table[k] > impact2);
            if (s < 3) j -= d;
        }
        const double cosLab = 1.0 - 1e-3 * (j - k);
        const double sinLab = std::sqrt(1 - cosLab * cosLab);
        const double correction = std::sqrt(uniform());
        double newCos = std::cos(phi) * sinPolar * sinLab + cosPolar * cosLab;
        if (newCos > 1) newCos = 1;
        if (newCos < -1) newCos = -1;
        const double newSin = std::sqrt(1 - newCos * newCos);
        double sa = std::sin(phi) * sinLab / (newSin + 1e-30);
        if (sa > 1) sa = 1;
        if (sa < -1) sa = -1;
        azimuth += std::atan2(sa, std::sqrt(1 - sa * sa));
        cosPolar = newCos;
        sinPolar = newSin;
        const double length = -std::log(uniform()) * 0.6;
        const double loss = std::sqrt(eps) * 1e-4 * length;
        x += std::cos(azimuth) * length * sinPolar;
        y += std::sin(azimuth) * length * sinPolar;
        z += length * cosPolar;
        eps -= loss;
        if (eps < 0.001) eps = 0.16;
        sum += correction;
    }
    return x + y + z + sum;
}

}  // namespace zephos::bench
