// Counting sums over a window: Sum, Mean and Count of the valid values.
#pragma once

#include <cstddef>
#include <span>

#include "kernels/window.h"

namespace vorn::kernels {

// Sum of the valid values; NaN when the window holds none.
void rolling_sum(std::span<const double> x, size_t window, std::span<double> out);

// Mean of the valid values; NaN when the window holds none.
void rolling_mean(std::span<const double> x, size_t window, std::span<double> out);

// Number of valid values as a float (0.0, not NaN, for an empty window).
void rolling_count(std::span<const double> x, size_t window, std::span<double> out);

// Sum and Mean of two series at once (see SeriesPair).
void rolling_sum(SeriesPair x, size_t window, OutputPair out);
void rolling_mean(SeriesPair x, size_t window, OutputPair out);

}  // namespace vorn::kernels
