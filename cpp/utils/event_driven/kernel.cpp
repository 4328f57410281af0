#include "utils/event_driven/kernel.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/simd.h"
#include "utils/gather_scatter.h"

namespace vorn::utils {

namespace {

// Values are judged in blocks, in parallel, with a branch-free test per block; only a block that
// fails is looked at row by row, in row order, so the first offending row still decides.
constexpr size_t kBlock = 4096;
enum : uint8_t { kBadFactor = 1, kBadPrice = 2 };

// Tests of one value (bool) or of four (lane masks).
struct IsSignal {
  template <class V>
  auto operator()(V s) const {
    return (s == 1.0) | (s == -1.0) | (s == 0.0);
  }
};
struct IsFinite {  // x - x is 0 for a finite x and NaN otherwise
  template <class V>
  auto operator()(V x) const {
    return (x - x) == 0.0;
  }
};

template <class Test>
bool all_pass(std::span<const double> values, Test test) {
  simd::Masks4 all4 = ~simd::Masks4{};
  size_t i = 0;
  for (; i + 4 <= values.size(); i += 4) {
    simd::Doubles4 v;
    std::memcpy(&v, values.data() + i, sizeof v);
    all4 &= test(v);
  }
  bool all = (all4[0] & all4[1] & all4[2] & all4[3]) != 0;
  for (; i < values.size(); ++i) all &= test(values[i]);
  return all;
}

bool is_signal(double s) { return IsSignal{}(s); }

VORN_AVX2_CLONES uint8_t block_verdict(std::span<const double> factor,
                                       std::span<const double> price) {
  return (all_pass(factor, IsSignal{}) ? 0 : kBadFactor) |
         (all_pass(price, IsFinite{}) ? 0 : kBadPrice);
}

// Checks every factor value, then every price.
UtilsStatus check_values(std::span<const double> factor, std::span<const double> price) {
  const size_t blocks = (factor.size() + kBlock - 1) / kBlock;
  std::vector<uint8_t> verdict(blocks, 0);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, blocks, 4), [&](const auto& range) {
    for (size_t block = range.begin(); block != range.end(); ++block) {
      const size_t begin = block * kBlock;
      const size_t length = std::min(kBlock, factor.size() - begin);
      verdict[block] = block_verdict(factor.subspan(begin, length), price.subspan(begin, length));
    }
  });
  for (size_t block = 0; block < blocks; ++block) {
    if ((verdict[block] & kBadFactor) == 0) continue;
    for (size_t row = block * kBlock;; ++row) {
      if (is_signal(factor[row])) continue;
      if (!std::isfinite(factor[row])) return schema_error("factor must not contain NaN or Inf");
      return schema_error("factor must contain only -1/0/1 values");
    }
  }
  for (uint8_t v : verdict) {
    if (v & kBadPrice) return schema_error("price must not contain NaN or Inf");
  }
  return Ok{};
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
  return check_values(factor.values, price.values);
}

// The scan of one instrument: signals `s` and prices `p` in row order, positions into `w`, all
// three of one length; signals and positions are doubles, or int8 in the compact copies. Only
// bars that carry a position are written, so `w` must hold 0 at the others: either `w` is zero on
// entry, or `w` is the very memory of `s` (the scan reads each bar's signal before writing that
// bar, never looks back, and leaves only bars with signal 0 unwritten).
template <class Signal, class Position>
void event_driven_series(std::span<const Signal> s, std::span<const double> p,
                         std::span<Position> w, const EventDrivenParams& params) {
  const size_t n = s.size();
  const double stop = params.stoploss_bp;
  size_t entry = 0;  // where the search for the next entry starts
  while (true) {
    while (entry < n && s[entry] == 0) ++entry;
    if (entry >= n) return;
    const Signal d = s[entry];
    double entry_price = p[entry];
    uint64_t held = 0;
    w[entry] = static_cast<Position>(d);
    size_t bar = entry + 1;
    for (; bar < n; ++bar) {
      if (s[bar] == d) {  // renewal: new entry price, hold count restarts
        w[bar] = static_cast<Position>(d);
        entry_price = p[bar];
        held = 0;
        continue;
      }
      if (s[bar] != 0) break;  // reversal: this bar is the next entry
      const double ret_bp = (p[bar] / entry_price - 1.0) * 10000.0;
      const bool stopped = d > 0 ? ret_bp < -stop : ret_bp > stop;
      if (stopped || held >= params.timeout_bars) break;  // this bar stays flat
      w[bar] = static_cast<Position>(d);
      ++held;
    }
    // A stop leaves s[bar] == 0, so the search simply moves past it.
    entry = bar;
  }
}

}  // namespace

UtilsResult<WeightColumn> event_driven_weights(const SymbolGroups& groups,
                                               const Float64Column& factor,
                                               const Float64Column& price,
                                               const EventDrivenParams& params) {
  if (auto status = check_inputs(factor, price, params); !status) return status.error();
  const size_t rows = factor.values.size();
  if (groups.row_count() != rows) return schema_error("symbol and factor length mismatch");

  if (groups.contiguous()) {
    // Each instrument's rows are already one range, in group order: scan the columns in place.
    WeightColumn weights(rows);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, groups.size()), [&](const auto& range) {
      for (size_t group = range.begin(); group != range.end(); ++group) {
        const size_t start = groups.start(group);
        const size_t length = groups.group_size(group);
        const std::span<double> w = std::span<double>(weights).subspan(start, length);
        std::fill(w.begin(), w.end(), 0.0);
        event_driven_series<double, double>(factor.values.subspan(start, length),
                                            price.values.subspan(start, length), w, params);
      }
    });
    return weights;
  }
  // Signals (as int8: they are -1, 0 or 1) and prices in the group-ordered layout (gather writes
  // every slot, so neither buffer needs initialisation); each group turns its signals into
  // positions in place. The prices' buffer, no longer needed after the scan, then receives the
  // positions in row order.
  BigVector<int8_t> signals(rows);
  WeightColumn prices(rows);
  const std::span<int8_t> s(signals);
  const std::span<double> p(prices);
  gather_groups(factor.values, groups, s);
  gather_groups(price.values, groups, p);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, groups.size()), [&](const auto& range) {
    for (size_t group = range.begin(); group != range.end(); ++group) {
      const std::span<int8_t> series = s.subspan(groups.start(group), groups.group_size(group));
      event_driven_series<int8_t, int8_t>(series, p.subspan(groups.start(group), series.size()),
                                          series, params);
    }
  });
  scatter_groups<int8_t, double>(s, groups, p);
  return prices;
}

}  // namespace vorn::utils
