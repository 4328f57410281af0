// Moving averages with TA-Lib's seeding and look-backs: SMA, EMA, WMA, DEMA, TEMA, TRIMA, KAMA,
// T3 and the generic MA that dispatches on a type code. Periods are 1..100000; period 1 is an
// exact copy of the input (look-back 0) for every type.
#pragma once

#include "ta/common.h"

namespace vorn::ta {

// Look-back p - 1.
Begin sma(Series x, uint64_t period, Output out);
// Seeded with the mean of the first p values; look-back p - 1.
Begin ema(Series x, uint64_t period, Output out);
// Weights 1..p, newest heaviest (running sums rebuilt every 8p rows); look-back p - 1.
Begin wma(Series x, uint64_t period, Output out);
// 2·EMA − EMA(EMA); look-back 2(p - 1).
Begin dema(Series x, uint64_t period, Output out);
// 3·EMA − 3·EMA² + EMA³; look-back 3(p - 1).
Begin tema(Series x, uint64_t period, Output out);
// Triangular weights; look-back p - 1.
Begin trima(Series x, uint64_t period, Output out);
// Kaufman adaptive (fast 2, slow 30); look-back p.
Begin kama(Series x, uint64_t period, Output out);
// Tillson T3: six cascaded EMAs with volume factor in [0, 1]; look-back 6(p - 1).
Begin t3(Series x, uint64_t period, double vfactor, Output out);
// Any of the above by type code (MAMA: limits 0.5 / 0.05, MAMA line; T3: volume factor 0.7).
Begin ma(Series x, uint64_t period, MaType type, Output out);

}  // namespace vorn::ta
