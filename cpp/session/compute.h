// The compute pipeline behind _compute_arrow: compile every factor once, evaluate all factors for
// every instrument in parallel, apply cross-sectional roots per date group, fill NaN, and hand back
// the output columns.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/column.h"
#include "core/error.h"
#include "session/session.h"

namespace vorn::session {

struct OutputBatch {
  std::shared_ptr<const KeyColumns> keys;
  std::vector<std::pair<std::string, Column>> factors;  // name, values
};

Result<OutputBatch> compute(Session& session, const std::vector<std::string>& factors,
                            const std::optional<std::vector<std::string>>& names,
                            std::optional<double> fill_na_value);

}  // namespace vorn::session
