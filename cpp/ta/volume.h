// Volume indicators. OBV and AD accumulate from the first row, so their values depend on where
// the series starts.
#pragma once

#include "ta/common.h"

namespace vorn::ta {

// On-balance volume, starting at the first volume; look-back 0.
Begin obv(Series price, Series volume, Output out);
// Chaikin accumulation/distribution line: Σ ((c − l) − (h − c)) / (h − l) · v over rows with
// h − l > 0; look-back 0.
Begin ad(Series high, Series low, Series close, Series volume, Output out);
// EMA(fast) − EMA(slow) of the AD line, both EMAs seeded with the first AD value (the periods
// are not swapped). Periods 2..100000, look-back max(fast, slow) − 1.
Begin adosc(Series high, Series low, Series close, Series volume, uint64_t fast, uint64_t slow,
            Output out);
// Money flow index: 100 · positive / (positive + negative) money flow over p rows, 0.0 when the
// total is below 1.0, kept within [0, 100]. Period 2..100000, look-back p.
Begin mfi(Series high, Series low, Series close, Series volume, uint64_t period, Output out);

}  // namespace vorn::ta
