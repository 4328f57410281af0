// Window variance and the indicators built on it: the population variance (divides by p) from
// sliding sums of deviations (window_moments.h).
#pragma once

#include "ta/common.h"

namespace vorn::ta {

// Population variance; period 1..100000, look-back p - 1.
Begin var(Series x, uint64_t period, Output out);
// sqrt(VAR) · nbdev, 0.0 where VAR < 1e-14; period 2..100000, look-back p - 1.
Begin stddev(Series x, uint64_t period, double nbdev, Output out);
// Middle band: MA(p, matype); upper / lower: middle ± nbdev · population standard deviation of
// the last p values. Period 2..100000, look-back that of the MA (at least p - 1).
Begin bbands(Series x, uint64_t period, double nbdevup, double nbdevdn, MaType matype, Output upper,
             Output middle, Output lower);

}  // namespace vorn::ta
