#include "ta/oscillator.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ta/internal.h"
#include "ta/moving_average_internal.h"

namespace vorn::ta {
namespace {

template <bool kPercent>
Begin price_oscillator(Series x, uint64_t fast, uint64_t slow, MaType matype, Output out) {
  detail::Guard g({{"real", x}}, {out});
  g.period("fastperiod", fast, 2);
  g.period("slowperiod", slow, 2);
  g.ma_type("matype", matype);
  if (slow < fast) std::swap(fast, slow);
  const size_t lookback =
      std::max(detail::ma_lookback(fast, matype), detail::ma_lookback(slow, matype));
  if (!g.ready(lookback)) return g.error();
  const size_t n = x.size();
  std::vector<double> f(n), s(n);
  detail::ma_run(x.data(), n, fast, matype, f.data());
  detail::ma_run(x.data(), n, slow, matype, s.data());
  for (size_t t = lookback; t < n; ++t) {
    if constexpr (kPercent) {
      out[t] = detail::is_zero(s[t]) ? 0.0 : ((f[t] - s[t]) / s[t]) * 100.0;
    } else {
      out[t] = f[t] - s[t];
    }
  }
  return lookback;
}

}  // namespace

Begin apo(Series x, uint64_t fast, uint64_t slow, MaType matype, Output out) {
  return price_oscillator<false>(x, fast, slow, matype, out);
}

Begin ppo(Series x, uint64_t fast, uint64_t slow, MaType matype, Output out) {
  return price_oscillator<true>(x, fast, slow, matype, out);
}

Begin macd(Series x, uint64_t fast, uint64_t slow, uint64_t signal, Output line,
           Output signal_line, Output histogram) {
  detail::Guard g({{"real", x}}, {line, signal_line, histogram});
  g.period("fastperiod", fast, 2);
  g.period("slowperiod", slow, 2);
  g.period("signalperiod", signal, 1);
  if (slow < fast) std::swap(fast, slow);
  const size_t slow_lb = slow - 1;
  const size_t lookback = slow_lb + (signal - 1);
  if (!g.ready(lookback)) return g.error();

  // Both EMAs start at row slow − 1: the fast seed is the mean of x[slow − fast, slow).
  const size_t n = x.size();
  std::vector<double> macd_line(n);
  detail::ema_run(x.data() + (slow - fast), n - (slow - fast), fast, detail::ema_k(fast),
                  macd_line.data() + (slow - fast));
  std::vector<double> slow_ema(n);
  detail::ema_run(x.data(), n, slow, detail::ema_k(slow), slow_ema.data());
  for (size_t t = slow_lb; t < n; ++t) macd_line[t] -= slow_ema[t];

  // The signal EMA runs over the MACD line from its first value; it lands on slow_ema's storage.
  double* sig = slow_ema.data();
  detail::ema_run(macd_line.data() + slow_lb, n - slow_lb, signal, detail::ema_k(signal),
                  sig + slow_lb);
  for (size_t t = lookback; t < n; ++t) {
    line[t] = macd_line[t];
    signal_line[t] = sig[t];
    histogram[t] = macd_line[t] - sig[t];
  }
  return lookback;
}

}  // namespace vorn::ta
