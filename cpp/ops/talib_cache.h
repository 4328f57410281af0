// The per-thread indicator cache of the multi-output TA-Lib operators (MAMA, MACD, BBANDS, STOCH,
// AROON): the outputs of one computation are kept so that the sibling operators on the same
// series and parameters (TSMacd, TSMacdSig, TSMacdHist, ...) reuse them within one instrument.
//
// An entry is keyed by a fixed 64-bit hash of the indicator name, the identity (buffer address)
// and length of its series inputs, and its parameters: periods as integers, real parameters
// multiplied by 1000 and truncated (so reals that differ below one thousandth share an entry). A
// hit also checks that every series buffer is the very one the entry was computed from and is
// still alive (the entry holds weak references only), so a reused address never matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "eval/value.h"

namespace vorn::ops {

// Empties the calling thread's cache. The compute pipeline calls it before each instrument.
void clear_indicator_cache();

// A real parameter as it enters the key: trunc(v · 1000), NaN → 0, saturating.
uint64_t cache_key_real(double v);

struct IndicatorKey {
  std::string_view name;                   // a literal: "macd", "mama", "bbands", "stoch", ...
  std::span<const eval::FloatBuf> series;  // all series inputs, in order
  std::span<const uint64_t> params;        // periods, or cache_key_real() of reals
};

// Fills `outputs` (each already sized to the series length) or returns false on failure.
using IndicatorCompute = std::function<bool(std::span<std::vector<double>> outputs)>;

// Output `which` of the indicator: from the calling thread's cache, or computed (all
// `output_count` outputs at once) and inserted. A failed computation stores all-NaN outputs.
eval::FloatBuf cached_indicator_output(const IndicatorKey& key, size_t which, size_t output_count,
                                       const IndicatorCompute& compute);

// Number of computations the calling thread's cache has run (misses), for tests and diagnostics.
uint64_t indicator_computations();

}  // namespace vorn::ops
