// Panel: the instruments of one call, sorted by symbol (byte order), with each instrument's first
// output row and the groups of output rows that share a timestamp. Read-only once built; shared by
// all worker threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ci_key.h"
#include "core/factor_data.h"

namespace vorn::eval {

struct Instrument {
  std::string symbol;
  FactorData data;
  size_t start = 0;  // first output row
};

class Panel {
 public:
  Panel() = default;
  // Instruments in any order; they are sorted by symbol bytes here.
  explicit Panel(std::vector<std::pair<std::string, FactorData>> instruments);

  size_t size() const { return instruments_.size(); }
  const Instrument& at(size_t k) const { return instruments_[k]; }
  const std::vector<Instrument>& instruments() const { return instruments_; }
  size_t total_rows() const { return total_rows_; }
  // Position of the instrument with this symbol, ignoring case; npos when absent.
  size_t find(std::string_view symbol) const;
  static constexpr size_t npos = static_cast<size_t>(-1);

  // Distinct timestamps ascending; group g lists the output rows stamped dates()[g], ascending.
  const std::vector<Timestamp>& dates() const { return dates_; }
  const std::vector<uint64_t>& group_offsets() const { return group_offsets_; }  // size groups+1
  const std::vector<uint64_t>& group_rows() const { return group_rows_; }
  size_t group_count() const { return dates_.size(); }
  // Instrument position of each output row.
  const std::vector<uint32_t>& row_instrument() const { return row_instrument_; }
  // Group index of each output row.
  const std::vector<uint32_t>& row_group() const { return row_group_; }

 private:
  std::vector<Instrument> instruments_;
  CiMap<size_t> by_symbol_;
  size_t total_rows_ = 0;
  std::vector<Timestamp> dates_;
  std::vector<uint64_t> group_offsets_{0};
  std::vector<uint64_t> group_rows_;
  std::vector<uint32_t> row_instrument_;
  std::vector<uint32_t> row_group_;
};

}  // namespace vorn::eval
