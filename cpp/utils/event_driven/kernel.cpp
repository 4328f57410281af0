#include "utils/event_driven/kernel.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "utils/gather_scatter.h"

namespace vorn::utils {

namespace {

// Scans in blocks: a branch-free test per block, and a row-by-row look only inside a block that
// fails, so the first offending row still decides the message.
constexpr size_t kBlock = 1024;

bool is_signal(double s) { return (s == 1.0) | (s == -1.0) | (s == 0.0); }

UtilsStatus check_signals(std::span<const double> factor) {
  for (size_t begin = 0; begin < factor.size(); begin += kBlock) {
    const size_t end = std::min(begin + kBlock, factor.size());
    bool all = true;
    for (size_t row = begin; row < end; ++row) all &= is_signal(factor[row]);
    if (all) continue;
    for (size_t row = begin; row < end; ++row) {
      if (is_signal(factor[row])) continue;
      if (!std::isfinite(factor[row])) return schema_error("factor must not contain NaN or Inf");
      return schema_error("factor must contain only -1/0/1 values");
    }
  }
  return Ok{};
}

bool all_finite(std::span<const double> values) {
  bool all = true;
  // x - x is 0 for finite x and NaN otherwise; the comparison needs no branch.
  for (double v : values) all &= (v - v) == 0.0;
  return all;
}

UtilsStatus check_inputs(const Float64Column& factor, const Float64Column& price,
                         const EventDrivenParams& params) {
  if (params.timeout_bars < 1) return invalid_parameter("timeout_bars must be >= 1");
  if (!std::isfinite(params.stoploss_bp)) return invalid_parameter("stoploss_bp must be finite");
  if (factor.values.size() != price.values.size()) {
    return schema_error("factor, price length mismatch");
  }
  const size_t rows = factor.values.size();
  if (factor.nulls.any_null(rows)) return schema_error("factor must not contain nulls");
  if (price.nulls.any_null(rows)) return schema_error("price must not contain nulls");
  if (auto status = check_signals(factor.values); !status) return status;
  if (!all_finite(price.values)) return schema_error("price must not contain NaN or Inf");
  return Ok{};
}

}  // namespace

void event_driven_series(std::span<const double> s, std::span<const double> p, std::span<double> w,
                         const EventDrivenParams& params) {
  const size_t n = s.size();
  const double stop = params.stoploss_bp;
  size_t entry = 0;  // where the search for the next entry starts
  while (true) {
    while (entry < n && s[entry] == 0.0) ++entry;
    if (entry >= n) return;
    const double d = s[entry];
    double entry_price = p[entry];
    uint64_t held = 0;
    w[entry] = d;
    size_t bar = entry + 1;
    for (; bar < n; ++bar) {
      const double event = s[bar] * d;
      if (event > 0.0) {  // renewal: new entry price, hold count restarts
        w[bar] = d;
        entry_price = p[bar];
        held = 0;
        continue;
      }
      if (event < 0.0) break;  // reversal: this bar is the next entry
      const double ret_bp = (p[bar] / entry_price - 1.0) * 10000.0;
      const bool stopped = d > 0.0 ? ret_bp < -stop : ret_bp > stop;
      if (stopped || held >= params.timeout_bars) break;  // this bar stays flat
      w[bar] = d;
      ++held;
    }
    // A stop leaves s[bar] == 0, so the search simply moves past it.
    entry = bar;
  }
}

UtilsResult<WeightColumn> event_driven_weights(const SymbolGroups& groups,
                                                const Float64Column& factor,
                                                const Float64Column& price,
                                                const EventDrivenParams& params) {
  if (auto status = check_inputs(factor, price, params); !status) return status.error();
  const size_t rows = factor.values.size();
  if (groups.row_count() != rows) return schema_error("symbol and factor length mismatch");

  // Every row belongs to one group and each group writes all of its rows, so workers write
  // disjoint rows. Groups go in tiles of neighbours (see gather_scatter.h).
  constexpr size_t kTile = 8;
  WeightColumn weights(rows);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, groups.size(), kTile), [&](const auto& range) {
    std::vector<double> s[kTile], p[kTile], w[kTile];
    std::span<const uint32_t> tile_rows[kTile];
    for (size_t first = range.begin(); first < range.end(); first += kTile) {
      const size_t count = std::min(kTile, range.end() - first);
      for (size_t g = 0; g < count; ++g) tile_rows[g] = groups.rows(first + g);
      const std::span<const std::span<const uint32_t>> tile(tile_rows, count);
      gather_tile(factor.values, tile, std::span(s, count));
      gather_tile(price.values, tile, std::span(p, count));
      for (size_t g = 0; g < count; ++g) {
        w[g].assign(s[g].size(), 0.0);
        event_driven_series(s[g], p[g], w[g], params);
      }
      scatter_tile<double>(std::span(w, count), tile, weights.values());
    }
  });
  return weights;
}

}  // namespace vorn::utils
