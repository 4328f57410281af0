/*
 * Runs an IC analysis over a session. Each text is turned into a program, with bare names becoming
 * field references, and both are compiled. They are then evaluated together over the panel, and
 * the factor and label columns feed the per-date analysis kept in the object. Later summaries
 * reuse those stored per-date results and the options copied at run time.
 */
#include "session/analyze.h"

#include <utility>
#include <vector>

#include "session/evaluate.h"

namespace vorn::session {

std::string prepare_analysis_text(std::string_view text) {
  std::string out;
  // Only a text with neither '$' nor '(' gets the prefix, so "rank(x)" or "$close" pass through
  // unchanged.
  if (text.find('$') == std::string_view::npos && text.find('(') == std::string_view::npos) {
    out.reserve(text.size() + 1);
    out.push_back('$');
  }
  out.append(text);
  return out;
}

Result<IcAnalysis> IcAnalysis::run(Session& session, std::string_view factor,
                                   std::string_view label,
                                   const analytics::IcAnalysisOptions& options) {
  VORN_TRY(expr::CompiledPtr factor_program, session.compile(prepare_analysis_text(factor)));
  VORN_TRY(expr::CompiledPtr label_program, session.compile(prepare_analysis_text(label)));
  const eval::Panel& panel = session.panel();
  // This check comes after both compiles, so a compile error is reported before an empty panel.
  if (panel.size() == 0) return FactorError::eval("no data in ComputeResult");

  // A CSZscore root is the cross-sectional statistic here (1e-14 deviation floor).
  auto columns = evaluate_panel(session, {std::move(factor_program), std::move(label_program)},
                                ZscoreRoot::Statistic);
  IcAnalysis out;
  out.options_ = options;
  out.dates_ = analytics::analyse_dates(panel, columns[0], columns[1], options);
  return out;
}

analytics::SegmentSummary IcAnalysis::summarise(std::string name,
                                                const analytics::SegmentBounds& bounds) const {
  return analytics::summarise_segment(dates_.series, dates_.autocorr, options_.ann_factor,
                                      options_.groups, std::move(name), bounds);
}

}  // namespace vorn::session
