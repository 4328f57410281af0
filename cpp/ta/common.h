// vorn::ta: a TA-Lib compatible indicator library.
//
// Every function takes its input series as spans, its parameters by value and caller-allocated
// output spans of the inputs' length. On success it writes NaN into out[0, begin) and the
// indicator into out[begin, n), and returns begin, the TA-Lib look-back (the number of leading
// rows without a value). On failure it returns an Error and leaves the outputs untouched.
//
// Checks, in this order: a missing input (a span whose data() is null), inputs or outputs whose
// length differs from the first input, parameters outside TA-Lib's ranges (except that MIDPOINT
// and MIDPRICE also take period 1, the value itself, and TRIX needs 2), and a series no
// longer than the look-back. NaN in the inputs is never skipped: it flows through the arithmetic
// as in TA-Lib (recursions keep it for good; sliding sums that are rebuilt from the window now and
// then drop it at the first rebuild after it has left the window).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/error.h"

namespace vorn::ta {

using Series = std::span<const double>;
using Output = std::span<double>;

enum class ErrorKind : uint8_t { InvalidParameter, InputTooShort, LengthMismatch, MissingInput };

struct Error {
  ErrorKind kind;
  // "invalid parameter: {name} = {value} ({reason})", "input data too short: need at least {}
  // elements, got {}", "input length mismatch: expected {}, got {}", "missing required input: {}".
  std::string message;
};

// The first index that holds a value, or the error.
using Begin = Result<size_t, Error>;

// TA-Lib's moving-average type codes.
enum class MaType : int32_t {
  Sma = 0,
  Ema = 1,
  Wma = 2,
  Dema = 3,
  Tema = 4,
  Trima = 5,
  Kama = 6,
  Mama = 7,
  T3 = 8,
};

// The largest period TA-Lib accepts.
inline constexpr uint64_t kMaxPeriod = 100000;

}  // namespace vorn::ta
