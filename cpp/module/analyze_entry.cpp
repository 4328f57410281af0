// _analyze_ic_arrow: pyarrow.Table in, IC analysis dict out.
#include <optional>
#include <string>

#include "module/analyze_result.h"
#include "module/args.h"
#include "module/entries.h"
#include "module/errors.h"
#include "module/table_io.h"
#include "session/analyze.h"

namespace vorn::module {

namespace {

// Parameter names in call order. The indices used with `bound` below and the signature in the
// docstring must follow this order.
constexpr const char* kParams[] = {"table",  "factor",    "label", "dropna", "ann_factor",
                                   "by_date", "workers",  "winsor", "cs_zscore", "norm",
                                   "norm_q", "groups",    "segments"};
// Only the first three parameters (table, factor, label) are required; the rest may be left out,
// whether positionally or by keyword.
constexpr Signature kSignature{"_analyze_ic_arrow", kParams, 3};

// Holds the converted arguments. A parameter that is not given leaves its member at the
// initializer here, so these initializers are the Python-visible defaults and must agree with the
// docstring.
struct IcArgs {
  std::string factor;
  std::string label;
  bool dropna = false;
  double ann_factor = 252.0;
  bool by_date = true;
  uint64_t workers = 0;
  double winsor = 0.0;
  bool cs_zscore = false;
  std::string norm = "none";
  double norm_q = 0.05;
  uint64_t groups = 5;
  std::optional<DictArg> segments;
};

// The GIL stays held throughout, as for _compute_arrow.
PyObject* analyze_ic_arrow_impl(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // One slot per parameter, filled by bind_arguments with a borrowed object, or null when the
  // caller left that parameter out.
  PyObject* bound[std::size(kParams)];
  if (!bind_arguments(kSignature, args, nargs, kwnames, bound)) return nullptr;
  PyObject* table = bound[0];
  IcArgs a;
  // Converts in parameter order and stops at the first failure, so the error reported names the
  // earliest bad argument; None for segments gives nullopt.
  if (!convert_arg("factor", bound[1], a.factor) || !convert_arg("label", bound[2], a.label) ||
      !convert_arg("dropna", bound[3], a.dropna) ||
      !convert_arg("ann_factor", bound[4], a.ann_factor) ||
      !convert_arg("by_date", bound[5], a.by_date) ||
      !convert_arg("workers", bound[6], a.workers) ||
      !convert_arg("winsor", bound[7], a.winsor) ||
      !convert_arg("cs_zscore", bound[8], a.cs_zscore) ||
      !convert_arg("norm", bound[9], a.norm) || !convert_arg("norm_q", bound[10], a.norm_q) ||
      !convert_arg("groups", bound[11], a.groups) ||
      !convert_arg("segments", bound[12], a.segments)) {
    return nullptr;
  }

  // The session is built from the table with the factor and label texts passed through
  // prepare_analysis_text; a null session is returned to Python as is.
  auto session = session_from_table(
      table, {session::prepare_analysis_text(a.factor), session::prepare_analysis_text(a.label)});
  if (!session) return nullptr;
  // Designated initializers must appear in the declaration order of IcAnalysisOptions, so a new
  // option has to go at its declared position; the norm text is turned into the options' form by
  // parse_norm.
  const analytics::IcAnalysisOptions options{
      .dropna = a.dropna, .by_date = a.by_date, .cs_zscore = a.cs_zscore,
      .norm = analytics::parse_norm(a.norm), .workers = a.workers, .ann_factor = a.ann_factor,
      .winsor = a.winsor, .norm_q = a.norm_q, .groups = a.groups};
  // Segments are passed as the borrowed dict, or null when they were None or not given.
  return analyze_ic_result(*session, a.factor, a.label, options,
                           a.segments ? a.segments->object : nullptr);
}

PyObject* analyze_ic_arrow(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  // Catching everything keeps C++ exceptions from unwinding into the interpreter; the value from
  // raise_from_current_exception is what Python receives.
  try {
    return analyze_ic_arrow_impl(args, nargs, kwnames);
  } catch (...) {
    return raise_from_current_exception();
  }
}

}  // namespace

// FASTCALL with KEYWORDS passes positional and keyword values in one array plus a tuple of keyword
// names, the layout bind_arguments reads. The text before the "--" line is the signature Python
// exposes for introspection.
const PyMethodDef kAnalyzeIcArrowMethod = {
    "_analyze_ic_arrow", as_cfunction(&analyze_ic_arrow), METH_FASTCALL | METH_KEYWORDS,
    "_analyze_ic_arrow(table, factor, label, dropna=False, ann_factor=252.0, by_date=True, "
    "workers=0, winsor=0.0, cs_zscore=False, norm=\"none\", norm_q=0.05, groups=5, "
    "segments=None)\n"
    "--\n"
    "\n"
    "Analyze IC. Input is a pyarrow.Table, returns structured Python dict.\n"
    "\n"
    "The result is {\"atomic\": {...}, \"summaries\": [{...}, ...]}: atomic holds per-date\n"
    "arrays (dt, ic, rank_ic, and more); summaries is a list of IcRichSummaryResult dicts, the\n"
    "total summary first, then the user's segments."};

}  // namespace vorn::module
