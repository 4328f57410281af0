// The TA-Lib extension operators (TSRsi, TSMacd, TSBbUp, ...): registration records in catalog
// order.
#pragma once

#include <span>

#include "expr/operator.h"

namespace vorn::ops {

std::span<const expr::Registration> talib_registrations();

}  // namespace vorn::ops
