#include "session/evaluate.h"

#include <tbb/parallel_for.h>

#include <cmath>
#include <limits>

#include "eval/cross_section.h"
#include "eval/evaluator.h"
#include "ops/talib_cache.h"

namespace vorn::session {

using expr::NodeKind;

namespace {

bool has_cross_section_root(const expr::CompiledExpr& prog) {
  auto kind = prog.nodes[prog.root].kind;
  return kind == NodeKind::CsStat || kind == NodeKind::CsScale;
}

// Writes one instrument's result into its rows (booleans as 1.0 / 0.0). A result whose length is
// not the instrument's row count (a cross-instrument value at the root) cannot be placed.
bool write_rows(const eval::Value& v, double* out, size_t rows) {
  if (v.size() != rows) return false;
  switch (v.kind()) {
    case eval::Value::Kind::Array: {
      const auto& a = *v.floats();
      std::copy(a.begin(), a.end(), out);
      break;
    }
    case eval::Value::Kind::BoolArray: {
      const auto& b = *v.bools();
      for (size_t i = 0; i < rows; ++i) out[i] = b[i] ? 1.0 : 0.0;
      break;
    }
    default:
      std::fill(out, out + rows, v.scalar_value());
      break;
  }
  return true;
}

// Applies a cross-sectional root to one output column, date group by date group.
void apply_cross_section_root(const expr::CompiledExpr& prog, const eval::Panel& panel,
                              Column& column, ZscoreRoot zscore_root) {
  const auto& root = prog.nodes[prog.root];
  const auto& offsets = panel.group_offsets();
  const auto& rows = panel.group_rows();
  tbb::parallel_for(tbb::blocked_range<size_t>(0, panel.group_count()), [&](const auto& range) {
    std::vector<uint64_t> idx;
    std::vector<double> vals;
    for (size_t g = range.begin(); g != range.end(); ++g) {
      idx.clear();
      vals.clear();
      for (size_t i = offsets[g]; i < offsets[g + 1]; ++i) {
        double v = column[rows[i]];
        if (std::isnan(v)) continue;
        idx.push_back(rows[i]);
        vals.push_back(v);
      }
      if (vals.empty()) continue;
      eval::apply_root_rule(root, vals, zscore_root == ZscoreRoot::Statistic);
      for (size_t i = 0; i < idx.size(); ++i) column[idx[i]] = vals[i];
    }
  });
}

}  // namespace

std::vector<Column> evaluate_panel(const Session& session,
                                                const std::vector<expr::CompiledPtr>& programs,
                                                ZscoreRoot zscore_root) {
  const eval::Panel& panel = session.panel();
  std::vector<bool> cs_root(programs.size());
  std::vector<std::unique_ptr<eval::CrossSectionValues>> nested(programs.size());
  for (size_t i = 0; i < programs.size(); ++i) {
    cs_root[i] = has_cross_section_root(*programs[i]);
    nested[i] = eval::precompute_cross_sections(*programs[i], panel, cs_root[i]);
  }

  const size_t total = panel.total_rows();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Left uninitialised: every instrument writes all its rows of every column below.
  std::vector<Column> columns(programs.size());
  for (auto& column : columns) column.resize(total);

  // Puts one instrument's result into its rows of a column; a failed instrument gets NaN there
  // and the call goes on.
  auto place = [&](const eval::EvalContext& ctx, const Result<eval::Value>& v,
                   std::span<double> rows) {
    if (!v.ok() || (!ctx.wrote_root_rows && !write_rows(*v, rows.data(), rows.size()))) {
      std::fill(rows.begin(), rows.end(), kNaN);
    }
  };
  auto rows_of = [&](size_t i, const eval::Instrument& inst) {
    return std::span<double>(columns[i].data() + inst.start, inst.data.rows());
  };
  // Instruments are independent: each writes only its own rows of every column. They go in
  // pairs, so that kernels can walk two series in lockstep.
  tbb::parallel_for(size_t{0}, (panel.size() + 1) / 2, [&](size_t pair) {
    const size_t k = 2 * pair;
    const eval::Instrument& first = panel.at(k);
    ops::clear_indicator_cache();
    for (size_t i = 0; i < programs.size(); ++i) {
      eval::EvalContext a(*programs[i], first.data, &panel, k, nested[i].get());
      if (k + 1 == panel.size()) {
        place(a, eval::evaluate_root(a, cs_root[i], rows_of(i, first)), rows_of(i, first));
        continue;
      }
      const eval::Instrument& second = panel.at(k + 1);
      eval::EvalContext b(*programs[i], second.data, &panel, k + 1, nested[i].get());
      auto [va, vb] =
          eval::evaluate_root_pair(a, b, cs_root[i], rows_of(i, first), rows_of(i, second));
      place(a, va, rows_of(i, first));
      place(b, vb, rows_of(i, second));
    }
  });

  for (size_t i = 0; i < programs.size(); ++i) {
    if (cs_root[i]) apply_cross_section_root(*programs[i], panel, columns[i], zscore_root);
  }

  return columns;
}

}  // namespace vorn::session
