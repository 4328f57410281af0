/*
 * Two-series window statistics. correl reads the shared sliding moments of both inputs. beta keeps
 * its own running sums of one-row returns, adding the newest return and removing the oldest after
 * each output.
 */
#include "ta/correlation.h"

#include <cmath>

#include "ta/internal.h"
#include "ta/window_moments.h"

namespace vorn::ta {

Begin correl(Series x, Series y, uint64_t period, Output out) {
  detail::Guard g({{"real0", x}, {"real1", y}}, {out});
  g.period("timeperiod", period, 1);
  const size_t lookback = period - 1;
  if (!g.ready(lookback)) return g.error();

  detail::WindowMoments<true> mom(x.data(), y.data(), period);
  for (size_t row = lookback; row < x.size(); ++row) {
    mom.slide_to(row);
    // A product within 1e-14 of zero, or negative from rounding, gives 0.0 instead of a NaN from
    // sqrt.
    const double den = mom.sxx() * mom.syy();
    out[row] = detail::is_zero_or_neg(den) ? 0.0 : mom.sxy() / std::sqrt(den);
  }
  return lookback;
}

Begin beta(Series x, Series y, uint64_t period, Output out) {
  detail::Guard g({{"real0", x}, {"real1", y}}, {out});
  g.period("timeperiod", period, 1);
  const size_t lookback = period;
  if (!g.ready(lookback)) return g.error();

  auto ret = [](Series v, size_t row) {
    const double prev = v[row - 1];
    return detail::is_zero(prev) ? 0.0 : (v[row] - prev) / prev;
  };
  const double n = static_cast<double>(period);
  double saa = 0.0, sab = 0.0, sa = 0.0, sb = 0.0;
  // Seeds the sums with the first p − 1 returns (rows 1..p−1), and each output row adds one more
  // to make p. With period 1 this loop is empty.
  for (size_t row = 1; row < period; ++row) {
    const double a = ret(x, row), b = ret(y, row);
    saa += a * a;
    sab += a * b;
    sa += a;
    sb += b;
  }
  for (size_t row = period; row < x.size(); ++row) {
    double a = ret(x, row), b = ret(y, row);
    saa += a * a;
    sab += a * b;
    sa += a;
    sb += b;
    // The oldest return is recomputed from the prices: bit-identical to the one added earlier.
    const size_t oldest = row - period + 1;
    a = ret(x, oldest);
    b = ret(y, oldest);
    // Computed before the oldest return is removed, so the window holds the p returns of rows
    // row−p+1..row; for example, p = 3 at row 3 uses the returns of rows 1, 2 and 3.
    const double den = n * saa - sa * sa;
    out[row] = detail::is_zero(den) ? 0.0 : (n * sab - sa * sb) / den;
    saa -= a * a;
    sab -= a * b;
    sa -= a;
    sb -= b;
  }
  return lookback;
}

}  // namespace vorn::ta
