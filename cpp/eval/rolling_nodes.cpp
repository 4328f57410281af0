/*
 * Evaluates the rolling-window node kinds by turning their children into float buffers and calling
 * the kernel of the node's kind. eval_rolling checks the window and q, picks an output buffer
 * through KernelOutput, runs Ref, Delta, EMA, Med, Quantile, Corr and Cov directly, and sends
 * every other kind to window_kernels' single-series kernel. eval_rolling_pair uses the same
 * table's lockstep kernel to fill two instruments' root rows in one call, and returns false when
 * it cannot, so the node is left to eval_rolling.
 */
#include "eval/rolling_nodes.h"

#include <span>
#include <vector>

#include "kernels/corr_cov.h"
#include "kernels/ema.h"
#include "kernels/extremes.h"
#include "kernels/mad.h"
#include "kernels/moments.h"
#include "kernels/rank_quantile.h"
#include "kernels/regression.h"
#include "kernels/shift.h"
#include "kernels/sums.h"
#include "kernels/variance.h"
#include "kernels/wma.h"

namespace vorn::eval {
namespace {

using expr::NodeKind;
using Input = std::span<const double>;
using Output = std::span<double>;
using WindowKernel = void (*)(Input, size_t, Output);

using PairKernel = void (*)(kernels::SeriesPair, size_t, kernels::OutputPair);

// The kernels of a single-input windowed kind: one series, and two in lockstep where the kind's
// running state has that form (else nullptr).
struct WindowKernels {
  WindowKernel single = nullptr;
  PairKernel pair = nullptr;
};

// Both members of a pair entry name one overloaded kernel; the field's function-pointer type picks
// the single- or two-series overload. Max, Min, Count, Rank, Mad, IdxMax, IdxMin and WMA leave
// pair null, and unlisted kinds return both null.
WindowKernels window_kernels(NodeKind kind) {
  switch (kind) {
    case NodeKind::Mean:
      return {kernels::rolling_mean, kernels::rolling_mean};
    case NodeKind::Sum:
      return {kernels::rolling_sum, kernels::rolling_sum};
    case NodeKind::Std:
      return {kernels::rolling_std, kernels::rolling_std};
    case NodeKind::Var:
      return {kernels::rolling_var, kernels::rolling_var};
    case NodeKind::Max:
      return {kernels::rolling_max};
    case NodeKind::Min:
      return {kernels::rolling_min};
    case NodeKind::Count:
      return {kernels::rolling_count};
    case NodeKind::Rank:
      return {kernels::rolling_rank};
    case NodeKind::Skew:
      return {kernels::rolling_skew, kernels::rolling_skew};
    case NodeKind::Kurt:
      return {kernels::rolling_kurt, kernels::rolling_kurt};
    case NodeKind::Mad:
      return {kernels::rolling_mad};
    case NodeKind::IdxMax:
      return {kernels::rolling_idxmax};
    case NodeKind::IdxMin:
      return {kernels::rolling_idxmin};
    case NodeKind::Slope:
      return {kernels::rolling_slope, kernels::rolling_slope};
    case NodeKind::Rsquare:
      return {kernels::rolling_rsquare, kernels::rolling_rsquare};
    case NodeKind::Resi:
      return {kernels::rolling_resi, kernels::rolling_resi};
    case NodeKind::WMA:
      return {kernels::rolling_wma};
    default:
      return {};
  }
}

Result<FloatBuf> eval_floats(EvalContext& ctx, expr::NodeId id) {
  VORN_TRY(Value v, eval_node(ctx, id));
  return to_float_buffer(v);
}

// The kernel's output: the root's rows when given and of the right length, else a fresh vector.
class KernelOutput {
 public:
  // The root rows are used only when their length matches the input's and is nonzero; otherwise,
  // including n == 0, a fresh vector of n elements is owned.
  KernelOutput(EvalContext& ctx, std::span<double> rows, size_t n) : ctx_(ctx) {
    if (rows.size() == n && n != 0) {
      span_ = rows;
    } else {
      own_.resize(n);
      span_ = own_;
    }
  }
  std::span<double> span() const { return span_; }
  Value finish() {
    // Writing into the root rows is signalled through wrote_root_rows, and the returned scalar 0.0
    // of the right length is only a placeholder; otherwise the owned vector is moved out, so
    // finish is called once.
    if (span_.data() != own_.data()) {
      ctx_.wrote_root_rows = true;
      return Value::scalar(0.0, span_.size());
    }
    return Value::array(std::move(own_));
  }

