// Options of one IC analysis. Only dropna, winsor, groups and ann_factor are read by the
// computation; the others are accepted and kept so that callers can pass them freely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorn::analytics {

enum class NormKind { None, Standard, Robust };

// "standard" and "robust" name their kinds; every other text (including "none") is None.
inline NormKind parse_norm(std::string_view text) {
  if (text == "standard") return NormKind::Standard;
  if (text == "robust") return NormKind::Robust;
  return NormKind::None;
}

struct IcAnalysisOptions {
  bool dropna = false;
  bool by_date = true;
  bool cs_zscore = false;
  NormKind norm = NormKind::None;
  uint64_t workers = 0;
  double ann_factor = 252.0;
  double winsor = 0.0;
  double norm_q = 0.05;
  uint64_t groups = 5;
};

// Number of quantile groups formed per date: at least two, whatever `groups` says.
inline size_t quantile_group_count(uint64_t groups) {
  return groups >= 2 ? static_cast<size_t>(groups) : 2;
}

}  // namespace vorn::analytics
