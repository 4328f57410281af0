#include "analytics/date_metrics.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "analytics/quantile_groups.h"
#include "analytics/rank_correlation.h"

namespace vorn::analytics {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Date-major copy of the pairs: bucket b holds pairs [offsets[b], offsets[b+1]).
struct Buckets {
  std::vector<uint64_t> offsets;
  std::vector<double> x, y;
};

Buckets bucket_pairs(const eval::Panel& panel, std::span<const double> factor,
                     std::span<const double> label, bool dropna) {
  const auto& group_offsets = panel.group_offsets();
  const auto& rows = panel.group_rows();
  const size_t groups = panel.group_count();
  auto keep = [&](uint64_t row) {
    return !dropna || !(std::isnan(factor[row]) || std::isnan(label[row]));
  };
  Buckets b;
  if (!dropna) {
    b.offsets = group_offsets;
  } else {
    b.offsets.assign(groups + 1, 0);
    tbb::parallel_for(size_t{0}, groups, [&](size_t g) {
      uint64_t n = 0;
      for (uint64_t i = group_offsets[g]; i < group_offsets[g + 1]; ++i) n += keep(rows[i]);
      b.offsets[g + 1] = n;
    });
    for (size_t g = 0; g < groups; ++g) b.offsets[g + 1] += b.offsets[g];
  }
  b.x.resize(b.offsets.back());
  b.y.resize(b.offsets.back());
  tbb::parallel_for(size_t{0}, groups, [&](size_t g) {
    uint64_t out = b.offsets[g];
    for (uint64_t i = group_offsets[g]; i < group_offsets[g + 1]; ++i) {
      uint64_t row = rows[i];
      if (!keep(row)) continue;
      b.x[out] = factor[row];
      b.y[out] = label[row];
      ++out;
    }
  });
  return b;
}

double quantile_at(std::span<const Keyed> sorted, double p) {
  double lo_f = std::floor(p), hi_f = std::ceil(p);
  double lo = sorted[static_cast<size_t>(lo_f)].first;
  if (lo_f == hi_f) return lo;
  double hi = sorted[static_cast<size_t>(hi_f)].first;
  double frac = p - lo_f;
  return frac * hi + (1.0 - frac) * lo;
}

struct BucketScratch {
  std::vector<double> x;  // winsorised factor
  std::vector<Keyed> order, label_order;
  std::vector<double> rx, ry, xs, ys, means;
  QuantileScratch quantiles;
};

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
    if (value < lower) value = lower;
    else if (value > upper) value = upper;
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
void valid_sorted_pairs(const std::vector<Keyed>& order, std::span<const double> y,
                        BucketScratch& s) {
  s.xs.clear();
  s.ys.clear();
  for (const auto& [value, pos] : order) {
    if (std::isnan(y[pos])) continue;
    s.xs.push_back(value);
    s.ys.push_back(y[pos]);
  }
}

struct RecordSlot {
  size_t record;
  DateSeries* out;
};

void compute_record(std::span<const double> x_raw, std::span<const double> y, size_t groups,
                    double winsor, BucketScratch& s, const RecordSlot& slot) {
  const size_t n = x_raw.size();
  const size_t r = slot.record;
  AtomicSeries& a = slot.out->atomic;

  sort_non_nan(x_raw, s.order);
  valid_sorted_pairs(s.order, y, s);
  for (size_t k = 0; k < kMonotonicityGroups.size(); ++k) {
    size_t count = kMonotonicityGroups[k];
    std::span<double> means(slot.out->monotonicity_means[k].data() + r * count, count);
    quantile_group_means(s.xs, s.ys, count, means, s.quantiles);
  }

  std::span<const double> x = x_raw;
  if (winsor > 0.0 && winsor < 0.5) {
    s.x.assign(x_raw.begin(), x_raw.end());
    winsorise(s.x, s.order, winsor);
    x = s.x;
    valid_sorted_pairs(s.order, y, s);
  }

  a.ic[r] = pearson(x, y);

  s.rx.assign(n, kNaN);
  s.ry.assign(n, kNaN);
  ranks_from_sorted(s.order, s.rx);
  sort_non_nan(y, s.label_order);
  ranks_from_sorted(s.label_order, s.ry);
  a.rank_ic[r] = pearson(s.rx, s.ry);

  std::vector<double>& means = s.means;
  means.resize(groups);
  quantile_group_means(s.xs, s.ys, groups, means, s.quantiles);
  for (size_t g = 0; g < groups; ++g) a.quantile_means[g][r] = means[g];
  a.q_long_short[r] = means[groups - 1] - means[0];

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

}  // namespace

DateSeries compute_date_series(const eval::Panel& panel, std::span<const double> factor,
                               std::span<const double> label, const IcAnalysisOptions& options) {
  const size_t groups = quantile_group_count(options.groups);
  Buckets buckets = bucket_pairs(panel, factor, label, options.dropna);

  // Buckets with fewer than two pairs make no record.
  std::vector<size_t> record_bucket;
  for (size_t b = 0; b + 1 < buckets.offsets.size(); ++b) {
    if (buckets.offsets[b + 1] - buckets.offsets[b] >= 2) record_bucket.push_back(b);
  }
  const size_t records = record_bucket.size();

  DateSeries out;
  AtomicSeries& a = out.atomic;
  a.dates.resize(records);
  for (size_t r = 0; r < records; ++r) a.dates[r] = panel.dates()[record_bucket[r]];
  a.ic.resize(records);
  a.rank_ic.resize(records);
  a.cross_section_count.resize(records);
  a.benchmark.resize(records);
  a.quantile_means.assign(groups, std::vector<double>(records));
  a.q_long_short.resize(records);
  a.factor_return.resize(records);
  for (size_t k = 0; k < kMonotonicityGroups.size(); ++k) {
    out.monotonicity_means[k].resize(records * kMonotonicityGroups[k]);
  }

  tbb::parallel_for(tbb::blocked_range<size_t>(0, records), [&](const auto& range) {
    BucketScratch scratch;
    for (size_t r = range.begin(); r != range.end(); ++r) {
      size_t b = record_bucket[r];
      size_t begin = buckets.offsets[b], len = buckets.offsets[b + 1] - begin;
      compute_record(std::span<const double>(buckets.x.data() + begin, len),
                     std::span<const double>(buckets.y.data() + begin, len), groups,
                     options.winsor, scratch, RecordSlot{r, &out});
    }
  });
  return out;
}

}  // namespace vorn::analytics
