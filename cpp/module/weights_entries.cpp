// The three portfolio-weight functions of the utils submodule. Each converts its arguments in
// parameter order, takes the batch in, finds and type-checks its columns with the GIL held, then
// releases the GIL for the rest (symbol index, parameter and value checks, kernel), and hands the
// weights back as a pyarrow Float64 array. Every error of the columns or the kernel is a
// ValueError.
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "module/batch_intake.h"
#include "arrow/imported_table.h"
#include "module/args.h"
#include "module/entries.h"
#include "module/errors.h"
#include "utils/columns.h"
#include "utils/cs_sorting/kernel.h"
#include "utils/direct_exposure/kernel.h"
#include "utils/event_driven/kernel.h"
#include "utils/symbol_index.h"

namespace vorn::module {

namespace {

// Every signature in this file sets the required count to the full array size, so each of these
// parameters must be passed.
constexpr const char* kCsSortingParams[] = {"batch", "factor", "top_pct", "bottom_pct",
                                            "weighting_method"};
constexpr const char* kEventDrivenParams[] = {"batch", "factor", "price_column", "timeout_bars",
                                              "stoploss_bp"};
constexpr const char* kDirectExposureParams[] = {
    "batch", "factor", "normalize_method", "leverage", "risk_neutral", "max_weight", "min_weight"};

// Column and kernel errors become a plain ValueError carrying only the message, not
// VornFactorError.
PyObject* raise_utils(const utils::UtilsError& error) {
  return raise(PyExc_ValueError, error.message);
}

// Runs `work` with the GIL released; restored on every exit, exceptions included.
template <class Work>
auto without_gil(Work&& work) {
  // The GIL is released when `released` is constructed, before work runs, and its destructor
  // restores it on a normal return or an exception, so the caller's catch block and to_python run
  // with the GIL held.
  struct Released {
    PyThreadState* state = PyEval_SaveThread();
    ~Released() { PyEval_RestoreThread(state); }
  } released;
  // Whatever work returns, including an error value, is passed out unchanged; work must not touch
  // Python objects because the GIL is not held.
  return work();
}

// The weights as a pyarrow array, or ValueError.
PyObject* to_python(utils::UtilsResult<utils::WeightColumn> weights) {
  if (!weights) return raise_utils(weights.error());
  return float64_to_pyarrow(std::move(weights).value());
}

// "dt" (Int64) and the factor column (Float64) of a cross-sectional batch, looked up in that
// order and then type-checked in that order.
struct DateFactor {
  utils::Int64Column dt;
  utils::Float64Column factor;
};
utils::UtilsResult<DateFactor> date_and_factor(const arrow::ImportedTable& batch,
                                               const std::string& factor) {
  // Both lookups come before either type check, so a batch that lacks the factor reports the
  // missing column even when "dt" also has the wrong type.
  VORN_TRY(const int64_t dt_col, utils::find_column(batch, "dt"));
  VORN_TRY(const int64_t factor_col, utils::find_column(batch, factor));
  VORN_TRY(utils::Int64Column dt, utils::int64_dt_column(batch, dt_col));
  VORN_TRY(utils::Float64Column values, utils::float64_column(batch, factor_col));
  return DateFactor{dt, values};
}

// "symbol", the factor and the price column, looked up in that order; then the factor and the
// price must be Float64 (factor first) and the symbol Utf8 or Dictionary<Int32,Utf8>.
struct EventColumns {
  utils::Float64Column signals;
  utils::Float64Column prices;
  utils::SymbolColumn symbols;
};
utils::UtilsResult<EventColumns> event_columns(const arrow::ImportedTable& batch,
                                               const std::string& factor,
                                               const std::string& price_column) {
  // Lookups run symbol, factor, price; a batch missing both "symbol" and the price column reports
  // "symbol".
  VORN_TRY(const int64_t symbol_col, utils::find_column(batch, "symbol"));
  VORN_TRY(const int64_t factor_col, utils::find_column(batch, factor));
  VORN_TRY(const int64_t price_col, utils::find_column(batch, price_column));
  VORN_TRY(utils::Float64Column signals, utils::float64_column(batch, factor_col));
  VORN_TRY(utils::Float64Column prices, utils::float64_column(batch, price_col));
  // The symbol type is checked last, so a non-Float64 price is reported before a symbol column of
  // the wrong type.
  VORN_TRY(utils::SymbolColumn symbols, utils::symbol_column(batch, symbol_col));
  return EventColumns{signals, prices, symbols};
}

PyObject* cs_sorting_weights(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) try {
  PyObject* bound[std::size(kCsSortingParams)];
  const Signature signature{"cs_sorting_weights", kCsSortingParams, std::size(kCsSortingParams)};
  if (!bind_arguments(signature, args, nargs, kwnames, bound)) return nullptr;
  std::string factor, method;
  utils::CsSortingParams params;
  // Arguments are converted in parameter order and the first failure returns at once with its own
  // Python error, so the batch is imported only after every scalar converts.
  if (!convert_arg("factor", bound[1], factor) ||
      !convert_arg("top_pct", bound[2], params.top_pct) ||
      !convert_arg("bottom_pct", bound[3], params.bottom_pct) ||
      !convert_arg("weighting_method", bound[4], method)) {
    return nullptr;
  }
  std::optional<arrow::ImportedTable> batch = import_record_batch(bound[0]);
  if (!batch) return nullptr;
  auto columns = date_and_factor(*batch, factor);
  if (!columns) return raise_utils(columns.error());
  // The method string is parsed after the column checks, so a missing column is reported before an
  // unknown weighting method.
  auto weighting = utils::parse_sorting_weighting(method);
  if (!weighting) return raise_utils(weighting.error());
  params.weighting = *weighting;
  // batch and columns are locals of this frame and outlive the kernel call, which is the only part
  // that runs without the GIL.
  return to_python(
      without_gil([&] { return utils::cs_sorting_weights(columns->dt, columns->factor, params); }));
} catch (...) {
  return raise_from_current_exception();
}

PyObject* event_driven_weights(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) try {
  PyObject* bound[std::size(kEventDrivenParams)];
  const Signature signature{"event_driven_weights", kEventDrivenParams,
                            std::size(kEventDrivenParams)};
  if (!bind_arguments(signature, args, nargs, kwnames, bound)) return nullptr;
  std::string factor, price_column;
  utils::EventDrivenParams params;
  if (!convert_arg("factor", bound[1], factor) ||
      !convert_arg("price_column", bound[2], price_column) ||
      !convert_arg("timeout_bars", bound[3], params.timeout_bars) ||
      !convert_arg("stoploss_bp", bound[4], params.stoploss_bp)) {
    return nullptr;
  }
  std::optional<arrow::ImportedTable> batch = import_record_batch(bound[0]);
  if (!batch) return nullptr;

  auto columns = event_columns(*batch, factor, price_column);
  if (!columns) return raise_utils(columns.error());
  // The symbol index is built inside the released section too; a failure there returns early
  // through VORN_TRY and also ends as a ValueError.
  return to_python(without_gil([&]() -> utils::UtilsResult<utils::WeightColumn> {
    VORN_TRY(const utils::SymbolGroups groups, utils::build_symbol_index(columns->symbols));
    return utils::event_driven_weights(groups, columns->signals, columns->prices, params);
  }));
} catch (...) {
  return raise_from_current_exception();
}

PyObject* direct_exposure_weights(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) try {
  PyObject* bound[std::size(kDirectExposureParams)];
  const Signature signature{"direct_exposure_weights", kDirectExposureParams,
                            std::size(kDirectExposureParams)};
  if (!bind_arguments(signature, args, nargs, kwnames, bound)) return nullptr;
  std::string factor, method;
  // The conversions write straight into the params fields; only method is held as a string and
  // parsed into params later.
  utils::DirectExposureParams params;
  if (!convert_arg("factor", bound[1], factor) ||
      !convert_arg("normalize_method", bound[2], method) ||
      !convert_arg("leverage", bound[3], params.leverage) ||
      !convert_arg("risk_neutral", bound[4], params.risk_neutral) ||
      !convert_arg("max_weight", bound[5], params.max_weight) ||
      !convert_arg("min_weight", bound[6], params.min_weight)) {
    return nullptr;
  }
  std::optional<arrow::ImportedTable> batch = import_record_batch(bound[0]);
  if (!batch) return nullptr;
  auto columns = date_and_factor(*batch, factor);
  if (!columns) return raise_utils(columns.error());
  // As in cs_sorting_weights, the normalisation name is parsed only after the columns are found
  // and type-checked.
  auto normalization = utils::parse_exposure_normalization(method);
  if (!normalization) return raise_utils(normalization.error());
  params.method = *normalization;
  return to_python(without_gil(
      [&] { return utils::direct_exposure_weights(columns->dt, columns->factor, params); }));
} catch (...) {
  return raise_from_current_exception();
}

// All three utils functions share these flags, which tell CPython to call them with the
// fastcall-with-keywords signature.
constexpr int kFlags = METH_FASTCALL | METH_KEYWORDS;

}  // namespace

// These definitions are copied by init.cpp into the utils submodule's method table.
const PyMethodDef kCsSortingWeightsMethod = {
    "cs_sorting_weights", as_cfunction(&cs_sorting_weights), kFlags,
    "cs_sorting_weights(batch, factor, top_pct, bottom_pct, weighting_method)\n--\n\n"};
const PyMethodDef kEventDrivenWeightsMethod = {
    "event_driven_weights", as_cfunction(&event_driven_weights), kFlags,
    "event_driven_weights(batch, factor, price_column, timeout_bars, stoploss_bp)\n--\n\n"};
const PyMethodDef kDirectExposureWeightsMethod = {
    "direct_exposure_weights", as_cfunction(&direct_exposure_weights), kFlags,
    "direct_exposure_weights(batch, factor, normalize_method, leverage, risk_neutral, "
    "max_weight, min_weight)\n--\n\n"};

}  // namespace vorn::module
