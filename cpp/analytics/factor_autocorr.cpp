#include "analytics/factor_autocorr.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "analytics/rank_correlation.h"

namespace vorn::analytics {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// (instrument, factor) of one date group's non-NaN factors; group rows ascend, so instruments
// ascend too (an instrument stamped twice appears twice, in row order).
void gather(const eval::Panel& panel, std::span<const double> factor, size_t group,
            std::vector<std::pair<uint32_t, double>>& out) {
  out.clear();
  const auto& rows = panel.group_rows();
  const auto& inst = panel.row_instrument();
  for (uint64_t i = panel.group_offsets()[group]; i < panel.group_offsets()[group + 1]; ++i) {
    double v = factor[rows[i]];
    if (!std::isnan(v)) out.emplace_back(inst[rows[i]], v);
  }
}

// Bounds [lo, hi) of the sorted timestamps within start <= t < end.
std::pair<size_t, size_t> select(const std::vector<Timestamp>& dates,
                                 const std::optional<Timestamp>& start,
                                 const std::optional<Timestamp>& end) {
  size_t lo = start ? std::lower_bound(dates.begin(), dates.end(), *start) - dates.begin() : 0;
  size_t hi = end ? std::lower_bound(dates.begin(), dates.end(), *end) - dates.begin()
                  : dates.size();
  return {lo, std::max(lo, hi)};
}

}  // namespace

FactorAutocorr factor_autocorrelations(const eval::Panel& panel, std::span<const double> factor) {
  std::vector<size_t> entry_group;
  const auto& offsets = panel.group_offsets();
  const auto& rows = panel.group_rows();
  for (size_t g = 0; g < panel.group_count(); ++g) {
    for (uint64_t i = offsets[g]; i < offsets[g + 1]; ++i) {
      if (!std::isnan(factor[rows[i]])) {
        entry_group.push_back(g);
        break;
      }
    }
  }

  FactorAutocorr out;
  out.dates.reserve(entry_group.size());
  for (size_t g : entry_group) out.dates.push_back(panel.dates()[g]);
  out.pair_corr.assign(entry_group.size(), kNaN);

  tbb::parallel_for(tbb::blocked_range<size_t>(1, std::max<size_t>(1, entry_group.size())),
                    [&](const auto& range) {
    std::vector<std::pair<uint32_t, double>> prev, cur;
    std::vector<double> a, b;
    RankScratch scratch;
    for (size_t j = range.begin(); j != range.end(); ++j) {
      gather(panel, factor, entry_group[j - 1], prev);
      gather(panel, factor, entry_group[j], cur);
      a.clear();
      b.clear();
      for (size_t p = 0, c = 0; p < prev.size() && c < cur.size();) {
        if (prev[p].first < cur[c].first) {
          ++p;
        } else if (cur[c].first < prev[p].first) {
          ++c;
        } else {
          a.push_back(prev[p++].second);
          b.push_back(cur[c++].second);
        }
      }
      if (a.size() >= 2) out.pair_corr[j] = rank_correlation(a, b, scratch);
    }
  });
  return out;
}

double mean_rank_autocorr(const FactorAutocorr& autocorr, const std::optional<Timestamp>& start,
                          const std::optional<Timestamp>& end) {
  auto [lo, hi] = select(autocorr.dates, start, end);
  if (hi - lo < 2) return kNaN;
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
