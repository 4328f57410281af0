// Module initialisation: _vorn_factor_rs with its three functions, VornFactorError and the utils
// submodule (also registered in sys.modules under its dotted name).
#include "module/entries.h"
#include "module/errors.h"

namespace vorn::module {

namespace {

// One interpreter per process: the module object and the exception class are process-wide.
int64_t g_interpreter_id = -1;
// Built on the first successful import and kept for the process; later imports in the same
// interpreter get a new reference to this same object.
PyObject* g_module = nullptr;

// An m_size of -1 declares module state kept in globals, which matches the process-wide module
// object and exception class.
PyModuleDef g_module_def = {
    PyModuleDef_HEAD_INIT,
    "_vorn_factor_rs",
    "Native core of vorn_factor_rs: factor computation over Arrow tables.",
    -1,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

bool add_utils(PyObject* module) {
  // Static because the function objects that PyModule_AddFunctions creates point into this table,
  // which must outlive them; the all-null entry ends the table.
  static PyMethodDef utils_methods[] = {kTsNormMethod, kCsSortingWeightsMethod,
                                        kEventDrivenWeightsMethod, kDirectExposureWeightsMethod,
                                        {nullptr, nullptr, 0, nullptr}};
  PyRef utils = PyRef::steal(PyModule_New("utils"));
  if (!utils || PyModule_AddFunctions(utils.get(), utils_methods) < 0) return false;
  // PyModule_AddObjectRef takes its own reference, so the local PyRef still drops the one it holds
  // when the scope ends.
  if (PyModule_AddObjectRef(module, "utils", utils.get()) < 0) return false;
  PyObject* modules = PySys_GetObject("modules");  // borrowed
  if (modules == nullptr) {
    PyErr_SetString(PyExc_ImportError, "sys.modules is not available");
    return false;
  }
  // Registering the dotted name in sys.modules lets imports that name the full path find the
  // submodule object created here.
  return PyMapping_SetItemString(modules, "vorn_factor_rs._vorn_factor_rs.utils", utils.get()) == 0;
}

PyObject* build_module() {
  static PyMethodDef methods[] = {kComputeArrowMethod, kAnalyzeIcArrowMethod, kGetOperatorsMethod,
                                  {nullptr, nullptr, 0, nullptr}};
  PyRef module = PyRef::steal(PyModule_Create(&g_module_def));
  if (!module || PyModule_AddFunctions(module.get(), methods) < 0) return nullptr;
  // This is the same class object that raise_vorn_error raises, so errors caught as the module
  // attribute match what the entry points throw.
  PyObject* error_class = vorn_factor_error();
  if (error_class == nullptr ||
      PyModule_AddObjectRef(module.get(), "VornFactorError", error_class) < 0) {
    return nullptr;
  }
  if (!add_utils(module.get())) return nullptr;
  return module.release();
}

PyObject* init_module() {
  const int64_t interpreter_id = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (interpreter_id < 0) return nullptr;
  // The first interpreter to import records its id; an import from any other interpreter in the
  // process is refused with ImportError.
  if (g_interpreter_id < 0) {
    g_interpreter_id = interpreter_id;
  } else if (g_interpreter_id != interpreter_id) {
    PyErr_SetString(PyExc_ImportError,
                    "vorn_factor_rs does not support subinterpreters: it is already loaded in "
                    "another interpreter of this process");
    return nullptr;
  }
  // If build_module fails, g_module stays null, the error stays set and Py_XNewRef returns null,
  // so the next import attempt tries the build again.
  if (g_module == nullptr) g_module = build_module();
  return Py_XNewRef(g_module);
}

}  // namespace

}  // namespace vorn::module

// CPython finds this entry point by the name PyInit_ followed by the module name, which must stay
// "_vorn_factor_rs".
PyMODINIT_FUNC PyInit__vorn_factor_rs() { return vorn::module::init_module(); }
