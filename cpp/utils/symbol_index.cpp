#include "utils/symbol_index.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "core/same_text.h"

namespace vorn::utils {

namespace {

constexpr uint32_t kNoGroup = std::numeric_limits<uint32_t>::max();

UtilsError null_symbol() { return schema_error("symbol must not contain nulls"); }

UtilsError key_outside(int32_t key, int64_t dictionary_length) {
  return schema_error("symbol key " + std::to_string(key) + " outside the dictionary of " +
                      std::to_string(dictionary_length) + " strings");
}

// Open-addressing map from symbol text to group number. The texts are views into the batch, so
// nothing is copied; the table stays at most half full.
class TextGroups {
 public:
  TextGroups() : slots_(64) {}

  uint32_t group_of(std::string_view text) {
    const uint64_t hash = std::hash<std::string_view>{}(text);
    size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.group == kNoGroup) {
        const auto group = static_cast<uint32_t>(texts_.size());
        slot = {hash, group};
        texts_.push_back(text);
        if (texts_.size() * 2 > slots_.size()) grow();
        return group;
      }
      if (slot.hash == hash && same_text(texts_[slot.group], text)) return slot.group;
    }
  }
  size_t size() const { return texts_.size(); }
  std::string_view text(uint32_t group) const { return texts_[group]; }

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t group = kNoGroup;
  };

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.group == kNoGroup) continue;
      size_t at = slot.hash & mask;
      while (slots_[at].group != kNoGroup) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::vector<std::string_view> texts_;
};

// Places rows in the group-ordered layout by counting: a group's rows keep their order.
SymbolGroups place_rows(const BigVector<uint32_t>& group_of_row, size_t groups) {
  std::vector<size_t> starts(groups + 1, 0);
  for (uint32_t group : group_of_row) ++starts[group + 1];
  for (size_t group = 0; group < groups; ++group) starts[group + 1] += starts[group];
  std::vector<size_t> next(starts.begin(), starts.end() - 1);
  BigVector<uint32_t> position_of_row(group_of_row.size());
  bool contiguous = true;
  for (size_t row = 0; row < group_of_row.size(); ++row) {
    const size_t position = next[group_of_row[row]]++;
    position_of_row[row] = static_cast<uint32_t>(position);
    contiguous &= position == row;
  }
  return SymbolGroups(std::move(position_of_row), std::move(starts), contiguous);
}

// Rows per slice of the parallel Utf8 index.
constexpr size_t kSliceRows = size_t{1} << 16;

// A slice of the rows, numbered on its own: local groups in order of first appearance within the
// slice, with their row counts.
struct Slice {
  size_t begin = 0;
  size_t end = 0;
  TextGroups groups;
  std::vector<size_t> rows_per_group;
  std::vector<uint32_t> global;  // global number of each local group
  std::vector<size_t> next;      // where the slice's next row of each local group goes
  bool has_null = false;
};

// Gives each row of the slice its local group number. Batches repeat a pattern: runs of one
// symbol (instrument-major), or the same sequence of symbols on every date (date-major). Guess
// "same as the last row", then "what followed this group last time"; only a wrong guess pays for
// the hash lookup.
void number_slice(const StringArrayView& strings, Slice& slice, uint32_t* local_of_row) {
  for (size_t row = slice.begin; row < slice.end && strings.nulls.bits != nullptr; ++row) {
    if (strings.nulls.is_null(row)) {
      slice.has_null = true;
      return;
    }
  }
  // Locals rather than members in the loop: its stores would otherwise force reloads.
  const int32_t* const offsets = strings.offsets;
  const char* const data = strings.data;
  TextGroups& groups = slice.groups;
  std::vector<uint32_t> successor;
  std::vector<size_t> counts;
  std::string_view previous;
  uint32_t previous_group = kNoGroup;
  for (size_t row = slice.begin; row < slice.end; ++row) {
    const int32_t begin = offsets[row];
    const std::string_view text(data + begin, static_cast<size_t>(offsets[row + 1] - begin));
    uint32_t group = kNoGroup;
    if (previous_group != kNoGroup) {
      if (same_text(text, previous)) {
        group = previous_group;
      } else if (const uint32_t guess = successor[previous_group];
                 guess != kNoGroup && same_text(groups.text(guess), text)) {
        group = guess;
      }
    }
    if (group == kNoGroup) {
      group = groups.group_of(text);
      if (group == successor.size()) {
        successor.push_back(kNoGroup);
        counts.push_back(0);
      }
    }
    if (previous_group != kNoGroup && group != previous_group) successor[previous_group] = group;
    local_of_row[row] = group;
    ++counts[group];
    previous_group = group;
    previous = text;
  }
  slice.rows_per_group = std::move(counts);
}

