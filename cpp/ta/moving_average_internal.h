// Unchecked moving-average kernels for the families built on them (STOCH, BBANDS, APO/PPO). Each
// reads x[0, n), writes out[lookback, n) at the same indices and requires n > lookback; out may
// not alias x. Period 1 copies the input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ta/common.h"

namespace vorn::ta::detail {

void sma_run(const double* x, size_t n, size_t p, double* out);
// EMA with smoothing constant k, seeded with the mean of x[0, p) at index p - 1, then
// e = fma(x − e, k, e).
void ema_run(const double* x, size_t n, size_t p, double k, double* out);
inline double ema_k(size_t p) { return 2.0 / static_cast<double>(p + 1); }

size_t ma_lookback(size_t p, MaType type);
void ma_run(const double* x, size_t n, size_t p, MaType type, double* out);

}  // namespace vorn::ta::detail
