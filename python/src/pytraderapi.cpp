/*
 * Wraps one API object of the library for Python and registers the class and the module's
 * functions. An operation goes through Call(), which drops the GIL, has Enter() count it in and
 * hand out the library pointer, and has Leave() count it out. Release() takes the pointer away,
 * waits for the count to reach zero and ends the object; MarkEnded() records the end, through
 * CallbackReturned() when a callback made the release. Join() sleeps on the same condition until
 * that record or a kept exit appears.
 */
#include "pytraderapi.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <stdexcept>
#include <string>

#include "OvixFtdcReasons.h"
#include "pyrecords.h"
#include "pyvalues.h"

namespace py = pybind11;

namespace {

// Counts the fork() children this process descends from: an object made in
// another generation belongs to an ancestor. Process-wide by nature.
std::atomic<unsigned int> g_nProcessGeneration{0};

// How long join() waits between two looks at the signals.
const std::chrono::milliseconds JOIN_SLICE(50);

}  // namespace

CPyTraderApi::CPyTraderApi(COvixFtdcTraderApi *pApi)
    : m_pSync(new TSync),
      m_pApi(pApi),
      m_nGeneration(g_nProcessGeneration.load()),
      m_adapter(this) {
    // The library gets the address of a member, so this object must stay where it is until the
    // library's object has ended.
    m_pApi->SetCallback(&m_adapter);
}

// Release() runs in the body, while the adapter and the mutex still exist. In a forked child the
// mutex is leaked, because destroying one that a thread of the parent held is undefined.
CPyTraderApi::~CPyTraderApi() {
    Release();
    if (IsForeign()) {
        (void)m_pSync.release();  // see TSync: left as the fork found it
    }
}

// As the fork hook this runs in the child, whose memory is its own: an object made at generation 0
// stays usable in the parent, while the child counts 1 and finds it foreign. A grandchild counts
// 2.
void CPyTraderApi::ForgetParentObjects() {
    g_nProcessGeneration++;
}

bool CPyTraderApi::IsForeign() const {
    return m_nGeneration != g_nProcessGeneration.load();
}

// Reads the generation and not the mutex, which in a child may stay locked by a thread that does
// not exist there. Callers therefore check this before they lock.
void CPyTraderApi::CheckOwnProcess() const {
    if (IsForeign()) {
        throw std::runtime_error(
            "the TraderApi belongs to the parent process: a child made by fork() owns no API "
            "object of its parent");
    }
}

// Runs without the GIL, so it throws plain C++ exceptions, which pybind11 translates later. The
// null test and the count share one lock: Release() either sees this call counted and waits for
// it, or has taken the pointer and the call is refused.
COvixFtdcTraderApi *CPyTraderApi::Enter() {
    CheckOwnProcess();
    std::lock_guard<std::mutex> guard(m_pSync->lock);
    if (m_pApi == nullptr) {
        throw std::runtime_error("the TraderApi has been released");
    }
    m_nCallsUnderWay++;
    return m_pApi;
}

void CPyTraderApi::Leave() {
    std::lock_guard<std::mutex> guard(m_pSync->lock);
    // With two calls under way, only the second to finish wakes Release(). It takes notify_all,
    // since join() callers sleep on the same condition and a single wake-up could go to one of
    // them.
    if (--m_nCallsUnderWay == 0) {
        m_pSync->changed.notify_all();
    }
}

void CPyTraderApi::Init() {
    Call([this](COvixFtdcTraderApi *pApi) {
        {
            // Set before the library starts, so that a join() from another thread during Init()
            // waits instead of returning 1.
            std::lock_guard<std::mutex> guard(m_pSync->lock);
            m_bInitCalled = true;
        }
        pApi->Init();
    });
}

void CPyTraderApi::Release() {
    if (IsForeign()) {
        return;  // its threads are the parent's: nothing to stop here
    }
    ReportUntakenExit();
    QueueReturns(-1, 1);  // a worker held back by a full queue goes on
    const bool bInCallback = CPyCallbackAdapter::IsDispatching(this);
    // The GIL is dropped because the library's Release() waits for its worker, which may be in a
    // Python callback and need the GIL to finish it; both would block for ever.
    const bool bReleased = WithoutGil([&] {
        COvixFtdcTraderApi *pApi = nullptr;
        {
            // New calls are refused from here on; those under way finish
            // first, since the object goes with them.
            std::unique_lock<std::mutex> lock(m_pSync->lock);
            std::swap(pApi, m_pApi);
            m_pSync->changed.wait(lock, [this] { return m_nCallsUnderWay == 0; });
            // Only the caller that got the pointer sets this, before the library is told, so that
            // CallbackReturned() finds it.
            if (pApi != nullptr && bInCallback) {
                m_bEndAtCallbackReturn = true;
            }
        }
        if (pApi == nullptr) {
            return false;
        }
        // From another thread this returns once the object has ended; from
        // a callback at once, and the object ends once the callback returns.
        pApi->Release();
        return true;
    });
    if (bReleased && !bInCallback) {
        MarkEnded();
    }
}

