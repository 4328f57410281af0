#include "module/errors.h"

#include <exception>
#include <new>

namespace vorn::module {

PyObject* vorn_factor_error() {
  // Created once with the GIL held, so no further synchronisation is needed.
  static PyObject* error_class = nullptr;
  if (error_class == nullptr) {
    error_class = PyErr_NewExceptionWithDoc("vorn_factor_rs.VornFactorError", nullptr,
                                            PyExc_RuntimeError, nullptr);
  }
  return error_class;
}

PyObject* raise(PyObject* type, const std::string& message) {
  // Messages may quote symbols or names that are not valid UTF-8; never fail on them.
  PyRef text = PyRef::steal(
      PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  if (text) PyErr_SetObject(type, text.get());
  return nullptr;
}

PyObject* raise_vorn_error(const std::string& message) {
  PyObject* error_class = vorn_factor_error();
  if (error_class == nullptr) return nullptr;
  return raise(error_class, message);
}

PyObject* raise_factor_error(const FactorError& error) { return raise_vorn_error(error.display()); }

PyObject* raise_from_current_exception() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (const std::exception& e) {
    return raise(PyExc_RuntimeError, std::string("internal error: ") + e.what());
  } catch (...) {
    return raise(PyExc_RuntimeError, "internal error");
  }
}

}  // namespace vorn::module
