#include "analytics/rank_correlation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace vorn::analytics {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct KeyPos {
  uint32_t key;
  uint32_t pos;
};

// An unsigned key whose order follows the doubles' order (no NaN): rounding to float is monotone,
// so a < b gives key(a) <= key(b); -0.0 takes +0.0's key because the two compare equal.
uint32_t order_key(double v) {
  float f = static_cast<float>(v);
  if (f == 0.0f) f = 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits >> 31 ? ~bits : bits | (uint32_t{1} << 31);
}

// Stable LSD radix sort by key, one byte per pass; passes where every key has the same byte are
// skipped.
void radix_sort(std::vector<KeyPos>& items, std::vector<KeyPos>& buffer) {
  const size_t n = items.size();
  if (n == 0) return;
  std::array<std::array<uint32_t, 256>, 4> counts{};
  for (const KeyPos& item : items) {
    for (size_t d = 0; d < 4; ++d) ++counts[d][(item.key >> (8 * d)) & 0xff];
  }
  buffer.resize(n);
  KeyPos* src = items.data();
  KeyPos* dst = buffer.data();
  for (size_t d = 0; d < 4; ++d) {
    auto& count = counts[d];
    if (count[(src[0].key >> (8 * d)) & 0xff] == n) continue;
    uint32_t offset = 0;
    for (uint32_t& c : count) offset += std::exchange(c, offset);
    for (size_t i = 0; i < n; ++i) dst[count[(src[i].key >> (8 * d)) & 0xff]++] = src[i];
    std::swap(src, dst);
  }
  if (src != items.data()) std::copy(src, src + n, items.data());
}

}  // namespace

double pearson(std::span<const double> x, std::span<const double> y) {
  double sx = 0.0, sy = 0.0, sxy = 0.0, sxx = 0.0, syy = 0.0;
  size_t k = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    double a = x[i], b = y[i];
    if (std::isnan(a) || std::isnan(b)) continue;
    sx += a;
    sy += b;
    sxy += a * b;
    sxx += a * a;
    syy += b * b;
    ++k;
  }
  if (k < 2) return kNaN;
  double n = static_cast<double>(k);
  double d = (sxx - sx * sx / n) * (syy - sy * sy / n);
  if (d == 0.0) return kNaN;
  return (sxy - sx * sy / n) / std::sqrt(d);
}

void sort_non_nan(std::span<const double> values, std::vector<Keyed>& sorted) {
  sorted.clear();
  constexpr size_t kRadixMin = 64;  // below this std::sort is as fast
  if (values.size() < kRadixMin) {
    for (size_t i = 0; i < values.size(); ++i) {
      if (!std::isnan(values[i])) sorted.emplace_back(values[i], static_cast<uint32_t>(i));
    }
    std::sort(sorted.begin(), sorted.end());
    return;
  }
  // Radix sort on the float-rounded key, then an exact sort of each run of equal keys (values
  // that round to one float); the runs are short, or already in order when their values tie.
  thread_local std::vector<KeyPos> items, buffer;
  items.clear();
  for (size_t i = 0; i < values.size(); ++i) {
    if (!std::isnan(values[i])) items.push_back({order_key(values[i]), static_cast<uint32_t>(i)});
  }
  radix_sort(items, buffer);
  sorted.reserve(items.size());
  for (const KeyPos& item : items) sorted.emplace_back(values[item.pos], item.pos);
  for (size_t first = 0; first < items.size();) {
    size_t last = first + 1;
    while (last < items.size() && items[last].key == items[first].key) ++last;
    auto begin = sorted.begin() + static_cast<ptrdiff_t>(first);
    auto end = sorted.begin() + static_cast<ptrdiff_t>(last);
    if (last - first > 1 && !std::is_sorted(begin, end)) std::sort(begin, end);
    first = last;
  }
}

void ranks_from_sorted(std::span<const Keyed> sorted, std::span<double> ranks) {
  size_t first = 0;
  while (first < sorted.size()) {
    size_t last = first;
    while (last + 1 < sorted.size() && sorted[last + 1].first == sorted[first].first) ++last;
    double rank = (static_cast<double>(first) + static_cast<double>(last)) / 2.0;
    for (size_t i = first; i <= last; ++i) ranks[sorted[i].second] = rank;
    first = last + 1;
  }
}

void average_ranks(std::span<const double> values, std::span<double> ranks,
                   std::vector<Keyed>& scratch) {
  std::fill(ranks.begin(), ranks.end(), kNaN);
  sort_non_nan(values, scratch);
  ranks_from_sorted(scratch, ranks);
}

double rank_correlation(std::span<const double> x, std::span<const double> y,
                        RankScratch& scratch) {
  scratch.rx.resize(x.size());
  scratch.ry.resize(y.size());
  average_ranks(x, scratch.rx, scratch.sorted);
  average_ranks(y, scratch.ry, scratch.sorted);
  return pearson(scratch.rx, scratch.ry);
}

}  // namespace vorn::analytics
