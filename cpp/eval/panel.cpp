#include "eval/panel.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace vorn::eval {

Panel::Panel(std::vector<std::pair<std::string, FactorData>> instruments) {
  // Byte order of the symbols: std::string compares as unsigned chars.
  std::sort(instruments.begin(), instruments.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  instruments_.reserve(instruments.size());
  for (auto& [symbol, data] : instruments) {
    size_t rows = data.rows();
    by_symbol_.insert_or_assign(CiKey(symbol), instruments_.size());
    instruments_.push_back(Instrument{std::move(symbol), std::move(data), total_rows_});
    total_rows_ += rows;
  }

  // Date groups: first assign each distinct timestamp a provisional id, then renumber the ids in
  // ascending timestamp order and bucket the rows (ascending, since rows are visited in order).
  row_instrument_.resize(total_rows_);
  row_group_.resize(total_rows_);
  std::unordered_map<Timestamp, uint32_t, TimestampHash> ids;
  std::vector<Timestamp> distinct;
  for (size_t inst = 0; inst < instruments_.size(); ++inst) {
    const auto& dates = *instruments_[inst].data.dates();
    size_t start = instruments_[inst].start;
    for (size_t row = 0; row < dates.size(); ++row) {
      auto [it, inserted] = ids.try_emplace(dates[row], static_cast<uint32_t>(distinct.size()));
      if (inserted) distinct.push_back(dates[row]);
      row_instrument_[start + row] = static_cast<uint32_t>(inst);
      row_group_[start + row] = it->second;
    }
  }
  std::vector<uint32_t> order(distinct.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return distinct[a] < distinct[b]; });
  std::vector<uint32_t> rank(distinct.size());
  dates_.resize(distinct.size());
  for (size_t g = 0; g < order.size(); ++g) {
    rank[order[g]] = static_cast<uint32_t>(g);
    dates_[g] = distinct[order[g]];
  }
  group_offsets_.assign(dates_.size() + 1, 0);
  for (auto& g : row_group_) {
    g = rank[g];
    ++group_offsets_[g + 1];
  }
  for (size_t g = 0; g < dates_.size(); ++g) group_offsets_[g + 1] += group_offsets_[g];
  group_rows_.resize(total_rows_);
  std::vector<uint64_t> fill(group_offsets_.begin(), group_offsets_.end() - 1);
  for (size_t row = 0; row < total_rows_; ++row) group_rows_[fill[row_group_[row]]++] = row;
}

size_t Panel::find(std::string_view symbol) const {
  auto it = by_symbol_.find(CiKey(std::string(symbol)));
  return it == by_symbol_.end() ? npos : it->second;
}

}  // namespace vorn::eval
