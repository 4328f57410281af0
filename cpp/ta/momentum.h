// Momentum indicators of one series: point-wise changes over p rows, Wilder's RSI and Chande's
// CMO (Wilder-smoothed, as TA-Lib computes it), and TRIX.
#pragma once

#include "ta/common.h"

namespace vorn::ta {

// x[t] − x[t−p]; period 1..100000, look-back p.
Begin mom(Series x, uint64_t period, Output out);
// (x[t] / x[t−p] − 1) · 100, 0.0 where x[t−p] is exactly 0; period 1..100000, look-back p.
Begin roc(Series x, uint64_t period, Output out);
// (x[t] − x[t−p]) / x[t−p], 0.0 where x[t−p] is exactly 0; period 1..100000, look-back p.
Begin rocp(Series x, uint64_t period, Output out);
// x[t] / x[t−p], 0.0 where x[t−p] is exactly 0; period 1..100000, look-back p.
Begin rocr(Series x, uint64_t period, Output out);
// 100 · G / (G + L) with Wilder averages of gains and losses; period 2..100000, look-back p.
Begin rsi(Series x, uint64_t period, Output out);
// 100 · (G − L) / (G + L) with the averages of RSI; period 2..100000, look-back p.
Begin cmo(Series x, uint64_t period, Output out);
// One-row percent change of a triple EMA; period 2..100000, look-back 3(p − 1) + 1.
Begin trix(Series x, uint64_t period, Output out);

}  // namespace vorn::ta
