/*
 * Checks Python arguments and converts them to C++ values, throwing a Python error that names the
 * argument when the type, the range or the content does not fit.
 */
#include "pyvalues.h"

#include <cmath>
#include <cstring>

namespace py = pybind11;

void ThrowOverflow(const std::string &sText) {
    PyErr_SetString(PyExc_OverflowError, sText.c_str());
    throw py::error_already_set();
}

long long IntValue(const char *pszName, py::handle value, long long nMin, long long nMax) {
    // Python's bool is a subclass of int, so True would pass the first test alone.
    if (!PyLong_Check(value.ptr()) || PyBool_Check(value.ptr())) {
        throw py::type_error(std::string(pszName) + " takes an int, not " +
                             Py_TYPE(value.ptr())->tp_name);
    }
    int nOverflow = 0;
    // Past long long this sets nOverflow and raises nothing, so 2**70 gets the same message as a
    // value just outside the range.
    const long long nValue = PyLong_AsLongLongAndOverflow(value.ptr(), &nOverflow);
    if (nOverflow != 0 || nValue < nMin || nValue > nMax) {
        ThrowOverflow(std::string(pszName) + " takes an int from " + std::to_string(nMin) + " to " +
                      std::to_string(nMax));
    }
    return nValue;
}

double FiniteValue(const char *pszName, py::handle value) {
    if (PyBool_Check(value.ptr()) || (!PyFloat_Check(value.ptr()) && !PyLong_Check(value.ptr()))) {
        throw py::type_error(std::string(pszName) + " takes a float, not " +
                             Py_TYPE(value.ptr())->tp_name);
    }
    const double dValue = PyFloat_AsDouble(value.ptr());  // OverflowError for a huge int
    // -1.0 is both a valid result and the error mark; only a pending Python error tells them
    // apart.
    if (dValue == -1.0 && PyErr_Occurred() != nullptr) {
        throw py::error_already_set();
    }
    if (!std::isfinite(dValue)) {
        throw py::value_error(std::string(pszName) + " takes a finite float, not " +
                              std::to_string(dValue));
    }
    return dValue;
}

std::string TextValue(const char *pszName, const std::string &sText) {
    // Searches the whole length, since strlen would stop at the very NUL looked for.
    if (std::memchr(sText.data(), 0, sText.size()) != nullptr) {
        throw py::value_error(std::string(pszName) + ": embedded null character");
    }
    return sText;
}

std::string PathValue(const char *pszName, py::handle path) {
    const py::bytes bytes = py::module_::import("os").attr("fsencode")(path);
    return TextValue(pszName, bytes);
}
