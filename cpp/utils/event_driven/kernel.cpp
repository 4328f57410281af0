#include "utils/event_driven/kernel.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cmath>

#include "utils/gather_scatter.h"

namespace vorn::utils {

namespace {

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
  for (double s : factor.values) {
    if (s == 1.0 || s == -1.0 || s == 0.0) continue;
    if (!std::isfinite(s)) return schema_error("factor must not contain NaN or Inf");
    return schema_error("factor must contain only -1/0/1 values");
  }
  for (double p : price.values) {
    if (!std::isfinite(p)) return schema_error("price must not contain NaN or Inf");
  }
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

UtilsResult<std::vector<double>> event_driven_weights(const SymbolGroups& groups,
                                                      const Float64Column& factor,
                                                      const Float64Column& price,
                                                      const EventDrivenParams& params) {
  if (auto status = check_inputs(factor, price, params); !status) return status.error();
  const size_t rows = factor.values.size();
  if (groups.row_count() != rows) return schema_error("symbol and factor length mismatch");

  // Every row belongs to one group and each group writes all of its rows, so workers write
  // disjoint rows; a worker takes a block of neighbouring groups, whose rows share cache lines.
  std::vector<double> weights(rows);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, groups.size()), [&](const auto& range) {
    std::vector<double> s, p, w;
    for (size_t group = range.begin(); group != range.end(); ++group) {
      const std::span<const uint32_t> group_rows = groups.rows(group);
      s.resize(group_rows.size());
      p.resize(group_rows.size());
      w.assign(group_rows.size(), 0.0);
      gather(factor.values, group_rows, s.data());
      gather(price.values, group_rows, p.data());
      event_driven_series(s, p, w, params);
      scatter<double>(w, group_rows, weights);
    }
  });
  return weights;
}

}  // namespace vorn::utils
