// Event-driven weights: per instrument, in row order, a +1/-1 event opens (or renews) a position
// at that bar's price; it is held until an opposite event (which reverses it on the same bar), a
// stop-loss in basis points against the entry price (strict comparison), or `timeout_bars` bars
// after the last entry or renewal. The bar on which a stop or time-out fires is flat. One linear
// scan per instrument; instruments run in parallel, each on its gathered series.
#pragma once

#include <cstdint>

#include "utils/columns.h"
#include "utils/symbol_index.h"
#include "utils/utils_error.h"
#include "utils/weight_column.h"

namespace vorn::utils {

struct EventDrivenParams {
  uint64_t timeout_bars = 0;
  double stoploss_bp = 0.0;
};

// The position (+1, -1 or 0) of every row. Checks, first failure wins: timeout_bars >= 1,
// stoploss_bp finite, equal column lengths, no null factor, no null price, every factor exactly
// -1/0/1 (the first offending row decides between "factor must contain only -1/0/1 values" and
// "factor must not contain NaN or Inf"), every price finite. Needs no GIL.
UtilsResult<WeightColumn> event_driven_weights(const SymbolGroups& groups,
                                               const Float64Column& factor,
                                               const Float64Column& price,
                                               const EventDrivenParams& params);

}  // namespace vorn::utils
