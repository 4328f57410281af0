// Pieces shared by the indicator families: TA-Lib's zero tests, a branch-free select, the attribute
// of kernels with fused multiply-adds, a streaming EMA stage, and the argument guard that every
// public function runs before it computes.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ta/common.h"

namespace vorn::ta::detail {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// TA-Lib's tolerance for "is zero" tests (1e-14 since its 0.6 line). Both tests are false for NaN.
inline constexpr double kEps = 1e-14;
inline bool is_zero(double v) { return -kEps < v && v < kEps; }
inline bool is_zero_or_neg(double v) { return v < kEps; }

// The select v < 0 ? 0 : v (NaN passes through) as one MAXSD: gains and losses of a random series
// would mispredict a branch half of the time.
inline double positive_part(double v) {
#if defined(__SSE2__)
  return _mm_cvtsd_f64(_mm_max_sd(_mm_setzero_pd(), _mm_set_sd(v)));
#else
  return v < 0.0 ? 0.0 : v;
#endif
}

// TA-Lib's bounds for "any real" parameters.
inline constexpr double kRealMax = 3e37;

// For kernels with explicit std::fma calls: an FMA-instruction clone is picked at load time where
// the CPU has FMA (elsewhere fma() is a library call), and contraction stays off in both clones so
// that only the written fma() calls fuse and results do not depend on the CPU.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define VORN_TA_FMA_KERNEL \
  __attribute__((target_clones("fma", "default"), optimize("fp-contract=off")))
#else
#define VORN_TA_FMA_KERNEL
#endif

// An EMA fed one value at a time: seeded with the mean of its first p inputs, then
// e = fma(v − e, k, e). Period 1 passes its input through unchanged.
class EmaStage {
 public:
  EmaStage(size_t p, double k) : p_(p), k_(k) {}
  // Feeds v; true once the stage holds a value (from its p-th input on).
  bool push(double v) {
    if (seen_ >= p_) {
      value_ = p_ == 1 ? v : std::fma(v - value_, k_, value_);
      return true;
    }
    sum_ += v;
    if (++seen_ < p_) return false;
    value_ = sum_ / static_cast<double>(p_);
    return true;
  }
  // The update once seeded (p >= 2), without the seeding checks.
  void step(double v) { value_ = std::fma(v - value_, k_, value_); }
  double value() const { return value_; }

 private:
  size_t p_;
  double k_;
  size_t seen_ = 0;
  double sum_ = 0.0;
  double value_ = 0.0;
};

struct NamedSeries {
  const char* name;
  Series values;
};

// Records the first failing check; ready() then fills the outputs' leading rows with NaN.
// Usage: Guard g({{"real", x}}, {out}); g.period(...); if (!g.ready(lookback)) return g.error();
class Guard {
 public:
  Guard(std::initializer_list<NamedSeries> inputs, std::initializer_list<Output> outputs);

  // An integer period in [min, max].
  void period(const char* name, uint64_t value, uint64_t min, uint64_t max = kMaxPeriod);
  // A real parameter in [lo, hi]; NaN is refused.
  void real(const char* name, double value, double lo, double hi);
  void ma_type(const char* name, MaType type);

  // True when every check passed and the series is longer than `lookback`; then out[0, lookback)
  // is NaN in every output. `lookback` is ignored after a failed check, so it may be computed
  // from unchecked parameters (unsigned arithmetic, no overflow trap).
  bool ready(size_t lookback);
  Error error() const { return *error_; }
  size_t size() const { return n_; }

 private:
  void fail(ErrorKind kind, std::string message);
  std::optional<Error> error_;
  size_t n_ = 0;
  std::array<Output, 3> outputs_{};
  size_t output_count_ = 0;
};

}  // namespace vorn::ta::detail
