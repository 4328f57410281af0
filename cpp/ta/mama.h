// MESA adaptive moving average (Ehlers): MAMA and its following line FAMA. The cycle period is
// measured with Hilbert-transform filters whose state alternates between even and odd rows, so
// results depend on each row's parity counted from the first row of the input.
#pragma once

#include "ta/common.h"

namespace vorn::ta {

// fastlimit and slowlimit in [0.01, 0.99]; look-back 32.
Begin mama(Series x, double fastlimit, double slowlimit, Output mama, Output fama);

}  // namespace vorn::ta

namespace vorn::ta::detail {

inline constexpr size_t kMamaLookback = 32;
// Unchecked: writes out_mama / out_fama [32, n); fama may be null. Requires n > 32.
void mama_run(const double* x, size_t n, double fastlimit, double slowlimit, double* out_mama,
              double* out_fama);

}  // namespace vorn::ta::detail
