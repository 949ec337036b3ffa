#include "engine/row_search.h"

#include <algorithm>

namespace zephos {

RowBuckets buildRowBuckets(const ScatteringTables& t, int lastEnergyRow) {
    RowBuckets b;
    const double* rows = t.crossSectionRows();
    b.rowsRise = t.searchSteps[0] == -50 && t.searchSteps[1] == -20 && t.searchSteps[2] == -5 &&
                 t.searchSteps[3] == -1 && t.angleCount >= 1 && t.angleCount + 1 <= angleTableRows &&
                 lastEnergyRow + t.angleCount <= crossSectionLastRow;
    for (int j = -crossSectionGuardRows; j < crossSectionLastRow; ++j) b.rowsRise &= rows[j] <= rows[j + 1];
    // From 24 octaves below the first row above 0 (below every rows[k] + x sought) to the
    // bucket of the last row.
    constexpr long long perOctave = 1LL << (52 - RowBuckets::shift);
    b.base = RowBuckets::bucketOf(rows[1] > 0 ? rows[1] : 1e-300) - 24 * perOctave;
    if (b.base < 0) b.base = 0;
    const long long last = RowBuckets::bucketOf(rows[crossSectionLastRow] > 0 ? rows[crossSectionLastRow] : 1e-300);
    b.count = std::max(1LL, last - b.base + 1);
    b.rowOfBucket.assign(static_cast<std::size_t>(b.count), -crossSectionGuardRows);
    int j = -crossSectionGuardRows;
    for (long long i = 0; i < b.count; ++i) {
        const std::uint64_t bits = static_cast<std::uint64_t>(b.base + i) << RowBuckets::shift;
        double least = 0;
        std::memcpy(&least, &bits, sizeof least);
        while (j < crossSectionLastRow && rows[j + 1] <= least) ++j;
        b.rowOfBucket[static_cast<std::size_t>(i)] = j;
    }
    return b;
}

}  // namespace zephos
