/*
 * Computes each eligible date's record and the factor rank correlation between consecutive
 * factor-bearing dates over a panel. A first pass marks dates whose bucket keeps at least two
 * pairs and numbers them in date order, so the series arrays are sized up front and each record
 * slot is written by exactly one worker. Dates are then cut into fixed blocks: each block walks
 * its dates in order, gathering factors once for both the record and the correlation with the
 * previous factor-bearing date in the same block. A second pass pairs each block's first
 * factor-bearing date with the last such date before it, and a serial loop collects the
 * autocorrelation series.
 */
#include "analytics/date_analysis.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace vorn::analytics {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Bundles the panel with the factor and label columns; begin and end give the half-open range of
// date g in group_rows, whose entries index factor and label.
struct Columns {
  const eval::Panel& panel;
  std::span<const double> factor;
  std::span<const double> label;

  uint64_t begin(size_t g) const { return panel.group_offsets()[g]; }
  uint64_t end(size_t g) const { return panel.group_offsets()[g + 1]; }
};

// Pairs of one date that stay in its bucket: with dropna only those with both values.
uint64_t bucket_size(const Columns& c, size_t g, bool dropna) {
  // Without dropna every row of the date counts, NaN values included.
  if (!dropna) return c.end(g) - c.begin(g);
  const auto& rows = c.panel.group_rows();
  uint64_t n = 0;
  for (uint64_t i = c.begin(g); i < c.end(g); ++i) {
    n += !(std::isnan(c.factor[rows[i]]) || std::isnan(c.label[rows[i]]));
  }
  return n;
}

// Date g's factors with their instruments (group order); `sorted` gets the non-NaN ones sorted.
void gather_factors(const Columns& c, size_t g, DateFactors& out, std::vector<Keyed>& sorted) {
  const uint64_t* rows = c.panel.group_rows().data() + c.begin(g);
  const uint32_t* row_instrument = c.panel.row_instrument().data();
  const size_t n = c.end(g) - c.begin(g);
  out.instrument.resize(n);
  out.value.resize(n);
  for (size_t i = 0; i < n; ++i) {
    out.instrument[i] = row_instrument[rows[i]];
    out.value[i] = c.factor[rows[i]];
  }
  sort_non_nan(out.value, sorted);
}

// Keeps only the positions of the sorted non-NaN values, which consecutive_rank_correlation walks
// in ascending value order.
void set_order(DateFactors& date, const std::vector<Keyed>& sorted) {
  date.order.resize(sorted.size());
  for (size_t i = 0; i < sorted.size(); ++i) date.order[i] = sorted[i].second;
}

// Buffers of one block task, reused from date to date; prev and cur are swapped so that prev
// always holds the last factor-bearing date seen.
struct Worker {
  RecordScratch record;
  PairScratch pair;
  std::vector<Keyed> sorted, kept_sorted;
  std::vector<double> y, kept_x, kept_y;
  DateFactors prev, cur;
};

// Sizes every array by record count; monotonicity_means is record-major with N entries per record,
// so 3 records with N = 8 take 24 entries.
DateSeries allocate_series(const eval::Panel& panel, const std::vector<size_t>& record_date,
                           size_t groups) {
  const size_t records = record_date.size();
  DateSeries out;
  AtomicSeries& a = out.atomic;
  a.dates.resize(records);
  for (size_t r = 0; r < records; ++r) a.dates[r] = panel.dates()[record_date[r]];
  a.ic.resize(records);
  a.rank_ic.resize(records);
  a.cross_section_count.resize(records);
  a.benchmark.resize(records);
  a.quantile_means.assign(groups, std::vector<double>(records));
  a.q_long_short.resize(records);
  a.factor_return.resize(records);
  for (size_t k = 0; k < kMonotonicityGroups.size(); ++k) {
    out.monotonicity_means[k].resize(records * kMonotonicityGroups[k]);
  }
  return out;
}

}  // namespace