// Each turn sleeps without the GIL, then raises a kept exit, reports the end, looks at signals and
// checks the deadline, in that order, so a kept exit wins over a return value. A timeout of 0 or
// less looks once; 0.12 seconds gives sleeps of about 50, 50 and 20 milliseconds.
int CPyTraderApi::Join(py::handle timeout) {
    CheckOwnProcess();
    const bool bInCallback = CPyCallbackAdapter::IsDispatching(this);
    const bool bNoLimit = timeout.is_none();
    const double dSeconds = bNoLimit ? 0.0 : FiniteValue("timeout", timeout);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(dSeconds > 0 ? dSeconds : 0.0));
    for (;;) {
        enum { WAITING, ENDED, NEVER_ENDS } state = WAITING;
        WithoutGil([&] {
            std::unique_lock<std::mutex> lock(m_pSync->lock);
            // The recorded end is tested first, so join() returns 0 after a release() even when
            // init() was never called. Inside a callback the end can only come after this call has
            // returned.
            if (!m_bEnded && (!m_bInitCalled || bInCallback)) {
                state = NEVER_ENDS;  // waiting would never end
                return;
            }
            auto until = std::chrono::steady_clock::now() + JOIN_SLICE;
            if (!bNoLimit && deadline < until) {
                until = deadline;
            }
            m_pSync->changed.wait_until(lock, until, [this] { return m_bEnded || m_bExitKept; });
            state = m_bEnded ? ENDED : WAITING;
        });
        // Stays outside the lambda: it needs the GIL and locks the mutex itself.
        RaiseKeptExit();
        if (state != WAITING) {
            return state == ENDED ? 0 : 1;
        }
        // Runs the handlers of pending signals, which would otherwise wait until join() returned
        // to the interpreter. A handler that raises ends the join.
        if (PyErr_CheckSignals() != 0) {
            throw py::error_already_set();
        }
        if (!bNoLimit && std::chrono::steady_clock::now() >= deadline) {
            return 1;
        }
    }
}

// True as soon as a release() has taken the pointer, so the object may still be ending; join()
// tells when it has ended.
bool CPyTraderApi::IsReleased() {
    CheckOwnProcess();
    std::lock_guard<std::mutex> guard(m_pSync->lock);
    return m_pApi == nullptr;
}

void CPyTraderApi::CallbackReturned() {
    bool bEnded = false;
    {
        // Read and cleared in a block of its own, because MarkEnded() locks the same mutex, which
        // is not recursive.
        std::lock_guard<std::mutex> guard(m_pSync->lock);
        bEnded = m_bEndAtCallbackReturn;
        m_bEndAtCallbackReturn = false;
    }
    if (bEnded) {
        MarkEnded();
    }
}

void CPyTraderApi::MarkEnded() {
    std::lock_guard<std::mutex> guard(m_pSync->lock);
    m_bEnded = true;
    m_pSync->changed.notify_all();
}

// The first exit wins; a later one is refused until join() or release() has taken it. Only the
// exception value is stored, so the traceback is attached to it. m_bExitKept mirrors the object
// under the mutex, because join() sleeps without the GIL and cannot look at the object.
bool CPyTraderApi::KeepExit(const py::error_already_set &error) {
    if (m_keptExit) {
        return false;
    }
    m_keptExit = error.value();
    PyException_SetTraceback(m_keptExit.ptr(), error.trace().ptr());
    std::lock_guard<std::mutex> guard(m_pSync->lock);
    m_bExitKept = true;
    m_pSync->changed.notify_all();
    return true;
}

