/*
 * Computes APO and PPO from a fast and a slow moving average, and MACD from three chained EMA
 * stages. price_oscillator writes the fast average straight into the caller's output and the slow
 * one into a scratch vector, then combines them in place. For SMA, a single pass yields both
 * averages. macd aligns both EMAs so they finish seeding on the same row, then feeds their
 * difference to the signal EMA.
 */
#include "ta/oscillator.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ta/internal.h"
#include "ta/moving_average_internal.h"

namespace vorn::ta {
namespace {

// Two simple moving averages in one pass, each with its own running sum in TA-Lib's order.
void sma_pair(const double* x, size_t n, size_t fast, size_t slow, double* f, double* s) {
  const double fd = static_cast<double>(fast), sd = static_cast<double>(slow);
  double fsum = 0.0, ssum = 0.0;
  for (size_t t = 0; t < n; ++t) {
    fsum += x[t];
    ssum += x[t];
    // Each sum is read at row t and loses its oldest value only afterwards, so it holds the last p
    // inputs; with fast 3, f[2] = (x0 + x1 + x2) / 3, then x0 leaves.
    if (t + 1 >= fast) {
      f[t] = fsum / fd;
      fsum -= x[t + 1 - fast];
    }
    if (t + 1 >= slow) {
      s[t] = ssum / sd;
      ssum -= x[t + 1 - slow];
    }
  }
}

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
  // The fast average lands in `out` and is combined in place.
  std::vector<double> s(n);
  if (matype == MaType::Sma) {
    sma_pair(x.data(), n, fast, slow, out.data(), s.data());
  } else {
    detail::ma_run(x.data(), n, fast, matype, out.data());
    detail::ma_run(x.data(), n, slow, matype, s.data());
  }
  for (size_t t = lookback; t < n; ++t) {
    const double f = out[t];
    if constexpr (kPercent) {
      out[t] = detail::is_zero(s[t]) ? 0.0 : ((f - s[t]) / s[t]) * 100.0;
    } else {
      out[t] = f - s[t];
    }
  }
  // Rows before the look-back hold only the fast average or nothing, so they are set to NaN.
  std::fill(out.begin(), out.begin() + lookback, detail::kNaN);
  return lookback;
}

// Both EMAs start at row slow − 1 (the fast seed is the mean of x[slow − fast, slow)); the signal
// EMA runs over the MACD line from that row.
VORN_TA_FMA_KERNEL void macd_run(const double* x, size_t n, size_t fast, size_t slow, size_t signal,
                                 double* line, double* sig, double* hist) {
  detail::EmaStage f(fast, detail::ema_k(fast)), s(slow, detail::ema_k(slow));
  detail::EmaStage g(signal, detail::ema_k(signal));
  const size_t fast_start = slow - fast;
  const size_t lookback = (slow - 1) + (signal - 1);
  for (size_t t = 0; t < n; ++t) {
    // && short-circuits, so the fast stage gets nothing before fast_start; with fast 12 and slow
    // 26 it is seeded on x[14, 26).
    const bool fast_ready = t >= fast_start && f.push(x[t]);
    // s.push is evaluated first, so the slow stage sees every row even while the fast one is not
    // ready.
    if (!s.push(x[t]) || !fast_ready) continue;
    const double m = f.value() - s.value();
    // The signal stage is fed from row slow − 1, so with signal 9 it first yields at row 33, the
    // look-back.
    if (!g.push(m) || t < lookback) continue;
    line[t] = m;
    sig[t] = g.value();
    hist[t] = m - g.value();
  }
}

}  // namespace

Begin apo(Series x, uint64_t fast, uint64_t slow, MaType matype, Output out) {
  return price_oscillator<false>(x, fast, slow, matype, out);
}

Begin ppo(Series x, uint64_t fast, uint64_t slow, MaType matype, Output out) {
  return price_oscillator<true>(x, fast, slow, matype, out);
}

Begin macd(Series x, uint64_t fast, uint64_t slow, uint64_t signal, Output line, Output signal_line,
           Output histogram) {
  detail::Guard g({{"real", x}}, {line, signal_line, histogram});
  g.period("fastperiod", fast, 2);
  g.period("slowperiod", slow, 2);
  g.period("signalperiod", signal, 1);
  if (slow < fast) std::swap(fast, slow);
  const size_t lookback = (slow - 1) + (signal - 1);
  if (!g.ready(lookback)) return g.error();

  macd_run(x.data(), x.size(), fast, slow, signal, line.data(), signal_line.data(),
           histogram.data());
  return lookback;
}

}  // namespace vorn::ta
