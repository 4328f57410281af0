// Window variance and the indicators built on it. The variance is E[x²] − E[x]² from running sums
// of values and squares (population, divides by p), so it can come out slightly negative for a
// constant window and a NaN stays in it for good.
#pragma once

#include "ta/common.h"

namespace vorn::ta {

// Population variance; period 1..100000, look-back p - 1.
Begin var(Series x, uint64_t period, Output out);
// sqrt(VAR) · nbdev, 0.0 where VAR < 1e-14; period 2..100000, look-back p - 1.
Begin stddev(Series x, uint64_t period, double nbdev, Output out);
// Middle band: MA(p, matype); upper / lower: middle ± nbdev · population standard deviation of
// the last p values. Period 2..100000, look-back that of the MA (at least p - 1).
Begin bbands(Series x, uint64_t period, double nbdevup, double nbdevdn, MaType matype,
             Output upper, Output middle, Output lower);

}  // namespace vorn::ta
