// TA-Lib operators on price bars and volume: ranges, directional movement, CCI, volume
// indicators, window extremes and the parabolic SAR.
#include "ops/talib_ops_internal.h"
#include "ta/ta.h"

namespace vorn::ops::talib {
namespace {

using HlcFn = ta::Begin (*)(ta::Series, ta::Series, ta::Series, uint64_t, ta::Output);
using HlFn = ta::Begin (*)(ta::Series, ta::Series, uint64_t, ta::Output);

// Reads parameter 0 as the period, defaulting to fallback, then passes series 0, 1 and 2 in their
// given order. The result has as many rows as series 0. A library failure becomes "TALib
// {function} error: …" through single and finish.
Result<eval::Value> hlc(const Args& a, const char* function, HlcFn fn, uint64_t fallback) {
  const uint64_t period = a.period(0, fallback);
  return single(function, a.rows(), [&](ta::Output out) {
    return fn(a.series(0), a.series(1), a.series(2), period, out);
  });
}

// Same as hlc for two series: series 0 and 1 with parameter 0 as the period.
Result<eval::Value> hl(const Args& a, const char* function, HlFn fn, uint64_t fallback) {
  const uint64_t period = a.period(0, fallback);
  return single(function, a.rows(),
                [&](ta::Output out) { return fn(a.series(0), a.series(1), period, out); });
}

}  // namespace

// Two series and no parameters; any extra arguments are ignored.
Result<eval::Value> obv(const Args& a) {
  return single("OBV", a.rows(),
                [&](ta::Output out) { return ta::obv(a.series(0), a.series(1), out); });
}

// Four series passed in order, no parameters.
Result<eval::Value> ad(const Args& a) {
  return single("AD", a.rows(), [&](ta::Output out) {
    return ta::ad(a.series(0), a.series(1), a.series(2), a.series(3), out);
  });
}

// Each period defaults separately. ADOSC with one parameter 5 runs with fast 5 and slow 10, and
// with none it uses 3 and 10.
Result<eval::Value> adosc(const Args& a) {
  const uint64_t fast = a.period(0, 3), slow = a.period(1, 10);
  return single("ADOSC", a.rows(), [&](ta::Output out) {
    return ta::adosc(a.series(0), a.series(1), a.series(2), a.series(3), fast, slow, out);
  });
}

// Four series with one period defaulting to 14. A non-positive or NaN period reaches the library
// as 0.
Result<eval::Value> mfi(const Args& a) {
  const uint64_t period = a.period(0, 14);
  return single("MFI", a.rows(), [&](ta::Output out) {
    return ta::mfi(a.series(0), a.series(1), a.series(2), a.series(3), period, out);
  });
}

// Four series passed in order, no parameters.
Result<eval::Value> bop(const Args& a) {
  return single("BOP", a.rows(), [&](ta::Output out) {
    return ta::bop(a.series(0), a.series(1), a.series(2), a.series(3), out);
  });
}

// Three series, no period.
Result<eval::Value> trange(const Args& a) {
  return single("TRANGE", a.rows(), [&](ta::Output out) {
    return ta::trange(a.series(0), a.series(1), a.series(2), out);
  });
}

// Every three-series kernel here defaults its period to 14.
Result<eval::Value> atr(const Args& a) { return hlc(a, "ATR", ta::atr, 14); }
Result<eval::Value> dx(const Args& a) { return hlc(a, "DX", ta::dx, 14); }
Result<eval::Value> adx(const Args& a) { return hlc(a, "ADX", ta::adx, 14); }
Result<eval::Value> plus_di(const Args& a) { return hlc(a, "PLUS_DI", ta::plus_di, 14); }
Result<eval::Value> minus_di(const Args& a) { return hlc(a, "MINUS_DI", ta::minus_di, 14); }
Result<eval::Value> cci(const Args& a) { return hlc(a, "CCI", ta::cci, 14); }
// Every two-series period kernel here also defaults to 14.
Result<eval::Value> plus_dm(const Args& a) { return hl(a, "PLUS_DM", ta::plus_dm, 14); }
Result<eval::Value> minus_dm(const Args& a) { return hl(a, "MINUS_DM", ta::minus_dm, 14); }
Result<eval::Value> midprice(const Args& a) { return hl(a, "MIDPRICE", ta::midprice, 14); }
Result<eval::Value> aroonosc(const Args& a) { return hl(a, "AROONOSC", ta::aroonosc, 14); }

Result<eval::Value> sar(const Args& a) {
  // Reals pass through unconverted, so NaN or negative values go straight to the library. SAR with
  // one parameter 0.03 gives acceleration 0.03 and maximum 0.2.
  const double acceleration = a.real(0, 0.02), maximum = a.real(1, 0.2);
  return single("SAR", a.rows(), [&](ta::Output out) {
    return ta::sar(a.series(0), a.series(1), acceleration, maximum, out);
  });
}

// Every SAREXT parameter defaults to 0.0 here (not TA-Lib's 0.02 / 0.2 accelerations).
Result<eval::Value> sarext(const Args& a) {
  // Parameter i after the two series fills the i-th field in this order. Omitting trailing
  // parameters leaves those fields at 0.0.
  ta::SarExtParams p;
  p.start_value = a.real(0, 0.0);
  p.offset_on_reverse = a.real(1, 0.0);
  p.acceleration_init_long = a.real(2, 0.0);
  p.acceleration_long = a.real(3, 0.0);
  p.acceleration_max_long = a.real(4, 0.0);
  p.acceleration_init_short = a.real(5, 0.0);
  p.acceleration_short = a.real(6, 0.0);
  p.acceleration_max_short = a.real(7, 0.0);
  return single("SAREXT", a.rows(),
                [&](ta::Output out) { return ta::sarext(a.series(0), a.series(1), p, out); });
}

}  // namespace vorn::ops::talib
