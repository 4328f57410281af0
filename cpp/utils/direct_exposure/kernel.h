// Direct-exposure weights: per date run, the factor is normalised across the run (zscore, rank or
// minmax), scaled by the leverage, optionally demeaned (risk neutral), stripped of weights below
// `min_weight`, rescaled to gross exposure `leverage` and clamped to +-`max_weight` (no rescale
// after the clamp). Every sum is NumPy's pairwise sum. NaN is not refused: it spreads by IEEE
// arithmetic (a zscore run with one NaN is all NaN) and is never clamped. Runs are processed in
// parallel, each in its own output rows.
#pragma once

#include <string_view>

#include "utils/columns.h"
#include "utils/utils_error.h"
#include "utils/weight_column.h"

namespace vorn::utils {

enum class ExposureNormalization { Zscore, Rank, MinMax };

// "zscore", "rank" or "minmax" (case-sensitive); otherwise "invalid parameter: normalize_method
// must be 'zscore', 'rank' or 'minmax', got '{text}'".
UtilsResult<ExposureNormalization> parse_exposure_normalization(std::string_view text);

struct DirectExposureParams {
  double leverage = 1.0;
  double max_weight = 1.0;
  double min_weight = 0.0;
  ExposureNormalization method = ExposureNormalization::Zscore;
  bool risk_neutral = false;
};

// One weight per row. Checks, first failure wins: leverage finite, leverage > 0, max_weight
// finite, max_weight >= 0 (a negative one leaves no clamp interval), min_weight finite,
// min_weight <= max_weight, equal column lengths, no null factor, dt non-decreasing. Needs no GIL.
UtilsResult<WeightColumn> direct_exposure_weights(const Int64Column& dt,
                                                  const Float64Column& factor,
                                                  const DirectExposureParams& params);

}  // namespace vorn::utils
