// The abscissa is each row's age (0 = newest); SumX and SumXSqr are integer closed forms.
// m = (p·ΣXY − ΣX·ΣY) / (ΣX·ΣX − p·ΣX²) is then the slope in forward time and b = (ΣY − m·ΣX) / p
// the fitted value at the oldest row. ΣY and ΣXY slide in O(1) per row and are rebuilt from the
// window every 32p rows, which bounds the rounding drift (a NaN leaves them at the next rebuild).
#include "ta/regression.h"

#include <cmath>

#include "ta/internal.h"

namespace vorn::ta {
namespace {

enum class Fit { Value, Slope, Intercept, Angle, Forecast };

template <Fit kFit>
Begin regression(Series x, uint64_t period, Output out) {
  detail::Guard g({{"real", x}}, {out});
  g.period("timeperiod", period, 2);
  const size_t lookback = period - 1;
  if (!g.ready(lookback)) return g.error();

  const size_t p = period;
  const double pd = static_cast<double>(p);
  const double sum_x = static_cast<double>(p * (p - 1)) * 0.5;
  const double sum_x_sqr = static_cast<double>(p * (p - 1) * (2 * p - 1) / 6);
  const double divisor = sum_x * sum_x - pd * sum_x_sqr;
  const double* v = x.data();
  const size_t rebuild = 32 * p;
  double sum_xy = 0.0, sum_y = 0.0;
  size_t count = 0;
  for (size_t t = lookback; t < x.size(); ++t) {
    if (count == 0) {
      // Oldest row first; the abscissa is the row's age.
      sum_xy = 0.0;
      sum_y = 0.0;
      const double* window = v + (t - lookback);
      for (size_t age = p; age-- > 0;) {
        const double y = window[lookback - age];
        sum_y += y;
        sum_xy += static_cast<double>(age) * y;
      }
    } else {
      // Every row ages by one: ΣXY gains ΣY; the leaving row (age p after aging) drops out.
      const double leaving = v[t - p];
      sum_xy = sum_xy + sum_y - pd * leaving;
      sum_y = sum_y - leaving + v[t];
    }
    if (++count == rebuild) count = 0;
    const double m = (pd * sum_xy - sum_x * sum_y) / divisor;
    if constexpr (kFit == Fit::Slope) {
      out[t] = m;
    } else if constexpr (kFit == Fit::Angle) {
      out[t] = std::atan(m) * (180.0 / 3.14159265358979323846);
    } else {
      const double b = (sum_y - m * sum_x) / pd;
      if constexpr (kFit == Fit::Intercept) out[t] = b;
      if constexpr (kFit == Fit::Value) out[t] = std::fma(m, static_cast<double>(p - 1), b);
      if constexpr (kFit == Fit::Forecast) out[t] = std::fma(m, pd, b);
    }
  }
  return lookback;
}

}  // namespace

Begin linearreg(Series x, uint64_t period, Output out) {
  return regression<Fit::Value>(x, period, out);
}
Begin linearreg_slope(Series x, uint64_t period, Output out) {
  return regression<Fit::Slope>(x, period, out);
}
Begin linearreg_intercept(Series x, uint64_t period, Output out) {
  return regression<Fit::Intercept>(x, period, out);
}
Begin linearreg_angle(Series x, uint64_t period, Output out) {
  return regression<Fit::Angle>(x, period, out);
}
Begin tsf(Series x, uint64_t period, Output out) {
  return regression<Fit::Forecast>(x, period, out);
}

}  // namespace vorn::ta
