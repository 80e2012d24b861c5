/*
 * Carries the library's callbacks into Python by one of two paths. Normally Dispatch tests the
 * slot's bit in m_nBound without the GIL, then takes the GIL and calls the method that Bind stored
 * for the slot. While a wake descriptor is set, the rtn and err_rtn callbacks go through Queue
 * instead, which keeps the record's bytes under m_queueLock until TakeReturns makes Python objects
 * of them. The tables, the callback bodies and Describe are expansions of pycalls.h, like the
 * enum, so a slot number means the same callback in each.
 */
#include "pycallback.h"

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>

#include "pyrecords.h"
#include "pytraderapi.h"

namespace py = pybind11;

namespace {

// The object whose callback this thread runs, or null.
thread_local const CPyTraderApi *t_pDispatching = nullptr;

// Marks this thread as running a callback of pOwner, for IsDispatching. The end puts back the
// former value rather than null, so a callback nested in another leaves the outer mark intact.
class CDispatchScope {
public:
    explicit CDispatchScope(const CPyTraderApi *pOwner) : m_pOuter(t_pDispatching) {
        t_pDispatching = pOwner;
    }
    ~CDispatchScope() { t_pDispatching = m_pOuter; }
    CDispatchScope(const CDispatchScope &) = delete;
    CDispatchScope &operator=(const CDispatchScope &) = delete;

private:
    const CPyTraderApi *m_pOuter;
};

// A thread of the library that calls into Python keeps its Python thread
// state from its first callback to its end, rather than making one per
// callback; threads that Python made already have theirs.
class CLibraryThreadState {
public:
    // With the GIL held through gil.
    void Keep(py::gil_scoped_acquire &gil) {
        // The extra reference keeps the thread state when gil ends: the count goes from 1 to 2
        // here and back to 1 after the callback. A second one would never be dropped, hence the
        // flag.
        if (!m_bKept) {
            gil.inc_ref();
            m_bKept = true;
        }
    }
    ~CLibraryThreadState() {
        // Runs as the thread ends: acquiring raises the count from 1 to 2, dec_ref takes off the
        // kept reference, and the end of gil the last, which frees the state. Once the interpreter
        // finalises, the GIL must not be asked for.
        if (m_bKept && !_Py_IsFinalizing()) {
            py::gil_scoped_acquire gil;
            gil.dec_ref();
        }
    }

private:
    bool m_bKept = false;
};

thread_local bool t_bPythonThread = false;
thread_local bool t_bKnown = false;
thread_local CLibraryThreadState t_threadState;

// Decides once per thread who owns its Python thread state. bHadThreadState must be read before
// gil is acquired, since acquiring creates a missing state. The first callback's answer stands,
// since after Keep a library thread has a state too.
void KeepThreadState(py::gil_scoped_acquire &gil, bool bHadThreadState) {
    if (!t_bKnown) {
        t_bKnown = true;
        t_bPythonThread = bHadThreadState;
    }
    if (!t_bPythonThread) {
        t_threadState.Keep(gil);
    }
}

// Puts an underscore before each upper-case letter but the first: OnPackageStart gives
// on_package_start, and a run such as ID gives i_d.
std::string SnakeCase(const char *pszName) {
    std::string sName;
    for (const char *p = pszName; *p != 0; p++) {
        if (std::isupper(static_cast<unsigned char>(*p)) && p != pszName) {
            sName += '_';
        }
        sName += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    }
    return sName;
}

const std::string *CallbackNames() {
    static const std::string names[] = {
#define OVIX_PY_EVENT0(Name) SnakeCase(#Name),
#define OVIX_PY_EVENT1(Name, a) SnakeCase(#Name),
#define OVIX_PY_EVENT2(Name, a, b) SnakeCase(#Name),
#define OVIX_PY_ERROR(Name) SnakeCase(#Name),
#define OVIX_PY_RSP(Name, Record) SnakeCase(#Name),
#define OVIX_PY_RTN(Name, Record) SnakeCase(#Name),
#define OVIX_PY_ERR_RTN(Name, Record) SnakeCase(#Name),
#include "pycalls.h"
#include "pycallsundef.h"
    };
    static_assert(sizeof(names) / sizeof(names[0]) == CPyCallbackAdapter::SLOT_COUNT, "slots");
    return names;
}

// An int argument of an event, with its name.
struct TEventInt {
    const char *pszName;
    int nValue;
};

py::object ToPython(int nValue) {
    return py::int_(nValue);
}
// The test is on the argument's name in pycalls.h: renaming reason there would make the value
// arrive as a plain int.
py::object ToPython(const TEventInt &value) {
    return std::strcmp(value.pszName, "reason") == 0 ? ReasonToPython(value.nValue)
                                                     : py::int_(value.nValue);
}
// Without this overload is_last would be promoted to int and reach Python as 1 or 0.
py::object ToPython(bool bValue) {
    return py::bool_(bValue);
}
// Takes the record pointers, which would otherwise convert to bool.
template <class TRecord>
py::object ToPython(TRecord *const &pRecord) {
    return RecordToPython(pRecord);
}

// The record of a queued return, from its bytes.
typedef py::object (*TConvert)(const char *pBytes);
template <class TRecord>
py::object ConvertRecord(const char *pBytes) {
    // Copied into a real record first, because the bytes of a string need not be aligned for the
    // record's ints and doubles.
    TRecord record;
    std::memcpy(&record, pBytes, sizeof(record));
    return RecordToPython(&record);
}

// Per slot: the converter of its record, for the returns that may be queued.
const TConvert *Converters() {
    // TakeReturns calls an entry without testing it for null: only the RTN and ERR_RTN bodies
    // below pass a record to Queue.
    static const TConvert converters[] = {
#define OVIX_PY_EVENT0(Name) nullptr,
#define OVIX_PY_EVENT1(Name, a) nullptr,
#define OVIX_PY_EVENT2(Name, a, b) nullptr,
#define OVIX_PY_ERROR(Name) nullptr,
#define OVIX_PY_RSP(Name, Record) nullptr,
#define OVIX_PY_RTN(Name, Record) &ConvertRecord<CFTDOvix##Record##Field>,
#define OVIX_PY_ERR_RTN(Name, Record) &ConvertRecord<CFTDOvix##Record##Field>,
#include "pycalls.h"
#include "pycallsundef.h"
    };
    return converters;
}

bool IsErrorReturn(int nSlot) {
    static const bool errorReturns[] = {
#define OVIX_PY_EVENT0(Name) false,
#define OVIX_PY_EVENT1(Name, a) false,
#define OVIX_PY_EVENT2(Name, a, b) false,
#define OVIX_PY_ERROR(Name) false,
#define OVIX_PY_RSP(Name, Record) false,
#define OVIX_PY_RTN(Name, Record) false,
#define OVIX_PY_ERR_RTN(Name, Record) true,
#include "pycalls.h"
#include "pycallsundef.h"
    };
    return errorReturns[nSlot];
}

}  // namespace

