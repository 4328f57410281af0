#include "utils/date_runs.h"

namespace vorn::utils {

UtilsResult<std::vector<size_t>> find_date_runs(std::span<const int64_t> dt) {
  std::vector<size_t> runs;
  if (!dt.empty()) runs.push_back(0);
  for (size_t row = 1; row < dt.size(); ++row) {
    if (dt[row] < dt[row - 1]) return schema_error("dt must be sorted non-decreasing");
    if (dt[row] != dt[row - 1]) runs.push_back(row);
  }
  runs.push_back(dt.size());
  return runs;
}

}  // namespace vorn::utils
