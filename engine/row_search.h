// The cross-section row search of a collision in the table regime: the first row, stepping
// down from energy row k + angleCount, whose cross-section above row k does not exceed the
// sampled (p/a)^2. The exact engine and the lanes find the same row by one rule.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/run_records.h"

namespace zephos {

// The stepped search as the model states it: stages of -50, -20, -5 and -1 rows from
// start, each stage but the last stepping back once its comparison fails; a false
// comparison (also NaN) ends a stage.
inline int steppedRowSearch(const ScatteringTables& t, int k, int start, double x) {
    const double* rows = t.crossSectionRows();
    const double above = rows[k];
    int j = start;
    for (int i = 0; i < 4; ++i) {
        const int d = t.searchSteps[i];
        do {
            j += d;
        } while (rows[j] - above > x);
        if (i < 3) j -= d;
    }
    return j;
}

// On rows that never decrease, the stepped search from k + angleCount with x >= 0 ends on
// the last row j from k to k + angleCount - 1 with rows[j] - rows[k] <= x (which holds at
// k itself). That row is found from the bucket of rows[k] + x: the bits of a positive
// double above `shift` rise with it, 2^(52 - shift) buckets an octave (about four a table
// row), and rowOfBucket[b] is the last row not above the least value of bucket base + b.
// The bucket's row is only a start; a short walk on the search's own comparison ends on
// the very row.
struct RowBuckets {
    static constexpr int shift = 44;
    bool rowsRise = false;  // the rows never decrease and the steps are the model's
    long long base = 0;
    long long count = 0;
    std::vector<int> rowOfBucket;

    static long long bucketOf(double v) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return static_cast<long long>(bits >> shift);
    }

    // The bucket's row for the value sought v, held to the buckets' range.
    int startRow(double v) const {
        long long b = bucketOf(v) - base;
        if (b < 0) b = 0;
        if (b >= count) b = count - 1;
        return rowOfBucket[static_cast<std::size_t>(b)];
    }
};

// The buckets of tables whose rows and steps are built.
RowBuckets buildRowBuckets(const ScatteringTables& t, int lastEnergyRow);

// The row the stepped search from start finds, by the buckets where they hold.
inline int searchCrossSectionRow(const ScatteringTables& t, const RowBuckets& buckets, int k, int start,
                                 double x) {
    if (!buckets.rowsRise || start != k + t.angleCount || !(x >= 0)) return steppedRowSearch(t, k, start, x);
    const double* rows = t.crossSectionRows();
    const double above = rows[k];
    const int top = start - 1;
    int j = buckets.startRow(above + x);
    if (j < k) j = k;
    if (j > top) j = top;
    while (j > k && !(rows[j] - above <= x)) --j;
    while (j < top && rows[j + 1] - above <= x) ++j;
    return j;
}

}  // namespace zephos
