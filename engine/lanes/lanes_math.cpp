// The scalar lanes kernel (4 lanes in plain x86-64 code, the standard library's functions
// one lane after the other) and the choice of the kernel when the program starts.
#include "engine/lanes/lanes_math.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/run_records.h"
#include "engine/lanes/lanes_kernel.h"

namespace zephos::lanes {
namespace {

constexpr int W = 4;
typedef double vd __attribute__((vector_size(32)));
typedef long long vm __attribute__((vector_size(32)));
typedef int vi __attribute__((vector_size(16)));

inline vd vsqrt(vd v) {
    for (int i = 0; i < W; ++i) v[i] = std::sqrt(v[i]);
    return v;
}
inline vd gatherDoubles(const double* base, vi index) {
    vd v;
    for (int i = 0; i < W; ++i) v[i] = base[index[i]];
    return v;
}
inline vi gatherInts(const int* base, vi index) {
    vi v;
    for (int i = 0; i < W; ++i) v[i] = base[index[i]];
    return v;
}
inline unsigned laneBits(vm m) {
    unsigned bits = 0;
    for (int i = 0; i < W; ++i) bits |= m[i] != 0 ? 1u << i : 0u;
    return bits;
}
inline vd log10v(vd v) {
    for (int i = 0; i < W; ++i) v[i] = std::log10(v[i]);
    return v;
}
inline void sincosv(vd a, vd& s, vd& c) {
    for (int i = 0; i < W; ++i) {
        s[i] = std::sin(a[i]);
        c[i] = std::cos(a[i]);
    }
}
// The exact engine's own expression, so that this kernel follows its ions to the last bit.
inline vd angleOfSine(vd s) {
    for (int i = 0; i < W; ++i) s[i] = std::atan2(s[i], std::sqrt(1 - s[i] * s[i]));
    return s;
}

#define fillRawsTarget
constexpr bool exactArithmetic = true;
#include "engine/lanes/lanes_pass.h"

bool runs(const char* name) {
    __builtin_cpu_init();
    if (std::strcmp(name, "avx512") == 0) return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("fma");
    if (std::strcmp(name, "avx2") == 0) return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return std::strcmp(name, "scalar") == 0;
}

}  // namespace

const LaneMath& scalarLaneMath() {
    static const LaneMath math{"scalar", W, passLanes, fillRaws};
    return math;
}

const LaneMath* laneMathNamed(const char* name) {
    if (!runs(name)) return nullptr;
    if (std::strcmp(name, "avx512") == 0) return &avx512LaneMath();
    if (std::strcmp(name, "avx2") == 0) return &avx2LaneMath();
    return &scalarLaneMath();
}

const LaneMath& bestLaneMath() {
    for (const char* name : {"avx512", "avx2"}) {
        if (const LaneMath* math = laneMathNamed(name)) return *math;
    }
    return scalarLaneMath();
}

const LaneMath& chosenLaneMath() {
    static const LaneMath& chosen = [&]() -> const LaneMath& {
        const char* name = std::getenv("ZEPHOS_LANES");
        if (name == nullptr || *name == '\0') return bestLaneMath();
        if (const LaneMath* math = laneMathNamed(name)) return *math;
        const LaneMath& best = bestLaneMath();
        std::fprintf(stderr, "zephos-batch: ZEPHOS_LANES=%s is not a kernel this processor runs "
                     "(avx512, avx2 or scalar); running %s\n", name, best.name);
        return best;
    }();
    return chosen;
}

}  // namespace zephos::lanes
