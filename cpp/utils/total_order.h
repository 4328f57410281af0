// The IEEE-754 total order as an unsigned key: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
// Comparing keys is comparing doubles under that order, with no branch on NaN.
#pragma once

#include <bit>
#include <cstdint>

namespace vorn::utils {

inline uint64_t total_order_key(double value) {
  const auto bits = std::bit_cast<uint64_t>(value);
  // Negative values: flip everything (larger magnitude sorts lower); positive: set the sign bit.
  return (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

}  // namespace vorn::utils
