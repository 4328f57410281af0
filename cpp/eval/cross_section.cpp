#include "eval/cross_section.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "core/total_order.h"

namespace vorn::eval {

using expr::CsKind;
using expr::Node;
using expr::NodeId;
using expr::NodeKind;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Values closer than this count as ties on the nested route.
constexpr double kTieTolerance = 2.220446049250313e-16;

bool is_cs(const Node& n) { return n.kind == NodeKind::CsStat || n.kind == NodeKind::CsScale; }

double mean_of(std::span<const double> v) {
  double sum = 0;
  for (double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

// Central power sums divided by k: m2 and m3 / m4 (mean first, sums in the given order).
double central_moment(std::span<const double> v, double mean, int power) {
  double sum = 0;
  for (double x : v) {
    double d = x - mean;
    sum += power == 2 ? d * d : power == 3 ? d * d * d : d * d * d * d;
  }
  return sum / static_cast<double>(v.size());
}

double sample_std(std::span<const double> v, double mean) {
  double sum = 0;
  for (double x : v) sum += (x - mean) * (x - mean);
  return std::sqrt(sum / static_cast<double>(v.size() - 1));
}

double median_of(std::span<const double> v) {
  std::vector<double> s(v.begin(), v.end());
  std::sort(s.begin(), s.end());
  size_t k = s.size();
  return k % 2 ? s[k / 2] : (s[k / 2 - 1] + s[k / 2]) * 0.5;
}

// The per-date reduction that answers every row of a date on the nested route (Rank is
// answered by rank_sweep instead).
struct DateReduction {
  double a = kNaN;  // the statistic, or the mean (Zscore), or sum |v| (Scale)
  double b = kNaN;  // Zscore: standard deviation
};

DateReduction reduce(const Node& node, std::span<const double> vals) {
  DateReduction r;
  size_t k = vals.size();
  if (node.kind == NodeKind::CsScale) {
    double sum = 0;
    for (double v : vals) sum += std::fabs(v);
    r.a = sum;
    return r;
  }
  auto kind = static_cast<CsKind>(node.op);
  if (kind == CsKind::Zscore) {
    if (k >= 2) {
      r.a = mean_of(vals);
      r.b = sample_std(vals, r.a);
    }
  } else {
    r.a = cs_statistic(kind, vals, 0.0);
  }
  return r;
}

double answer(const Node& node, const DateReduction& r, size_t k, double x) {
  if (node.kind == NodeKind::CsScale) return r.a != 0 ? x * (node.num / r.a) : kNaN;
  switch (static_cast<CsKind>(node.op)) {
    case CsKind::Zscore:
      if (k < 2 || r.b < 1e-14) return kNaN;
      return (x - r.a) / r.b;
    default:
      return r.a;
  }
}

// Tolerant ranks of many rows of one date at once: with the rows sorted by value (`queries`), the
// "far below" and "tie" boundaries in `sorted` only move forward, so two pointers replace a
// binary search per row. (v - x is monotone in both v and x; with infinities it is NaN exactly
// where the per-row definition finds neither a tie nor a value below.)
void rank_sweep(const std::vector<double>& sorted, const std::vector<KeyedRow>& queries,
                Column& out) {
  const size_t k = sorted.size();
  size_t lo = 0, hi = 0;
  for (const KeyedRow& query : queries) {
    const double x = total_order_value(query.key);
    const uint64_t row = query.row;
    while (lo < k && sorted[lo] - x <= -kTieTolerance) ++lo;
    hi = std::max(hi, lo);
    while (hi < k && sorted[hi] - x < kTieTolerance) ++hi;
    out[row] = (static_cast<double>(lo) + static_cast<double>(hi - lo + 1) * 0.5) /
               static_cast<double>(k);
  }
}

// Nested node over the panel: `arg` is the argument's panel column.
Column nested_over_panel(const Node& node, const Panel& panel, const Column& arg) {
  Column out(panel.total_rows(), kNaN);
  const auto& offsets = panel.group_offsets();
  const auto& rows = panel.group_rows();
  const auto& row_inst = panel.row_instrument();
  const bool rank = node.kind == NodeKind::CsStat && static_cast<CsKind>(node.op) == CsKind::Rank;
  tbb::parallel_for(tbb::blocked_range<size_t>(0, panel.group_count()), [&](const auto& range) {
    std::vector<double> vals, sorted;
    std::vector<KeyedRow> queries, ranked, scratch;
    for (size_t g = range.begin(); g != range.end(); ++g) {
      size_t begin = offsets[g], end = offsets[g + 1];
      // One value per instrument: its last row at this date. Rows of one instrument are
      // adjacent within the group and instruments come in symbol order.
      vals.clear();
      bool repeated = false;  // an instrument with several rows at this date
      for (size_t i = begin; i < end; ++i) {
        uint64_t row = rows[i];
        if (i + 1 < end && row_inst[rows[i + 1]] == row_inst[row]) {
          repeated = true;
          continue;
        }
        if (!std::isnan(arg[row])) vals.push_back(arg[row]);
      }
      if (vals.empty()) continue;
      if (rank) {
        queries.clear();
        for (size_t i = begin; i < end; ++i) {
          double x = arg[rows[i]];
          if (!std::isnan(x)) queries.push_back({total_order_key(x), rows[i]});
        }
        // Sorted by their total-order keys (a radix sort: comparison sorting spends its time on
        // mispredicted branches); the values are read back from the keys.
        stable_sort_by_key(queries, scratch);
        sorted.clear();
        if (repeated) {
          // An instrument with several rows here is ranked by its last one.
          ranked.clear();
          for (size_t i = 0; i < vals.size(); ++i) ranked.push_back({total_order_key(vals[i]), i});
          stable_sort_by_key(ranked, scratch);
          for (const KeyedRow& item : ranked) sorted.push_back(total_order_value(item.key));
        } else {
          // Every row is its instrument's only row: the queries are the reduction's values.
          for (const KeyedRow& item : queries) sorted.push_back(total_order_value(item.key));
        }
        rank_sweep(sorted, queries, out);
        continue;
      }
      DateReduction r = reduce(node, vals);
      for (size_t i = begin; i < end; ++i) {
        uint64_t row = rows[i];
        double x = arg[row];
        if (!std::isnan(x)) out[row] = answer(node, r, vals.size(), x);
      }
    }
  });
  return out;
}

// Cross-sectional result of one instrument alone.
Value single_instrument(const Node& node, const std::vector<double>& x) {
  size_t n = x.size();
  if (node.kind == NodeKind::CsScale) {
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i) {
      out[i] = (std::isnan(x[i]) || x[i] == 0.0) ? kNaN : std::copysign(node.num, x[i]);
    }
    return Value::array(std::move(out));
  }
  switch (static_cast<CsKind>(node.op)) {
    case CsKind::Rank:
      return Value::array(std::vector<double>(n, 1.0));
    case CsKind::Mean:
    case CsKind::Median:
      return Value::array(x);
    case CsKind::Std:
      return Value::array(std::vector<double>(n, 0.0));
    default:
      return Value::array(std::vector<double>(n, kNaN));
  }
}

// Nodes reachable from `start`, as a mask over the arena (children precede their parents).
std::vector<uint8_t> reachable(const expr::CompiledExpr& prog, NodeId start) {
  std::vector<uint8_t> seen(prog.nodes.size(), 0);
  seen[start] = 1;
  for (size_t i = prog.nodes.size(); i-- > 0;) {
    if (seen[i]) expr::for_each_child(prog.nodes[i], [&](NodeId c) { seen[c] = 1; });
  }
  return seen;
}

}  // namespace

double cs_statistic(CsKind kind, std::span<const double> v, double x) {
  size_t k = v.size();
  switch (kind) {
    case CsKind::Rank: {
      size_t less = 0, ties = 0;
      for (double y : v) {
        if (std::fabs(y - x) < kTieTolerance) {
          ++ties;
        } else if (y < x) {
          ++less;
        }
      }
      return (static_cast<double>(less) + static_cast<double>(ties + 1) * 0.5) /
             static_cast<double>(k);
    }
    case CsKind::Mean:
      return mean_of(v);
    case CsKind::Std:
      if (k < 2) return 0.0;
      return sample_std(v, mean_of(v));
    case CsKind::Skew: {
      if (k < 3) return kNaN;
      double m = mean_of(v);
      double m2 = central_moment(v, m, 2), m3 = central_moment(v, m, 3);
      if (m2 <= 0) return kNaN;
      return m3 / std::pow(m2, 1.5);
    }
    case CsKind::Kurt: {
      if (k < 4) return kNaN;
      double m = mean_of(v);
      double m2 = central_moment(v, m, 2), m4 = central_moment(v, m, 4);
      if (m2 <= 0) return kNaN;
      return m4 / (m2 * m2) - 3.0;
    }
    case CsKind::Median:
      return median_of(v);
    case CsKind::Zscore: {
      if (k < 2) return kNaN;
      double m = mean_of(v);
      double sd = sample_std(v, m);
      if (sd < 1e-14) return kNaN;
      return (x - m) / sd;
    }
  }
  return kNaN;
}

std::unique_ptr<CrossSectionValues> precompute_cross_sections(const expr::CompiledExpr& prog,
                                                              const Panel& panel,
                                                              bool below_root) {
  if (panel.size() < 2) return nullptr;
  const Node& root = prog.nodes[prog.root];
  NodeId start = (below_root && is_cs(root)) ? root.a : prog.root;
  auto seen = reachable(prog, start);
  auto table = std::make_unique<CrossSectionValues>();
  // Inner nodes have smaller ids, so walking ids upwards computes them first.
  for (NodeId id = 0; id < prog.nodes.size(); ++id) {
    if (!seen[id] || !is_cs(prog.nodes[id])) continue;
    const Node& node = prog.nodes[id];
    Column arg(panel.total_rows());  // every row written unless an instrument fails
    std::vector<std::optional<FactorError>> errors(panel.size());
    tbb::parallel_for(size_t{0}, panel.size(), [&](size_t k) {
      const Instrument& inst = panel.at(k);
      EvalContext ctx(prog, inst.data, &panel, k, table.get());
      auto v = eval_node(ctx, node.a);
      if (!v.ok()) {
        errors[k] = std::move(v).error();
        return;
      }
      if (v->size() != inst.data.rows()) {
        errors[k] = index_error(*v, std::min(v->size(), inst.data.rows()));
        return;
      }
      for (size_t row = 0; row < v->size(); ++row) arg[inst.start + row] = v->at(row);
    });
    CrossSectionValues::Entry entry;
    for (auto& e : errors) {
      if (e) {
        entry.error = std::move(e);
        break;
      }
    }
    if (!entry.error) entry.column = nested_over_panel(node, panel, arg);
    table->insert(id, std::move(entry));
  }
  return table;
}

Result<Value> eval_cross_section(EvalContext& ctx, NodeId id) {
  const Node& node = ctx.prog.nodes[id];
  if (ctx.panel == nullptr || ctx.panel->size() < 2) {
    VORN_TRY(Value arg, eval_node(ctx, node.a));
    return single_instrument(node, to_float_vector(arg));
  }
  const CrossSectionValues::Entry* entry = ctx.cs ? ctx.cs->find(id) : nullptr;
  if (entry == nullptr) return FactorError::eval("cross-section not prepared for this call");
  if (entry->error) return *entry->error;
  const Instrument& inst = ctx.panel->at(ctx.inst);
  auto first = entry->column.begin() + static_cast<ptrdiff_t>(inst.start);
  return Value::array(std::vector<double>(first, first + static_cast<ptrdiff_t>(ctx.rows())));
}

void apply_root_rule(const Node& root, std::span<double> values, bool zscore_as_statistic) {
  size_t k = values.size();
  if (k == 0) return;
  if (root.kind == NodeKind::CsScale) {
    double sum = 0;
    for (double v : values) sum += std::fabs(v);
    for (double& v : values) v = sum != 0 ? (root.num / sum) * v : kNaN;
    return;
  }
  auto kind = static_cast<CsKind>(root.op);
  if (kind == CsKind::Rank) {
    // Exact ties: a run at sorted positions s .. e-1 shares ((e - s + 1) / 2 + s) / k (-0 and +0,
    // adjacent in the order, are one run).
    std::vector<KeyedRow> sorted(k), scratch;
    for (size_t i = 0; i < k; ++i) sorted[i] = {total_order_key(values[i]), i};
    stable_sort_by_key(sorted, scratch);
    for (size_t s = 0; s < k;) {
      const double first = total_order_value(sorted[s].key);
      size_t e = s + 1;
      while (e < k && total_order_value(sorted[e].key) == first) ++e;
      double r = (static_cast<double>(e - s + 1) * 0.5 + static_cast<double>(s)) /
                 static_cast<double>(k);
      for (size_t i = s; i < e; ++i) values[sorted[i].row] = r;
      s = e;
    }
    return;
  }
  if (kind == CsKind::Zscore && zscore_as_statistic) {
    std::vector<double> copy(values.begin(), values.end());
    for (double& v : values) v = cs_statistic(kind, copy, v);
    return;
  }
  if (kind == CsKind::Zscore) {
    double mean = mean_of(values);
    double var = kNaN;
    if (k >= 2) {
      double sum = 0;
      for (double v : values) sum += (v - mean) * (v - mean);
      var = sum / static_cast<double>(k - 1);
    }
    for (double& v : values) v = (k >= 2 && var > 0) ? (v - mean) / std::sqrt(var) : kNaN;
    return;
  }
  double a = cs_statistic(kind, values, 0.0);
  std::fill(values.begin(), values.end(), a);
}

}  // namespace vorn::eval