py::object ReasonToPython(int nReason) {
    static py::object *pReason = nullptr;  // under the GIL, kept to the end
    if (pReason == nullptr) {
        pReason = new py::object(py::module_::import("ovixtrader.codes").attr("Reason"));
    }
    const py::int_ value(nReason);
    PyObject *pMember = PyObject_CallOneArg(pReason->ptr(), value.ptr());
    if (pMember != nullptr) {
        return py::reinterpret_steal<py::object>(pMember);
    }
    // ValueError is how an enum refuses a value it does not have, and leads to the plain int;
    // another error is passed on.
    if (!PyErr_ExceptionMatches(PyExc_ValueError)) {
        throw py::error_already_set();
    }
    PyErr_Clear();
    return value;
}

std::string PySnakeCase(const char *pszName) {
    return SnakeCase(pszName);
}

CPyCallbackAdapter::CPyCallbackAdapter(CPyTraderApi *pOwner) : m_pOwner(pOwner), m_nBound(0) {}

void CPyCallbackAdapter::Bind(py::object callback) {
    const std::string *pNames = CallbackNames();
    // Collected in a local array first: if one attribute is not callable, the exception leaves the
    // former binding whole.
    py::object methods[SLOT_COUNT];
    std::uint64_t nBound = 0;
    for (int i = 0; i < SLOT_COUNT && !callback.is_none(); i++) {
        py::object method = py::getattr(callback, pNames[i].c_str(), py::none());
        if (method.is_none() || py::hasattr(method, "_ovix_default")) {
            continue;
        }
        if (!PyCallable_Check(method.ptr())) {
            throw py::type_error(pNames[i] + " of the callback object is not callable");
        }
        methods[i] = method;
        // One bit per slot, so slot numbers must stay below 64; slot 3, for example, adds 8 to the
        // mask.
        nBound |= std::uint64_t(1) << i;
    }
    // The mask is cleared before the methods change and set after them, so callbacks arriving
    // meanwhile turn away at once. One that had already passed the test waits for the GIL and then
    // reads its slot, which may be empty by then.
    m_nBound.store(0, std::memory_order_release);
    m_callback = callback;
    for (int i = 0; i < SLOT_COUNT; i++) {
        m_methods[i] = methods[i];
    }
    m_nBound.store(nBound, std::memory_order_release);
}

