// The evaluator: computes nodes of a compiled expression for one instrument, each node at most
// once per evaluation (memo), dispatching each node kind to its family (element-wise, rolling,
// cross-sectional, resampling, extension operators).
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/factor_data.h"
#include "eval/panel.h"
#include "eval/value.h"
#include "expr/node.h"

namespace vorn::eval {

class CrossSectionValues;

struct EvalContext {
  const expr::CompiledExpr& prog;
  const FactorData& frame;
  const Panel* panel = nullptr;          // other instruments; nullptr when evaluating alone
  size_t inst = Panel::npos;             // position of `frame` in the panel, if any
  const CrossSectionValues* cs = nullptr;  // nested cross-sectional results of this program
  std::vector<std::optional<Value>> memo;
  // Where the evaluated root may write its rows directly (see evaluate_root); the node that did
  // sets `wrote_root_rows`.
  std::optional<expr::NodeId> root_id;
  std::span<double> root_rows;
  bool wrote_root_rows = false;

  EvalContext(const expr::CompiledExpr& p, const FactorData& f, const Panel* pa, size_t i,
              const CrossSectionValues* c)
      : prog(p), frame(f), panel(pa), inst(i), cs(c), memo(p.nodes.size()) {}
  size_t rows() const { return frame.rows(); }
};

Result<Value> eval_node(EvalContext& ctx, expr::NodeId id);

// Evaluates the root, or with below_cross_section the argument of a cross-sectional root (the
// pipeline applies such a root across instruments itself). With `rows` (the instrument's rows of
// an output column), a node that computes a fresh float vector of that length writes it there
// instead, saving a copy; then ctx.wrote_root_rows is true and the returned value is a placeholder.
Result<Value> evaluate_root(EvalContext& ctx, bool below_cross_section = false,
                            std::span<double> rows = {});

// evaluate_root for the same program on two instruments (their contexts and root rows). A root
// whose kernel can walk two series in lockstep computes both at once, with the same arithmetic
// per instrument; any other root is evaluated on each alone.
std::pair<Result<Value>, Result<Value>> evaluate_root_pair(EvalContext& a, EvalContext& b,
                                                           bool below_cross_section,
                                                           std::span<double> rows_a,
                                                           std::span<double> rows_b);

}  // namespace vorn::eval
