// The checks every Python value passes on its way into the library: ints in
// the range of their C++ type (bool refused, OverflowError past the range),
// finite floats, and texts and paths without an embedded NUL, which a char *
// would cut short. Each error names the member or argument. With the GIL.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

// An int between nMin and nMax: TypeError for anything else (True included),
// OverflowError outside the range, however large.
long long IntValue(const char *pszName, pybind11::handle value, long long nMin, long long nMax);

// A float, or an int as a float: TypeError for anything else (True
// included), ValueError for NaN and the infinities.
double FiniteValue(const char *pszName, pybind11::handle value);

// The text as the library takes it; ValueError when it holds a NUL.
std::string TextValue(const char *pszName, const std::string &sText);

// A path as the file system takes it (str, bytes or os.PathLike);
// ValueError when it holds a NUL.
std::string PathValue(const char *pszName, pybind11::handle path);

// Raises OverflowError with the text.
[[noreturn]] void ThrowOverflow(const std::string &sText);
