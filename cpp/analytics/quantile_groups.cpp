#include "analytics/quantile_groups.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vorn::analytics {

namespace {

void compute_edges(std::span<const double> xs, size_t groups, std::vector<double>& edges) {
  const size_t m = xs.size();
  edges.resize(groups + 1);
  for (size_t i = 0; i <= groups; ++i) {
    double p = static_cast<double>(static_cast<uint64_t>(i) * (m - 1)) / static_cast<double>(groups);
    double lo_f = std::floor(p);
    size_t lo = static_cast<size_t>(lo_f);
    size_t hi = std::min(static_cast<size_t>(std::ceil(p)), m - 1);
    double frac = p - lo_f;
    edges[i] = lo == hi ? xs[lo] : frac * xs[hi] + (1.0 - frac) * xs[lo];
  }
}

// The assignment rule taken literally; used when rounding (or an infinite spread) left the edges
// out of order, where the running pointer below would not be equivalent.
size_t group_of(double x, const std::vector<double>& e, size_t groups) {
  if (x <= e[1]) return 0;
  for (size_t k = 1; k < groups; ++k) {
    if (e[k] < x && x <= e[k + 1]) return k;
  }
  return groups - 1;
}

}  // namespace

void quantile_group_means(std::span<const double> xs, std::span<const double> ys, size_t groups,
                          std::span<double> means, QuantileScratch& scratch) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  if (xs.empty()) {
    std::fill(means.begin(), means.end(), kNaN);
    return;
  }
  auto& e = scratch.edges;
  compute_edges(xs, groups, e);
  scratch.sums.assign(groups, 0.0);
  scratch.counts.assign(groups, 0);

  bool ordered = true;
  for (size_t i = 1; i < groups; ++i) ordered = ordered && e[i] <= e[i + 1];
  if (ordered) {
    // With ordered edges the group is the number of e_1..e_(G-1) below x, which only grows
    // along the sorted values.
    size_t k = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
      while (k + 1 < groups && e[k + 1] < xs[i]) ++k;
      scratch.sums[k] += ys[i];
      ++scratch.counts[k];
    }
  } else {
    for (size_t i = 0; i < xs.size(); ++i) {
      size_t k = group_of(xs[i], e, groups);
      scratch.sums[k] += ys[i];
      ++scratch.counts[k];
    }
  }
  for (size_t g = 0; g < groups; ++g) {
    means[g] = scratch.counts[g] ? scratch.sums[g] / static_cast<double>(scratch.counts[g]) : kNaN;
  }
}

}  // namespace vorn::analytics
