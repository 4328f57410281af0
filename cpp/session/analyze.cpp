#include "session/analyze.h"

#include <utility>
#include <vector>

#include "session/evaluate.h"

namespace vorn::session {

std::string prepare_analysis_text(std::string_view text) {
  if (text.find('$') == std::string_view::npos && text.find('(') == std::string_view::npos) {
    return "$" + std::string(text);
  }
  return std::string(text);
}

Result<IcAnalysis> IcAnalysis::run(Session& session, std::string_view factor,
                                   std::string_view label,
                                   const analytics::IcAnalysisOptions& options) {
  VORN_TRY(expr::CompiledPtr factor_program, session.compile(prepare_analysis_text(factor)));
  VORN_TRY(expr::CompiledPtr label_program, session.compile(prepare_analysis_text(label)));
  const eval::Panel& panel = session.panel();
  if (panel.size() == 0) return FactorError::eval("no data in ComputeResult");

  auto columns = evaluate_panel(session, {std::move(factor_program), std::move(label_program)},
                                ZscoreRoot::Statistic);

  IcAnalysis out;
  out.options_ = options;
  out.series_ = analytics::compute_date_series(panel, columns[0], columns[1], options);
  out.autocorr_ = analytics::factor_autocorrelations(panel, columns[0]);
  return out;
}

analytics::SegmentSummary IcAnalysis::summarise(std::string name,
                                                const analytics::SegmentBounds& bounds) const {
  return analytics::summarise_segment(series_, autocorr_, options_.ann_factor, options_.groups,
                                      std::move(name), bounds);
}

}  // namespace vorn::session
