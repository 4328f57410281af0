// One parallel pass over the dates of a panel: each date's (factor, label) pairs are gathered from
// the evaluated columns once, and serve both the per-date record and the factor rank
// autocorrelation with the previous date. Dates are split into fixed blocks; a block correlates
// its first date with the date before it in a second, short pass, so no result depends on how the
// blocks were scheduled.
#pragma once

#include <span>

#include "analytics/date_metrics.h"
#include "analytics/factor_autocorr.h"
#include "analytics/ic_options.h"
#include "eval/panel.h"

namespace vorn::analytics {

struct DateAnalysis {
  DateSeries series;
  FactorAutocorr autocorr;
};

// `factor` and `label` are columns over the panel's output rows. With dropna a row whose factor
// or label is NaN leaves its date's bucket; the rank autocorrelation always sees every non-NaN
// factor.
DateAnalysis analyse_dates(const eval::Panel& panel, std::span<const double> factor,
                           std::span<const double> label, const IcAnalysisOptions& options);

}  // namespace vorn::analytics