 private:
  EvalContext& ctx_;
  std::vector<double> own_;
  std::span<double> span_;
};

}  // namespace

bool eval_rolling_pair(EvalContext& a, EvalContext& b, const expr::Node& node,
                       std::span<double> rows_a, std::span<double> rows_b) {
  const PairKernel kernel = window_kernels(node.kind).pair;
  // Returning false for a negative window leaves the node to eval_rolling, which reports it as an
  // error, since none of the pair kinds is a shift kind.
  if (kernel == nullptr || node.window < 0) return false;
  auto xa = eval_floats(a, node.a);
  auto xb = eval_floats(b, node.a);
  if (!xa.ok() || !xb.ok()) return false;
  // Each child must match its own root rows exactly, because the kernel writes straight into them
  // with no KernelOutput in between.
  if ((*xa)->size() != rows_a.size() || (*xb)->size() != rows_b.size()) return false;
  kernel({**xa, **xb}, static_cast<size_t>(node.window), {rows_a, rows_b});
  a.wrote_root_rows = true;
  b.wrote_root_rows = true;
  return true;
}

Result<Value> eval_rolling(EvalContext& ctx, const expr::Node& node, std::span<double> rows) {
  VORN_TRY(FloatBuf x, eval_floats(ctx, node.a));
  const bool pair = node.kind == NodeKind::Corr || node.kind == NodeKind::Cov;
  FloatBuf y;
  if (pair) {
    VORN_TRY(FloatBuf yv, eval_floats(ctx, node.b));
    y = std::move(yv);
    if (y->size() != x->size()) return FactorError::eval("x and y must have same length.");
  }
  // Ref, Delta and EMA take a signed window, so only the other kinds reject a negative one before
  // it is cast to size_t below.
  const bool shift_kind =
      node.kind == NodeKind::Ref || node.kind == NodeKind::Delta || node.kind == NodeKind::EMA;
  // Only Rolling($x, c, 'f') with a negative integer c reaches here with a negative window.
  if (!shift_kind && node.window < 0) return FactorError::eval("window must be >= 0.");
  // Written as a negated range test so that a NaN q is rejected too.
  if (node.kind == NodeKind::Quantile && !(node.num >= 0.0 && node.num <= 1.0)) {
    return FactorError::eval("q must be in [0, 1].");
  }
  KernelOutput result(ctx, rows, x->size());
  const std::span<double> out = result.span();
  switch (node.kind) {
    case NodeKind::Ref:
      kernels::shift_ref(*x, node.window, out);
      return result.finish();
    case NodeKind::Delta:
      kernels::shift_delta(*x, node.window, out);
      return result.finish();
    case NodeKind::EMA:
      // EMA reads its span from node.num, not node.window.
      kernels::ema(*x, node.num, out);
      return result.finish();
    default:
      break;
  }
  const auto window = static_cast<size_t>(node.window);
  switch (node.kind) {
    case NodeKind::Med:
      // Med is the 0.5 quantile of the window.
      kernels::rolling_quantile(*x, window, 0.5, out);
      break;
    case NodeKind::Quantile:
      kernels::rolling_quantile(*x, window, node.num, out);
      break;
    case NodeKind::Corr:
      kernels::rolling_corr(*x, *y, window, out);
      break;
    case NodeKind::Cov:
      kernels::rolling_cov(*x, *y, window, out);
      break;
    default: {
      WindowKernel kernel = window_kernels(node.kind).single;
      if (kernel == nullptr) return FactorError::eval("not a rolling node");
      kernel(*x, window, out);
    }
  }
  return result.finish();
}

}  // namespace vorn::eval
