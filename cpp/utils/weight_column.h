// WeightColumn: the result of a weight kernel, one double per batch row. Its memory is left
// uninitialised: the kernel's parallel phase writes every row anyway, and a serial zero fill up
// front would cost a pass over the column (and take every page fault on one thread).
#pragma once

#include <cstddef>
#include <memory>
#include <span>

namespace vorn::utils {

class WeightColumn {
 public:
  explicit WeightColumn(size_t rows) : values_(new double[rows]), rows_(rows) {}

  size_t size() const { return rows_; }
  std::span<double> values() { return {values_.get(), rows_}; }
  std::span<const double> values() const { return {values_.get(), rows_}; }
  // Hands the buffer over (for export); the column is empty afterwards.
  std::unique_ptr<double[]> release() {
    rows_ = 0;
    return std::move(values_);
  }

 private:
  std::unique_ptr<double[]> values_;
  size_t rows_;
};

}  // namespace vorn::utils