int CPyCallbackAdapter::Traverse(visitproc visit, void *arg) {
    Py_VISIT(m_callback.ptr());
    for (const py::object &method : m_methods) {
        Py_VISIT(method.ptr());
    }
    return 0;
}

void CPyCallbackAdapter::NotePackage(int nSlot, int nTopicID) {
    // Called for each event with two ints: a package start sets the topic that Queue stamps on the
    // returns after it, and another such event sets it back to 0.
    m_nPackageTopic = nSlot == SLOT_OnPackageStart ? nTopicID : 0;
}

void CPyCallbackAdapter::QueueReturns(int nWakeFd, int nLimit) {
    // Changed under the lock, so that a worker between its test and its sleep cannot miss the
    // notify. A limit of 0 would never leave room, hence at least 1. Returns already queued stay
    // for TakeReturns when the queue is ended.
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_nQueueLimit = nLimit > 0 ? static_cast<size_t>(nLimit) : 1;
    m_nWakeFd.store(nWakeFd, std::memory_order_release);
    m_queueTaken.notify_all();
}

bool CPyCallbackAdapter::Queue(int nSlot, const void *pRecord, size_t nSize,
                               const CFTDOvixRspInfoField *pRspInfo) {
    if (m_nWakeFd.load(std::memory_order_acquire) < 0) {
        return false;
    }
    TQueued item;
    item.nSlot = nSlot;
    item.nTopicID = m_nPackageTopic;
    item.bRecord = pRecord != nullptr;
    if (pRecord != nullptr) {
        item.sRecord.assign(static_cast<const char *>(pRecord), nSize);
    }
    item.bRspInfo = pRspInfo != nullptr;
    if (pRspInfo != nullptr) {
        item.rspInfo = *pRspInfo;
    }
    int nWakeFd = -1;
    {
        // A full queue holds the worker back until the loop takes it: the
        // front's packages wait in the connection rather than being lost.
        std::unique_lock<std::mutex> lock(m_queueLock);
        m_queueTaken.wait(
            lock, [this] { return m_queue.size() < m_nQueueLimit || m_nWakeFd.load() < 0; });
        if (m_nWakeFd.load() < 0) {
            return true;  // the queue was stopped meanwhile: the object is ending
        }
        // Only a return that finds the queue empty wakes the loop. With a limit of 2 the first
        // writes a byte, the second does not, and the third waits until TakeReturns has swapped
        // the queue out, then writes again.
        if (m_queue.empty()) {
            nWakeFd = m_nWakeFd.load();
        }
        m_queue.push_back(std::move(item));
    }
    if (nWakeFd >= 0) {
        // One byte wakes the loop, which then takes all that came meanwhile;
        // a full pipe means a wake is pending already.
        const char chWake = 1;
        (void)!::write(nWakeFd, &chWake, 1);
    }
    return true;
}

py::list CPyCallbackAdapter::TakeReturns() {
    std::deque<TQueued> queue;
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        // Swapped out whole, so the worker has room at once and the Python objects are made
        // without holding m_queueLock.
        queue.swap(m_queue);
        m_queueTaken.notify_all();
    }
    const std::string *pNames = CallbackNames();
    const TConvert *pConverters = Converters();
    py::list returns(queue.size());
    size_t nIndex = 0;
    for (const TQueued &item : queue) {
        const py::object record =
            item.bRecord ? pConverters[item.nSlot](item.sRecord.data()) : py::none();
        const py::object rspInfo = item.bRspInfo ? RecordToPython(&item.rspInfo) : py::none();
        const py::object name =
            IsErrorReturn(item.nSlot) ? py::object(py::str(pNames[item.nSlot])) : py::none();
        returns[nIndex++] = py::make_tuple(item.nTopicID, name, record, rspInfo);
    }
    return returns;
}

bool CPyCallbackAdapter::IsDispatching(const CPyTraderApi *pOwner) {
    return t_pDispatching == pOwner;
}

template <class... TValues>
void CPyCallbackAdapter::Dispatch(int nSlot, const TValues &...values) {
    if ((m_nBound.load(std::memory_order_acquire) & (std::uint64_t(1) << nSlot)) == 0 ||
        _Py_IsFinalizing()) {
        return;
    }
    const bool bHadThreadState = PyGILState_GetThisThreadState() != nullptr;
    py::gil_scoped_acquire gil;
    KeepThreadState(gil, bHadThreadState);
    // The Python object may go while its method runs: the binding stays
    // until the method has returned. Once it is going, callbacks stop.
    const std::shared_ptr<CPyTraderApi> pKeep = m_pOwner->weak_from_this().lock();
    if (pKeep == nullptr) {
        return;
    }
    // method and pKeep are declared after gil and so end before it: their references are dropped
    // with the GIL still held.
    const py::object method = m_methods[nSlot];  // Bind may replace it meanwhile
    if (!method) {
        return;
    }
    {
        CDispatchScope scope(m_pOwner);
        // The conversions of the arguments are inside the try as well, so a failing one is
        // reported and does not unwind into the library.
        try {
            method(ToPython(values)...);
        } catch (py::error_already_set &error) {
            const bool bExit =
                error.matches(PyExc_SystemExit) || error.matches(PyExc_KeyboardInterrupt);
            if (!bExit || !pKeep->KeepExit(error)) {
                error.discard_as_unraisable(method);
            }
        } catch (const std::exception &error) {
            PyErr_SetString(PyExc_RuntimeError, error.what());
            PyErr_WriteUnraisable(method.ptr());
        }
    }
    // Reached after a reported exception too. The scope has ended, so the owner no longer counts
    // as inside this callback.
    pKeep->CallbackReturned();
}

