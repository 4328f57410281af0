#include "analytics/rank_correlation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn::analytics {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

double pearson(std::span<const double> x, std::span<const double> y) {
  double sx = 0.0, sy = 0.0, sxy = 0.0, sxx = 0.0, syy = 0.0;
  size_t k = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    double a = x[i], b = y[i];
    if (std::isnan(a) || std::isnan(b)) continue;
    sx += a;
    sy += b;
    sxy += a * b;
    sxx += a * a;
    syy += b * b;
    ++k;
  }
  if (k < 2) return kNaN;
  double n = static_cast<double>(k);
  double d = (sxx - sx * sx / n) * (syy - sy * sy / n);
  if (d == 0.0) return kNaN;
  return (sxy - sx * sy / n) / std::sqrt(d);
}

void sort_non_nan(std::span<const double> values, std::vector<Keyed>& sorted) {
  sorted.clear();
  for (size_t i = 0; i < values.size(); ++i) {
    if (!std::isnan(values[i])) sorted.emplace_back(values[i], static_cast<uint32_t>(i));
  }
  std::sort(sorted.begin(), sorted.end());
}

void ranks_from_sorted(std::span<const Keyed> sorted, std::span<double> ranks) {
  size_t first = 0;
  while (first < sorted.size()) {
    size_t last = first;
    while (last + 1 < sorted.size() && sorted[last + 1].first == sorted[first].first) ++last;
    double rank = (static_cast<double>(first) + static_cast<double>(last)) / 2.0;
    for (size_t i = first; i <= last; ++i) ranks[sorted[i].second] = rank;
    first = last + 1;
  }
}

void average_ranks(std::span<const double> values, std::span<double> ranks,
                   std::vector<Keyed>& scratch) {
  std::fill(ranks.begin(), ranks.end(), kNaN);
  sort_non_nan(values, scratch);
  ranks_from_sorted(scratch, ranks);
}

double rank_correlation(std::span<const double> x, std::span<const double> y,
                        RankScratch& scratch) {
  scratch.rx.resize(x.size());
  scratch.ry.resize(y.size());
  average_ranks(x, scratch.rx, scratch.sorted);
  average_ranks(y, scratch.ry, scratch.sorted);
  return pearson(scratch.rx, scratch.ry);
}

}  // namespace vorn::analytics
