/*
 * Turns an IC analysis into Python objects: analyze_ic_result runs the analysis and converts its
 * per-date series into the atomic dict. It then appends one summary dict for the whole range and
 * one for each entry of the optional segments dict, and wraps both under "atomic" and "summaries".
 * Every builder returns an empty PyRef on failure with the Python error left pending, and set()
 * treats an empty value as a failed insert. Failures therefore travel up through chains of && and
 * the first error is the one raised. Segment entries are converted one at a time, right before
 * their summary is computed.
 */
#include "module/analyze_result.h"

#include <optional>
#include <span>
#include <vector>

#include "analytics/segment_bounds.h"
#include "module/errors.h"
#include "session/analyze.h"

namespace vorn::module {

namespace {

// PyList_SET_ITEM takes over each new float, so no reference is dropped here; a failed conversion
// abandons the partly filled list through the empty return.
PyRef float_list(std::span<const double> values) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return {};
  for (size_t i = 0; i < values.size(); ++i) {
    PyObject* item = PyFloat_FromDouble(values[i]);
    if (!item) return {};
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

// Counts go through PyLong_FromUnsignedLongLong, so the whole uint64 range arrives as a Python int
// with no sign trouble.
PyRef int_list(std::span<const uint64_t> values) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return {};
  for (size_t i = 0; i < values.size(); ++i) {
    PyObject* item = PyLong_FromUnsignedLongLong(values[i]);
    if (!item) return {};
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

PyRef str(const std::string& text) {
  return PyRef::steal(
      PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

// An open bound becomes None; a set one is formatted by format_date into a str.
PyRef date_or_none(const std::optional<Timestamp>& t) {
  return t ? str(analytics::format_date(*t)) : PyRef::borrow(Py_None);
}

// Sets dict[key] = value; false when value is null (its error pending) or the insertion fails.
bool set(PyObject* dict, const char* key, const PyRef& value) {
  // PyDict_SetItemString adds its own reference, so the caller's PyRef still owns the value
  // afterwards.
  return value && PyDict_SetItemString(dict, key, value.get()) == 0;
}

bool set_float(PyObject* dict, const char* key, double value) {
  return set(dict, key, PyRef::steal(PyFloat_FromDouble(value)));
}

// Numbered key: prefix "qret_g" with group 2 gives "qret_g2".
std::string group_key(const char* prefix, size_t group) { return prefix + std::to_string(group); }

PyRef atomic_dict(const analytics::AtomicSeries& a) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return {};
  // Each date is formatted separately; release() hands the str to the list slot, which takes
  // ownership of it.
  PyRef dates = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(a.size())));
  if (!dates) return {};
  for (size_t i = 0; i < a.size(); ++i) {
    PyRef text = str(analytics::format_date(a.dates[i]));
    if (!text) return {};
    PyList_SET_ITEM(dates.get(), static_cast<Py_ssize_t>(i), text.release());
  }
  PyObject* d = dict.get();
  // Keys go in this fixed order and Python dicts keep insertion order, so the caller sees dt, ic,
  // rank_ic, cross_section_count, benchmark, the qret_g keys, then q_long_short.
  if (!set(d, "dt", dates) || !set(d, "ic", float_list(a.ic)) ||
      !set(d, "rank_ic", float_list(a.rank_ic)) ||
      !set(d, "cross_section_count", int_list(a.cross_section_count)) ||
      !set(d, "benchmark", float_list(a.benchmark))) {
    return {};
  }
  // One list per quantile group; with 5 groups this adds qret_g0 to qret_g4.
  for (size_t g = 0; g < a.quantile_means.size(); ++g) {
    if (!set(d, group_key("qret_g", g).c_str(), float_list(a.quantile_means[g]))) return {};
  }
  if (!set(d, "q_long_short", float_list(a.q_long_short))) return {};
  return dict;
}

PyRef summary_dict(const analytics::SegmentSummary& s) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return {};
  PyObject* d = dict.get();
  // The inserts are chained with &&, so after the first failure no further conversion runs and its
  // error stays the pending one.
  bool ok =
      set(d, "segment", str(s.segment)) && set(d, "start_date", date_or_none(s.start_date)) &&
      set(d, "end_date", date_or_none(s.end_date)) &&
      set(d, "observation_count", PyRef::steal(PyLong_FromUnsignedLongLong(s.observation_count))) &&
      set(d, "cross_section_count",
          PyRef::steal(PyLong_FromUnsignedLongLong(s.cross_section_count)));
  // Plain float fields as key and value pairs; a new summary field needs a row here to reach
  // Python.
  const std::pair<const char*, double> floats[] = {
      {"ic_mean", s.ic_mean},
      {"rank_ic_mean", s.rank_ic_mean},
      {"ic_ir", s.ic_ir},
      {"rank_ic_ir", s.rank_ic_ir},
      {"factor_annual_return", s.factor_annual_return},
      {"factor_sharpe", s.factor_sharpe},
      {"factor_annual_volatility", s.factor_annual_volatility},
      {"factor_downside_volatility", s.factor_downside_volatility},
      {"factor_max_drawdown", s.factor_max_drawdown},
      {"long_max_drawdown", s.long_max_drawdown},
      {"long_short_max_drawdown", s.long_short_max_drawdown},
      {"long_annual_return", s.long_annual_return},
      {"long_sharpe", s.long_sharpe},
      {"benchmark_aggregate_return", s.benchmark_aggregate_return},
      {"factor_aggregate_return", s.factor_aggregate_return},
      {"long_short_aggregate_return", s.long_short_aggregate_return},
      {"excess_aggregate_return", s.excess_aggregate_return},
      {"factor_rank_autocorr", s.factor_rank_autocorr},
      {"monotonicity_5", s.monotonicity_5},
      {"monotonicity_8", s.monotonicity_8},
      {"monotonicity_10", s.monotonicity_10},
  };
  for (const auto& [key, value] : floats) ok = ok && set_float(d, key, value);
  // Aggregate return per quantile group, keyed qaggret_g0 onward with the same numbering as the
  // atomic qret_g keys.
  for (size_t g = 0; ok && g < s.qaggret.size(); ++g) {
    ok = set_float(d, group_key("qaggret_g", g).c_str(), s.qaggret[g]);
  }
  return ok ? std::move(dict) : PyRef{};
}

// Always false, so a failing check can return it directly; the format receives the offending
// object's type name.
bool type_error(const char* format, PyObject* value) {
  PyErr_Format(PyExc_TypeError, format, Py_TYPE(value)->tp_name);
  return false;
}

bool read_str(PyObject* value, std::string& out) {
  Py_ssize_t size = 0;
  // Fails with the Python error set when the text cannot be encoded as UTF-8, for example a lone
  // surrogate.
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (data == nullptr) return false;
  out.assign(data, static_cast<size_t>(size));
  return true;
}

// One segments entry: a str name and a sequence (not a str) of str-or-None; the first element is
// the start, the second the end, missing ones are open. Unparsable texts leave the bound open.
bool read_segment(PyObject* key, PyObject* value, std::string& name,
                  analytics::SegmentBounds& bounds) {
  if (!PyUnicode_Check(key)) return type_error("expected str, got %s", key);
  if (!read_str(key, name)) return false;
  // A str is itself a sequence, so it is refused before the sequence check; otherwise its
  // characters would be read as bounds.
  if (PyUnicode_Check(value)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    return false;
  }
  if (!PySequence_Check(value)) return type_error("expected a sequence, got %s", value);
  const Py_ssize_t size = PySequence_Size(value);
  if (size < 0) return false;
  std::optional<Timestamp> parsed[2];
  // Every element is type-checked, but only the first two are parsed. A one-element list sets just
  // the start, and None in either place leaves that bound open.
  for (Py_ssize_t i = 0; i < size; ++i) {
    PyRef item = PyRef::steal(PySequence_GetItem(value, i));
    if (!item) return false;
    if (item.get() == Py_None) continue;
    if (!PyUnicode_Check(item.get())) return type_error("expected str or None, got %s", item.get());
    std::string text;
    if (!read_str(item.get(), text)) return false;
    if (i < 2) parsed[i] = analytics::parse_bound(text);
  }
  bounds = {parsed[0], parsed[1]};
  return true;
}

}  // namespace

PyObject* analyze_ic_result(session::Session& session, const std::string& factor,
                            const std::string& label, const analytics::IcAnalysisOptions& options,
                            PyObject* segments) {
  // An analysis failure raises through raise_factor_error before any segment is looked at.
  auto analysis = session::IcAnalysis::run(session, factor, label, options);
  if (!analysis.ok()) return raise_factor_error(analysis.error());

  PyRef atomic = atomic_dict(analysis->atomic());
  if (!atomic) return nullptr;
  PyRef summaries = PyRef::steal(PyList_New(0));
  if (!summaries) return nullptr;
  auto append = [&](const analytics::SegmentSummary& s) {
    PyRef dict = summary_dict(s);
    return dict && PyList_Append(summaries.get(), dict.get()) == 0;
  };
  // The whole-range summary always comes first, with default (open) bounds.
  if (!append(analysis->summarise("total_summary", {}))) return nullptr;

  if (segments != nullptr) {
    // A snapshot of the items: converting a value may run Python code that edits the dict.
    PyRef items = PyRef::steal(PyDict_Items(segments));
    if (!items) return nullptr;
    // PyDict_Items yields a list of 2-tuples, so the unchecked GET_ITEM macros read key and value
    // directly.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.get()); ++i) {
      PyObject* entry = PyList_GET_ITEM(items.get(), i);
      std::string name;
      analytics::SegmentBounds bounds;
      // A bad entry stops the loop and returns null; the summaries built so far are dropped with
      // the unreturned list.
      if (!read_segment(PyTuple_GET_ITEM(entry, 0), PyTuple_GET_ITEM(entry, 1), name, bounds) ||
          !append(analysis->summarise(std::move(name), bounds))) {
        return nullptr;
      }
    }
  }

  PyRef result = PyRef::steal(PyDict_New());
  if (!result || !set(result.get(), "atomic", atomic) ||
      !set(result.get(), "summaries", summaries)) {
    return nullptr;
  }
  // The caller receives the only new reference to the result dict.
  return result.release();
}

}  // namespace vorn::module
