// The Python TraderApi: one API object of the library with its callback
// adapter. Every operation runs with the GIL released. release() may come from
// any thread, a callback included, while other threads make requests: it
// waits for the requests under way, after which every operation raises
// RuntimeError. join() waits on the binding's own record of the end, so that
// no thread touches the library's object once it may have been freed. In a
// child made by fork() the object belongs to the parent: every operation
// raises and nothing of the library is touched, not even at its end.
#pragma once

#include <pybind11/pybind11.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "OvixFtdcTraderApi.h"
#include "pycallback.h"
#include "pygil.h"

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
    // 0 once the object has ended; 1 at once before init() or inside one of
    // its callbacks, and when timeout seconds (None: no limit) pass first.
    // Waits in slices with the GIL released, so that a signal raises in the
    // caller; raises the SystemExit or KeyboardInterrupt a callback kept.
    int Join(pybind11::handle timeout);
    void SetCallback(pybind11::object callback) { m_adapter.Bind(callback); }
    pybind11::object GetCallback() const { return m_adapter.GetBound(); }
    void QueueReturns(int nWakeFd, int nLimit) { m_adapter.QueueReturns(nWakeFd, nLimit); }
    pybind11::list TakeReturns() { return m_adapter.TakeReturns(); }
    bool IsReleased();

    // The adapter's word that a callback of this object has returned: a
    // release() made inside it has ended the object by now.
    void CallbackReturned();
    // The adapter's word that a callback raised SystemExit or
    // KeyboardInterrupt: kept for join(), unless one is kept already (false).
    // With the GIL.
    bool KeepExit(const pybind11::error_already_set &error);

    // The garbage collector's visit of the Python objects held, and their
    // clearing, which breaks a cycle through the callback object.
    int Traverse(visitproc visit, void *pArg);
    void Clear();

    // In a child made by fork(): every object made before belongs to the
    // parent from now on.
    static void ForgetParentObjects();

private:
    struct TSync {
        std::mutex lock;  // never held while the GIL is awaited
        std::condition_variable changed;
    };

    COvixFtdcTraderApi *Enter();
    void Leave();
    void MarkEnded();
    bool IsForeign() const;
    void CheckOwnProcess() const;
    void RaiseKeptExit();
    void ReportUntakenExit();

    // On the heap, so that a child of fork() can leave it be: threads of the
    // parent may have held the lock or waited on the condition.
    std::unique_ptr<TSync> m_pSync;
    COvixFtdcTraderApi *m_pApi;  // null from the start of release() on
    int m_nCallsUnderWay = 0;
    bool m_bInitCalled = false;
    bool m_bEndAtCallbackReturn = false;
    bool m_bEnded = false;
    bool m_bExitKept = false;          // under the lock, beside m_keptExit
    pybind11::object m_keptExit;       // the exception, under the GIL
    const unsigned int m_nGeneration;  // of the process that made the object
    CPyCallbackAdapter m_adapter;
};

template <class TCall>
auto CPyTraderApi::Call(TCall call) -> decltype(call(static_cast<COvixFtdcTraderApi *>(nullptr))) {
    return WithoutGil([&] {
        COvixFtdcTraderApi *pApi = Enter();
        struct TLeave {
            CPyTraderApi *pOwner;
            ~TLeave() { pOwner->Leave(); }
        } leave{this};
        return call(pApi);
    });
}

// Adds TraderApi, the callback table and get_version to the module.
void BindTraderApi(pybind11::module_ &module);
