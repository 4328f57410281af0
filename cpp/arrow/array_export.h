// Exporting one Float64 array (the result column of the utils kernels) through the C data
// interface.
#pragma once

#include "arrow/c_abi.h"
#include "core/column.h"

namespace vorn::arrow {

// Fills `array` and `schema` (format "g", nullable flag, no validity buffer) zero-copy over
// `values`. Ownership: the caller owns both structures and releases each exactly once, or hands
// them to a consumer that does.
void export_float64(Column values, ArrowArray* array, ArrowSchema* schema);

}  // namespace vorn::arrow
