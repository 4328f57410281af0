#include "ta/range.h"

#include <cmath>

#include "ta/bar_moves.h"
#include "ta/internal.h"

namespace vorn::ta {
namespace {

// Seed: the plain mean of the true ranges of rows 1..p; then the Wilder step
// atr = fma(atr, (p − 1) / p, tr / p): it agrees with (atr · (p − 1) + tr) / p to an ulp or two,
// and the loop-carried chain is one fused multiply-add instead of a multiply, add and divide.
VORN_TA_FMA_KERNEL void atr_run(const double* h, const double* l, const double* c, size_t n,
                                size_t p, double* out) {
  const double pd = static_cast<double>(p);
  const double keep = static_cast<double>(p - 1) / pd;
  const double inv = 1.0 / pd;
  double sum = 0.0;
  for (size_t t = 1; t <= p; ++t) sum += detail::true_range(h, l, c, t);
  double value = sum / pd;
  out[p] = value;
  for (size_t t = p + 1; t < n; ++t) {
    value = std::fma(value, keep, detail::true_range(h, l, c, t) * inv);
    out[t] = value;
  }
}

}  // namespace

Begin bop(Series open, Series high, Series low, Series close, Output out) {
  detail::Guard g({{"open", open}, {"high", high}, {"low", low}, {"close", close}}, {out});
  if (!g.ready(0)) return g.error();
  for (size_t t = 0; t < open.size(); ++t) {
    const double range = high[t] - low[t];
    out[t] = detail::is_zero_or_neg(range) ? 0.0 : (close[t] - open[t]) / range;
  }
  return size_t{0};
}

Begin trange(Series high, Series low, Series close, Output out) {
  detail::Guard g({{"high", high}, {"low", low}, {"close", close}}, {out});
  if (!g.ready(1)) return g.error();
  for (size_t t = 1; t < high.size(); ++t) {
    out[t] = detail::true_range(high.data(), low.data(), close.data(), t);
  }
  return size_t{1};
}

Begin atr(Series high, Series low, Series close, uint64_t period, Output out) {
  detail::Guard g({{"high", high}, {"low", low}, {"close", close}}, {out});
  g.period("timeperiod", period, 1);
  if (!g.ready(period)) return g.error();
  const double *h = high.data(), *l = low.data(), *c = close.data();
  if (period == 1) {
    for (size_t t = 1; t < high.size(); ++t) out[t] = detail::true_range(h, l, c, t);
    return size_t{1};
  }
  atr_run(h, l, c, high.size(), period, out.data());
  return size_t{period};
}

}  // namespace vorn::ta
