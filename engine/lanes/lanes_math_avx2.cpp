// The lanes kernel on AVX2: 4 lanes a vector, SLEEF's AVX2 functions. Compiled with -mavx2
// -mfma -ffp-contract=off (no fused multiply-adds: each operation rounds as the exact
// engine's does) and called only when the processor has them; it uses no inline function
// of another file, so no code built for AVX2 is shared with the rest of the program.
// GCC 12 warns of the unset pass-through operand its own AVX2 header hands the gather
// builtins; the operand is never read.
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

constexpr int W = 4;
typedef double vd __attribute__((vector_size(32)));
typedef long long vm __attribute__((vector_size(32)));
typedef int vi __attribute__((vector_size(16)));

inline vd vsqrt(vd v) { return (vd)_mm256_sqrt_pd((__m256d)v); }
inline vd gatherDoubles(const double* base, vi index) { return (vd)_mm256_i32gather_pd(base, (__m128i)index, 8); }
inline vi gatherInts(const int* base, vi index) { return (vi)_mm_i32gather_epi32(base, (__m128i)index, 4); }
inline unsigned laneBits(vm m) { return static_cast<unsigned>(_mm256_movemask_pd((__m256d)m)); }
inline vd log10v(vd v) { return (vd)Sleef_log10d4_u10avx2((__m256d)v); }
inline void sincosv(vd a, vd& s, vd& c) {
    const Sleef___m256d_2 r = Sleef_sincosd4_u35avx2((__m256d)a);
    s = (vd)r.x;
    c = (vd)r.y;
}
// asin(s) is the angle atan2(s, sqrt(1 - s^2)) for |s| < 1, in one call instead of a square
// root and an atan2; only the last bits of an angle may differ.
inline vd angleOfSine(vd s) { return (vd)Sleef_asind4_u35avx2((__m256d)s); }

#define fillRawsTarget
constexpr bool exactArithmetic = false;
#include "engine/lanes/lanes_pass.h"

}  // namespace

const LaneMath& avx2LaneMath() {
    static const LaneMath math{"avx2", W, passLanes, fillRaws};
    return math;
}

}  // namespace zephos::lanes
