// Per-date IC metrics. The factor and label columns of a panel are bucketed by timestamp (rows in
// instrument order, then row order; with dropna a row whose factor or label is NaN is left out),
// and every bucket with at least two pairs becomes one record: Pearson IC, average-rank IC,
// quantile-group mean labels, long-short spread, benchmark mean and factor return. Buckets are
// computed in parallel; each writes only its own record, so results do not depend on scheduling.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "analytics/ic_options.h"
#include "core/timestamp.h"
#include "eval/panel.h"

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

// `factor` and `label` are columns over the panel's output rows.
DateSeries compute_date_series(const eval::Panel& panel, std::span<const double> factor,
                               std::span<const double> label, const IcAnalysisOptions& options);

}  // namespace vorn::analytics
