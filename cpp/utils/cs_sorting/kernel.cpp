#include "utils/cs_sorting/kernel.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "utils/date_runs.h"
#include "utils/total_order.h"

namespace vorn::utils {

namespace {

// Sorts ascending as "factor descending, then row ascending": the key is the complemented
// total-order key and the tie-break is the row, so every entry is distinct and selection by
// nth_element picks exactly the rows a stable full sort would put there.
struct Ranked {
  uint64_t key;
  uint64_t row;  // within the run
  bool operator<(const Ranked& other) const {
    return key != other.key ? key < other.key : row < other.row;
  }
};

// floor(pct * n) in f64, truncated and limited to [0, 2^32 - 1], and never above n.
size_t leg_size(double pct, size_t n) {
  const double k = std::floor(pct * static_cast<double>(n));
  if (!(k > 0.0)) return 0;
  const double capped = std::min(k, 4294967295.0);
  return std::min(static_cast<size_t>(capped), n);
}

void weigh_run(std::span<const double> factor, std::span<double> out, const CsSortingParams& params,
               std::vector<Ranked>& order) {
  const size_t n = factor.size();
  const size_t k_top = leg_size(params.top_pct, n);
  const size_t k_bottom = leg_size(params.bottom_pct, n);
  // Positions [0, k_top) are long, [short_begin, n) short; long wins where they would overlap.
  const size_t short_begin = std::max(k_top, n - k_bottom);
  if (k_top == 0 && short_begin == n) return;

  order.resize(n);
  for (size_t row = 0; row < n; ++row) {
    order[row] = {~total_order_key(factor[row]), static_cast<uint64_t>(row)};
  }
  auto begin = order.begin();
  if (k_top > 0 && k_top < n) std::nth_element(begin, begin + k_top, order.end());
  if (short_begin > k_top && short_begin < n) {
    std::nth_element(begin + k_top, begin + short_begin, order.end());
  }
  const size_t n_long = k_top;
  const size_t n_short = n - short_begin;

  if (params.weighting == SortingWeighting::Equal) {
    if (n_long > 0) {
      const double w = 0.5 / static_cast<double>(n_long);
      for (size_t pos = 0; pos < k_top; ++pos) out[order[pos].row] = w;
    }
    if (n_short > 0) {
      const double w = -0.5 / static_cast<double>(n_short);
      for (size_t pos = short_begin; pos < n; ++pos) out[order[pos].row] = w;
    }
    return;
  }

  std::sort(begin, begin + k_top);
  std::sort(begin + short_begin, order.end());
  // Raw weights are small integers, so their f64 sums are exact.
  double long_sum = 0.0;
  for (size_t pos = 0; pos < k_top; ++pos) long_sum += static_cast<double>(k_top - pos);
  if (long_sum > 0.0) {
    for (size_t pos = 0; pos < k_top; ++pos) {
      out[order[pos].row] = static_cast<double>(k_top - pos) / long_sum;
    }
  }
  // 1-based position r = pos + 1; raw weight r - (n - k_bottom).
  const size_t short_base = n - k_bottom;
  double short_sum = 0.0;
  for (size_t pos = short_begin; pos < n; ++pos) short_sum += static_cast<double>(pos + 1 - short_base);
  if (short_sum > 0.0) {
    for (size_t pos = short_begin; pos < n; ++pos) {
      out[order[pos].row] = -(static_cast<double>(pos + 1 - short_base) / short_sum);
    }
  }
}

}  // namespace

UtilsResult<SortingWeighting> parse_sorting_weighting(std::string_view text) {
  if (text == "equal") return SortingWeighting::Equal;
  if (text == "rank_weighted") return SortingWeighting::RankWeighted;
  return invalid_parameter("weighting_method must be 'equal' or 'rank_weighted', got '" +
                           std::string(text) + "'");
}

UtilsResult<std::vector<double>> cs_sorting_weights(const Int64Column& dt,
                                                    const Float64Column& factor,
                                                    const CsSortingParams& params) {
  // Written so that NaN fails each range check.
  if (!(params.top_pct > 0.0 && params.top_pct < 1.0)) {
    return invalid_parameter("top_pct must be in (0, 1)");
  }
  if (!(params.bottom_pct > 0.0 && params.bottom_pct < 1.0)) {
    return invalid_parameter("bottom_pct must be in (0, 1)");
  }
  if (!(params.top_pct + params.bottom_pct <= 1.0)) {
    return invalid_parameter("top_pct + bottom_pct must not exceed 1");
  }
  if (dt.values.size() != factor.values.size()) {
    return schema_error("dt and factor length mismatch");
  }
  const size_t rows = factor.values.size();
  if (factor.nulls.any_null(rows)) return schema_error("factor must not contain nulls");
  VORN_TRY(const std::vector<size_t> runs, find_date_runs(dt.values));

  std::vector<double> weights(rows, 0.0);
  const size_t run_count = runs.size() - 1;
  tbb::parallel_for(tbb::blocked_range<size_t>(0, run_count), [&](const auto& range) {
    std::vector<Ranked> order;
    for (size_t run = range.begin(); run != range.end(); ++run) {
      const size_t first = runs[run];
      const size_t n = runs[run + 1] - first;
      weigh_run(factor.values.subspan(first, n), std::span<double>(weights).subspan(first, n),
                params, order);
    }
  });
  return weights;
}

}  // namespace vorn::utils
