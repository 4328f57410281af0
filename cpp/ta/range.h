// Price-bar range measures.
#pragma once

#include "ta/common.h"

namespace vorn::ta {

// Balance of power (close − open) / (high − low), 0.0 where the range is below 1e-14; look-back 0.
Begin bop(Series open, Series high, Series low, Series close, Output out);
// True range; look-back 1.
Begin trange(Series high, Series low, Series close, Output out);
// Wilder average of the true range (period 1: the true range). Period 1..100000, look-back p.
Begin atr(Series high, Series low, Series close, uint64_t period, Output out);

}  // namespace vorn::ta
