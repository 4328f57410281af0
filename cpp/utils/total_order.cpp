#include "utils/total_order.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vorn::utils {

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

}  // namespace vorn::utils
