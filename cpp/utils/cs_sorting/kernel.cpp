#include "utils/cs_sorting/kernel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "utils/date_runs.h"
#include "core/total_order.h"

namespace vorn::utils {

namespace {

// Working space reused across the runs of one worker's chunk.
struct Scratch {
  std::vector<uint64_t> keys;                // per row of the run
  std::vector<uint64_t> select, spare_keys;  // selection working space
  std::vector<KeyedRow> long_leg, short_leg;
  std::vector<KeyedRow> spare;
};

// floor(pct * n) in f64, truncated and limited to [0, 2^32 - 1], and never above n.
size_t leg_size(double pct, size_t n) {
  const double k = std::floor(pct * static_cast<double>(n));
  if (!(k > 0.0)) return 0;
  const double capped = std::min(k, 4294967295.0);
  return std::min(static_cast<size_t>(capped), n);
}

// Weights of one leg from its members (any order), given the sorted position of its first member
// and the raw weight of sorted position `pos`; the leg sums to `sign`.
template <class RawWeight>
void weigh_leg(std::vector<KeyedRow>& members, size_t first_pos, RawWeight raw, double sign,
               std::span<double> out, std::vector<KeyedRow>& spare) {
  stable_sort_by_key(members, spare);
  // Raw weights are small integers, so their f64 sum is exact.
  double sum = 0.0;
  for (size_t q = 0; q < members.size(); ++q) sum += raw(first_pos + q);
  if (!(sum > 0.0)) return;
  for (size_t q = 0; q < members.size(); ++q)
    out[members[q].row] = sign * (raw(first_pos + q) / sum);
}

// The run's order is factor descending, ties by row: ascending complemented total-order keys, ties
// by row. A row's position is then (rows with a smaller key) + (earlier rows with its key). The
// legs are found by selection of their boundary keys, so the run is never fully sorted; rank
// weighting sorts the legs alone.
void weigh_run(std::span<const double> factor, std::span<double> out, const CsSortingParams& params,
               Scratch& scratch) {
  const size_t n = factor.size();
  const size_t k_top = leg_size(params.top_pct, n);
  const size_t k_bottom = leg_size(params.bottom_pct, n);
  // Positions [0, k_top) are long, [short_begin, n) short; long wins where they would overlap.
  const size_t short_begin = std::max(k_top, n - k_bottom);
  const size_t n_short = n - short_begin;
  // Every row is written: equal weighting writes all rows below; otherwise rows start at 0.0 and
  // the legs overwrite theirs.
  if ((k_top == 0 && n_short == 0) || params.weighting == SortingWeighting::RankWeighted) {
    std::fill(out.begin(), out.end(), 0.0);
    if (k_top == 0 && n_short == 0) return;
  }

  auto& keys = scratch.keys;
  keys.resize(n);
  for (size_t row = 0; row < n; ++row) keys[row] = ~total_order_key(factor[row]);
  // The keys at the legs' inner boundaries: sorted positions k_top - 1 and short_begin. The
  // defaults are sentinels no key lies beyond, so an empty leg stays empty.
  auto& select = scratch.select;
  uint64_t long_key = 0, short_key = ~uint64_t{0};
  if (k_top > 0) {
    select.assign(keys.begin(), keys.end());
    long_key = kth_smallest(select, k_top - 1, scratch.spare_keys);
  }
  if (n_short > 0) {
    select.assign(keys.begin(), keys.end());
    short_key = kth_smallest(select, short_begin, scratch.spare_keys);
  }
  size_t below_long = 0, below_short = 0;
  for (uint64_t key : keys) {
    below_long += key < long_key;
    below_short += key < short_key;
  }

  const bool equal = params.weighting == SortingWeighting::Equal;
  const double long_w = k_top > 0 ? 0.5 / static_cast<double>(k_top) : 0.0;
  const double short_w = n_short > 0 ? -0.5 / static_cast<double>(n_short) : 0.0;
  scratch.long_leg.clear();
  scratch.short_leg.clear();
  size_t long_ties = 0, short_ties = 0;  // earlier rows with the boundary key
  for (size_t row = 0; row < n; ++row) {
    const uint64_t key = keys[row];
    bool is_long = key < long_key;
    bool is_short = key > short_key;
    // Rows on a boundary key are rare; their position decides.
    if (key == long_key && k_top > 0) is_long = below_long + long_ties++ < k_top;
    if (key == short_key && n_short > 0) is_short = below_short + short_ties++ >= short_begin;
    if (equal) {
      out[row] = is_long ? long_w : is_short ? short_w : 0.0;
    } else if (is_long) {
      scratch.long_leg.push_back({key, row});
    } else if (is_short) {
      scratch.short_leg.push_back({key, row});
    }
  }
  if (equal) return;

  // Rank weights: k_top - r + 1 long, r - (n - k_bottom) short, r = position + 1.
  const size_t short_base = n - k_bottom;
  weigh_leg(
      scratch.long_leg, 0, [&](size_t pos) { return static_cast<double>(k_top - pos); }, 1.0, out,
      scratch.spare);
  weigh_leg(
      scratch.short_leg, short_begin,
      [&](size_t pos) { return static_cast<double>(pos + 1 - short_base); }, -1.0, out,
      scratch.spare);
}

}  // namespace

UtilsResult<SortingWeighting> parse_sorting_weighting(std::string_view text) {
  if (text == "equal") return SortingWeighting::Equal;
  if (text == "rank_weighted") return SortingWeighting::RankWeighted;
  return invalid_parameter("weighting_method must be 'equal' or 'rank_weighted', got '" +
                           std::string(text) + "'");
}

UtilsResult<WeightColumn> cs_sorting_weights(const Int64Column& dt, const Float64Column& factor,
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

  WeightColumn weights(rows);
  for_each_date_run<Scratch>(runs, factor.values, weights,
                             [&](std::span<const double> x, std::span<double> w, Scratch& scratch) {
                               weigh_run(x, w, params, scratch);
                             });
  return weights;
}

}  // namespace vorn::utils
