// Least-squares line over the last p rows, from sliding sums rebuilt from the window every 32p rows
// (a NaN stays in them until the first rebuild after it has left). Period 2..100000, look-back
// p - 1.
#pragma once

#include "ta/common.h"

namespace vorn::ta {

// Fitted value at the newest row.
Begin linearreg(Series x, uint64_t period, Output out);
// Slope per row in forward time.
Begin linearreg_slope(Series x, uint64_t period, Output out);
// Fitted value at the oldest row of the window.
Begin linearreg_intercept(Series x, uint64_t period, Output out);
// Slope angle in degrees.
Begin linearreg_angle(Series x, uint64_t period, Output out);
// Time-series forecast: the line extended one row ahead.
Begin tsf(Series x, uint64_t period, Output out);

}  // namespace vorn::ta
