// The evaluator: computes nodes of a compiled expression for one instrument, each node at most
// once per evaluation (memo), dispatching each node kind to its family (element-wise, rolling,
// cross-sectional, resampling, extension operators).
#pragma once

#include <optional>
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

  EvalContext(const expr::CompiledExpr& p, const FactorData& f, const Panel* pa, size_t i,
              const CrossSectionValues* c)
      : prog(p), frame(f), panel(pa), inst(i), cs(c), memo(p.nodes.size()) {}
  size_t rows() const { return frame.rows(); }
};

Result<Value> eval_node(EvalContext& ctx, expr::NodeId id);

// Evaluates the root, or with below_cross_section the argument of a cross-sectional root (the
// pipeline applies such a root across instruments itself).
Result<Value> evaluate_root(EvalContext& ctx, bool below_cross_section = false);

}  // namespace vorn::eval
