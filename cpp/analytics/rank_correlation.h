// Correlation helpers shared by the per-date metrics and the summaries: the Pearson formula over
// the pairs where both values exist, and average ranks (ties share the mean of their positions).
// Sums run in input order so that results do not depend on how the caller was scheduled.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace vorn::analytics {

// A value with its position; sorting these by (value, position) is a stable sort by value.
using Keyed = std::pair<double, uint32_t>;

// Pearson correlation over the positions where x and y are both non-NaN (k of them):
// (Sxy - Sx*Sy/k) / sqrt((Sxx - Sx*Sx/k)*(Syy - Sy*Sy/k)); NaN when k < 2 or the product is 0.
double pearson(std::span<const double> x, std::span<const double> y);

// Sorts the non-NaN entries of `values` as (value, position), ascending.
void sort_non_nan(std::span<const double> values, std::vector<Keyed>& sorted);

// Writes 0-based average ranks into `ranks` at the positions listed in `sorted` (ascending by
// value); a run of equal values gets (first + last) / 2. Other positions are left untouched.
void ranks_from_sorted(std::span<const Keyed> sorted, std::span<double> ranks);

// Average ranks of the non-NaN entries of `values`; NaN entries get NaN.
void average_ranks(std::span<const double> values, std::span<double> ranks,
                   std::vector<Keyed>& scratch);

struct RankScratch {
  std::vector<Keyed> sorted;
  std::vector<double> rx, ry;
};

// Spearman-style correlation: each side ranked over its own non-NaN values, then `pearson`.
double rank_correlation(std::span<const double> x, std::span<const double> y, RankScratch& scratch);

}  // namespace vorn::analytics
