// The window is a circular buffer whose slot of row b is (b mod p); sums run in slot order, not
// in time order, which decides the last bits.
#include "ta/cci.h"

#include <cmath>
#include <vector>

#include "ta/internal.h"

namespace vorn::ta {

Begin cci(Series high, Series low, Series close, uint64_t period, Output out) {
  detail::Guard g({{"high", high}, {"low", low}, {"close", close}}, {out});
  g.period("timeperiod", period, 2);
  const size_t lookback = period - 1;
  if (!g.ready(lookback)) return g.error();
  const size_t p = period;
  const double pd = static_cast<double>(p);
  std::vector<double> slots(p);
  size_t slot = 0;
  for (size_t t = 0; t < high.size(); ++t) {
    const double tp = (high[t] + low[t] + close[t]) / 3.0;
    slots[slot] = tp;
    slot = slot + 1 == p ? 0 : slot + 1;
    if (t < lookback) continue;
    double avg = 0.0;
    for (double v : slots) avg += v;
    avg /= pd;
    double dev = 0.0;
    for (double v : slots) dev += std::fabs(v - avg);
    const double num = tp - avg;
    out[t] = (!detail::is_zero(num) && !detail::is_zero(dev)) ? num / (0.015 * (dev / pd)) : 0.0;
  }
  return lookback;
}

}  // namespace vorn::ta
