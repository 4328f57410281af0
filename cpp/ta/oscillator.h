// Price oscillators: the difference of a fast and a slow moving average. The two periods are
// swapped when slow < fast.
#pragma once

#include "ta/common.h"

namespace vorn::ta {

// MA(fast) − MA(slow), each average computed on its own from the first row. Periods 2..100000,
// look-back that of the slower MA.
Begin apo(Series x, uint64_t fast, uint64_t slow, MaType matype, Output out);
// (MA(fast) − MA(slow)) / MA(slow) · 100, 0.0 where |MA(slow)| < 1e-14.
Begin ppo(Series x, uint64_t fast, uint64_t slow, MaType matype, Output out);

// MACD line (EMA(fast) − EMA(slow), both EMAs seeded on the window that ends at row slow − 1),
// its signal line (EMA over the MACD line) and the histogram (line − signal). fast and slow
// 2..100000, signal 1..100000; look-back (slow − 1) + (signal − 1).
Begin macd(Series x, uint64_t fast, uint64_t slow, uint64_t signal, Output line, Output signal_line,
           Output histogram);

}  // namespace vorn::ta
