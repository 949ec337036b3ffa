// The lanes' transcendentals on AVX2: 4 doubles a call. Compiled with -mavx2 -mfma and
// called only when the processor has them.
#include <immintrin.h>
#include <sleef.h>

#include "tools/batch/lanes_math.h"

namespace zephos::batch {
namespace {

void log10x4(double* v) { _mm256_storeu_pd(v, Sleef_log10d4_u10avx2(_mm256_loadu_pd(v))); }

void sincosx4(const double* a, double* s, double* c) {
    const Sleef___m256d_2 r = Sleef_sincosd4_u10avx2(_mm256_loadu_pd(a));
    _mm256_storeu_pd(s, r.x);
    _mm256_storeu_pd(c, r.y);
}

void atan2x4(const double* y, const double* x, double* out) {
    _mm256_storeu_pd(out, Sleef_atan2d4_u10avx2(_mm256_loadu_pd(y), _mm256_loadu_pd(x)));
}

}  // namespace

const LaneMath& avx2LaneMath() {
    static const LaneMath math{"avx2", 4, log10x4, sincosx4, atan2x4};
    return math;
}

}  // namespace zephos::batch
