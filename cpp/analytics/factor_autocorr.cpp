#include "analytics/factor_autocorr.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "analytics/rank_correlation.h"

namespace vorn::analytics {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Average ranks among the positions that have a common slot, written to their slot. Walking the
// date's full sort and skipping the others ranks the common subset without sorting again.
void common_ranks(const DateFactors& date, const std::vector<int64_t>& slot,
                  std::vector<uint32_t>& run, std::vector<double>& ranks) {
  const auto& order = date.order;
  const size_t n = order.size();
  size_t rank = 0;  // position among the common values
  size_t i = 0;
  while (i < n) {
    uint32_t pos = order[i++];
    if (slot[pos] < 0) continue;
    double v = date.value[pos];
    if (i == n || date.value[order[i]] != v) {  // no tie: the usual case
      ranks[static_cast<size_t>(slot[pos])] = static_cast<double>(rank++);
      continue;
    }
    // The run of common values equal to this one shares the average of its positions.
    run.assign(1, pos);
    while (i < n && date.value[order[i]] == v) {
      uint32_t next = order[i++];
      if (slot[next] >= 0) run.push_back(next);
    }
    double first = static_cast<double>(rank), last = static_cast<double>(rank + run.size() - 1);
    rank += run.size();
    for (uint32_t p : run) ranks[static_cast<size_t>(slot[p])] = (first + last) / 2.0;
  }
}

}  // namespace

double consecutive_rank_correlation(const DateFactors& prev, const DateFactors& cur,
                                    PairScratch& s) {
  const size_t pn = prev.value.size(), cn = cur.value.size();
  s.prev_slot.assign(pn, -1);
  s.cur_slot.assign(cn, -1);
  // Both instrument lists ascend: common instruments get slots in instrument order.
  int64_t common = 0;
  for (size_t p = 0, c = 0; p < pn && c < cn;) {
    if (std::isnan(prev.value[p])) {
      ++p;
    } else if (std::isnan(cur.value[c])) {
      ++c;
    } else if (prev.instrument[p] < cur.instrument[c]) {
      ++p;
    } else if (cur.instrument[c] < prev.instrument[p]) {
      ++c;
    } else {
      s.prev_slot[p++] = common;
      s.cur_slot[c++] = common++;
    }
  }
  if (common < 2) return kNaN;
  s.prev_ranks.resize(static_cast<size_t>(common));
  s.cur_ranks.resize(static_cast<size_t>(common));
  common_ranks(prev, s.prev_slot, s.run, s.prev_ranks);
  common_ranks(cur, s.cur_slot, s.run, s.cur_ranks);
  return pearson(s.prev_ranks, s.cur_ranks);
}

double mean_rank_autocorr(const FactorAutocorr& autocorr, const std::optional<Timestamp>& start,
                          const std::optional<Timestamp>& end) {
  const auto& dates = autocorr.dates;
  size_t lo = start ? std::lower_bound(dates.begin(), dates.end(), *start) - dates.begin() : 0;
  size_t hi =
      end ? std::lower_bound(dates.begin(), dates.end(), *end) - dates.begin() : dates.size();
  if (hi < lo + 2) return kNaN;
  double sum = 0.0;
  size_t kept = 0;
  for (size_t j = lo + 1; j < hi; ++j) {
    double v = autocorr.pair_corr[j];
    if (std::isnan(v)) continue;
    sum += v;
    ++kept;
  }
  return kept ? sum / static_cast<double>(kept) : kNaN;
}

}  // namespace vorn::analytics
