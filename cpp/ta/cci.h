// Commodity channel index.
#pragma once

#include "ta/common.h"

namespace vorn::ta {

// (tp − mean) / (0.015 · mean absolute deviation) of the typical price tp = (h + l + c) / 3 over
// p rows, recomputed for every row; 0.0 when the numerator or the deviation is within 1e-14 of
// zero. Period 2..100000, look-back p − 1.
Begin cci(Series high, Series low, Series close, uint64_t period, Output out);

}  // namespace vorn::ta
