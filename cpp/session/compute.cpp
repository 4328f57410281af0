/*
 * Computes named factor columns over a session. Each text is compiled in order, and the first
 * failure ends the call. All programs are then evaluated together with the sample z-score rule and
 * NaN is optionally replaced. The columns are paired with names and returned next to the session's
 * shared key columns.
 */
#include "session/compute.h"

#include <tbb/parallel_for.h>

#include <cmath>

#include "session/evaluate.h"

namespace vorn::session {

Result<OutputBatch> compute(Session& session, const std::vector<std::string>& factors,
                            const std::optional<std::vector<std::string>>& names,
                            std::optional<double> fill_na_value) {
  // Fewer names than factors is allowed: only the first names.size() columns are emitted, so 2
  // names for 3 factors give 2 columns.
  if (names && names->size() > factors.size()) {
    return FactorError::eval("factor_names has " + std::to_string(names->size()) +
                             " entries but factors has " + std::to_string(factors.size()));
  }
  std::vector<std::string> out_names = names ? *names : factors;

  std::vector<expr::CompiledPtr> programs;
  programs.reserve(factors.size());
  for (const auto& text : factors) {
    VORN_TRY(expr::CompiledPtr prog, session.compile(text));
    programs.push_back(std::move(prog));
  }

  auto columns = evaluate_panel(session, programs, ZscoreRoot::Sample);

  if (fill_na_value) {
    double fill = *fill_na_value;
    tbb::parallel_for(size_t{0}, columns.size(), [&](size_t i) {
      for (double& v : columns[i])
        if (std::isnan(v)) v = fill;
    });
  }

  OutputBatch batch;
  batch.keys = session.keys();
  for (size_t i = 0; i < out_names.size(); ++i) {
    batch.factors.emplace_back(std::move(out_names[i]), std::move(columns[i]));
  }
  return batch;
}

}  // namespace vorn::session
