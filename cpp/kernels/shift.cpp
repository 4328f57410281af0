// Shifts copy or subtract at a fixed offset: one pass, O(1) per row, NaN where the source row lies
// outside the series; IEEE arithmetic otherwise.
#include "kernels/shift.h"

#include <algorithm>

#include "kernels/window.h"

namespace vorn::kernels {
namespace {

// Rows [lo, hi) read an existing source row; row lo reads row src.
struct ShiftRange {
  size_t lo = 0, hi = 0, src = 0;
};

ShiftRange shift_range(size_t rows, int64_t shift) {
  const auto n = static_cast<int64_t>(rows);
  const int64_t lo = std::clamp<int64_t>(shift, 0, n);
  const int64_t hi = std::max(lo, std::clamp<int64_t>(n + std::min<int64_t>(shift, 0), 0, n));
  return {static_cast<size_t>(lo), static_cast<size_t>(hi),
          static_cast<size_t>(lo == hi ? 0 : lo - shift)};
}

template <class Op>
void shift_apply(std::span<const double> x, int64_t shift, std::span<double> out, Op op) {
  const ShiftRange r = shift_range(x.size(), shift);
  std::fill(out.begin(), out.begin() + r.lo, kNaN);
  for (size_t k = 0; k < r.hi - r.lo; ++k) out[r.lo + k] = op(x[r.lo + k], x[r.src + k]);
  std::fill(out.begin() + r.hi, out.end(), kNaN);
}

}  // namespace

void shift_ref(std::span<const double> x, int64_t shift, std::span<double> out) {
  shift_apply(x, shift, out, [](double, double back) { return back; });
}

void shift_delta(std::span<const double> x, int64_t shift, std::span<double> out) {
  shift_apply(x, shift, out, [](double now, double back) { return now - back; });
}

}  // namespace vorn::kernels
