#include "analytics/quantile_groups.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vorn::analytics {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void compute_edges(std::span<const double> xs, size_t groups, std::vector<double>& edges) {
  const size_t m = xs.size();
  edges.resize(groups + 1);
  for (size_t i = 0; i <= groups; ++i) {
    double p =
        static_cast<double>(static_cast<uint64_t>(i) * (m - 1)) / static_cast<double>(groups);
    double lo_f = std::floor(p);
    size_t lo = static_cast<size_t>(lo_f);
    size_t hi = std::min(static_cast<size_t>(std::ceil(p)), m - 1);
    double frac = p - lo_f;
    edges[i] = lo == hi ? xs[lo] : frac * xs[hi] + (1.0 - frac) * xs[lo];
  }
}

// The assignment rule taken literally; used when rounding (or an infinite spread) left the edges
// out of order, where the running walk below would not be equivalent.
size_t group_of(double x, const std::vector<double>& e, size_t groups) {
  if (x <= e[1]) return 0;
  for (size_t k = 1; k < groups; ++k) {
    if (e[k] < x && x <= e[k + 1]) return k;
  }
  return groups - 1;
}

void literal_means(std::span<const double> xs, std::span<const double> ys,
                   const std::vector<double>& e, const GroupSplit& split,
                   QuantileScratch& scratch) {
  scratch.sums.assign(split.groups, 0.0);
  scratch.counts.assign(split.groups, 0);
  for (size_t i = 0; i < xs.size(); ++i) {
    size_t k = group_of(xs[i], e, split.groups);
    scratch.sums[k] += ys[i];
    ++scratch.counts[k];
  }
  for (size_t g = 0; g < split.groups; ++g) {
    split.means[g] =
        scratch.counts[g] ? scratch.sums[g] / static_cast<double>(scratch.counts[g]) : kNaN;
  }
}

// With ordered edges the group of x is the number of e_1..e_(G-1) below x, which only grows along
// the sorted values: each split keeps its current group and running sum, flushed when it moves on.
struct Walker {
  const double* edges;
  size_t groups;
  double* means;
  size_t k = 0;
  double sum = 0.0;
  size_t count = 0;

  void flush() {
    means[k] = count ? sum / static_cast<double>(count) : kNaN;
    sum = 0.0;
    count = 0;
  }
};

// Walks K splits at once so their running sums (each a chain of dependent additions) overlap.
template <size_t K>
void walk(std::span<const double> xs, std::span<const double> ys, std::array<Walker, K> w) {
  for (size_t i = 0; i < xs.size(); ++i) {
    const double x = xs[i], y = ys[i];
#pragma GCC unroll 4
    for (size_t j = 0; j < K; ++j) {
      while (w[j].k + 1 < w[j].groups && w[j].edges[w[j].k + 1] < x) {
        w[j].flush();
        ++w[j].k;
      }
      w[j].sum += y;
      ++w[j].count;
    }
  }
#pragma GCC unroll 4
  for (size_t j = 0; j < K; ++j) {
    w[j].flush();
    std::fill(w[j].means + w[j].k + 1, w[j].means + w[j].groups, kNaN);
  }
}

}  // namespace

void quantile_group_means(std::span<const double> xs, std::span<const double> ys,
                          std::span<const GroupSplit> splits, QuantileScratch& scratch) {
  if (xs.empty()) {
    for (const auto& split : splits) std::fill(split.means.begin(), split.means.end(), kNaN);
    return;
  }
  if (scratch.edges.size() < splits.size()) scratch.edges.resize(splits.size());
  std::array<Walker, 4> pending{};
  size_t n_pending = 0;
  auto run_pending = [&] {
    switch (n_pending) {
      case 1:
        walk<1>(xs, ys, {pending[0]});
        break;
      case 2:
        walk<2>(xs, ys, {pending[0], pending[1]});
        break;
      case 3:
        walk<3>(xs, ys, {pending[0], pending[1], pending[2]});
        break;
      case 4:
        walk<4>(xs, ys, pending);
        break;
      default:
        break;
    }
    n_pending = 0;
  };
  for (size_t s = 0; s < splits.size(); ++s) {
    const GroupSplit& split = splits[s];
    auto& e = scratch.edges[s];
    compute_edges(xs, split.groups, e);
    bool ordered = true;
    for (size_t i = 1; i < split.groups; ++i) ordered = ordered && e[i] <= e[i + 1];
    if (!ordered) {
      literal_means(xs, ys, e, split, scratch);
      continue;
    }
    pending[n_pending++] = Walker{e.data(), split.groups, split.means.data()};
    if (n_pending == pending.size()) run_pending();
  }
  run_pending();
}

}  // namespace vorn::analytics
