/*
 * Reduces one segment of the per-date records to a SegmentSummary. summarise_segment finds the
 * record range [lo, hi) with two binary searches over the dates, which must be sorted ascending,
 * and hands each statistic a span over that range through the slice lambda. The helpers skip NaN
 * entries, so a date missing a value narrows a statistic's sample instead of spoiling it. Rank
 * autocorrelation and monotonicity are computed before the empty-range check, so even an empty
 * segment carries them.
 */
#include "analytics/summary.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <span>

#include "analytics/rank_correlation.h"

namespace vorn::analytics {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Added to the standard deviation before dividing, so constant returns (sigma 0) give a large
// finite Sharpe instead of a division by zero.
constexpr double kSharpeEpsilon = 1e-8;

// Maps NaN and infinities to 0.0, so the annualised and Sharpe fields of a non-empty segment are
// always finite.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

// Mean of the non-NaN values; NaN when there are none.
double mean_of(std::span<const double> values) {
  double sum = 0.0;
  size_t count = 0;
  for (double v : values) {
    if (std::isnan(v)) continue;
    sum += v;
    ++count;
  }
  return count ? sum / static_cast<double>(count) : kNaN;
}

// Sample standard deviation of the non-NaN values around `mean`; NaN below two values.
double std_of(std::span<const double> values, double mean) {
  double sum = 0.0;
  size_t count = 0;
  for (double v : values) {
    if (std::isnan(v)) continue;
    sum += (v - mean) * (v - mean);
    ++count;
  }
  // count - 1 is the sample divisor; e.g. values 1 and 3 around mean 2 give sqrt(2/1), about
  // 1.414.
  return count >= 2 ? std::sqrt(sum / static_cast<double>(count - 1)) : kNaN;
}

double information_ratio(std::span<const double> values) {
  double mean = mean_of(values);
  double sd = std_of(values, mean);
  // Also NaN when all values are equal (sd 0) or sd is NaN, since NaN > 0.0 is false.
  return sd > 0.0 ? mean / sd : kNaN;
}

// Sum of the non-NaN values; 0.0 when there are none.
double sum_of(std::span<const double> values) {
  double sum = 0.0;
  for (double v : values)
    if (!std::isnan(v)) sum += v;
  return sum;
}

// Largest fall from the running peak of 1 + cumulative sum (returns are added, not compounded).
double max_drawdown(std::span<const double> returns) {
  double total = 0.0, peak = 1.0, worst = 0.0;
  for (double r : returns) {
    if (std::isnan(r)) continue;
    total += r;
    double equity = 1.0 + total;
    peak = std::max(peak, equity);
    // Example: returns 0.1 then -0.2 give equity 1.1 (a new peak) then 0.9, so worst becomes 0.2 /
    // 1.1, about 0.18.
    if (peak > 0.0) worst = std::max(worst, (peak - equity) / peak);
  }
  return worst;
}

double downside_volatility(std::span<const double> returns, double sqrt_ann) {
  std::vector<double> losses;
  // Only strictly negative returns count; a NaN compares false and is dropped.
  for (double r : returns)
    if (r < 0.0) losses.push_back(r);
  // Fewer than two losses give 0.0 rather than NaN.
  if (losses.size() < 2) return 0.0;
  double mean = mean_of(losses);
  // Spread of the losses around their own mean, not around zero, annualised by sqrt_ann.
  return std_of(losses, mean) * sqrt_ann;
}

// Rank correlation of group index against each group's accumulated mean label over the records
// [lo, hi); 0.0 when no record contributed a mean.
double monotonicity(const std::vector<double>& means, size_t groups, size_t lo, size_t hi) {
  // means is row-major: record r's value for group g sits at r * groups + g.
  std::vector<double> acc(groups, 0.0);
  bool added = false;
  for (size_t r = lo; r < hi; ++r) {
    for (size_t g = 0; g < groups; ++g) {
      double v = means[r * groups + g];
      if (std::isnan(v)) continue;
      // Values are summed over the records, not averaged; a group with no value anywhere keeps 0.0
      // in the correlation.
      acc[g] += v;
      added = true;
    }
  }
  if (!added) return 0.0;
  std::vector<double> index(groups);
  std::iota(index.begin(), index.end(), 0.0);
  RankScratch scratch;
  return rank_correlation(index, acc, scratch);
}

}  // namespace

