// The IEEE-754 total order as an unsigned key (-NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN),
// and a stable sort of rows by such keys. Comparing keys is comparing doubles under that order,
// with no branch on NaN.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

namespace vorn {

inline uint64_t total_order_key(double value) {
  const auto bits = std::bit_cast<uint64_t>(value);
  // Negative values: flip everything (larger magnitude sorts lower); positive: set the sign bit.
  // Written with a mask: signs are random, a branch on them would be mispredicted half the time.
  const uint64_t negative = uint64_t{0} - (bits >> 63);
  return bits ^ (negative | (uint64_t{1} << 63));
}

// The double of a key (the inverse of total_order_key).
inline double total_order_value(uint64_t key) {
  const uint64_t negative = uint64_t{0} - ((key >> 63) ^ 1);
  return std::bit_cast<double>(key ^ (negative | (uint64_t{1} << 63)));
}

struct KeyedRow {
  uint64_t key;
  uint64_t row;
};

// Sorts `items`, whose rows must be distinct and ascending on entry, by (key, row): a stable
// sort by key. LSD radix sort on bytes, skipping passes where every key shares the byte: O(n) per
// pass instead of O(n log n) comparisons; short inputs use a comparison sort. `scratch` is working
// space, resized as needed.
void stable_sort_by_key(std::vector<KeyedRow>& items, std::vector<KeyedRow>& scratch);

// The k-th smallest (0-based) of `keys` (k < keys.size()), which is used as working space along
// with `scratch`. Quickselect whose partition step is branch-free (every key is written to both
// sides, a side's cursor advances by the comparison): selection over random keys otherwise spends
// its time on mispredicted branches. Expected O(n).
uint64_t kth_smallest(std::span<uint64_t> keys, size_t k, std::vector<uint64_t>& scratch);

}  // namespace vorn
