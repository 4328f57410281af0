// Two-series statistics over a sliding window.
#pragma once

#include "ta/common.h"

namespace vorn::ta {

// Pearson correlation of x and y over p rows (0.0 for a constant window), from sliding sums of
// deviations (window_moments.h). Period 1..100000, look-back p - 1.
Begin correl(Series x, Series y, uint64_t period, Output out);

// Slope of y's one-row returns regressed on x's over the last p returns:
// (n·Σab − Σa·Σb) / (n·Σa² − (Σa)²), a from x; a return after a value within 1e-14 of zero is 0.0
// and a near-zero denominator gives 0.0. Running sums of the returns (a NaN stays in them for
// good). Period 1..100000, look-back p.
Begin beta(Series x, Series y, uint64_t period, Output out);

}  // namespace vorn::ta