// Slices are numbered in parallel, then merged in row order: taking the slices in order, and
// each slice's groups in its own order, gives the groups in order of first appearance in the
// batch. Each slice then places its rows after those of earlier slices, in parallel again.
UtilsResult<SymbolGroups> index_utf8(const SymbolColumn& symbols) {
  const size_t rows = symbols.length;
  std::vector<Slice> slices(std::max<size_t>(1, (rows + kSliceRows - 1) / kSliceRows));
  BigVector<uint32_t> local_of_row(rows);
  tbb::parallel_for(size_t{0}, slices.size(), [&](size_t index) {
    Slice& slice = slices[index];
    slice.begin = index * kSliceRows;
    slice.end = std::min(rows, slice.begin + kSliceRows);
    number_slice(symbols.strings, slice, local_of_row.data());
  });
  for (const Slice& slice : slices) {
    if (slice.has_null) return null_symbol();
  }

  TextGroups groups;
  std::vector<size_t> starts(1, 0);
  for (Slice& slice : slices) {
    slice.global.resize(slice.groups.size());
    for (uint32_t local = 0; local < slice.groups.size(); ++local) {
      const uint32_t global = groups.group_of(slice.groups.text(local));
      if (global + 1 == starts.size()) starts.push_back(0);  // a group new to the batch
      slice.global[local] = global;
      starts[global + 1] += slice.rows_per_group[local];
    }
  }
  for (size_t group = 0; group + 1 < starts.size(); ++group) starts[group + 1] += starts[group];
  std::vector<size_t> next(starts.begin(), starts.end() - 1);
  for (Slice& slice : slices) {
    slice.next.resize(slice.global.size());
    for (size_t local = 0; local < slice.global.size(); ++local) {
      slice.next[local] = next[slice.global[local]];
      next[slice.global[local]] += slice.rows_per_group[local];
    }
  }
  // The local numbers are not needed any more: their array becomes the positions.
  BigVector<uint32_t>& position_of_row = local_of_row;
  std::atomic<bool> contiguous{true};
  tbb::parallel_for(size_t{0}, slices.size(), [&](size_t index) {
    Slice& slice = slices[index];
    bool in_place = true;
    for (size_t row = slice.begin; row < slice.end; ++row) {
      const size_t position = slice.next[local_of_row[row]]++;
      position_of_row[row] = static_cast<uint32_t>(position);
      in_place &= position == row;
    }
    if (!in_place) contiguous.store(false, std::memory_order_relaxed);
  });
  return SymbolGroups(std::move(position_of_row), std::move(starts), contiguous.load());
}

UtilsResult<SymbolGroups> index_dictionary(const SymbolColumn& symbols) {
  const int64_t dictionary_length = symbols.strings.length;
  std::vector<uint32_t> rows_per_key(static_cast<size_t>(dictionary_length), 0);
  for (size_t row = 0; row < symbols.length; ++row) {
    if (symbols.key_nulls.is_null(row)) return null_symbol();
    const int32_t key = symbols.keys[row];
    if (key < 0 || key >= dictionary_length) return key_outside(key, dictionary_length);
    if (symbols.strings.nulls.is_null(static_cast<size_t>(key))) return null_symbol();
    ++rows_per_key[static_cast<size_t>(key)];
  }
  // Keys without rows get no group; the others keep key order.
  std::vector<uint32_t> group_of_key(rows_per_key.size(), kNoGroup);
  uint32_t groups = 0;
  for (size_t key = 0; key < rows_per_key.size(); ++key) {
    if (rows_per_key[key] != 0) group_of_key[key] = groups++;
  }
  BigVector<uint32_t> group_of_row(symbols.length);
  for (size_t row = 0; row < symbols.length; ++row) {
    group_of_row[row] = group_of_key[static_cast<size_t>(symbols.keys[row])];
  }
  return place_rows(group_of_row, groups);
}

}  // namespace

UtilsResult<SymbolGroups> build_symbol_index(const SymbolColumn& symbols) {
  if (symbols.length > std::numeric_limits<uint32_t>::max()) {
    return schema_error("batch has more than 4294967295 rows");
  }
  return symbols.is_dictionary() ? index_dictionary(symbols) : index_utf8(symbols);
}

UtilsStatus check_sorted_by_dt_symbol(std::span<const int64_t> dt, const SymbolColumn& symbols) {
  if (dt.size() != symbols.length) return schema_error("symbols and dt length mismatch");
  const UtilsError unsorted{"df must be sorted by dt, symbol"};
  const int64_t dictionary_length = symbols.strings.length;
  for (size_t row = 1; row < dt.size(); ++row) {
    if (dt[row] < dt[row - 1]) return unsorted;
    if (dt[row] > dt[row - 1]) continue;
    if (symbols.is_dictionary()) {
      const int32_t key = symbols.keys[row];
      const int32_t previous = symbols.keys[row - 1];
      if (key == previous) continue;
      if (key < 0 || key >= dictionary_length) return key_outside(key, dictionary_length);
      if (previous < 0 || previous >= dictionary_length) {
        return key_outside(previous, dictionary_length);
      }
    }
    // string_view compares bytes as unsigned char, a proper prefix first.
    if (symbols.text(row) < symbols.text(row - 1)) return unsorted;
  }
  return Ok{};
}

}  // namespace vorn::utils
