// Panel: the instruments of one call, sorted by symbol (byte order), with each instrument's first
// output row and the groups of output rows that share a timestamp. Read-only once built; shared by
// all worker threads.
#pragma once

#include <cstdint>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ci_key.h"
#include "core/column.h"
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

  // Date groups, built on first use (a call with no cross-section never needs them); safe to
  // call from several threads.
  // Distinct timestamps ascending; group g lists the output rows stamped dates()[g], ascending.
  const std::vector<Timestamp>& dates() const { return groups().dates; }
  const std::vector<uint64_t>& group_offsets() const { return groups().offsets; }  // groups + 1
  const BigVector<uint64_t>& group_rows() const { return groups().rows; }
  size_t group_count() const { return groups().dates.size(); }
  // Instrument position of each output row.
  const BigVector<uint32_t>& row_instrument() const { return groups().row_instrument; }

 private:
  std::vector<Instrument> instruments_;
  CiMap<size_t> by_symbol_;
  size_t total_rows_ = 0;

  struct DateGroups {
    std::vector<Timestamp> dates;
    std::vector<uint64_t> offsets{0};
    BigVector<uint64_t> rows;
    BigVector<uint32_t> row_instrument;
  };
  // Built once, on first use; `ready` is read first so that hot loops pay one load per call.
  struct LazyGroups {
    std::once_flag once;
    std::unique_ptr<DateGroups> groups;
    std::atomic<const DateGroups*> ready{nullptr};
  };
  const DateGroups& groups() const {
    const DateGroups* built = lazy_->ready.load(std::memory_order_acquire);
    return built ? *built : build_groups_once();
  }
  const DateGroups& build_groups_once() const;
  std::unique_ptr<DateGroups> build_groups() const;
  std::unique_ptr<LazyGroups> lazy_ = std::make_unique<LazyGroups>();
};

}  // namespace vorn::eval
