// WithoutGil runs a piece of C++ with the GIL released and takes the GIL back
// in its own body rather than in a destructor: a thread that takes it back
// while the interpreter finalises is ended there by Python, and that unwinding
// must not leave a destructor, which would end the process instead. Whatever
// the piece throws is thrown again once the GIL is back. With the GIL.
#pragma once

#include <Python.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

template <class TFunction>
auto WithoutGil(TFunction function) -> decltype(function()) {
    typedef decltype(function()) TResult;
    std::exception_ptr pError;
    PyThreadState *pState = PyEval_SaveThread();
    if constexpr (std::is_void<TResult>::value) {
        try {
            function();
        } catch (...) {
            pError = std::current_exception();
        }
        PyEval_RestoreThread(pState);
        if (pError != nullptr) {
            std::rethrow_exception(pError);
        }
    } else {
        std::optional<TResult> result;
        try {
            result.emplace(function());
        } catch (...) {
            pError = std::current_exception();
        }
        PyEval_RestoreThread(pState);
        if (pError != nullptr) {
            std::rethrow_exception(pError);
        }
        return std::move(*result);
    }
}
