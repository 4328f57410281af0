#include "ta/range.h"

#include "ta/bar_moves.h"
#include "ta/internal.h"

namespace vorn::ta {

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

// Seed: the plain mean of the true ranges of rows 1..p; then atr = (atr · (p − 1) + tr) / p.
Begin atr(Series high, Series low, Series close, uint64_t period, Output out) {
  detail::Guard g({{"high", high}, {"low", low}, {"close", close}}, {out});
  g.period("timeperiod", period, 1);
  if (!g.ready(period)) return g.error();
  const double *h = high.data(), *l = low.data(), *c = close.data();
  if (period == 1) {
    for (size_t t = 1; t < high.size(); ++t) out[t] = detail::true_range(h, l, c, t);
    return size_t{1};
  }
  const double pd = static_cast<double>(period);
  const double pm1 = static_cast<double>(period - 1);
  double sum = 0.0;
  for (size_t t = 1; t <= period; ++t) sum += detail::true_range(h, l, c, t);
  double value = sum / pd;
  out[period] = value;
  for (size_t t = period + 1; t < high.size(); ++t) {
    value *= pm1;
    value += detail::true_range(h, l, c, t);
    value /= pd;
    out[t] = value;
  }
  return size_t{period};
}

}  // namespace vorn::ta
