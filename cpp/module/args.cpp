/*
 * Maps a fast-call argument vector onto a fixed parameter list and converts each bound object into
 * a C++ value, with error texts shaped like Python's own. bind_arguments runs first and leaves
 * null in the slots of parameters not given; each convert_arg overload then treats null as "keep
 * the default". TypeErrors raised while converting go through wrap_type_error. It replaces the
 * error with one prefixed by the parameter name and chains the original as both cause and context.
 * fail() raises the type-mismatch TypeError and wraps it in one step.
 */
#include "module/args.h"

#include <cstring>

namespace vorn::module {

namespace {

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'": Python's list of missing parameters.
std::string quoted_list(const std::vector<const char*>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // Separator before item i: two names get " and "; with more names, the last gets ", and " and
    // the others ", "; a single name gets none.
    if (i > 0) out += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
    out += "'";
    out += names[i];
    out += "'";
  }
  return out;
}

// Always false. With 13 parameters, 3 of them required, and 14 given, it reads "takes from 3 to 13
// positional arguments but 14 were given". The plural s is dropped only when exactly one argument
// is both allowed and required.
bool too_many_positional(const Signature& sig, Py_ssize_t nargs) {
  const size_t max = sig.names.size();
  std::string takes = sig.required == max ? std::to_string(max)
                                          : "from " + std::to_string(sig.required) + " to " +
                                                std::to_string(max);
  PyErr_Format(PyExc_TypeError, "%s() takes %s positional argument%s but %zd %s given",
               sig.function, takes.c_str(), max == 1 && sig.required == 1 ? "" : "s", nargs,
               nargs == 1 ? "was" : "were");
  return false;
}

// Replaces a pending TypeError by "argument '{name}': {message}" chained to it. Always false.
bool wrap_type_error(const char* name) {
  // Errors of other types, such as OverflowError, are left pending untouched.
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return false;
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  // Normalizing makes `value` an exception instance, which PyObject_Str and the chaining calls
  // below need; the separately fetched traceback is then put back on that instance.
  PyErr_NormalizeException(&type, &value, &traceback);
  PyRef original_type = PyRef::steal(type);
  PyRef original = PyRef::steal(value);
  PyRef original_tb = PyRef::steal(traceback);
  if (original_tb) PyException_SetTraceback(original.get(), original_tb.get());

  PyRef text = PyRef::steal(PyObject_Str(original.get()));
  PyRef message = text ? PyRef::steal(PyUnicode_FromFormat("argument '%s': %U", name, text.get()))
                       : PyRef{};
  PyRef wrapped = message ? PyRef::steal(PyObject_CallOneArg(PyExc_TypeError, message.get()))
                          : PyRef{};
  if (!wrapped) {
    // Could not build the new error: keep the original rather than lose it.
    PyErr_Restore(original_type.release(), original.release(), original_tb.release());
    return false;
  }
  // The original is referenced twice, as cause and as context, so one extra reference is taken for
  // the cause.
  PyException_SetCause(wrapped.get(), Py_NewRef(original.get()));  // steals
  PyException_SetContext(wrapped.get(), original.release());        // steals
  // PyErr_Restore does not chain the currently handled exception over our context.
  PyErr_Restore(Py_NewRef(PyExc_TypeError), wrapped.release(), nullptr);
  return false;
}

bool fail(const char* name, const char* format, PyObject* value) {
  PyErr_Format(PyExc_TypeError, format, Py_TYPE(value)->tp_name);
  return wrap_type_error(name);
}

bool read_str(PyObject* value, std::string& out) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (data == nullptr) return false;
  out.assign(data, static_cast<size_t>(size));
  return true;
}

}  // namespace

