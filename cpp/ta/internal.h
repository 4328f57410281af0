// Pieces shared by the indicator families: TA-Lib's zero tests and the argument guard that every
// public function runs before it computes.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <optional>

#include "ta/common.h"

namespace vorn::ta::detail {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// TA-Lib's tolerance for "is zero" tests (1e-14 since its 0.6 line). Both tests are false for NaN.
inline constexpr double kEps = 1e-14;
inline bool is_zero(double v) { return -kEps < v && v < kEps; }
inline bool is_zero_or_neg(double v) { return v < kEps; }

// TA-Lib's bounds for "any real" parameters.
inline constexpr double kRealMax = 3e37;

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
