// The multi-output TA-Lib indicators behind the per-thread cache: the sibling operators of one
// indicator (for example TSMacd, TSMacdSig, TSMacdHist) on the same series and parameters share
// one computation per instrument. A failed computation (invalid parameters, too short a series)
// yields all-NaN outputs and no error.
#include "ops/talib_cache.h"
#include "ops/talib_ops_internal.h"
#include "ta/ta.h"

namespace vorn::ops::talib {
namespace {

eval::Value output(const Args& a, std::string_view name, std::span<const uint64_t> key_params,
                   size_t which, size_t count, const IndicatorCompute& compute) {
  const IndicatorKey key{name, a.buffers(), key_params};
  return eval::Value::array(cached_indicator_output(key, which, count, compute));
}

// Outputs: MAMA, FAMA.
eval::Value mama_output(const Args& a, size_t which) {
  const double fast = a.real(0, 0.5), slow = a.real(1, 0.05);
  const uint64_t params[] = {cache_key_real(fast), cache_key_real(slow)};
  return output(a, "mama", params, which, 2, [&](std::span<std::vector<double>> o) {
    return ta::mama(a.series(0), fast, slow, o[0], o[1]).ok();
  });
}

// Outputs: MACD line, signal, histogram.
eval::Value macd_output(const Args& a, size_t which) {
  const uint64_t fast = a.period(0, 12), slow = a.period(1, 26), signal = a.period(2, 9);
  const uint64_t params[] = {fast, slow, signal};
  return output(a, "macd", params, which, 3, [&](std::span<std::vector<double>> o) {
    return ta::macd(a.series(0), fast, slow, signal, o[0], o[1], o[2]).ok();
  });
}

// Outputs: upper, middle, lower band. A fifth argument (a moving-average type) is ignored: the
// middle band is always the simple moving average.
eval::Value bbands_output(const Args& a, size_t which) {
  const uint64_t period = a.period(0, 5);
  const double up = a.real(1, 2.0), down = a.real(2, 2.0);
  const uint64_t params[] = {period, cache_key_real(up), cache_key_real(down)};
  return output(a, "bbands", params, which, 3, [&](std::span<std::vector<double>> o) {
    return ta::bbands(a.series(0), period, up, down, ta::MaType::Sma, o[0], o[1], o[2]).ok();
  });
}

// Moving-average type codes 1..8 are used as given; anything else selects the SMA.
ta::MaType ma_type(int32_t code) {
  return (code >= 1 && code <= 8) ? static_cast<ta::MaType>(code) : ta::MaType::Sma;
}

// Outputs: slow %K, slow %D.
eval::Value stoch_output(const Args& a, size_t which) {
  ta::StochParams p;
  p.fastk_period = a.period(0, 5);
  p.slowk_period = a.period(1, 3);
  const int32_t k_ma = a.int32(2, 0);
  p.slowk_matype = ma_type(k_ma);
  p.slowd_period = a.period(3, 3);
  const int32_t d_ma = a.int32(4, 0);
  p.slowd_matype = ma_type(d_ma);
  const uint64_t params[] = {p.fastk_period, p.slowk_period, static_cast<uint64_t>(k_ma),
                             p.slowd_period, static_cast<uint64_t>(d_ma)};
  return output(a, "stoch", params, which, 2, [&](std::span<std::vector<double>> o) {
    return ta::stoch(a.series(0), a.series(1), a.series(2), p, o[0], o[1]).ok();
  });
}

// Outputs: Aroon up, Aroon down.
eval::Value aroon_output(const Args& a, size_t which) {
  const uint64_t period = a.period(0, 14);
  const uint64_t params[] = {period};
  return output(a, "aroon", params, which, 2, [&](std::span<std::vector<double>> o) {
    return ta::aroon(a.series(0), a.series(1), period, o[1], o[0]).ok();
  });
}

}  // namespace

Result<eval::Value> mama(const Args& a) { return mama_output(a, 0); }
Result<eval::Value> fama(const Args& a) { return mama_output(a, 1); }
Result<eval::Value> macd(const Args& a) { return macd_output(a, 0); }
Result<eval::Value> macd_signal(const Args& a) { return macd_output(a, 1); }
Result<eval::Value> macd_hist(const Args& a) { return macd_output(a, 2); }
Result<eval::Value> bb_upper(const Args& a) { return bbands_output(a, 0); }
Result<eval::Value> bb_middle(const Args& a) { return bbands_output(a, 1); }
Result<eval::Value> bb_lower(const Args& a) { return bbands_output(a, 2); }
Result<eval::Value> stoch_k(const Args& a) { return stoch_output(a, 0); }
Result<eval::Value> stoch_d(const Args& a) { return stoch_output(a, 1); }
Result<eval::Value> aroon_up(const Args& a) { return aroon_output(a, 0); }
Result<eval::Value> aroon_down(const Args& a) { return aroon_output(a, 1); }

}  // namespace vorn::ops::talib
