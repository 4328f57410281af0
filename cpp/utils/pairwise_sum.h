// Pairwise summation of doubles, the blocked scheme NumPy's add.reduce uses, so sums agree with
// NumPy's to the last bit: under 8 values a plain loop from 0; 8 to 128 values in eight lanes
// combined as a tree, leftovers added in sequence; longer runs split at the largest multiple of
// 8 not above half. Error grows as O(log n) instead of O(n); cost stays one pass.
#pragma once

#include <cstddef>

namespace vorn::utils {

// `value(i)` yields the i-th addend, so sums of derived values (squares, magnitudes) need no
// temporary array.
template <class Value>
double pairwise_sum(size_t begin, size_t count, const Value& value) {
  if (count < 8) {
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) sum += value(begin + i);
    return sum;
  }
  if (count <= 128) {
    double lane[8];
    for (size_t k = 0; k < 8; ++k) lane[k] = value(begin + k);
    const size_t blocked = count - count % 8;
    for (size_t i = 8; i < blocked; i += 8) {
      for (size_t k = 0; k < 8; ++k) lane[k] += value(begin + i + k);
    }
    double sum =
        ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
    for (size_t i = blocked; i < count; ++i) sum += value(begin + i);
    return sum;
  }
  size_t half = count / 2;
  half -= half % 8;
  return pairwise_sum(begin, half, value) + pairwise_sum(begin + half, count - half, value);
}

}  // namespace vorn::utils