#define OVIX_PY_EVENT0(Name)          \
    void CPyCallbackAdapter::Name() { \
        Dispatch(SLOT_##Name);        \
    }
#define OVIX_PY_EVENT1(Name, a)                  \
    void CPyCallbackAdapter::Name(int a) {       \
        Dispatch(SLOT_##Name, TEventInt{#a, a}); \
    }
// NotePackage runs even when no method is bound, because the queue needs the topic, which is the
// first argument.
#define OVIX_PY_EVENT2(Name, a, b)                \
    void CPyCallbackAdapter::Name(int a, int b) { \
        NotePackage(SLOT_##Name, a);              \
        Dispatch(SLOT_##Name, a, b);              \
    }
#define OVIX_PY_ERROR(Name)                                                                       \
    void CPyCallbackAdapter::Name(CFTDOvixRspInfoField *pRspInfo, int nRequestID, bool bIsLast) { \
        Dispatch(SLOT_##Name, pRspInfo, nRequestID, bIsLast);                                     \
    }
#define OVIX_PY_RSP(Name, Record)                                                                 \
    void CPyCallbackAdapter::Name(CFTDOvix##Record##Field *pRecord,                               \
                                  CFTDOvixRspInfoField *pRspInfo, int nRequestID, bool bIsLast) { \
        Dispatch(SLOT_##Name, pRecord, pRspInfo, nRequestID, bIsLast);                            \
    }
// While the queue is on, the bound method is not called. sizeof does not evaluate its operand, so
// a null pRecord is not read here and is queued as absent.
#define OVIX_PY_RTN(Name, Record)                                      \
    void CPyCallbackAdapter::Name(CFTDOvix##Record##Field *pRecord) {  \
        if (!Queue(SLOT_##Name, pRecord, sizeof(*pRecord), nullptr)) { \
            Dispatch(SLOT_##Name, pRecord);                            \
        }                                                              \
    }
#define OVIX_PY_ERR_RTN(Name, Record)                                   \
    void CPyCallbackAdapter::Name(CFTDOvix##Record##Field *pRecord,     \
                                  CFTDOvixRspInfoField *pRspInfo) {     \
        if (!Queue(SLOT_##Name, pRecord, sizeof(*pRecord), pRspInfo)) { \
            Dispatch(SLOT_##Name, pRecord, pRspInfo);                   \
        }                                                               \
    }
#include "pycalls.h"
#include "pycallsundef.h"

// nSlot steps once per add, so the names fit only while this expansion keeps the enum's order.
py::tuple CPyCallbackAdapter::Describe() {
    const std::string *pNames = CallbackNames();
    py::list callbacks;
    int nSlot = 0;
    const auto add = [&](const char *pszShape, py::object record, py::tuple args) {
        callbacks.append(py::make_tuple(pNames[nSlot++], pszShape, record, args));
    };
#define OVIX_PY_EVENT0(Name) add("event", py::none(), py::make_tuple());
#define OVIX_PY_EVENT1(Name, a) add("event", py::none(), py::make_tuple(#a));
#define OVIX_PY_EVENT2(Name, a, b) add("event", py::none(), py::make_tuple(#a, #b));
#define OVIX_PY_ERROR(Name) \
    add("error", py::none(), py::make_tuple("rsp_info", "request_id", "is_last"));
#define OVIX_PY_RSP(Name, Record)        \
    add("rsp", py::str(#Record "Field"), \
        py::make_tuple("record", "rsp_info", "request_id", "is_last"));
#define OVIX_PY_RTN(Name, Record) add("rtn", py::str(#Record "Field"), py::make_tuple("record"));
#define OVIX_PY_ERR_RTN(Name, Record) \
    add("err_rtn", py::str(#Record "Field"), py::make_tuple("record", "rsp_info"));
#include "pycalls.h"
#include "pycallsundef.h"
    return py::tuple(callbacks);
}