SegmentSummary summarise_segment(const DateSeries& series, const FactorAutocorr& autocorr,
                                 double ann_factor, uint64_t groups, std::string name,
                                 const SegmentBounds& bounds) {
  const AtomicSeries& a = series.atomic;
  // First record at or after start, so start is inclusive.
  size_t lo = bounds.start ? std::lower_bound(a.dates.begin(), a.dates.end(), *bounds.start) -
                                 a.dates.begin()
                           : 0;
  // First record at or after end, so end is exclusive; e.g. dates d0 < d1 < d2 with start d1 and
  // end d2 give lo 1 and hi 2, one record.
  size_t hi = bounds.end
                  ? std::lower_bound(a.dates.begin(), a.dates.end(), *bounds.end) - a.dates.begin()
                  : a.size();
  // A start past the end yields an empty range rather than a negative length.
  hi = std::max(lo, hi);
  auto slice = [&](const std::vector<double>& v) {
    return std::span<const double>(v.data() + lo, hi - lo);
  };

  SegmentSummary s;
  s.segment = std::move(name);
  // Takes the bounds themselves, not the located records.
  s.factor_rank_autocorr = mean_rank_autocorr(autocorr, bounds.start, bounds.end);
  double* mono[] = {&s.monotonicity_5, &s.monotonicity_8, &s.monotonicity_10};
  for (size_t k = 0; k < kMonotonicityGroups.size(); ++k) {
    *mono[k] = monotonicity(series.monotonicity_means[k], kMonotonicityGroups[k], lo, hi);
  }

  if (lo == hi) {
    s.ic_mean = s.rank_ic_mean = s.ic_ir = s.rank_ic_ir = kNaN;
    s.factor_annual_return = s.factor_sharpe = kNaN;
    // Volatilities of an empty segment are 0.0 while the other measures are NaN; start_date and
    // end_date stay absent.
    s.factor_annual_volatility = s.factor_downside_volatility = 0.0;
    s.factor_max_drawdown = s.long_max_drawdown = s.long_short_max_drawdown = kNaN;
    s.long_annual_return = s.long_sharpe = kNaN;
    s.benchmark_aggregate_return = s.factor_aggregate_return = kNaN;
    s.long_short_aggregate_return = s.excess_aggregate_return = kNaN;
    // Sized by the groups argument, whereas a non-empty segment sizes qaggret by the number of
    // quantile series.
    s.qaggret.assign(groups, kNaN);
    return s;
  }

  s.start_date = a.dates[lo];
  s.end_date = a.dates[hi - 1];
  s.observation_count = hi - lo;
  for (size_t r = lo; r < hi; ++r) s.cross_section_count += a.cross_section_count[r];

  s.ic_mean = mean_of(slice(a.ic));
  s.rank_ic_mean = mean_of(slice(a.rank_ic));
  s.ic_ir = information_ratio(slice(a.ic));
  s.rank_ic_ir = information_ratio(slice(a.rank_ic));

  const double sqrt_ann = std::sqrt(ann_factor);
  auto factor_return = slice(a.factor_return);
  double mu = mean_of(factor_return);
  double sigma = std_of(factor_return, mu);
  s.factor_annual_return = finite_or_zero(ann_factor * mu);
  s.factor_sharpe = finite_or_zero(
      std::isfinite(sigma) && std::isfinite(mu) ? mu / (sigma + kSharpeEpsilon) * sqrt_ann : kNaN);
  s.factor_annual_volatility = finite_or_zero(sigma * sqrt_ann);
  s.factor_downside_volatility = downside_volatility(factor_return, sqrt_ann);
  s.factor_max_drawdown = max_drawdown(factor_return);

  // The long leg is the top group as asked for; with groups = 1 that is group 0 of the two
  // formed, and with groups = 0 there is no long leg.
  std::vector<double> no_long_leg;
  std::span<const double> long_leg;
  if (groups >= 1) {
    long_leg = slice(a.quantile_means[groups - 1]);
  } else {
    // An all-NaN column gives the long measures their no-data values: a NaN mean, a 0.0 drawdown,
    // and 0.0 after finite_or_zero.
    no_long_leg.assign(hi - lo, kNaN);
    long_leg = no_long_leg;
  }
  double mu_long = mean_of(long_leg);
  double sigma_long = std_of(long_leg, mu_long);
  s.long_max_drawdown = max_drawdown(long_leg);
  s.long_short_max_drawdown = max_drawdown(slice(a.q_long_short));
  s.long_annual_return = finite_or_zero(ann_factor * mu_long);
  s.long_sharpe = finite_or_zero(std::isfinite(sigma_long) && std::isfinite(mu_long)
                                     ? sqrt_ann * mu_long / (sigma_long + kSharpeEpsilon)
                                     : kNaN);

  s.benchmark_aggregate_return = sum_of(slice(a.benchmark));
  s.factor_aggregate_return = sum_of(factor_return);
  s.long_short_aggregate_return = sum_of(slice(a.q_long_short));
  std::vector<double> excess(hi - lo);
  // A NaN in either series makes that date's excess NaN, which sum_of skips, so only dates with
  // both values count.
  for (size_t r = lo; r < hi; ++r) excess[r - lo] = a.factor_return[r] - a.benchmark[r];
  s.excess_aggregate_return = sum_of(excess);

  s.qaggret.reserve(a.quantile_means.size());
  for (const auto& group : a.quantile_means) s.qaggret.push_back(sum_of(slice(group)));
  return s;
}

}  // namespace vorn::analytics
