// Shifts copy or subtract at a fixed offset: one pass, O(1) per row, NaN where the source row lies
// outside the series; IEEE arithmetic otherwise.
#include "kernels/shift.h"

#include <algorithm>

#include "kernels/window.h"

namespace vorn::kernels {
namespace {

// Rows [lo, hi) have a source row inside the series.
void source_range(size_t rows, int64_t shift, size_t& lo, size_t& hi) {
  const int64_t n = static_cast<int64_t>(rows);
  lo = static_cast<size_t>(std::clamp<int64_t>(shift, 0, n));
  hi = static_cast<size_t>(std::clamp<int64_t>(n + std::min<int64_t>(shift, 0), 0, n));
  if (hi < lo) hi = lo;
}

}  // namespace

void shift_ref(std::span<const double> x, int64_t shift, std::span<double> out) {
  size_t lo = 0, hi = 0;
  source_range(x.size(), shift, lo, hi);
  std::fill(out.begin(), out.begin() + lo, kNaN);
  for (size_t row = lo; row < hi; ++row) out[row] = x[static_cast<size_t>(static_cast<int64_t>(row) - shift)];
  std::fill(out.begin() + hi, out.end(), kNaN);
}

void shift_delta(std::span<const double> x, int64_t shift, std::span<double> out) {
  size_t lo = 0, hi = 0;
  source_range(x.size(), shift, lo, hi);
  std::fill(out.begin(), out.begin() + lo, kNaN);
  for (size_t row = lo; row < hi; ++row) out[row] = x[row] - x[static_cast<size_t>(static_cast<int64_t>(row) - shift)];
  std::fill(out.begin() + hi, out.end(), kNaN);
}

}  // namespace vorn::kernels
