// Exact fixed-point range statistics and the distributions of the ions at rest.
#include "engine/ion_statistics.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace zephos {
namespace {

constexpr double twoTo62 = 4611686018427387904.0;

bool addChecked(ExactSum& sum, ExactSum value) { return !__builtin_add_overflow(sum, value, &sum); }

// A value's own bytes: the reader is the same build on the same kind of machine.
template <typename T>
void put(std::string& out, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
bool take(std::string_view& in, T& value) {
    if (in.size() < sizeof value) return false;
    std::memcpy(&value, in.data(), sizeof value);
    in.remove_prefix(sizeof value);
    return true;
}

void putCounts(std::string& out, const std::map<long long, std::uint64_t>& counts) {
    put(out, static_cast<std::uint64_t>(counts.size()));
    for (const auto& [bin, count] : counts) {
        put(out, bin);
        put(out, count);
    }
}

bool takeCounts(std::string_view& in, std::map<long long, std::uint64_t>& counts) {
    std::uint64_t size = 0;
    if (!take(in, size) || size > in.size() / (sizeof(long long) + sizeof(std::uint64_t))) return false;
    counts.clear();
    for (std::uint64_t i = 0; i < size; ++i) {
        long long bin = 0;
        std::uint64_t count = 0;
        if (!take(in, bin) || !take(in, count)) return false;
        counts.emplace_hint(counts.end(), bin, count);
    }
    return true;
}

}  // namespace

const char* endName(IonEndKind kind) {
    switch (kind) {
    case IonEndKind::stopped: return "stopped";
    case IonEndKind::drained: return "drained";
    case IonEndKind::backscattered: return "backscattered";
    case IonEndKind::abandoned: return "abandoned";
    }
    return "abandoned";
}

double fixedPointUnit(double plotScaleNm) {
    int exponent = 0;
    std::frexp(plotScaleNm, &exponent);  // plotScaleNm <= 2^exponent
    return std::ldexp(1.0, exponent - 32);
}

double fixedPointUnit(double plotScaleNm, std::uint64_t ions) {
    int finer = 0;
    for (std::uint64_t room = ions; finer < 10 && room > 0 && room <= 10000000000ull / 4; room *= 4) ++finer;
    return std::ldexp(fixedPointUnit(plotScaleNm), -finer);
}

void RangeStatistics::addValue(double valueNm, ExactSum& sum, ExactSum& sumSquared) {
    const double scaled = std::nearbyint(valueNm / unitNm_);
    if (!(std::fabs(scaled) < twoTo62)) {
        outOfRange_ = true;
        return;
    }
    const ExactSum q = static_cast<long long>(scaled);
    if (!addChecked(sum, q) || !addChecked(sumSquared, q * q)) outOfRange_ = true;
}

// 2^20: a position within 2^11 plot scales of the origin then fits 31 bits at the coarse
// unit of a run of 10^10 ions (and within 2^6 at the finest unit of a short run), so that
// 10^10 fourth powers fit 127 bits; the coarse positions still resolve 2^-12 plot scales.
constexpr double momentsUnitFactor = 1048576.0;

void RangeStatistics::addMoments(double valueNm, Moments& moments) {
    const double scaled = std::nearbyint(valueNm / (unitNm_ * momentsUnitFactor));
    if (!(std::fabs(scaled) < twoTo62)) {
        momentsOutOfRange_ = true;
        return;
    }
    const ExactSum q = static_cast<long long>(scaled);
    ExactSum power = 1;
    for (ExactSum& sum : moments.sums) {
        if (__builtin_mul_overflow(power, q, &power) || !addChecked(sum, power)) {
            momentsOutOfRange_ = true;
            return;
        }
    }
}

void RangeStatistics::add(const IonEnd& end) {
    ++ions;
    collisions += static_cast<std::uint64_t>(end.collisions > 0 ? end.collisions : 0);
    switch (end.kind) {
    case IonEndKind::stopped: ++stopped; break;
    case IonEndKind::drained: ++drained; break;
    case IonEndKind::backscattered: ++backscattered; return;
    case IonEndKind::abandoned: ++abandoned; return;
    }
    addValue(end.zNm, sumDepth_, sumDepthSquared_);
    addValue(end.xNm, sumLateral_, sumLateralSquared_);
    addMoments(end.zNm, moments_[0]);
    addMoments(end.xNm, moments_[1]);
    if (!maxDepthNm_ || end.zNm > *maxDepthNm_) maxDepthNm_ = end.zNm;
}

void RangeStatistics::merge(const RangeStatistics& other) {
    ions += other.ions;
    stopped += other.stopped;
    drained += other.drained;
    backscattered += other.backscattered;
    abandoned += other.abandoned;
    collisions += other.collisions;
    outOfRange_ = outOfRange_ || other.outOfRange_ || unitNm_ != other.unitNm_;
    for (auto [sum, part] : {std::pair{&sumDepth_, other.sumDepth_},
                             std::pair{&sumDepthSquared_, other.sumDepthSquared_},
                             std::pair{&sumLateral_, other.sumLateral_},
                             std::pair{&sumLateralSquared_, other.sumLateralSquared_}}) {
        if (!addChecked(*sum, part)) outOfRange_ = true;
    }
    momentsOutOfRange_ = momentsOutOfRange_ || other.momentsOutOfRange_;
    for (int m = 0; m < 2; ++m) {
        for (int k = 0; k < 4; ++k) {
            if (!addChecked(moments_[m].sums[k], other.moments_[m].sums[k])) momentsOutOfRange_ = true;
        }
    }
    if (other.maxDepthNm_ && (!maxDepthNm_ || *other.maxDepthNm_ > *maxDepthNm_)) {
        maxDepthNm_ = other.maxDepthNm_;
    }
}

std::optional<double> RangeStatistics::mean(ExactSum sum) const {
    if (atRest() == 0 || outOfRange_) return std::nullopt;
    return static_cast<double>(static_cast<long double>(sum) / atRest() * unitNm_);
}

std::optional<double> RangeStatistics::deviation(ExactSum sum, ExactSum sumSquared) const {
    if (atRest() == 0 || outOfRange_) return std::nullopt;
    const long double n = static_cast<long double>(atRest());
    const long double m = static_cast<long double>(sum) / n;
    const long double variance = static_cast<long double>(sumSquared) / n - m * m;
    return variance > 0 ? static_cast<double>(std::sqrt(variance) * unitNm_) : 0.0;
}

std::optional<double> RangeStatistics::deviationError(ExactSum sum, ExactSum sumSquared,
                                                      const Moments& moments) const {
    const std::optional<double> sigma = deviation(sum, sumSquared);
    if (!sigma || atRest() < 2 || momentsOutOfRange_) return std::nullopt;
    if (*sigma == 0) return 0.0;
    // The central moments from the raw ones of the coarse positions, in coarse units.
    const long double n = static_cast<long double>(atRest());
    const long double m = static_cast<long double>(moments.sums[0]) / n;
    const long double r2 = static_cast<long double>(moments.sums[1]) / n;
    const long double r3 = static_cast<long double>(moments.sums[2]) / n;
    const long double r4 = static_cast<long double>(moments.sums[3]) / n;
    const long double m2 = r2 - m * m;
    const long double m4 = r4 - 4 * m * r3 + 6 * m * m * r2 - 3 * m * m * m * m;
    const long double varianceOfVariance = (m4 - m2 * m2) / n;
    if (!(varianceOfVariance > 0)) return 0.0;
    const long double unit = static_cast<long double>(unitNm_) * momentsUnitFactor;
    return static_cast<double>(std::sqrt(varianceOfVariance) * unit * unit / (2 * static_cast<long double>(*sigma)));
}

std::optional<double> RangeStatistics::rangeErrorNm() const {
    const std::optional<double> sigma = straggleNm();
    if (!sigma || atRest() < 2) return std::nullopt;
    return *sigma / std::sqrt(static_cast<double>(atRest() - 1));  // s / sqrt(n)
}
std::optional<double> RangeStatistics::straggleErrorNm() const {
    return deviationError(sumDepth_, sumDepthSquared_, moments_[0]);
}
std::optional<double> RangeStatistics::lateralStraggleErrorNm() const {
    return deviationError(sumLateral_, sumLateralSquared_, moments_[1]);
}
std::optional<double> RangeStatistics::backscatterFraction() const {
    if (ions == 0) return std::nullopt;
    return static_cast<double>(backscattered) / static_cast<double>(ions);
}
std::optional<double> RangeStatistics::backscatterFractionError() const {
    if (ions < 2) return std::nullopt;
    const double p = *backscatterFraction();
    return std::sqrt(p * (1 - p) / static_cast<double>(ions));
}

std::optional<double> RangeStatistics::rangeNm() const { return mean(sumDepth_); }
std::optional<double> RangeStatistics::straggleNm() const {
    return deviation(sumDepth_, sumDepthSquared_);
}
std::optional<double> RangeStatistics::lateralStraggleNm() const {
    return deviation(sumLateral_, sumLateralSquared_);
}
std::optional<double> RangeStatistics::maxDepthNm() const {
    if (atRest() == 0) return std::nullopt;
    return maxDepthNm_;
}
std::optional<double> RangeStatistics::collisionsPerIon() const {
    if (ions == 0) return std::nullopt;
    return static_cast<double>(collisions) / static_cast<double>(ions);
}

void RangeStatistics::appendBytes(std::string& out) const {
    for (std::uint64_t count : {ions, stopped, drained, backscattered, abandoned, collisions}) put(out, count);
    put(out, unitNm_);
    for (ExactSum sum : {sumDepth_, sumDepthSquared_, sumLateral_, sumLateralSquared_}) put(out, sum);
    for (const Moments& moments : moments_) {
        for (ExactSum sum : moments.sums) put(out, sum);
    }
    put(out, static_cast<char>(momentsOutOfRange_));
    put(out, static_cast<char>(maxDepthNm_.has_value()));
    put(out, maxDepthNm_.value_or(0.0));
    put(out, static_cast<char>(outOfRange_));
}

bool RangeStatistics::fromBytes(std::string_view& in) {
    char hasMax = 0, outOfRange = 0, momentsOutOfRange = 0;
    double maxDepth = 0;
    const bool read = take(in, ions) && take(in, stopped) && take(in, drained) && take(in, backscattered) &&
                      take(in, abandoned) && take(in, collisions) && take(in, unitNm_) && take(in, sumDepth_) &&
                      take(in, sumDepthSquared_) && take(in, sumLateral_) && take(in, sumLateralSquared_) &&
                      take(in, moments_[0].sums) && take(in, moments_[1].sums) && take(in, momentsOutOfRange) &&
                      take(in, hasMax) && take(in, maxDepth) && take(in, outOfRange);
    if (!read) return false;
    maxDepthNm_ = hasMax ? std::optional<double>(maxDepth) : std::nullopt;
    outOfRange_ = outOfRange != 0;
    momentsOutOfRange_ = momentsOutOfRange != 0;
    return true;
}

void Distributions::appendBytes(std::string& out) const {
    put(out, binNm_);
    put(out, atRest_);
    put(out, outside_);
    for (const auto* counts : {&depth_, &lateral_, &radial_}) putCounts(out, *counts);
}

bool Distributions::fromBytes(std::string_view& in) {
    return take(in, binNm_) && take(in, atRest_) && take(in, outside_) && takeCounts(in, depth_) &&
           takeCounts(in, lateral_) && takeCounts(in, radial_);
}

void Distributions::add(const IonEnd& end) {
    if (!end.atRest()) return;
    ++atRest_;
    const double radial = std::sqrt(end.xNm * end.xNm + end.yNm * end.yNm);
    const double bins[3] = {std::floor(end.zNm / binNm_), std::floor(end.xNm / binNm_),
                            std::floor(radial / binNm_)};
    for (double bin : bins) {
        if (!(std::fabs(bin) < twoTo62)) {
            ++outside_;
            return;
        }
    }
    ++depth_[static_cast<long long>(bins[0])];
    ++lateral_[static_cast<long long>(bins[1])];
    ++radial_[static_cast<long long>(bins[2])];
}

void Distributions::merge(const Distributions& other) {
    atRest_ += other.atRest_;
    outside_ += other.outside_;
    for (auto [mine, theirs] : {std::pair{&depth_, &other.depth_}, std::pair{&lateral_, &other.lateral_},
                                std::pair{&radial_, &other.radial_}}) {
        for (const auto& [bin, count] : *theirs) (*mine)[bin] += count;
    }
}

}  // namespace zephos
