#include "ta/deviation.h"

#include <algorithm>
#include <cmath>

#include "ta/internal.h"
#include "ta/moving_average_internal.h"

namespace vorn::ta {
namespace {

// Running sums in TA-Lib's order: add the entering row, take the moments, then remove the row
// that leaves next. Writes mean and variance for rows [first, n); first >= p - 1.
template <class Emit>
void moments(const double* x, size_t n, size_t p, size_t first, Emit emit) {
  const double pd = static_cast<double>(p);
  double s1 = 0.0, s2 = 0.0;
  const size_t start = first + 1 - p;
  for (size_t i = start; i < first; ++i) {
    s1 += x[i];
    s2 += x[i] * x[i];
  }
  for (size_t t = first; t < n; ++t) {
    const double v = x[t];
    s1 += v;
    s2 += v * v;
    const double mean = s1 / pd;
    const double mean_sq = s2 / pd;
    const double leaving = x[t + 1 - p];
    s1 -= leaving;
    s2 -= leaving * leaving;
    emit(t, mean, mean_sq - mean * mean);
  }
}

double deviation(double variance) {
  return detail::is_zero_or_neg(variance) ? 0.0 : std::sqrt(variance);
}

}  // namespace

Begin var(Series x, uint64_t period, Output out) {
  detail::Guard g({{"real", x}}, {out});
  g.period("timeperiod", period, 1);
  const size_t lookback = period - 1;
  if (!g.ready(lookback)) return g.error();
  moments(x.data(), x.size(), period, lookback,
          [&](size_t t, double, double variance) { out[t] = variance; });
  return lookback;
}

Begin stddev(Series x, uint64_t period, double nbdev, Output out) {
  detail::Guard g({{"real", x}}, {out});
  g.period("timeperiod", period, 2);
  g.real("nbdev", nbdev, -detail::kRealMax, detail::kRealMax);
  const size_t lookback = period - 1;
  if (!g.ready(lookback)) return g.error();
  moments(x.data(), x.size(), period, lookback, [&](size_t t, double, double variance) {
    const double sd = deviation(variance);
    out[t] = nbdev == 1.0 ? sd : sd * nbdev;
  });
  return lookback;
}

Begin bbands(Series x, uint64_t period, double nbdevup, double nbdevdn, MaType matype,
             Output upper, Output middle, Output lower) {
  detail::Guard g({{"real", x}}, {upper, middle, lower});
  g.period("timeperiod", period, 2);
  g.real("nbdevup", nbdevup, -detail::kRealMax, detail::kRealMax);
  g.real("nbdevdn", nbdevdn, -detail::kRealMax, detail::kRealMax);
  g.ma_type("matype", matype);
  const size_t lookback = std::max<size_t>(detail::ma_lookback(period, matype), period - 1);
  if (!g.ready(lookback)) return g.error();

  const size_t n = x.size();
  // The middle band of the SMA comes from the same running sum as the deviation.
  if (matype != MaType::Sma) {
    detail::ma_run(x.data(), n, period, matype, middle.data());
    // MAMA ignores the period: its values before the deviation's first row are not reported.
    std::fill(middle.begin(), middle.begin() + lookback, detail::kNaN);
  }
  moments(x.data(), n, period, lookback, [&](size_t t, double mean, double variance) {
    const double mid = matype == MaType::Sma ? mean : middle[t];
    const double sd = deviation(variance);
    middle[t] = mid;
    upper[t] = mid + sd * nbdevup;
    lower[t] = mid - sd * nbdevdn;
  });
  return lookback;
}

}  // namespace vorn::ta
