/*
 * Computes the slow stochastic. Raw %K is built from windowed extremes into a buffer that starts
 * at row fastk − 1, then smoothed twice by the moving-average kernels, with the second pass
 * reading only the valid part of the first.
 */
#include "ta/stochastic.h"

#include <vector>

#include "ta/extremes.h"
#include "ta/internal.h"
#include "ta/moving_average_internal.h"

namespace vorn::ta {

Begin stoch(Series high, Series low, Series close, const StochParams& params, Output slowk,
            Output slowd) {
  detail::Guard g({{"high", high}, {"low", low}, {"close", close}}, {slowk, slowd});
  g.period("fastk_period", params.fastk_period, 1);
  g.period("slowk_period", params.slowk_period, 1);
  g.ma_type("slowk_matype", params.slowk_matype);
  g.period("slowd_period", params.slowd_period, 1);
  g.ma_type("slowd_matype", params.slowd_matype);
  const size_t lk = params.fastk_period - 1;
  const size_t lb_k = detail::ma_lookback(params.slowk_period, params.slowk_matype);
  const size_t lb_d = detail::ma_lookback(params.slowd_period, params.slowd_matype);
  const size_t lookback = lk + lb_k + lb_d;
  if (!g.ready(lookback)) return g.error();

  const size_t n = high.size();
  const size_t m = n - lk;  // raw %K rows: index 0 is row lk
  std::vector<double> raw(m), k(m), d(m);
  detail::WindowExtreme<detail::HigherOrEqual> highest(high.data());
  detail::WindowExtreme<detail::LowerOrEqual> lowest(low.data());
  for (size_t t = lk; t < n; ++t) {
    highest.update(t - lk, t);
    lowest.update(t - lk, t);
    const double lo = lowest.value();
    const double range = highest.value() - lo;
    // A flat window gives 0.0 instead of a division by zero.
    raw[t - lk] = range != 0.0 ? 100.0 * ((close[t] - lo) / range) : 0.0;
  }
  detail::ma_run(raw.data(), m, params.slowk_period, params.slowk_matype, k.data());
  // The %D pass starts at offset lb_k, where slow %K becomes valid, so %D is valid from raw index
  // lb_k + lb_d; with defaults 5/3/3 SMA that is raw index 4, row 8.
  detail::ma_run(k.data() + lb_k, m - lb_k, params.slowd_period, params.slowd_matype,
                 d.data() + lb_k);
  for (size_t t = lookback; t < n; ++t) {
    // Raw index t − lk maps back to row t.
    slowk[t] = k[t - lk];
    slowd[t] = d[t - lk];
  }
  return lookback;
}

}  // namespace vorn::ta
