// The transcendental functions of the lanes engine, each over a whole set of lanes at once:
// SLEEF's vector functions (1-ulp variants) for 8 doubles on AVX-512 and 4 on AVX2, the
// standard library one lane after the other elsewhere. The kernels live in files of their
// own compiled for their instruction set, and the set is chosen once when the program runs.
#pragma once

namespace zephos::batch {

inline constexpr int maxLaneWidth = 8;

struct LaneMath {
    const char* name = "";  // "avx512", "avx2" or "scalar"
    int width = 4;          // lanes, at most maxLaneWidth
    // In place over width values.
    void (*log10)(double* values) = nullptr;
    // sines and cosines of width angles.
    void (*sincos)(const double* angles, double* sines, double* cosines) = nullptr;
    // atan2(y, x) over width pairs, into out.
    void (*atan2)(const double* y, const double* x, double* out) = nullptr;
};

// The widest set this processor runs (AVX-512F, then AVX2 with FMA, then scalar).
const LaneMath& bestLaneMath();
const LaneMath& scalarLaneMath();

// Defined in the kernels' own files.
const LaneMath& avx512LaneMath();
const LaneMath& avx2LaneMath();

}  // namespace zephos::batch
