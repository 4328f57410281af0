// Parabolic stop and reverse (Wilder). Path dependent: one different comparison changes every
// later value, so NaN inside the series gives arbitrary results.
#pragma once

#include "ta/common.h"

namespace vorn::ta {

// acceleration and maximum in [0, 3e37] (an acceleration above the maximum is lowered to it);
// look-back 1. The value at row t is the stop computed at the end of row t − 1, or the reversal
// value on a row where the position flips.
Begin sar(Series high, Series low, double acceleration, double maximum, Output out);

struct SarExtParams {
  double start_value = 0.0;  // 0: direction from the first two rows; > 0 long, < 0 short at |v|
  double offset_on_reverse = 0.0;
  double acceleration_init_long = 0.02;
  double acceleration_long = 0.02;
  double acceleration_max_long = 0.2;
  double acceleration_init_short = 0.02;
  double acceleration_short = 0.02;
  double acceleration_max_short = 0.2;
};

// SAR with separate long / short accelerations and an offset applied on reversal; values while
// short are negated. start_value in [-3e37, 3e37], the others in [0, 3e37]; look-back 1.
Begin sarext(Series high, Series low, const SarExtParams& params, Output out);

}  // namespace vorn::ta
