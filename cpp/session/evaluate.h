// Evaluation of compiled programs over the whole panel: every instrument in parallel, nested
// cross-sections prepared first, cross-sectional roots applied per date group. Shared by the
// compute pipeline and the IC analysis.
#pragma once

#include <vector>

#include "core/column.h"
#include "expr/compiler.h"
#include "session/session.h"

namespace vorn::session {

// How a CSZscore root standardises a date group: with the sample deviation and no floor (compute
// pipeline), or as the cross-sectional statistic with the row's own value (IC analysis, where
// deviations below 1e-14 give NaN).
enum class ZscoreRoot { Sample, Statistic };

// One column per program over the output rows (instrument by instrument in symbol order); an
// instrument whose evaluation fails has NaN in its rows.
std::vector<Column> evaluate_panel(const Session& session,
                                                const std::vector<expr::CompiledPtr>& programs,
                                                ZscoreRoot zscore_root);

}  // namespace vorn::session
