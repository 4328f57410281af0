// Shifts: the value `shift` rows back (a negative shift reads ahead).
#pragma once

#include <cstdint>
#include <span>

namespace vorn::kernels {

// out[row] = x[row - shift] when that row exists, else NaN.
void shift_ref(std::span<const double> x, int64_t shift, std::span<double> out);

// out[row] = x[row] - x[row - shift] when that row exists, else NaN (NaN operands give NaN).
void shift_delta(std::span<const double> x, int64_t shift, std::span<double> out);

}  // namespace vorn::kernels