bool bind_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, PyObject** bound) {
  const size_t n_params = sig.names.size();
  // Too many positional arguments is reported before anything is bound.
  if (static_cast<size_t>(nargs) > n_params) return too_many_positional(sig, nargs);
  for (size_t i = 0; i < n_params; ++i) {
    bound[i] = i < static_cast<size_t>(nargs) ? args[i] : nullptr;
  }

  const Py_ssize_t n_kw = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t k = 0; k < n_kw; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    size_t param = n_params;
    for (size_t i = 0; i < n_params; ++i) {
      if (PyUnicode_CompareWithASCIIString(key, sig.names[i]) == 0) {
        param = i;
        break;
      }
    }
    if (param == n_params) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", sig.function,
                   key);
      return false;
    }
    // A keyword naming a parameter already filled, either positionally or by an earlier keyword,
    // is an error.
    if (bound[param] != nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", sig.function,
                   sig.names[param]);
      return false;
    }
    // In the fast-call layout the keyword values follow the nargs positional values in args, in
    // the order of kwnames.
    bound[param] = args[nargs + k];
  }

  std::vector<const char*> missing;
  // Only the leading `required` slots are checked; optional ones may stay null and keep their
  // defaults in convert_arg.
  for (size_t i = 0; i < sig.required; ++i) {
    if (bound[i] == nullptr) missing.push_back(sig.names[i]);
  }
  if (!missing.empty()) {
    PyErr_Format(PyExc_TypeError, "%s() missing %zu required positional argument%s: %s",
                 sig.function, missing.size(), missing.size() == 1 ? "" : "s",
                 quoted_list(missing).c_str());
    return false;
  }
  return true;
}

bool convert_arg(const char* name, PyObject* value, std::string& out) {
  if (value == nullptr) return true;
  // PyUnicode_Check also accepts str subclasses.
  if (!PyUnicode_Check(value)) return fail(name, "expected str, got %s", value);
  return read_str(value, out) || wrap_type_error(name);
}

bool convert_arg(const char* name, PyObject* value, std::vector<std::string>& out) {
  if (value == nullptr) return true;
  if (PyUnicode_Check(value)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    return wrap_type_error(name);
  }
  if (!PySequence_Check(value)) return fail(name, "expected a sequence of str, got %s", value);
  const Py_ssize_t size = PySequence_Size(value);
  if (size < 0) return wrap_type_error(name);
  // Items are gathered in a local vector and moved into out only after every item has passed, so a
  // failure leaves out as it was.
  std::vector<std::string> items;
  items.reserve(static_cast<size_t>(size));
  for (Py_ssize_t i = 0; i < size; ++i) {
    PyRef item = PyRef::steal(PySequence_GetItem(value, i));
    if (!item) return wrap_type_error(name);
    if (!PyUnicode_Check(item.get())) return fail(name, "expected str items, got %s", item.get());
    if (!read_str(item.get(), items.emplace_back())) return wrap_type_error(name);
  }
  out = std::move(items);
  return true;
}

bool convert_arg(const char* name, PyObject* value, double& out) {
  if (value == nullptr) return true;
  // -1.0 is both a legal value and the error marker, so PyErr_Occurred decides which it is.
  const double converted = PyFloat_AsDouble(value);
  if (converted == -1.0 && PyErr_Occurred()) return wrap_type_error(name);
  out = converted;
  return true;
}

bool convert_arg(const char* name, PyObject* value, bool& out) {
  if (value == nullptr) return true;
  // PyBool_Check matches only True and False, so ints such as 1 fall through to the final
  // TypeError.
  if (PyBool_Check(value)) {
    out = value == Py_True;
    return true;
  }
  // numpy's bool scalar is not an int subclass; take it through its truth value.
  const char* type_name = Py_TYPE(value)->tp_name;
  if (std::strcmp(type_name, "numpy.bool") == 0 || std::strcmp(type_name, "numpy.bool_") == 0) {
    const int truth = PyObject_IsTrue(value);
    if (truth < 0) return wrap_type_error(name);
    out = truth == 1;
    return true;
  }
  return fail(name, "expected bool, got %s", value);
}

bool convert_arg(const char* name, PyObject* value, uint64_t& out) {
  if (value == nullptr) return true;
  // PyNumber_Index accepts int and objects with __index__ and raises TypeError for a float, which
  // is wrapped here.
  PyRef index = PyRef::steal(PyNumber_Index(value));
  if (!index) return wrap_type_error(name);
  const unsigned long long converted = PyLong_AsUnsignedLongLong(index.get());
  // 2^64-1 converts to the same bits as the -1 error marker, so the pending error tells them
  // apart; a negative int stops here with OverflowError.
  if (converted == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    return wrap_type_error(name);  // OverflowError passes through unwrapped
  }
  out = converted;
  return true;
}

bool convert_arg(const char* name, PyObject* value, DictArg& out) {
  if (value == nullptr) return true;
  if (!PyDict_Check(value)) return fail(name, "expected dict, got %s", value);
  // Stores the borrowed pointer only; PyDict_Check accepts dict subclasses too.
  out.object = value;
  return true;
}

}  // namespace vorn::module
