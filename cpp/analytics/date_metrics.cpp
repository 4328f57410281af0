#include "analytics/date_metrics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vorn::analytics {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double quantile_at(std::span<const Keyed> sorted, double p) {
  double lo_f = std::floor(p), hi_f = std::ceil(p);
  double lo = sorted[static_cast<size_t>(lo_f)].first;
  if (lo_f == hi_f) return lo;
  double hi = sorted[static_cast<size_t>(hi_f)].first;
  double frac = p - lo_f;
  return frac * hi + (1.0 - frac) * lo;
}

// Clamps the factor to its interpolated winsor / 1 - winsor quantiles, in `x` and in the sorted
// `order` alike. Clamping keeps the order sorted by value; the runs it merges at both ends are
// re-sorted by position so that `order` stays a stable sort of the clamped values.
void winsorise(std::vector<double>& x, std::vector<Keyed>& order, double winsor) {
  const size_t m = order.size();
  if (m < 2) return;  // one value is both of its own bounds
  double last = static_cast<double>(m - 1);
  double lower = quantile_at(order, winsor * last);
  double upper = quantile_at(order, (1.0 - winsor) * last);
  for (auto& [value, pos] : order) {
    if (value < lower)
      value = lower;
    else if (value > upper)
      value = upper;
    x[pos] = value;
  }
  size_t head = 0;
  while (head < m && order[head].first == lower) ++head;
  std::sort(order.begin(), order.begin() + static_cast<ptrdiff_t>(head));
  size_t tail = m;
  while (tail > head && order[tail - 1].first == upper) --tail;
  std::sort(order.begin() + static_cast<ptrdiff_t>(tail), order.end());
}

// The pairs with both values, ascending by factor (stable), as two arrays.
void valid_sorted_pairs(std::span<const Keyed> order, std::span<const double> y, RecordScratch& s) {
  s.xs.clear();
  s.ys.clear();
  for (const auto& [value, pos] : order) {
    if (std::isnan(y[pos])) continue;
    s.xs.push_back(value);
    s.ys.push_back(y[pos]);
  }
}

}  // namespace

void compute_record(std::span<const double> x_raw, std::span<const double> y,
                    std::span<const Keyed> x_sorted, size_t groups, double winsor, RecordScratch& s,
                    DateSeries& out, size_t r) {
  const size_t n = x_raw.size();
  AtomicSeries& a = out.atomic;
  std::vector<double>& means = s.means;
  means.resize(groups);

  // Monotonicity groups use the raw factor; so do the record's own groups when nothing is
  // winsorised, and a count shared with a monotonicity split is computed once.
  const bool winsorised = winsor > 0.0 && winsor < 0.5;
  std::array<GroupSplit, kMonotonicityGroups.size() + 1> splits;
  size_t n_splits = 0;
  size_t shared = kMonotonicityGroups.size();
  for (size_t k = 0; k < kMonotonicityGroups.size(); ++k) {
    size_t count = kMonotonicityGroups[k];
    splits[n_splits++] = {count, {out.monotonicity_means[k].data() + r * count, count}};
    if (!winsorised && count == groups) shared = k;
  }
  if (!winsorised && shared == kMonotonicityGroups.size()) splits[n_splits++] = {groups, means};
  valid_sorted_pairs(x_sorted, y, s);
  quantile_group_means(s.xs, s.ys, std::span(splits.data(), n_splits), s.quantiles);
  if (shared < kMonotonicityGroups.size()) {
    const double* done = out.monotonicity_means[shared].data() + r * groups;
    std::copy(done, done + groups, means.begin());
  }

  std::span<const double> x = x_raw;
  std::span<const Keyed> order = x_sorted;
  if (winsorised) {
    s.x.assign(x_raw.begin(), x_raw.end());
    s.order.assign(x_sorted.begin(), x_sorted.end());
    winsorise(s.x, s.order, winsor);
    x = s.x;
    order = s.order;
    valid_sorted_pairs(order, y, s);
    const GroupSplit own{groups, means};
    quantile_group_means(s.xs, s.ys, std::span(&own, 1), s.quantiles);
  }
  for (size_t g = 0; g < groups; ++g) a.quantile_means[g][r] = means[g];
  a.q_long_short[r] = means[groups - 1] - means[0];

  a.ic[r] = pearson(x, y);

  s.rx.assign(n, kNaN);
  s.ry.assign(n, kNaN);
  ranks_from_sorted(order, s.rx);
  sort_non_nan(y, s.label_order);
  ranks_from_sorted(s.label_order, s.ry);
  a.rank_ic[r] = pearson(s.rx, s.ry);

  double label_sum = 0.0;
  size_t label_count = 0;
  for (double v : y) {
    if (std::isnan(v)) continue;
    label_sum += v;
    ++label_count;
  }
  a.benchmark[r] = label_count ? label_sum / static_cast<double>(label_count) : kNaN;

  double sxy = 0.0, sxx = 0.0;
  if (n >= 5) {
    for (size_t i = 0; i < n; ++i) {
      if (std::isnan(x[i]) || std::isnan(y[i])) continue;
      sxy += x[i] * y[i];
      sxx += x[i] * x[i];
    }
  }
  a.factor_return[r] = n >= 5 && sxx > 0.0 ? sxy / sxx : 0.0;
  a.cross_section_count[r] = n;
}

}  // namespace vorn::analytics
