// The IC analysis result dictionary: {"atomic": per-date lists, "summaries": [total, segments...]}.
#pragma once

#include <string>

#include "analytics/ic_options.h"
#include "module/py_ref.h"
#include "session/session.h"

namespace vorn::module {

// Runs the analysis and builds its dict. `segments` is a borrowed dict or null; each of its
// entries is converted just before it is summarised, so its type errors (TypeError, no argument
// prefix) come after any analysis error. New reference, or null with a Python error set.
PyObject* analyze_ic_result(session::Session& session, const std::string& factor,
                            const std::string& label, const analytics::IcAnalysisOptions& options,
                            PyObject* segments);

}  // namespace vorn::module
