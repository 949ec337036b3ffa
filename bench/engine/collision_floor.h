// The floor for the cost of one collision of our transport model: only the dependent
// chain that every collision must do (energy row by log10, five uniform draws from a
// block, a stepped search over a 2400-row table, the lab-frame rotation, the exponential
// flight, the position update), with nothing else. Kept beside the engine benchmark so
// that both are measured in the same run.
#pragma once

namespace zephos::bench {

struct CollisionFloor {
    double table[2400];
    int buffer[1000];
    int position = 1000;
    unsigned state = 1;
    int seed = 1;
    double eps = 0.16, cosPolar = 1, sinPolar = 0, azimuth = 0, x = 0, y = 0, z = 0, sum = 0;

    CollisionFloor();
    double uniform();
    // Runs n collisions; returns a value depending on all of them.
    double run(long n);
};

}  // namespace zephos::bench
