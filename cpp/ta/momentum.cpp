#include "ta/momentum.h"

#include "ta/internal.h"
#include "ta/moving_average_internal.h"

namespace vorn::ta {
namespace detail {
namespace {

VORN_TA_FMA_KERNEL void trix_run(const double* x, size_t n, size_t p, double* out) {
  const double k = ema_k(p);
  EmaStage e1(p, k), e2(p, k), e3(p, k);
  bool started = false;
  double prev = 0.0;
  for (size_t t = 0; t < n; ++t) {
    if (!(e1.push(x[t]) && e2.push(e1.value()) && e3.push(e2.value()))) continue;
    const double now = e3.value();
    if (started) out[t] = prev != 0.0 ? (now / prev - 1.0) * 100.0 : 0.0;
    started = true;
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

// Wilder averages of gains and losses: seeded with the plain means of the first p changes, then
// avg = (avg · (p − 1) + today) / p. A zero change counts as a gain of 0; NaN counts as a gain.
template <bool kCmo>
Begin gains_losses(Series x, uint64_t period, Output out) {
  detail::Guard g({{"real", x}}, {out});
  g.period("timeperiod", period, 2);
  if (!g.ready(period)) return g.error();
  const double pd = static_cast<double>(period);
  const double pm1 = static_cast<double>(period - 1);
  double gain = 0.0, loss = 0.0;
  // Branch-free: adding 0.0 to the other (non-negative) average changes no bit.
  auto accumulate = [&](size_t t) {
    const double d = x[t] - x[t - 1];
    loss += d < 0 ? -d : 0.0;
    gain += d < 0 ? 0.0 : d;
  };

  auto value = [&] {
    const double s = gain + loss;
    if (detail::is_zero(s)) return 0.0;
    return kCmo ? 100.0 * ((gain - loss) / s) : 100.0 * (gain / s);
  };
  for (size_t t = 1; t <= period; ++t) accumulate(t);
  loss /= pd;
  gain /= pd;
  out[period] = value();
  for (size_t t = period + 1; t < x.size(); ++t) {
    loss *= pm1;
    gain *= pm1;
    accumulate(t);
    loss /= pd;
    gain /= pd;
    out[t] = value();
  }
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