void CPyTraderApi::RaiseKeptExit() {
    if (!m_keptExit) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_pSync->lock);
        // Cleared together with the object below, so that the next join() sleeps again instead of
        // waking at once.
        m_bExitKept = false;
    }
    // PyErr_Restore takes over a reference to each argument: the value gives up the one m_keptExit
    // held, the type gets a new one, and PyException_GetTraceback returns its own.
    PyObject *pExit = m_keptExit.release().ptr();
    PyObject *pType = reinterpret_cast<PyObject *>(Py_TYPE(pExit));
    Py_INCREF(pType);
    PyErr_Restore(pType, pExit, PyException_GetTraceback(pExit));
    throw py::error_already_set();
}

// Raises the exit only to catch it and hand it to Python's unraisable hook. It must not escape,
// since Release() also runs from the destructor.
void CPyTraderApi::ReportUntakenExit() {
    try {
        RaiseKeptExit();
    } catch (py::error_already_set &error) {
        error.discard_as_unraisable("a callback's exit that no join() took, at release of");
    }
}

// The kept exit is visited because its traceback can hold frames that refer back to this object,
// which makes a cycle.
int CPyTraderApi::Traverse(visitproc visit, void *arg) {
    Py_VISIT(m_keptExit.ptr());
    return m_adapter.Traverse(visit, arg);
}

void CPyTraderApi::Clear() {
    m_keptExit = py::object();
    m_adapter.Bind(py::none());
}

