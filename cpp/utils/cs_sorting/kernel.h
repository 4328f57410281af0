// Cross-sectional sorting weights: per date run, the top fraction of the factor is bought and the
// bottom fraction sold, in equal amounts (each leg +-0.5) or weighted by rank extremity (each leg
// +-1). Order within a run: factor descending under the IEEE total order (+NaN above +inf), ties
// by row. The legs are found by selection (expected O(n) per run), and only rank weighting sorts
// them, never the whole run. Runs are processed in parallel; each writes its own rows.
#pragma once

#include <string_view>

#include "utils/columns.h"
#include "utils/utils_error.h"
#include "utils/weight_column.h"

namespace vorn::utils {

enum class SortingWeighting { Equal, RankWeighted };

// "equal" or "rank_weighted" (case-sensitive); otherwise "invalid parameter: weighting_method
// must be 'equal' or 'rank_weighted', got '{text}'".
UtilsResult<SortingWeighting> parse_sorting_weighting(std::string_view text);

struct CsSortingParams {
  double top_pct = 0.0;
  double bottom_pct = 0.0;
  SortingWeighting weighting = SortingWeighting::Equal;
};

// One weight per row (0.0 outside both legs). Checks, first failure wins: 0 < top_pct < 1,
// 0 < bottom_pct < 1, their sum <= 1, equal column lengths, no null factor, dt non-decreasing.
// Needs no GIL.
UtilsResult<WeightColumn> cs_sorting_weights(const Int64Column& dt, const Float64Column& factor,
                                             const CsSortingParams& params);

}  // namespace vorn::utils
