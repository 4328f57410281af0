#include "utils/direct_exposure/kernel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "utils/date_runs.h"
#include "utils/pairwise_sum.h"
#include "core/total_order.h"

namespace vorn::utils {

namespace {

// Scratch reused across the runs of one worker's chunk.
struct Scratch {
  std::vector<KeyedRow> order;
  std::vector<KeyedRow> spare;
};

double sum_of(std::span<const double> v) {
  return pairwise_sum(0, v.size(), [&](size_t i) { return v[i]; });
}

// Normalisers write the normalised value times the leverage (the same two roundings as
// normalising first and levering after, in one pass).

// (x - m) / sd, with sd from the sample variance; a zero variance gives 0.0, a NaN one NaN.
void zscore(std::span<const double> x, std::span<double> out, double leverage) {
  const double n = static_cast<double>(x.size());
  const double mean = sum_of(x) / n;
  const double var =
      pairwise_sum(0, x.size(), [&](size_t i) { return (x[i] - mean) * (x[i] - mean); }) /
      (n - 1.0);
  if (var == 0.0) {
    std::fill(out.begin(), out.end(), 0.0);
    return;
  }
  const double sd = std::sqrt(var);
  for (size_t i = 0; i < x.size(); ++i) out[i] = (x[i] - mean) / sd * leverage;
}

// Average 1-based ascending position / n - 0.5; values that compare equal share their average.
void rank(std::span<const double> x, std::span<double> out, double leverage, Scratch& scratch) {
  const size_t n = x.size();
  auto& order = scratch.order;
  order.resize(n);
  for (size_t i = 0; i < n; ++i) order[i] = {total_order_key(x[i]), i};
  stable_sort_by_key(order, scratch.spare);
  const double count = static_cast<double>(n);
  for (size_t first = 0; first < n;) {
    // Equal values are adjacent in the total order (-0 and +0 included); NaN equals nothing.
    size_t last = first + 1;
    while (last < n && x[order[last].row] == x[order[first].row]) ++last;
    const double average = (static_cast<double>(first + 1) + static_cast<double>(last)) / 2.0;
    const double value = (average / count - 0.5) * leverage;
    for (size_t pos = first; pos < last; ++pos) out[order[pos].row] = value;
    first = last;
  }
}

// 2 (x - lo) / (hi - lo) - 1 over the non-NaN range; a constant run gives 0.0.
void minmax(std::span<const double> x, std::span<double> out, double leverage) {
  // Comparisons with NaN are false, so these skip NaN without a branch.
  double hi = -INFINITY, lo = INFINITY;
  for (double v : x) {
    hi = hi < v ? v : hi;
    lo = v < lo ? v : lo;
  }
  const bool any = hi >= lo;  // some value is not NaN
  if (any && hi == lo) {
    std::fill(out.begin(), out.end(), 0.0);
    return;
  }
  // An all-NaN run has no range: every value stays NaN.
  const double range = any ? hi - lo : NAN;
  for (size_t i = 0; i < x.size(); ++i) out[i] = (2.0 * (x[i] - lo) / range - 1.0) * leverage;
}

void weigh_run(std::span<const double> x, std::span<double> w, const DirectExposureParams& params,
               Scratch& scratch) {
  const size_t n = x.size();
  switch (params.method) {
    case ExposureNormalization::Zscore:
      zscore(x, w, params.leverage);
      break;
    case ExposureNormalization::Rank:
      rank(x, w, params.leverage, scratch);
      break;
    case ExposureNormalization::MinMax:
      minmax(x, w, params.leverage);
      break;
  }
  const double mean = params.risk_neutral ? sum_of(w) / static_cast<double>(n) : 0.0;
  const double floor = params.min_weight;
  if (params.risk_neutral || floor > 0.0) {
    for (double& v : w) {
      if (params.risk_neutral) v -= mean;
      v = std::abs(v) < floor ? 0.0 : v;  // never true for floor <= 0
    }
  }
  const double gross = pairwise_sum(0, n, [&](size_t i) { return std::abs(w[i]); });
  const double scale = gross > 0.0 ? params.leverage / gross : 1.0;
  const double cap = params.max_weight;
  for (double& v : w) {
    if (gross > 0.0) v *= scale;
    // NaN fails both tests and stays.
    v = v > cap ? cap : v;
    v = v < -cap ? -cap : v;
  }
}

}  // namespace

UtilsResult<ExposureNormalization> parse_exposure_normalization(std::string_view text) {
  if (text == "zscore") return ExposureNormalization::Zscore;
  if (text == "rank") return ExposureNormalization::Rank;
  if (text == "minmax") return ExposureNormalization::MinMax;
  return invalid_parameter("normalize_method must be 'zscore', 'rank' or 'minmax', got '" +
                           std::string(text) + "'");
}

UtilsResult<WeightColumn> direct_exposure_weights(const Int64Column& dt,
                                                  const Float64Column& factor,
                                                  const DirectExposureParams& params) {
  if (!std::isfinite(params.leverage)) return invalid_parameter("leverage must be finite");
  if (!(params.leverage > 0.0)) return invalid_parameter("leverage must be > 0");
  if (!std::isfinite(params.max_weight)) return invalid_parameter("max_weight must be finite");
  if (params.max_weight < 0.0) return invalid_parameter("max_weight must be >= 0");
  if (!std::isfinite(params.min_weight)) return invalid_parameter("min_weight must be finite");
  if (params.min_weight > params.max_weight) {
    return invalid_parameter("min_weight must be <= max_weight");
  }
  if (dt.values.size() != factor.values.size()) {
    return schema_error("dt and factor length mismatch");
  }
  const size_t rows = factor.values.size();
  if (factor.nulls.any_null(rows)) return schema_error("factor must not contain nulls");
  VORN_TRY(const std::vector<size_t> runs, find_date_runs(dt.values));

  WeightColumn weights(rows);  // every run writes all of its rows
  for_each_date_run<Scratch>(runs, factor.values, weights,
                             [&](std::span<const double> x, std::span<double> w, Scratch& scratch) {
                               weigh_run(x, w, params, scratch);
                             });
  return weights;
}

}  // namespace vorn::utils
