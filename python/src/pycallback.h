// The library's callback object of one Python TraderApi: forwards each
// callback to the like-named method (snake case) of the Python callback
// object. Runs on the library's threads and takes the GIL only for a method
// the Python object overrides, and only while it runs; an exception raised
// there goes to sys.unraisablehook (printed with its traceback by default)
// and never reaches the library, except SystemExit and KeyboardInterrupt,
// which the owner keeps for join(). The reason of on_connection_lost is a
// Reason when the enum names it, else a plain int.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "OvixFtdcTraderApi.h"

class CPyTraderApi;

// The Python name of an operation: "ReqQryOrder" is "req_qry_order".
std::string PySnakeCase(const char *pszName);

// A reason as a member of ovixtrader.codes.Reason, or as a plain int when
// the enum lacks it. With the GIL.
pybind11::object ReasonToPython(int nReason);

class CPyCallbackAdapter : public COvixFtdcTraderCallback {
public:
    enum {
#define OVIX_PY_EVENT0(Name) SLOT_##Name,
#define OVIX_PY_EVENT1(Name, a) SLOT_##Name,
#define OVIX_PY_EVENT2(Name, a, b) SLOT_##Name,
#define OVIX_PY_ERROR(Name) SLOT_##Name,
#define OVIX_PY_RSP(Name, Record) SLOT_##Name,
#define OVIX_PY_RTN(Name, Record) SLOT_##Name,
#define OVIX_PY_ERR_RTN(Name, Record) SLOT_##Name,
#include "pycalls.h"
#include "pycallsundef.h"
        SLOT_COUNT
    };

    // pOwner outlives the adapter, which is one of its members.
    explicit CPyCallbackAdapter(CPyTraderApi *pOwner);
    CPyCallbackAdapter(const CPyCallbackAdapter &) = delete;
    CPyCallbackAdapter &operator=(const CPyCallbackAdapter &) = delete;
    ~CPyCallbackAdapter() = default;

    // With the GIL: the methods of callback (None: no callbacks) that take
    // the place of the defaults; TypeError when one is not callable.
    void Bind(pybind11::object callback);
    pybind11::object GetBound() const {
        return m_callback;
    }
    // The garbage collector's visit of the callback object and its methods.
    int Traverse(visitproc visit, void *arg);

    // For the asyncio helper: the returns of the topics (the rtn and err_rtn
    // callbacks) go into a queue in place of their methods, which the worker
    // thread fills without the GIL; it writes a byte to nWakeFd (a pipe the
    // event loop reads, non-blocking) when the queue was empty, and
    // TakeReturns takes all it holds. With nLimit returns queued the worker
    // waits for the next take. A negative nWakeFd ends it (and the wait).
    void QueueReturns(int nWakeFd, int nLimit);
    // [(topic id, name of an error return's callback or None, record,
    // response information or None)], in arrival order. With the GIL.
    pybind11::list TakeReturns();

    // Each callback as (snake-case name, shape, record class name or None,
    // argument names); the shapes are "event", "error", "rsp", "rtn", "err_rtn".
    static pybind11::tuple Describe();

    // True on a thread that runs a callback of pOwner at this moment.
    static bool IsDispatching(const CPyTraderApi *pOwner);

#define OVIX_PY_EVENT0(Name) void Name() override;
#define OVIX_PY_EVENT1(Name, a) void Name(int a) override;
#define OVIX_PY_EVENT2(Name, a, b) void Name(int a, int b) override;
#define OVIX_PY_ERROR(Name) \
    void Name(CFTDOvixRspInfoField *pRspInfo, int nRequestID, bool bIsLast) override;
#define OVIX_PY_RSP(Name, Record)                                                               \
    void Name(CFTDOvix##Record##Field *pRecord, CFTDOvixRspInfoField *pRspInfo, int nRequestID, \
              bool bIsLast) override;
#define OVIX_PY_RTN(Name, Record) void Name(CFTDOvix##Record##Field *pRecord) override;
#define OVIX_PY_ERR_RTN(Name, Record) \
    void Name(CFTDOvix##Record##Field *pRecord, CFTDOvixRspInfoField *pRspInfo) override;
#include "pycalls.h"
#include "pycallsundef.h"

private:
    template <class... TValues>
    void Dispatch(int nSlot, const TValues &...values);
    void NotePackage(int nSlot, int nTopicID);
    bool Queue(int nSlot, const void *pRecord, size_t nSize, const CFTDOvixRspInfoField *pRspInfo);

    // A return as the worker thread queued it, its record as bytes.
    struct TQueued {
        int nSlot;
        int nTopicID;
        bool bRecord;
        std::string sRecord;
        bool bRspInfo;
        CFTDOvixRspInfoField rspInfo;
    };

    CPyTraderApi *m_pOwner;
    std::atomic<std::uint64_t> m_nBound;  // a bit per slot whose method is bound
    pybind11::object m_callback;          // under the GIL, like the methods
    pybind11::object m_methods[SLOT_COUNT];
    int m_nPackageTopic = 0;         // the topic of the package being delivered; worker thread
    std::atomic<int> m_nWakeFd{-1};  // no queue while negative
    std::mutex m_queueLock;
    std::deque<TQueued> m_queue;         // under m_queueLock, like the two below
    std::condition_variable m_queueTaken;
    size_t m_nQueueLimit = 1;
};
