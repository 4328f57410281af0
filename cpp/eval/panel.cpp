#include "eval/panel.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <numeric>

namespace vorn::eval {

namespace {

// Open-addressing map from timestamp to a dense id; a panel has few distinct timestamps compared
// with its rows, so the table stays small and lookups stay in cache.
class TimestampIds {
 public:
  TimestampIds() : slots_(1024, kEmpty) {}

  // Returns the id of t, assigning the next one when t is new. Instruments usually share their
  // date sequence, so the id after the previous one is tried before hashing.
  uint32_t id_of(const Timestamp& t) {
    uint32_t guess = last_ + 1;
    if (guess < keys_.size() && keys_[guess] == t) return last_ = guess;
    return last_ = lookup(t);
  }
  const std::vector<Timestamp>& keys() const { return keys_; }

 private:
  uint32_t lookup(const Timestamp& t) {
    size_t mask = slots_.size() - 1;
    for (size_t i = TimestampHash{}(t) & mask;; i = (i + 1) & mask) {
      uint32_t id = slots_[i];
      if (id == kEmpty) {
        id = static_cast<uint32_t>(keys_.size());
        slots_[i] = id;
        keys_.push_back(t);
        if (keys_.size() * 2 > slots_.size()) grow();
        return id;
      }
      if (keys_[id] == t) return id;
    }
  }
  static constexpr uint32_t kEmpty = UINT32_MAX;
  void grow() {
    std::vector<uint32_t> old(slots_.size() * 2, kEmpty);
    old.swap(slots_);
    size_t mask = slots_.size() - 1;
    for (uint32_t id = 0; id < keys_.size(); ++id) {
      size_t i = TimestampHash{}(keys_[id]) & mask;
      while (slots_[i] != kEmpty) i = (i + 1) & mask;
      slots_[i] = id;
    }
  }
  std::vector<uint32_t> slots_;
  std::vector<Timestamp> keys_;
  uint32_t last_ = kEmpty;
};

}  // namespace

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
}

const Panel::DateGroups& Panel::build_groups_once() const {
  std::call_once(lazy_->once, [this] {
    lazy_->groups = build_groups();
    lazy_->ready.store(lazy_->groups.get(), std::memory_order_release);
  });
  return *lazy_->groups;
}

// A parallel counting sort of the rows by timestamp. Instruments are cut into chunks; each chunk
// numbers its own distinct timestamps, the chunks' timestamps are merged and ranked once, then each
// chunk counts and places its rows. Chunks are consecutive row ranges placed in chunk order, so
// every group lists its rows ascending.
std::unique_ptr<Panel::DateGroups> Panel::build_groups() const {
  auto g = std::make_unique<DateGroups>();
  BigVector<uint32_t> row_group(total_rows_);
  g->row_instrument.resize(total_rows_);

  const size_t chunks = std::min<size_t>(instruments_.size(), 16);
  auto chunk_begin = [&](size_t c) { return instruments_.size() * c / chunks; };
  auto first_row = [&](size_t c) {
    size_t inst = chunk_begin(c);
    return inst < instruments_.size() ? instruments_[inst].start : total_rows_;
  };
  std::vector<TimestampIds> local(chunks);
  tbb::parallel_for(size_t{0}, chunks, [&](size_t c) {
    for (size_t inst = chunk_begin(c); inst < chunk_begin(c + 1); ++inst) {
      const auto& dates = *instruments_[inst].data.dates();
      const size_t start = instruments_[inst].start;
      for (size_t row = 0; row < dates.size(); ++row) {
        g->row_instrument[start + row] = static_cast<uint32_t>(inst);
        row_group[start + row] = local[c].id_of(dates[row]);
      }
    }
  });

  // Merge the chunks' timestamps, then rank them ascending.
  TimestampIds merged;
  std::vector<std::vector<uint32_t>> to_merged(chunks);
  for (size_t c = 0; c < chunks; ++c) {
    for (const Timestamp& t : local[c].keys()) to_merged[c].push_back(merged.id_of(t));
  }
  const std::vector<Timestamp>& distinct = merged.keys();
  std::vector<uint32_t> order(distinct.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return distinct[a] < distinct[b]; });
  std::vector<uint32_t> rank(distinct.size());
  g->dates.resize(distinct.size());
  for (size_t d = 0; d < order.size(); ++d) {
    rank[order[d]] = static_cast<uint32_t>(d);
    g->dates[d] = distinct[order[d]];
  }

  // Count per chunk and group, then place: chunk c's rows of group d follow those of chunks < c.
  const size_t groups = distinct.size();
  std::vector<std::vector<uint64_t>> counts(chunks, std::vector<uint64_t>(groups, 0));
  tbb::parallel_for(size_t{0}, chunks, [&](size_t c) {
    const auto& to_group = to_merged[c];
    const size_t first = first_row(c), last = first_row(c + 1);
    for (size_t row = first; row < last; ++row) {
      uint32_t d = rank[to_group[row_group[row]]];
      row_group[row] = d;
      ++counts[c][d];
    }
  });
  g->offsets.assign(groups + 1, 0);
  for (size_t d = 0; d < groups; ++d) {
    uint64_t at = g->offsets[d];
    for (size_t c = 0; c < chunks; ++c) {
      uint64_t n = counts[c][d];
      counts[c][d] = at;  // becomes chunk c's next position in group d
      at += n;
    }
    g->offsets[d + 1] = at;
  }
  g->rows.resize(total_rows_);
  tbb::parallel_for(size_t{0}, chunks, [&](size_t c) {
    const size_t first = first_row(c), last = first_row(c + 1);
    auto& next = counts[c];
    for (size_t row = first; row < last; ++row) g->rows[next[row_group[row]]++] = row;
  });
  return g;
}

size_t Panel::find(std::string_view symbol) const {
  auto it = by_symbol_.find(CiKey(std::string(symbol)));
  return it == by_symbol_.end() ? npos : it->second;
}

}  // namespace vorn::eval
