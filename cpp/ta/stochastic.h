// Slow stochastic oscillator.
#pragma once

#include "ta/common.h"

namespace vorn::ta {

struct StochParams {
  uint64_t fastk_period = 5;  // 1..100000
  uint64_t slowk_period = 3;  // 1..100000
  MaType slowk_matype = MaType::Sma;
  uint64_t slowd_period = 3;  // 1..100000
  MaType slowd_matype = MaType::Sma;
};

// Raw %K = 100 · ((close − lowest low) / (highest high − lowest low)) over fastk rows (0.0 for a
// flat window); slow %K = MA(slowk) of raw %K, slow %D = MA(slowd) of slow %K, each average
// applied to the series before it as if that series began at its first value. Look-back
// (fastk − 1) + LB(slowk) + LB(slowd).
Begin stoch(Series high, Series low, Series close, const StochParams& params, Output slowk,
            Output slowd);

}  // namespace vorn::ta
