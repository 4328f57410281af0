// Quantile groups of one date: G+1 interpolated edges over the sorted factor values and the mean
// label of each group. Equal factor values always share a group; groups may be empty (NaN mean).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace vorn::analytics {

struct QuantileScratch {
  std::vector<std::vector<double>> edges;
  std::vector<double> sums;
  std::vector<size_t> counts;
};

// One split to form: `groups` >= 1 groups whose mean labels go to `means` (groups entries).
struct GroupSplit {
  size_t groups;
  std::span<double> means;
};

// Group means of the labels `ys` for factor values `xs` (sorted ascending, no NaN, paired by
// position), for each split; every mean is NaN when xs is empty. Each group sums its labels in
// the order given. Edge i sits at p = i*(m-1)/G, interpolated between its neighbours; x goes to
// group 0 when x <= e_1, else to the first k in 1..G-1 with e_k < x <= e_(k+1), else to G-1.
// Several splits share one walk over the values.
void quantile_group_means(std::span<const double> xs, std::span<const double> ys,
                          std::span<const GroupSplit> splits, QuantileScratch& scratch);

}  // namespace vorn::analytics
