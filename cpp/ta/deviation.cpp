/*
 * Window variance indicators. var and stddev walk the shared sliding moments from the look-back
 * on. bbands first runs the chosen moving average into the middle band, then widens it by the
 * window's standard deviation, scaled separately upward and downward.
 */
#include "ta/deviation.h"

#include <algorithm>
#include <cmath>

#include "ta/internal.h"
#include "ta/moving_average_internal.h"
#include "ta/window_moments.h"

namespace vorn::ta {
namespace {

double deviation(double variance) {
  // Guards sqrt against a tiny or negative variance from rounding, giving 0.0 instead of NaN.
  return detail::is_zero_or_neg(variance) ? 0.0 : std::sqrt(variance);
}

}  // namespace

Begin var(Series x, uint64_t period, Output out) {
  detail::Guard g({{"real", x}}, {out});
  g.period("timeperiod", period, 1);
  const size_t lookback = period - 1;
  if (!g.ready(lookback)) return g.error();
  detail::WindowMoments<false> mom(x.data(), nullptr, period);
  for (size_t t = lookback; t < x.size(); ++t) {
    mom.slide_to(t);
    out[t] = mom.var_x();
  }
  return lookback;
}

Begin stddev(Series x, uint64_t period, double nbdev, Output out) {
  detail::Guard g({{"real", x}}, {out});
  g.period("timeperiod", period, 2);
  g.real("nbdev", nbdev, -detail::kRealMax, detail::kRealMax);
  const size_t lookback = period - 1;
  if (!g.ready(lookback)) return g.error();
  detail::WindowMoments<false> mom(x.data(), nullptr, period);
  for (size_t t = lookback; t < x.size(); ++t) {
    mom.slide_to(t);
    out[t] = deviation(mom.var_x()) * nbdev;
  }
  return lookback;
}

Begin bbands(Series x, uint64_t period, double nbdevup, double nbdevdn, MaType matype, Output upper,
             Output middle, Output lower) {
  detail::Guard g({{"real", x}}, {upper, middle, lower});
  g.period("timeperiod", period, 2);
  g.real("nbdevup", nbdevup, -detail::kRealMax, detail::kRealMax);
  g.real("nbdevdn", nbdevdn, -detail::kRealMax, detail::kRealMax);
  g.ma_type("matype", matype);
  // If the MA would start earlier than p − 1, the bands still start at p − 1 so that the deviation
  // window is full; a longer MA look-back pushes the start later.
  const size_t lookback = std::max<size_t>(detail::ma_lookback(period, matype), period - 1);
  if (!g.ready(lookback)) return g.error();

  const size_t n = x.size();
  detail::ma_run(x.data(), n, period, matype, middle.data());
  // MAMA ignores the period: its values before the deviation's first row are not reported.
  std::fill(middle.begin(), middle.begin() + lookback, detail::kNaN);
  detail::WindowMoments<false> mom(x.data(), nullptr, period);
  for (size_t t = lookback; t < n; ++t) {
    mom.slide_to(t);
    const double sd = deviation(mom.var_x());
    // nbdevup and nbdevdn may be negative within the checked range, which moves that band across
    // the middle.
    upper[t] = middle[t] + sd * nbdevup;
    lower[t] = middle[t] - sd * nbdevdn;
  }
  return lookback;
}

}  // namespace vorn::ta
