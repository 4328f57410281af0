#include "core/total_order.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace vorn {

namespace {

// Below this a comparison sort beats eight radix passes with their 256-entry histograms.
constexpr size_t kRadixMin = 96;

}  // namespace

void stable_sort_by_key(std::vector<KeyedRow>& items, std::vector<KeyedRow>& scratch) {
  const size_t n = items.size();
  if (n < kRadixMin) {
    // Rows enter ascending, so breaking ties by row is what a stable sort would do.
    std::sort(items.begin(), items.end(), [](const KeyedRow& a, const KeyedRow& b) {
      return a.key != b.key ? a.key < b.key : a.row < b.row;
    });
    return;
  }
  std::array<std::array<uint64_t, 256>, 8> counts{};
  for (const KeyedRow& item : items) {
    for (size_t byte = 0; byte < 8; ++byte) ++counts[byte][(item.key >> (8 * byte)) & 0xff];
  }
  scratch.resize(n);
  for (size_t byte = 0; byte < 8; ++byte) {
    auto& count = counts[byte];
    if (count[(items[0].key >> (8 * byte)) & 0xff] == n) continue;  // one bucket: no change
    uint64_t next = 0;
    for (uint64_t& c : count) next += std::exchange(c, next);
    for (const KeyedRow& item : items) scratch[count[(item.key >> (8 * byte)) & 0xff]++] = item;
    items.swap(scratch);
  }
}

uint64_t kth_smallest(std::span<uint64_t> keys, size_t k, std::vector<uint64_t>& scratch) {
  scratch.resize(keys.size());
  // The candidates are buffers[from][offset, offset + n); a step splits them into the other
  // buffer: keys below the pivot to its front, keys above to its back, equal ones are the pivot.
  uint64_t* const buffers[2] = {keys.data(), scratch.data()};
  size_t from = 0, offset = 0, n = keys.size();
  // Median-of-3 pivots shrink the candidates geometrically unless the input is adversarial;
  // after this many steps the library's introselect finishes the job.
  size_t steps_left = 2 * std::bit_width(n) + 8;
  while (n > 16 && steps_left-- > 0) {
    const uint64_t* in = buffers[from] + offset;
    uint64_t* out = buffers[1 - from];
    const uint64_t a = in[0], b = in[n / 2], c = in[n - 1];
    const uint64_t pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
    size_t below = 0, above = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint64_t key = in[i];
      out[below] = key;
      below += key < pivot;
      out[n - 1 - above] = key;
      above += key > pivot;
    }
    if (k >= below && k < n - above) return pivot;
    if (k < below) {
      offset = 0;
      n = below;
    } else {
      k -= n - above;
      offset = n - above;
      n = above;
    }
    from = 1 - from;
  }
  uint64_t* rest = buffers[from] + offset;
  std::nth_element(rest, rest + k, rest + n);
  return rest[k];
}

}  // namespace vorn