DateAnalysis analyse_dates(const eval::Panel& panel, std::span<const double> factor,
                           std::span<const double> label, const IcAnalysisOptions& options) {
  const Columns c{panel, factor, label};
  const size_t dates = panel.group_count();
  const size_t groups = quantile_group_count(options.groups);
  const bool dropna = options.dropna;

  // Record index of each date that has at least two pairs.
  std::vector<int64_t> record_of(dates);
  // Marks eligible dates with 0 and others with -1; the serial loop then numbers them, so bucket
  // sizes 3, 1, 2 give record_of 0, -1, 1.
  tbb::parallel_for(size_t{0}, dates,
                    [&](size_t g) { record_of[g] = bucket_size(c, g, dropna) >= 2 ? 0 : -1; });
  std::vector<size_t> record_date;
  for (size_t g = 0; g < dates; ++g) {
    if (record_of[g] < 0) continue;
    record_of[g] = static_cast<int64_t>(record_date.size());
    record_date.push_back(g);
  }

  DateAnalysis out;
  out.series = allocate_series(panel, record_date, groups);
  std::vector<uint8_t> has_factor(dates, 0);
  std::vector<double> pair_corr(dates, kNaN);  // with the previous date that has a factor

  const size_t threads = static_cast<size_t>(tbb::this_task_arena::max_concurrency());
  // With 1000 dates and 4 threads, 1000 / 33 = 30 dates per block and 34 blocks; the second pass
  // makes each pair independent of where the cuts fall.
  const size_t block = std::clamp<size_t>(dates / (8 * threads + 1), 8, 256);
  const size_t blocks = (dates + block - 1) / block;
  // first_entry[b]: the block's first date with a factor, whose pair is completed afterwards.
  std::vector<int64_t> first_entry(blocks, -1);

  tbb::parallel_for(size_t{0}, blocks, [&](size_t b) {
    Worker w;
    bool have_prev = false;
    const auto& rows = panel.group_rows();
    for (size_t g = b * block; g < std::min(dates, (b + 1) * block); ++g) {
      gather_factors(c, g, w.cur, w.sorted);
      if (record_of[g] >= 0) {
        // Labels in group order, aligned with w.cur.value.
        w.y.resize(c.end(g) - c.begin(g));
        for (uint64_t i = c.begin(g); i < c.end(g); ++i) w.y[i - c.begin(g)] = label[rows[i]];
        size_t r = static_cast<size_t>(record_of[g]);
        if (!dropna) {
          compute_record(w.cur.value, w.y, w.sorted, groups, options.winsor, w.record, out.series,
                         r);
        } else {
          // w.sorted still holds factors whose label is NaN, so the kept factors are sorted again.
          w.kept_x.clear();
          w.kept_y.clear();
          for (size_t i = 0; i < w.y.size(); ++i) {
            if (std::isnan(w.cur.value[i]) || std::isnan(w.y[i])) continue;
            w.kept_x.push_back(w.cur.value[i]);
            w.kept_y.push_back(w.y[i]);
          }
          sort_non_nan(w.kept_x, w.kept_sorted);
          compute_record(w.kept_x, w.kept_y, w.kept_sorted, groups, options.winsor, w.record,
                         out.series, r);
        }
      }
      // A date with no non-NaN factor may still have a record but never becomes prev.
      if (w.sorted.empty()) continue;
      set_order(w.cur, w.sorted);
      has_factor[g] = 1;
      if (have_prev) {
        pair_corr[g] = consecutive_rank_correlation(w.prev, w.cur, w.pair);
      } else {
        // No predecessor inside this block; the second pass completes this pair.
        first_entry[b] = static_cast<int64_t>(g);
      }
      std::swap(w.prev, w.cur);
      have_prev = true;
    }
  });

  // Each block's first date with a factor pairs with the last such date before it.
  tbb::parallel_for(size_t{1}, blocks, [&](size_t b) {
    if (first_entry[b] < 0) return;
    size_t g = static_cast<size_t>(first_entry[b]);
    size_t p = g;
    while (p > 0 && !has_factor[p - 1]) --p;
    // No earlier factor-bearing date exists, so pair_corr[g] stays NaN.
    if (p == 0) return;
    Worker w;
    // has_factor is complete once the first parallel_for returns; both dates are gathered again
    // because the block workers' buffers are gone.
    gather_factors(c, p - 1, w.prev, w.sorted);
    set_order(w.prev, w.sorted);
    gather_factors(c, g, w.cur, w.sorted);
    set_order(w.cur, w.sorted);
    pair_corr[g] = consecutive_rank_correlation(w.prev, w.cur, w.pair);
  });

  // Runs in ascending date order; the first collected date's correlation is NaN because nothing
  // precedes it.
  for (size_t g = 0; g < dates; ++g) {
    if (!has_factor[g]) continue;
    out.autocorr.dates.push_back(panel.dates()[g]);
    out.autocorr.pair_corr.push_back(pair_corr[g]);
  }
  return out;
}

}  // namespace vorn::analytics
