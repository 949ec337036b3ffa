// The lanes' transcendentals on AVX-512: 8 doubles a call. Compiled with -mavx512f and
// called only when the processor has it.
#include <immintrin.h>
#include <sleef.h>

#include "tools/batch/lanes_math.h"

namespace zephos::batch {
namespace {

void log10x8(double* v) { _mm512_storeu_pd(v, Sleef_log10d8_u10avx512f(_mm512_loadu_pd(v))); }

void sincosx8(const double* a, double* s, double* c) {
    const Sleef___m512d_2 r = Sleef_sincosd8_u10avx512f(_mm512_loadu_pd(a));
    _mm512_storeu_pd(s, r.x);
    _mm512_storeu_pd(c, r.y);
}

void atan2x8(const double* y, const double* x, double* out) {
    _mm512_storeu_pd(out, Sleef_atan2d8_u10avx512f(_mm512_loadu_pd(y), _mm512_loadu_pd(x)));
}

}  // namespace

const LaneMath& avx512LaneMath() {
    static const LaneMath math{"avx512", 8, log10x8, sincosx8, atan2x8};
    return math;
}

}  // namespace zephos::batch
