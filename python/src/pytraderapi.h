// The Python TraderApi: one API object of the library with its callback
// adapter. Every operation runs with the GIL released. release() may come from
// any thread, a callback included, while other threads make requests: it
// waits for the requests under way, after which every operation raises
// RuntimeError. join() waits on the binding's own record of the end, so that
// no thread touches the library's object once it may have been freed.
#pragma once

#include <pybind11/pybind11.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "OvixFtdcTraderApi.h"
#include "pycallback.h"

class CPyTraderApi : public std::enable_shared_from_this<CPyTraderApi> {
public:
    // Takes the object that CreateFtdcTraderApi made; with the GIL.
    explicit CPyTraderApi(COvixFtdcTraderApi *pApi);
    CPyTraderApi(const CPyTraderApi &) = delete;
    CPyTraderApi &operator=(const CPyTraderApi &) = delete;
    // Releases the object when release() has not; with the GIL.
    ~CPyTraderApi();

    // Runs call(pApi) with the GIL released, counted as a call under way;
    // RuntimeError once release() has begun. With the GIL.
    template <class TCall>
    auto Call(TCall call) -> decltype(call(static_cast<COvixFtdcTraderApi *>(nullptr)));

    void Init();
    void Release();
    int Join();
    void SetCallback(pybind11::object callback) { m_adapter.Bind(callback); }
    pybind11::object GetCallback() const { return m_adapter.GetBound(); }
    bool IsReleased();

    // The adapter's word that a callback of this object has returned: a
    // release() made inside it has ended the object by now.
    void CallbackReturned();

private:
    COvixFtdcTraderApi *Enter();
    void Leave();
    void MarkEnded();

    std::mutex m_lock;  // never held while the GIL is awaited
    std::condition_variable m_changed;
    COvixFtdcTraderApi *m_pApi;  // null from the start of release() on
    int m_nCallsUnderWay = 0;
    bool m_bInitCalled = false;
    bool m_bEndAtCallbackReturn = false;
    bool m_bEnded = false;
    CPyCallbackAdapter m_adapter;
};

template <class TCall>
auto CPyTraderApi::Call(TCall call) -> decltype(call(static_cast<COvixFtdcTraderApi *>(nullptr))) {
    pybind11::gil_scoped_release noGil;
    COvixFtdcTraderApi *pApi = Enter();
    struct TLeave {
        CPyTraderApi *pOwner;
        ~TLeave() { pOwner->Leave(); }
    } leave{this};
    return call(pApi);
}

// Adds TraderApi, the callback table and get_version to the module.
void BindTraderApi(pybind11::module_ &module);
