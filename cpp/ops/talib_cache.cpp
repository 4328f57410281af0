/*
 * Keeps, per thread, the outputs of multi-output indicator computations so that repeated requests
 * for the same indicator, series and parameters reuse one result. cached_indicator_output hashes
 * the key and looks up an Entry by that 64-bit value. matches then confirms the name, output
 * count, parameters and the identity and liveness of each series. On a miss the compute callback
 * runs once for all outputs, and the result replaces whatever entry held that hash. A borrowed
 * flag sends re-entrant calls straight to computation without touching the map.
 */
#include "ops/talib_cache.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

namespace vorn::ops {
namespace {

using SeriesRef = std::weak_ptr<const std::vector<double>>;

// name is a string_view that is never copied, so key names must outlive the cache entry. addresses
// is kept beside series because a weak_ptr cannot report its pointer once compared against a live
// key.
struct Entry {
  std::string_view name;
  std::vector<SeriesRef> series;
  std::vector<const void*> addresses;
  std::vector<uint64_t> params;
  std::vector<eval::FloatBuf> outputs;
};

struct IndicatorCache {
  // Keyed by hash alone with one entry per hash: two keys that collide evict each other through
  // insert_or_assign and recompute in turn.
  std::unordered_map<uint64_t, Entry> entries;
  bool borrowed = false;  // guards against re-entrant use within the thread
  uint64_t computations = 0;
};

thread_local IndicatorCache tls_cache;

// splitmix64's finaliser as the combining step: a fixed, seedless 64-bit hash.
uint64_t mix(uint64_t h, uint64_t v) {
  uint64_t z = h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

uint64_t hash_key(const IndicatorKey& key) {
  uint64_t h = 0x243f6a8885a308d3ULL;
  for (char c : key.name) h = mix(h, static_cast<unsigned char>(c));
  for (const auto& s : key.series) {
    // Dereferences each series for its size, so every series buffer in a key must be non-null.
    h = mix(h, reinterpret_cast<uintptr_t>(s.get()));
    h = mix(h, s->size());
  }
  // Mixing the parameter count before the values keeps parameter lists of different lengths apart
  // in the hash.
  h = mix(h, key.params.size());
  for (uint64_t p : key.params) h = mix(h, p);
  return h;
}

bool matches(const Entry& e, const IndicatorKey& key, size_t output_count) {
  // A different output_count under the same name is a miss, not a reuse of fewer or more outputs.
  if (e.name != key.name || e.outputs.size() != output_count) return false;
  if (e.series.size() != key.series.size()) return false;
  // The four-iterator std::equal also fails when the lengths differ.
  if (!std::equal(e.params.begin(), e.params.end(), key.params.begin(), key.params.end()))
    return false;
  for (size_t i = 0; i < e.series.size(); ++i) {
    // A live weak reference to the same address is the same buffer: the address cannot have
    // been reused while the original is alive.
    if (e.addresses[i] != key.series[i].get() || e.series[i].expired()) return false;
  }
  return true;
}

std::vector<eval::FloatBuf> compute_outputs(const IndicatorKey& key, size_t output_count,
                                            const IndicatorCompute& compute) {
  // Outputs take the first series' length, and no series gives empty outputs. A failed compute
  // leaves NaN outputs, which are cached like any result and so are not retried for this key.
  const size_t n = key.series.empty() ? 0 : key.series[0]->size();
  std::vector<std::vector<double>> outs(output_count, std::vector<double>(n));
  if (!compute(outs)) {
    for (auto& o : outs) std::fill(o.begin(), o.end(), std::numeric_limits<double>::quiet_NaN());
  }
  std::vector<eval::FloatBuf> bufs;
  bufs.reserve(output_count);
  for (auto& o : outs) bufs.push_back(std::make_shared<const std::vector<double>>(std::move(o)));
  return bufs;
}

}  // namespace

// Leaves computations untouched, so the counter keeps accumulating across clears.
void clear_indicator_cache() { tls_cache.entries.clear(); }

// Examples: 0.5 → 500; 2.0 → 2000; 0.0004 → 0.4 → 0, the same key as NaN and 0.0; −0.5 → −500,
// stored as its two's-complement bit pattern; +∞ → INT64_MAX.
uint64_t cache_key_real(double v) {
  const double scaled = v * 1000.0;
  if (std::isnan(scaled)) return 0;
  // Saturating truncation toward zero into int64, stored as its bit pattern.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  int64_t i;
  // The explicit bounds exist because converting an out-of-range double to int64_t is undefined
  // behaviour. Every value in [−2^63, 2^63) converts by truncation.
  if (scaled >= kLimit) {
    i = std::numeric_limits<int64_t>::max();
  } else if (scaled < -kLimit) {
    i = std::numeric_limits<int64_t>::min();
  } else {
    i = static_cast<int64_t>(scaled);
  }
  return static_cast<uint64_t>(i);
}

eval::FloatBuf cached_indicator_output(const IndicatorKey& key, size_t which, size_t output_count,
                                       const IndicatorCompute& compute) {
  IndicatorCache& cache = tls_cache;
  // While a computation is in progress on this thread, nested calls compute all outputs, return
  // one and store nothing. They also do not increment computations.
  if (cache.borrowed) return compute_outputs(key, output_count, compute)[which];
  cache.borrowed = true;
  const uint64_t h = hash_key(key);
  auto it = cache.entries.find(h);
  // A hash hit that fails matches, from a collision or a dead or different series, is treated
  // exactly like a miss.
  if (it == cache.entries.end() || !matches(it->second, key, output_count)) {
    ++cache.computations;
    Entry e;
    e.name = key.name;
    for (const auto& s : key.series) {
      e.series.emplace_back(s);
      e.addresses.push_back(s.get());
    }
    e.params.assign(key.params.begin(), key.params.end());
    e.outputs = compute_outputs(key, output_count, compute);
    it = cache.entries.insert_or_assign(h, std::move(e)).first;
  }
  // which must be less than output_count. The copy shares the stored buffer, so every sibling
  // output request returns the same data.
  eval::FloatBuf out = it->second.outputs[which];
  cache.borrowed = false;
  return out;
}

uint64_t indicator_computations() { return tls_cache.computations; }

}  // namespace vorn::ops
