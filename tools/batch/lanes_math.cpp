// The scalar lanes' transcendentals and the choice of the widest set at start.
#include "tools/batch/lanes_math.h"

#include <cmath>

namespace zephos::batch {
namespace {

constexpr int scalarWidth = 4;

void log10Scalar(double* v) {
    for (int i = 0; i < scalarWidth; ++i) v[i] = std::log10(v[i]);
}

void sincosScalar(const double* a, double* s, double* c) {
    for (int i = 0; i < scalarWidth; ++i) {
        s[i] = std::sin(a[i]);
        c[i] = std::cos(a[i]);
    }
}

void atan2Scalar(const double* y, const double* x, double* out) {
    for (int i = 0; i < scalarWidth; ++i) out[i] = std::atan2(y[i], x[i]);
}

}  // namespace

const LaneMath& scalarLaneMath() {
    static const LaneMath math{"scalar", scalarWidth, log10Scalar, sincosScalar, atan2Scalar};
    return math;
}

const LaneMath& bestLaneMath() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return avx512LaneMath();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return avx2LaneMath();
    return scalarLaneMath();
}

}  // namespace zephos::batch
