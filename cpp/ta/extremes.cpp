#include "ta/extremes.h"

#include "ta/internal.h"

namespace vorn::ta {

// Rescans the window for every row (TA-Lib's order: lo/hi start at the oldest value; a value
// below lo cannot also raise hi).
Begin midpoint(Series x, uint64_t period, Output out) {
  detail::Guard g({{"real", x}}, {out});
  g.period("timeperiod", period, 1);
  const size_t lookback = period - 1;
  if (!g.ready(lookback)) return g.error();
  for (size_t t = lookback; t < x.size(); ++t) {
    double lo = x[t - lookback], hi = lo;
    for (size_t i = t - lookback + 1; i <= t; ++i) {
      const double v = x[i];
      if (v < lo) {
        lo = v;
      } else if (v > hi) {
        hi = v;
      }
    }
    out[t] = (hi + lo) / 2.0;
  }
  return lookback;
}

Begin midprice(Series high, Series low, uint64_t period, Output out) {
  detail::Guard g({{"high", high}, {"low", low}}, {out});
  g.period("timeperiod", period, 1);
  const size_t lookback = period - 1;
  if (!g.ready(lookback)) return g.error();
  for (size_t t = lookback; t < high.size(); ++t) {
    double lo = low[t - lookback], hi = high[t - lookback];
    for (size_t i = t - lookback + 1; i <= t; ++i) {
      if (low[i] < lo) lo = low[i];
      if (high[i] > hi) hi = high[i];
    }
    out[t] = (hi + lo) / 2.0;
  }
  return lookback;
}

namespace {

template <class Emit>
Begin aroon_scan(Series high, Series low, uint64_t period, std::initializer_list<Output> outs,
                 Emit emit) {
  detail::Guard g({{"high", high}, {"low", low}}, outs);
  g.period("timeperiod", period, 2);
  if (!g.ready(period)) return g.error();
  detail::WindowExtreme<detail::HigherOrEqual> highest(high.data());
  detail::WindowExtreme<detail::LowerOrEqual> lowest(low.data());
  const double factor = 100.0 / static_cast<double>(period);
  for (size_t t = period; t < high.size(); ++t) {
    const size_t first = t - period;
    const size_t ih = highest.update(first, t);
    const size_t il = lowest.update(first, t);
    emit(t, factor, ih, il);
  }
  return size_t{period};
}

}  // namespace

Begin aroon(Series high, Series low, uint64_t period, Output down, Output up) {
  const auto p = static_cast<int64_t>(period);
  return aroon_scan(high, low, period, {down, up},
                    [&](size_t t, double factor, size_t ih, size_t il) {
                      const auto now = static_cast<int64_t>(t);
                      up[t] = factor * static_cast<double>(p - (now - static_cast<int64_t>(ih)));
                      down[t] =
                          factor * static_cast<double>(p - (now - static_cast<int64_t>(il)));
                    });
}

Begin aroonosc(Series high, Series low, uint64_t period, Output out) {
  return aroon_scan(high, low, period, {out}, [&](size_t t, double factor, size_t ih, size_t il) {
    out[t] = factor * static_cast<double>(static_cast<int64_t>(ih) - static_cast<int64_t>(il));
  });
}

}  // namespace vorn::ta
