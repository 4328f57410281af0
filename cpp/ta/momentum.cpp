#include "ta/momentum.h"

#include "ta/internal.h"
#include "ta/moving_average_internal.h"

namespace vorn::ta {
namespace detail {
namespace {

VORN_TA_FMA_KERNEL void trix_run(const double* x, size_t n, size_t p, double* out) {
  const double k = ema_k(p);
  EmaStage e1(p, k), e2(p, k), e3(p, k);
  const size_t seeded = 3 * (p - 1);  // the first row with a triple EMA
  for (size_t t = 0; t <= seeded; ++t) {
    if (e1.push(x[t]) && e2.push(e1.value())) e3.push(e2.value());
  }
  double prev = e3.value();
  for (size_t t = seeded + 1; t < n; ++t) {
    e1.step(x[t]);
    e2.step(e1.value());
    e3.step(e2.value());
    const double now = e3.value();
    out[t] = prev != 0.0 ? (now / prev - 1.0) * 100.0 : 0.0;
    prev = now;
  }
}

}  // namespace
}  // namespace detail

namespace {

enum class Change { Mom, Roc, Rocp, Rocr };

template <Change kChange>
Begin change(Series x, uint64_t period, Output out) {
  detail::Guard g({{"real", x}}, {out});
  g.period("timeperiod", period, 1);
  if (!g.ready(period)) return g.error();
  for (size_t t = period; t < x.size(); ++t) {
    const double now = x[t], old = x[t - period];
    if constexpr (kChange == Change::Mom) {
      out[t] = now - old;
    } else if constexpr (kChange == Change::Roc) {
      out[t] = old != 0.0 ? (now / old - 1.0) * 100.0 : 0.0;
    } else if constexpr (kChange == Change::Rocp) {
      out[t] = old != 0.0 ? (now - old) / old : 0.0;
    } else {
      out[t] = old != 0.0 ? now / old : 0.0;
    }
  }
  return size_t{period};
}

// Wilder averages of gains and losses, seeded with the plain means of the first p changes. A zero
// change counts as a gain of 0; NaN counts as a gain. CMO updates them as
// avg = (avg · (p − 1) + today) / p (TA-Lib's operation order); RSI as
// avg = fma(avg, (p − 1) / p, today / p), which agrees to an ulp or two and leaves one fused
// multiply-add in the loop-carried chain instead of a multiply, add and divide.
template <bool kCmo>
VORN_TA_FMA_KERNEL void gains_losses_run(const double* x, size_t n, size_t p, double* out) {
  const double pd = static_cast<double>(p);
  const double pm1 = static_cast<double>(p - 1);
  const double keep = pm1 / pd;
  const double inv = 1.0 / pd;
  double gain = 0.0, loss = 0.0;
  // A rise is a gain, a fall a loss; adding 0.0 to the other (non-negative) sum changes no bit.
  // For a NaN change the loss takes NaN too (TA-Lib leaves it), which changes no output: the
  // gain is NaN from then on.
  for (size_t t = 1; t <= p; ++t) {
    const double d = x[t] - x[t - 1];
    loss += detail::positive_part(-d);
    gain += detail::positive_part(d);
  }
  loss /= pd;
  gain /= pd;
  for (size_t t = p;;) {
    const double s = gain + loss;
    out[t] = detail::is_zero(s) ? 0.0 : (kCmo ? 100.0 * ((gain - loss) / s) : 100.0 * (gain / s));
    if (++t >= n) break;
    const double d = x[t] - x[t - 1];
    const double up = detail::positive_part(d);
    const double down = detail::positive_part(-d);
    if constexpr (kCmo) {
      gain = (gain * pm1 + up) / pd;
      loss = (loss * pm1 + down) / pd;
    } else {
      gain = std::fma(gain, keep, up * inv);
      loss = std::fma(loss, keep, down * inv);
    }
  }
}

template <bool kCmo>
Begin gains_losses(Series x, uint64_t period, Output out) {
  detail::Guard g({{"real", x}}, {out});
  g.period("timeperiod", period, 2);
  if (!g.ready(period)) return g.error();
  gains_losses_run<kCmo>(x.data(), x.size(), period, out.data());
  return size_t{period};
}

}  // namespace

Begin mom(Series x, uint64_t period, Output out) { return change<Change::Mom>(x, period, out); }
Begin roc(Series x, uint64_t period, Output out) { return change<Change::Roc>(x, period, out); }
Begin rocp(Series x, uint64_t period, Output out) { return change<Change::Rocp>(x, period, out); }
Begin rocr(Series x, uint64_t period, Output out) { return change<Change::Rocr>(x, period, out); }
Begin rsi(Series x, uint64_t period, Output out) { return gains_losses<false>(x, period, out); }
Begin cmo(Series x, uint64_t period, Output out) { return gains_losses<true>(x, period, out); }

// Three EMA stages, each seeded on the first p values of the stage before it.
Begin trix(Series x, uint64_t period, Output out) {
  detail::Guard g({{"real", x}}, {out});
  g.period("timeperiod", period, 2);
  const size_t lookback = 3 * (period - 1) + 1;
  if (!g.ready(lookback)) return g.error();
  detail::trix_run(x.data(), x.size(), period, out.data());
  return lookback;
}

}  // namespace vorn::ta
