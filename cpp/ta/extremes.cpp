#include "ta/extremes.h"

#include <vector>

#include "ta/internal.h"

namespace vorn::ta {

namespace {

inline double higher(double v, double m) { return v > m ? v : m; }
inline double lower(double v, double m) { return v < m ? v : m; }

// Window maxima of `high` and minima of `low` over p rows (van Herk / Gil-Werman): within blocks
// of p rows keep running extremes from each block's start (prefix) and towards its end (suffix);
// the window [t − p + 1, t] combines the suffix at its first row with the prefix at its last.
// Three comparisons per row and series, whatever p. Values are the windows' exact extremes; a NaN
// is passed over unless it starts a block.
template <class Emit>
void window_extremes(const double* high, const double* low, size_t n, size_t p, Emit emit) {
  std::vector<double> suffix_high(p), suffix_low(p);
  double prefix_high = 0.0, prefix_low = 0.0;
  size_t pos = 0;  // t's offset in its block
  for (size_t t = 0; t < n; ++t, pos = pos + 1 == p ? 0 : pos + 1) {
    if (pos == 0) {
      if (t >= p) {
        const size_t first = t - p;
        suffix_high[p - 1] = high[first + p - 1];
        suffix_low[p - 1] = low[first + p - 1];
        for (size_t i = p - 1; i-- > 0;) {
          suffix_high[i] = higher(high[first + i], suffix_high[i + 1]);
          suffix_low[i] = lower(low[first + i], suffix_low[i + 1]);
        }
      }
      prefix_high = high[t];
      prefix_low = low[t];
    } else {
      prefix_high = higher(high[t], prefix_high);
      prefix_low = lower(low[t], prefix_low);
    }
    if (t + 1 < p) continue;
    if (pos + 1 == p) {
      emit(t, prefix_high, prefix_low);
    } else {
      emit(t, higher(suffix_high[pos + 1], prefix_high), lower(suffix_low[pos + 1], prefix_low));
    }
  }
}

}  // namespace

Begin midpoint(Series x, uint64_t period, Output out) {
  detail::Guard g({{"real", x}}, {out});
  g.period("timeperiod", period, 1);
  const size_t lookback = period - 1;
  if (!g.ready(lookback)) return g.error();
  window_extremes(x.data(), x.data(), x.size(), period,
                  [&](size_t t, double hi, double lo) { out[t] = (hi + lo) / 2.0; });
  return lookback;
}

Begin midprice(Series high, Series low, uint64_t period, Output out) {
  detail::Guard g({{"high", high}, {"low", low}}, {out});
  g.period("timeperiod", period, 1);
  const size_t lookback = period - 1;
  if (!g.ready(lookback)) return g.error();
  window_extremes(high.data(), low.data(), high.size(), period,
                  [&](size_t t, double hi, double lo) { out[t] = (hi + lo) / 2.0; });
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
                      down[t] = factor * static_cast<double>(p - (now - static_cast<int64_t>(il)));
                    });
}

Begin aroonosc(Series high, Series low, uint64_t period, Output out) {
  return aroon_scan(high, low, period, {out}, [&](size_t t, double factor, size_t ih, size_t il) {
    out[t] = factor * static_cast<double>(static_cast<int64_t>(ih) - static_cast<int64_t>(il));
  });
}

}  // namespace vorn::ta
