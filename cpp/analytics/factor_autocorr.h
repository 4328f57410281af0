// Factor rank autocorrelation: for consecutive timestamps that carry at least one non-NaN factor,
// the average-rank correlation of the factor over the instruments present at both. All pairs of
// the panel are computed once, in parallel; a segment then averages the pairs inside its range.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/timestamp.h"
#include "eval/panel.h"

namespace vorn::analytics {

struct FactorAutocorr {
  std::vector<Timestamp> dates;  // timestamps with at least one non-NaN factor, ascending
  // pair_corr[j] correlates dates[j-1] with dates[j]; NaN when fewer than two instruments are
  // common or the correlation is undefined. pair_corr[0] is NaN.
  std::vector<double> pair_corr;
};

FactorAutocorr factor_autocorrelations(const eval::Panel& panel, std::span<const double> factor);

// Mean of the defined correlations of consecutive dates within start <= t < end (an absent bound
// is open), summed in date order; NaN when fewer than two dates or no defined correlation.
double mean_rank_autocorr(const FactorAutocorr& autocorr, const std::optional<Timestamp>& start,
                          const std::optional<Timestamp>& end);

}  // namespace vorn::analytics
