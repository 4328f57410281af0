#include "utils/date_runs.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>

namespace vorn::utils {

namespace {

// Rows per parallel chunk; each chunk checks its rows against their predecessors (the first one
// against the previous chunk's last row) and lists the runs starting in it.
constexpr size_t kChunk = size_t{1} << 16;

}  // namespace

UtilsResult<std::vector<size_t>> find_date_runs(std::span<const int64_t> dt) {
  const size_t rows = dt.size();
  const size_t chunks = (rows + kChunk - 1) / kChunk;
  std::vector<std::vector<size_t>> starts(chunks);
  std::atomic<bool> unsorted{false};
  tbb::parallel_for(size_t{0}, chunks, [&](size_t chunk) {
    const size_t end = std::min(rows, (chunk + 1) * kChunk);
    for (size_t row = std::max<size_t>(chunk * kChunk, 1); row < end; ++row) {
      if (dt[row] < dt[row - 1]) {
        unsorted.store(true, std::memory_order_relaxed);
        return;
      }
      if (dt[row] != dt[row - 1]) starts[chunk].push_back(row);
    }
  });
  if (unsorted.load()) return schema_error("dt must be sorted non-decreasing");
  std::vector<size_t> runs;
  if (rows > 0) runs.push_back(0);
  for (const auto& chunk_starts : starts)
    runs.insert(runs.end(), chunk_starts.begin(), chunk_starts.end());
  runs.push_back(rows);
  return runs;
}

}  // namespace vorn::utils