namespace {

std::shared_ptr<CPyTraderApi> CreateTraderApi(py::handle flowPath) {
    const std::string sFlowPath = PathValue("flow_path", flowPath);
    COvixFtdcTraderApi *pApi =
        WithoutGil([&] { return COvixFtdcTraderApi::CreateFtdcTraderApi(sFlowPath.c_str()); });
    if (pApi == nullptr) {
        throw py::value_error("no API object on the flow path '" + sFlowPath +
                              "' (the reason is on standard error)");
    }
    return std::make_shared<CPyTraderApi>(pApi);
}

// An operation on a text argument that the library takes as char *.
template <class TOperation>
void WithText(CPyTraderApi &api, const char *pszName, const std::string &sText,
              TOperation operation) {
    // The operation takes a writable char *, so it gets a private copy that lives until the call
    // ends. For an empty text &sCopy[0] is the terminating zero.
    std::string sCopy = TextValue(pszName, sText);
    api.Call([&](COvixFtdcTraderApi *pApi) { (pApi->*operation)(&sCopy[0]); });
}

// Only the three resume types: 0 restart, 1 resume, 2 latest.
int ResumeTypeValue(py::handle value) {
    const long long nType = IntValue("resume_type", value, INT_MIN, INT_MAX);
    if (nType < 0 || nType > 2) {
        throw py::value_error("resume_type is 0 (restart), 1 (resume) or 2 (latest), not " +
                              std::to_string(nType));
    }
    return static_cast<int>(nType);
}

// The object of a TraderApi instance, or null before its construction.
CPyTraderApi *ObjectOf(PyObject *pSelf) {
    auto *pInstance = reinterpret_cast<py::detail::instance *>(pSelf);
    const py::detail::value_and_holder holder = pInstance->get_value_and_holder();
    return holder.holder_constructed() ? static_cast<CPyTraderApi *>(holder.value_ptr()) : nullptr;
}

// TraderApi takes part in garbage collection: a callback object that refers
// to its API object makes a cycle, which the collector ends by clearing the
// callback. Untracked before its end, which releases the GIL.
void CollectedType(PyHeapTypeObject *pHeapType) {
    PyTypeObject *pType = &pHeapType->ht_type;
    pType->tp_flags |= Py_TPFLAGS_HAVE_GC;
    pType->tp_traverse = [](PyObject *pSelf, visitproc visit, void *arg) {
        Py_VISIT(Py_TYPE(pSelf));
        CPyTraderApi *pApi = ObjectOf(pSelf);
        return pApi != nullptr ? pApi->Traverse(visit, arg) : 0;
    };
    pType->tp_clear = [](PyObject *pSelf) {
        CPyTraderApi *pApi = ObjectOf(pSelf);
        if (pApi != nullptr) {
            pApi->Clear();
        }
        return 0;
    };
    // While the destructor has the GIL off, another thread could start a collection and traverse a
    // still tracked instance half destroyed.
    pType->tp_dealloc = [](PyObject *pSelf) {
        PyObject_GC_UnTrack(pSelf);
        py::detail::pybind11_object_dealloc(pSelf);
    };
}

using TPyTraderApiClass = py::class_<CPyTraderApi, std::shared_ptr<CPyTraderApi>>;

// Making, starting, waiting for and ending the object, and its callback.
void BindLifecycle(TPyTraderApiClass &api) {
    api.def(py::init(&CreateTraderApi), py::arg("flow_path") = "");
    api.def("init", &CPyTraderApi::Init,
            "Starts the worker thread and the connection to the fronts.");
    api.def("release", &CPyTraderApi::Release,
            "Ends the object: from a callback it returns at once and the object ends once "
            "the callback has returned; elsewhere it returns when the object has ended. "
            "A second release does nothing.");
    api.def("join", &CPyTraderApi::Join, py::arg("timeout") = py::none(),
            "Waits until release() has ended the object and returns 0; 1 at once before "
            "init() and inside a callback of this object, and when timeout seconds pass "
            "first. Ctrl-C raises KeyboardInterrupt here; a SystemExit or KeyboardInterrupt "
            "raised in a callback is raised here, once.");
    api.def("is_released", &CPyTraderApi::IsReleased);
    api.def("set_callback", &CPyTraderApi::SetCallback, py::arg("callback").none(true),
            "The callback object (a TraderCallback, or None): its overriding methods run on "
            "the library's worker thread. Methods are looked up here, once.");
    api.def_property_readonly("callback", &CPyTraderApi::GetCallback);
    // The asyncio helper's hand-over of the topics' returns in batches.
    api.def("_queue_returns", &CPyTraderApi::QueueReturns, py::arg("wake_fd"), py::arg("limit"));
    api.def("_take_returns", &CPyTraderApi::TakeReturns);
}

// What is set up before init(): fronts, certificates, topics, the heartbeat
// time-out and the logs; and the trading day.
void BindConfiguration(TPyTraderApiClass &api) {
    api.def(
        "get_trading_day",
        [](CPyTraderApi &self) {
            // The library's text is copied inside the call, while the object cannot be released;
            // decoding waits until the GIL is back.
            const std::string sDay = self.Call(
                [](COvixFtdcTraderApi *pApi) { return std::string(pApi->GetTradingDay()); });
            return DecodeText(sDay.c_str(), sDay.size());
        },
        "The trading day of the last successful login, or '': a text as record texts are.");
    api.def(
        "add_front",
        [](CPyTraderApi &self, const std::string &sAddress) {
            WithText(self, "address", sAddress, &COvixFtdcTraderApi::AddFront);
        },
        py::arg("address"));
    api.def(
        "add_name_server",
        [](CPyTraderApi &self, const std::string &sAddress) {
            WithText(self, "address", sAddress, &COvixFtdcTraderApi::AddNameServer);
        },
        py::arg("address"));
    api.def(
        "set_certificate_files",
        [](CPyTraderApi &self, py::handle cert, py::handle key, py::handle ca,
           const std::string &sPassword) {
            const std::string sCert = PathValue("cert_file", cert);
            const std::string sKey = PathValue("key_file", key);
            const std::string sCa = PathValue("ca_file", ca);
            const std::string sKeyPassword = TextValue("key_password", sPassword);
            return self.Call([&](COvixFtdcTraderApi *pApi) {
                return pApi->SetCertificateFiles(sCert.c_str(), sKey.c_str(), sCa.c_str(),
                                                 sKeyPassword.c_str());
            });
        },
        py::arg("cert_file"), py::arg("key_file"), py::arg("ca_file"), py::arg("key_password"));
    // The inner lambda copies the member pointer, since this helper and its arguments are gone
    // when Python calls the method.
    const auto subscribe = [&api](const char *pszName, void (COvixFtdcTraderApi::*operation)(int)) {
        api.def(
            pszName,
            [operation](CPyTraderApi &self, py::handle resumeType) {
                const int nResumeType = ResumeTypeValue(resumeType);
                self.Call([&](COvixFtdcTraderApi *pApi) { (pApi->*operation)(nResumeType); });
            },
            py::arg("resume_type"));
    };
    subscribe("subscribe_private", &COvixFtdcTraderApi::SubscribePrivate);
    subscribe("subscribe_public", &COvixFtdcTraderApi::SubscribePublic);
    subscribe("subscribe_user", &COvixFtdcTraderApi::SubscribeUser);
    subscribe("subscribe_for_quote", &COvixFtdcTraderApi::SubscribeForQuote);
    api.def(
        "set_heartbeat_timeout",
        [](CPyTraderApi &self, py::handle seconds) {
            // The range is checked as long long before the cast: -1 raises OverflowError instead
            // of becoming a huge unsigned number.
            const unsigned int nSeconds =
                static_cast<unsigned int>(IntValue("seconds", seconds, 0, UINT_MAX));
            self.Call([&](COvixFtdcTraderApi *pApi) { pApi->SetHeartbeatTimeout(nSeconds); });
        },
        py::arg("seconds"));
    const auto openLog = [&api](const char *pszName,
                                int (COvixFtdcTraderApi::*operation)(const char *)) {
        api.def(
            pszName,
            [operation](CPyTraderApi &self, py::handle path) {
                const std::string sPath = PathValue("path", path);
                return self.Call(
                    [&](COvixFtdcTraderApi *pApi) { return (pApi->*operation)(sPath.c_str()); });
            },
            py::arg("path"));
    };
    openLog("open_request_log", &COvixFtdcTraderApi::OpenRequestLog);
    openLog("open_response_log", &COvixFtdcTraderApi::OpenResponseLog);
    openLog("open_diagnostic_log", &COvixFtdcTraderApi::OpenDiagnosticLog);
}

// The requests: one operation per request of the library, listed in the
// module's _requests.
void BindRequests(py::module_ &module, TPyTraderApiClass &api) {
    // The record is copied before the GIL goes, so that other threads may
    // change the Python object meanwhile.
    py::list requests;
// Expanded by pycalls.h below. The request number is checked before Call(), where the GIL is still
// held, and the library gets a pointer to the local copy, which outlives the call. Each list entry
// pairs the method's Python name with the record's name.
#define OVIX_PY_REQUEST(Name, Record)                                                         \
    api.def(                                                                                  \
        PySnakeCase(#Name).c_str(),                                                           \
        [](CPyTraderApi &self, const CFTDOvix##Record##Field &record, py::handle requestID) { \
            CFTDOvix##Record##Field copy = record;                                            \
            const int nRequestID =                                                            \
                static_cast<int>(IntValue("request_id", requestID, INT_MIN, INT_MAX));        \
            return self.Call(                                                                 \
                [&](COvixFtdcTraderApi *pApi) { return pApi->Name(&copy, nRequestID); });     \
        },                                                                                    \
        py::arg("record"), py::arg("request_id"));                                            \
    requests.append(py::make_tuple(PySnakeCase(#Name), #Record "Field"));
#include "pycalls.h"
#include "pycallsundef.h"
    module.attr("_requests") = py::tuple(requests);
}

// The module's functions beside the class: the version, the reasons, and the
// fork hook.
void BindModuleFunctions(py::module_ &module) {
    module.def(
        "get_version",
        [] {
            int nMajor = 0;
            int nMinor = 0;
            const char *pszText = COvixFtdcTraderApi::GetVersion(nMajor, nMinor);
            return py::make_tuple(std::string(pszText), nMajor, nMinor);
        },
        "The library's version: (text, major, minor).");
    module.def("as_reason", &ReasonToPython, py::arg("reason"),
               "The Reason of the int, or the int itself when Reason lacks it: the form in "
               "which on_connection_lost gives its reason.");
    module.def(
        "reason_text", [](int nReason) { return std::string(OvixReasonText(nReason)); },
        py::arg("reason"), "The English text of a reason of on_connection_lost.");
    // A child made by fork() has none of its parent's threads: the objects it
    // inherited are the parent's, and only refuse to be used.
    module.def("_forget_parent_objects", &CPyTraderApi::ForgetParentObjects);
    // The child inherits the hook, so a fork() made there steps the counter again.
    py::module_::import("os").attr("register_at_fork")(py::arg("after_in_child") =
                                                           module.attr("_forget_parent_objects"));
}

}  // namespace

void BindTraderApi(py::module_ &module) {
    TPyTraderApiClass api(module, "TraderApi", R"(
One API object of the trader library, with its flow files under flow_path
(a directory ends with its separator; '' is the working directory).
Operations take the GIL off while they run; requests return the library's
int results. release() (or the end of a with block) ends the object; every
operation raises RuntimeError after it, and in a child made by os.fork().)",
                          py::custom_type_setup(CollectedType));
    BindLifecycle(api);
    BindConfiguration(api);
    BindRequests(module, api);
    module.attr("_callbacks") = CPyCallbackAdapter::Describe();
    BindModuleFunctions(module);
}
