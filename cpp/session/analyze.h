// The IC analysis behind _analyze_ic_arrow: prepare the factor and label texts, compile the
// factor then the label, evaluate both over the panel (a CSZscore root as the cross-sectional
// statistic), compute the per-date records and everything the summaries need. Segments are then
// summarised one by one, so a caller can convert each segment just before it is used.
#pragma once

#include <string>
#include <string_view>

#include "analytics/date_analysis.h"
#include "analytics/ic_options.h"
#include "analytics/summary.h"
#include "core/error.h"
#include "session/session.h"

namespace vorn::session {

// A text with neither '$' nor '(' names a field: "ret_5d" becomes "$ret_5d".
std::string prepare_analysis_text(std::string_view text);

class IcAnalysis {
 public:
  // Fails with the first compile error (factor before label), or with the evaluation error
  // "no data in ComputeResult" when the panel has no instrument.
  static Result<IcAnalysis> run(Session& session, std::string_view factor, std::string_view label,
                                const analytics::IcAnalysisOptions& options);

  const analytics::AtomicSeries& atomic() const { return dates_.series.atomic; }
  const analytics::IcAnalysisOptions& options() const { return options_; }

  analytics::SegmentSummary summarise(std::string name,
                                      const analytics::SegmentBounds& bounds) const;

 private:
  IcAnalysis() = default;
  analytics::IcAnalysisOptions options_;
  analytics::DateAnalysis dates_;
};

}  // namespace vorn::session
