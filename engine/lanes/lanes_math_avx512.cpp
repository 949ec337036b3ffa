// The lanes kernel on AVX-512: 8 lanes a vector, SLEEF's AVX-512 functions. Compiled with
// -mavx512f -mfma -ffp-contract=off (no fused multiply-adds: each operation rounds as the
// exact engine's does; -mtune only orders the instructions) and called only when the processor has them; it uses no inline
// function of another file, so no code built for AVX-512 is shared with the rest of the
// program.
// GCC 12 warns of the unset pass-through operand its own AVX-512 header hands the gather
// and square root builtins; the operand is never read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#include <sleef.h>

#include "engine/run_records.h"
#include "engine/lanes/lanes_kernel.h"

namespace zephos::lanes {
namespace {

constexpr int W = 8;
typedef double vd __attribute__((vector_size(64)));
typedef long long vm __attribute__((vector_size(64)));
typedef int vi __attribute__((vector_size(32)));

inline vd vsqrt(vd v) { return (vd)_mm512_sqrt_pd((__m512d)v); }
inline vd gatherDoubles(const double* base, vi index) {
    return (vd)_mm512_i32gather_pd((__m256i)index, base, 8);
}
inline vi gatherInts(const int* base, vi index) { return (vi)_mm256_i32gather_epi32(base, (__m256i)index, 4); }
inline unsigned laneBits(vm m) { return _mm512_test_epi64_mask((__m512i)m, (__m512i)m); }
inline vd log10v(vd v) { return (vd)Sleef_log10d8_u10avx512f((__m512d)v); }
inline void sincosv(vd a, vd& s, vd& c) {
    const Sleef___m512d_2 r = Sleef_sincosd8_u35avx512f((__m512d)a);
    s = (vd)r.x;
    c = (vd)r.y;
}
// asin(s) is the angle atan2(s, sqrt(1 - s^2)) for |s| < 1, in one call instead of a square
// root and an atan2; only the last bits of an angle may differ.
inline vd angleOfSine(vd s) { return (vd)Sleef_asind8_u35avx512f((__m512d)s); }

// AVX-512DQ's 64-bit multiply for the streams' words; the pass itself is built without it,
// which GCC 12 schedules better.
#define fillRawsTarget __attribute__((target("avx512dq")))
constexpr bool exactArithmetic = false;
#include "engine/lanes/lanes_pass.h"

}  // namespace

const LaneMath& avx512LaneMath() {
    static const LaneMath math{"avx512", W, passLanes, fillRaws};
    return math;
}

}  // namespace zephos::lanes
