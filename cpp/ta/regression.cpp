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

VORN_TA_FMA_KERNEL void fit_run(const double* v, size_t n, size_t p, Fit fit, double* out) {
  const size_t lookback = p - 1;
  const double pd = static_cast<double>(p);
  const double sum_x = static_cast<double>(p * (p - 1)) * 0.5;
  const double sum_x_sqr = static_cast<double>(p * (p - 1) * (2 * p - 1) / 6);
  const double divisor = sum_x * sum_x - pd * sum_x_sqr;
  const size_t rebuild = 32 * p;
  double sum_xy = 0.0, sum_y = 0.0;
  size_t count = 0;
  for (size_t t = lookback; t < n; ++t) {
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
    switch (fit) {
      case Fit::Slope:
        out[t] = m;
        break;
      case Fit::Angle:
        out[t] = std::atan(m) * (180.0 / 3.14159265358979323846);
        break;
      case Fit::Intercept:
        out[t] = (sum_y - m * sum_x) / pd;
        break;
      case Fit::Value:
        out[t] = std::fma(m, static_cast<double>(p - 1), (sum_y - m * sum_x) / pd);
        break;
      case Fit::Forecast:
        out[t] = std::fma(m, pd, (sum_y - m * sum_x) / pd);
        break;
    }
  }
}

Begin regression(Series x, uint64_t period, Fit fit, Output out) {
  detail::Guard g({{"real", x}}, {out});
  g.period("timeperiod", period, 2);
  if (!g.ready(period - 1)) return g.error();
  fit_run(x.data(), x.size(), period, fit, out.data());
  return size_t{period - 1};
}

}  // namespace

Begin linearreg(Series x, uint64_t period, Output out) {
  return regression(x, period, Fit::Value, out);
}
Begin linearreg_slope(Series x, uint64_t period, Output out) {
  return regression(x, period, Fit::Slope, out);
}
Begin linearreg_intercept(Series x, uint64_t period, Output out) {
  return regression(x, period, Fit::Intercept, out);
}
Begin linearreg_angle(Series x, uint64_t period, Output out) {
  return regression(x, period, Fit::Angle, out);
}
Begin tsf(Series x, uint64_t period, Output out) {
  return regression(x, period, Fit::Forecast, out);
}

}  // namespace vorn::ta
