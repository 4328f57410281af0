// IC summaries: one segment of the per-date records (start <= timestamp < end, absent bounds
// open) reduced to means, information ratios, factor-return measures, drawdowns of added returns,
// long-leg measures, aggregates, factor rank autocorrelation and quantile monotonicity.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analytics/date_metrics.h"
#include "analytics/factor_autocorr.h"
#include "core/timestamp.h"

namespace vorn::analytics {

struct SegmentBounds {
  std::optional<Timestamp> start;
  std::optional<Timestamp> end;  // exclusive
};

// Fields in the order of the result dictionary's keys.
struct SegmentSummary {
  std::string segment;
  std::optional<Timestamp> start_date;  // first selected record; absent when none
  std::optional<Timestamp> end_date;    // last selected record
  uint64_t observation_count = 0;
  uint64_t cross_section_count = 0;
  double ic_mean;
  double rank_ic_mean;
  double ic_ir;
  double rank_ic_ir;
  double factor_annual_return;
  double factor_sharpe;
  double factor_annual_volatility;
  double factor_downside_volatility;
  double factor_max_drawdown;
  double long_max_drawdown;
  double long_short_max_drawdown;
  double long_annual_return;
  double long_sharpe;
  double benchmark_aggregate_return;
  double factor_aggregate_return;
  double long_short_aggregate_return;
  double excess_aggregate_return;
  double factor_rank_autocorr;
  double monotonicity_5;
  double monotonicity_8;
  double monotonicity_10;
  std::vector<double> qaggret;  // per quantile group; `groups` NaNs when nothing is selected
};

// `groups` is the argument as given (0 and 1 included): it picks the long leg and sizes the
// aggregates of an empty segment.
SegmentSummary summarise_segment(const DateSeries& series, const FactorAutocorr& autocorr,
                                 double ann_factor, uint64_t groups, std::string name,
                                 const SegmentBounds& bounds);

}  // namespace vorn::analytics
