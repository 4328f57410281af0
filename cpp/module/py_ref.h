// PyRef: an owned reference to a Python object, released on scope exit. The one handle type of
// the module layer; everything that touches Python runs on the calling thread with the GIL held.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

namespace vorn::module {

class PyRef {
 public:
  PyRef() = default;
  // Takes over a new reference (as returned by most C API calls); null stays null.
  static PyRef steal(PyObject* object) { return PyRef(object); }
  // Adds a reference to a borrowed object.
  static PyRef borrow(PyObject* object) {
    Py_XINCREF(object);
    return PyRef(object);
  }

  PyRef(PyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  PyRef& operator=(PyRef&& other) noexcept {
    if (this != &other) {
      Py_XDECREF(object_);
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  PyRef(const PyRef&) = delete;
  PyRef& operator=(const PyRef&) = delete;
  ~PyRef() { Py_XDECREF(object_); }

  PyObject* get() const { return object_; }
  // Hands the reference to the caller (e.g. as a function's return value).
  PyObject* release() { return std::exchange(object_, nullptr); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit PyRef(PyObject* object) : object_(object) {}
  PyObject* object_ = nullptr;
};

// Attribute `name` of `object`, or null with a Python error set.
inline PyRef get_attr(PyObject* object, const char* name) {
  return PyRef::steal(PyObject_GetAttrString(object, name));
}

// `pyarrow.<name>`, or null with a Python error set (ImportError when pyarrow is missing).
inline PyRef pyarrow_attr(const char* name) {
  PyRef module_name = PyRef::steal(PyUnicode_FromString("pyarrow"));
  if (!module_name) return {};
  PyRef pyarrow = PyRef::steal(PyImport_Import(module_name.get()));
  if (!pyarrow) return {};
  return get_attr(pyarrow.get(), name);
}

// An address as the Python int that pyarrow's _export_to_c / _import_from_c expect.
inline PyRef address_of(const void* pointer) {
  return PyRef::steal(PyLong_FromUnsignedLongLong(reinterpret_cast<uintptr_t>(pointer)));
}

}  // namespace vorn::module
