// Date runs of a batch in cross-sectional layout: maximal ranges of consecutive rows with equal
// "dt". The order check and the run search are one pass.
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cstdint>
#include <span>
#include <vector>

#include "utils/utils_error.h"

namespace vorn::utils {

// Start row of every run followed by the row count (so run r is [runs[r], runs[r+1])); just {0}
// for an empty column. Error: "schema error: dt must be sorted non-decreasing".
UtilsResult<std::vector<size_t>> find_date_runs(std::span<const int64_t> dt);

// Runs `weigh(values of run, output of run, scratch)` for every date run, runs in parallel; each
// worker chunk keeps one Scratch across its runs. Every run writes only its own rows of `out`.
template <class Scratch, class Weigh>
void for_each_date_run(const std::vector<size_t>& runs, std::span<const double> values,
                       std::span<double> out, Weigh&& weigh) {
  tbb::parallel_for(tbb::blocked_range<size_t>(0, runs.size() - 1), [&](const auto& range) {
    Scratch scratch;
    for (size_t run = range.begin(); run != range.end(); ++run) {
      const size_t first = runs[run];
      const size_t n = runs[run + 1] - first;
      weigh(values.subspan(first, n), out.subspan(first, n), scratch);
    }
  });
}

}  // namespace vorn::utils
