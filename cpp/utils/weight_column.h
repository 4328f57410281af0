// WeightColumn: the result of a weight kernel, one double per batch row. Every kernel writes
// every row, so the column starts uninitialised (see core/column.h).
#pragma once

#include "core/column.h"

namespace vorn::utils {

using WeightColumn = BigVector<double>;

}  // namespace vorn::utils
