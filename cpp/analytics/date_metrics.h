// Per-date IC metrics. A date's bucket holds its (factor, label) pairs in instrument order, then
// row order; every bucket with at least two pairs becomes one record: Pearson IC, average-rank IC,
// quantile-group mean labels, long-short spread, benchmark mean and factor return, plus the group
// means the monotonicity measures accumulate.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "analytics/ic_options.h"
#include "analytics/quantile_groups.h"
#include "analytics/rank_correlation.h"
#include "core/timestamp.h"

namespace vorn::analytics {

// Group counts of the monotonicity measures.
inline constexpr std::array<size_t, 3> kMonotonicityGroups = {5, 8, 10};

// The per-date records as parallel arrays in ascending timestamp order.
struct AtomicSeries {
  std::vector<Timestamp> dates;
  std::vector<double> ic;
  std::vector<double> rank_ic;
  std::vector<uint64_t> cross_section_count;
  std::vector<double> benchmark;
  std::vector<std::vector<double>> quantile_means;  // one array per group, lowest factor first
  std::vector<double> q_long_short;
  std::vector<double> factor_return;
  size_t size() const { return dates.size(); }
};

struct DateSeries {
  AtomicSeries atomic;
  // For each record and each count N of kMonotonicityGroups, the N group mean labels of the raw
  // (not winsorised) factor over the pairs where both exist; record r, group g at r*N + g.
  std::array<std::vector<double>, kMonotonicityGroups.size()> monotonicity_means;
};

// Working buffers of one worker, reused from date to date.
struct RecordScratch {
  std::vector<double> x;  // winsorised factor
  std::vector<Keyed> order, label_order;
  std::vector<double> rx, ry, xs, ys, means;
  QuantileScratch quantiles;
};

// Fills record r of `out` (arrays already sized) from one bucket: factor x and label y (n >= 2
// pairs, NaN allowed) and `x_sorted`, the non-NaN factors as sort_non_nan gives them. The factor is
// winsorised first when 0 < winsor < 0.5; `groups` >= 2 quantile groups are formed.
void compute_record(std::span<const double> x, std::span<const double> y,
                    std::span<const Keyed> x_sorted, size_t groups, double winsor,
                    RecordScratch& scratch, DateSeries& out, size_t r);

}  // namespace vorn::analytics
