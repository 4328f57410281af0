// Date runs of a batch in cross-sectional layout: maximal ranges of consecutive rows with equal
// "dt". The order check and the run search are one pass.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "utils/utils_error.h"

namespace vorn::utils {

// Start row of every run followed by the row count (so run r is [runs[r], runs[r+1])); just {0}
// for an empty column. Error: "schema error: dt must be sorted non-decreasing".
UtilsResult<std::vector<size_t>> find_date_runs(std::span<const int64_t> dt);

}  // namespace vorn::utils
