// Cross-sectional nodes (CSRank, CSMean, CSStd, CSSkew, CSKurt, CSMedian, CSZscore, CSScale).
//
// Nested route: a cross-sectional node inside an expression needs its argument for every
// instrument. Instead of a lookup per instrument per row, the argument is evaluated once per call
// over the whole panel, and each date's values (one per instrument: its last row at that date, in
// symbol order) are reduced once; every row is then answered from its date's reduction (a binary
// search for ranks). Results equal the row-by-row definition, summation order included.
//
// Root route: a cross-sectional root is applied by the pipeline per date group over the output
// column (exact ties for ranks, no 1e-14 floor for z-scores).
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/column.h"
#include "eval/evaluator.h"

namespace vorn::eval {

// The cross-sectional statistic of kind over k >= 1 non-NaN values; x is the current row's value
// (read by Rank and Zscore only).
double cs_statistic(expr::CsKind kind, std::span<const double> values, double x);

// Nested cross-sectional node results of one program over one panel: per node, a panel-wide
// column (output row order) or the error that evaluating its argument produced.
class CrossSectionValues {
 public:
  struct Entry {
    std::optional<FactorError> error;
    Column column;
  };
  const Entry* find(expr::NodeId id) const {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
  }
  void insert(expr::NodeId id, Entry entry) { entries_.insert_or_assign(id, std::move(entry)); }
  bool empty() const { return entries_.empty(); }

 private:
  std::unordered_map<expr::NodeId, Entry> entries_;
};

// Computes every nested cross-sectional node reachable from the root (from the root's argument
// when below_root is set), inner nodes first, in parallel over instruments and dates.
// Returns nullptr when the program has none or the panel has fewer than two instruments.
std::unique_ptr<CrossSectionValues> precompute_cross_sections(const expr::CompiledExpr& prog,
                                                              const Panel& panel,
                                                              bool below_root);

// Node evaluation for one instrument (CsStat or CsScale at `id`).
Result<Value> eval_cross_section(EvalContext& ctx, expr::NodeId id);

// Root route over one date group: `values` are the group's non-NaN values in row order; they are
// replaced in place by the root rule's results. With zscore_as_statistic a CSZscore root gives
// each row the statistic with its own value (1e-14 floor) instead of the sample z-score.
void apply_root_rule(const expr::Node& root, std::span<double> values, bool zscore_as_statistic);

}  // namespace vorn::eval
