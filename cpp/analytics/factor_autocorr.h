// Factor rank autocorrelation: for consecutive timestamps that carry at least one non-NaN factor,
// the average-rank correlation of the factor over the instruments present at both. Every pair of
// the panel is computed once; a segment then averages the pairs inside its range.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/timestamp.h"

namespace vorn::analytics {

// One date's factors by position in its date group (instruments ascending, NaN where absent) and
// the positions of the non-NaN values sorted by value.
struct DateFactors {
  std::vector<uint32_t> instrument;
  std::vector<double> value;
  std::vector<uint32_t> order;
  bool empty() const { return order.empty(); }
};

struct PairScratch {
  std::vector<int64_t> prev_slot, cur_slot;
  std::vector<double> prev_ranks, cur_ranks;
  std::vector<uint32_t> run;
};

// Rank correlation of the factor between two dates over their common instruments (matched in
// instrument order, a repeated instrument pairing up in row order); NaN below two of them.
double consecutive_rank_correlation(const DateFactors& prev, const DateFactors& cur,
                                    PairScratch& scratch);

struct FactorAutocorr {
  std::vector<Timestamp> dates;  // timestamps with at least one non-NaN factor, ascending
  // pair_corr[j] correlates dates[j-1] with dates[j]; NaN when undefined. pair_corr[0] is NaN.
  std::vector<double> pair_corr;
};

// Mean of the defined correlations of consecutive dates within start <= t < end (an absent bound
// is open), summed in date order; NaN when fewer than two dates or no defined correlation.
double mean_rank_autocorr(const FactorAutocorr& autocorr, const std::optional<Timestamp>& start,
                          const std::optional<Timestamp>& end);

}  // namespace vorn::analytics
