// get_operators: the operator catalog as a list of dicts.
#include <optional>
#include <string>

#include "module/args.h"
#include "module/entries.h"
#include "module/errors.h"
#include "session/session.h"

namespace vorn::module {

namespace {

// "category" is the only parameter and the required count is 0, so get_operators() with no
// arguments lists every catalog row.
constexpr const char* kParams[] = {"category"};
constexpr Signature kSignature{"get_operators", kParams, 0};

// Builds the str from the view's exact length, so no terminating NUL is needed; yields an empty
// PyRef with a Python error set if the bytes are not valid UTF-8.
PyRef text(std::string_view value) {
  return PyRef::steal(
      PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size())));
}

// {"name", "type", "category", "desc"} in that insertion order.
PyRef row_dict(const expr::CatalogRow& row) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return {};
  const std::pair<const char*, std::string_view> items[] = {
      {"name", row.name}, {"type", row.type}, {"category", row.category}, {"desc", row.desc}};
  for (const auto& [key, value] : items) {
    PyRef value_text = text(value);
    // On a failed conversion or insertion, the half-built dict is dropped by its PyRef and the
    // Python error set by the failing call stays in place.
    if (!value_text || PyDict_SetItemString(dict.get(), key, value_text.get()) < 0) return {};
  }
  return dict;
}

PyObject* get_operators_impl(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* bound[std::size(kParams)];
  if (!bind_arguments(kSignature, args, nargs, kwnames, bound)) return nullptr;
  std::optional<std::string> category;
  if (!convert_arg("category", bound[0], category)) return nullptr;

  // A session without instruments builds just the registry and its catalog.
  auto session = session::Session::build({});
  if (!session) return raise_factor_error(session.error());
  PyRef list = PyRef::steal(PyList_New(0));
  if (!list) return nullptr;
  for (const expr::CatalogRow& row : (*session)->registry().catalog()) {
    // The category must match exactly, case included; with no category every row is kept, and an
    // unknown category gives an empty list rather than an error.
    if (category && row.category != *category) continue;
    PyRef dict = row_dict(row);
    if (!dict || PyList_Append(list.get(), dict.get()) < 0) return nullptr;
  }
  // release hands the list's only reference to CPython as the return value, so the PyRef does not
  // drop it.
  return list.release();
}

PyObject* get_operators(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  try {
    return get_operators_impl(args, nargs, kwnames);
  } catch (...) {
    // Catches every C++ exception so none unwinds into CPython; each becomes a Python exception
    // and null is returned.
    return raise_from_current_exception();
  }
}

}  // namespace

const PyMethodDef kGetOperatorsMethod = {"get_operators", as_cfunction(&get_operators),
                                         METH_FASTCALL | METH_KEYWORDS,
                                         "get_operators(category=None)\n--\n\n"};

}  // namespace vorn::module
