#include "pytraderapi.h"

#include <stdexcept>
#include <string>

#include "OvixFtdcReasons.h"
#include "pyrecords.h"

namespace py = pybind11;

CPyTraderApi::CPyTraderApi(COvixFtdcTraderApi *pApi) : m_pApi(pApi), m_adapter(this) {
    m_pApi->SetCallback(&m_adapter);
}

CPyTraderApi::~CPyTraderApi() {
    Release();
}

COvixFtdcTraderApi *CPyTraderApi::Enter() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pApi == nullptr) {
        throw std::runtime_error("the TraderApi has been released");
    }
    m_nCallsUnderWay++;
    return m_pApi;
}

void CPyTraderApi::Leave() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (--m_nCallsUnderWay == 0) {
        m_changed.notify_all();
    }
}

void CPyTraderApi::Init() {
    Call([this](COvixFtdcTraderApi *pApi) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_bInitCalled = true;
        }
        pApi->Init();
    });
}

void CPyTraderApi::Release() {
    COvixFtdcTraderApi *pApi = nullptr;
    const bool bInCallback = CPyCallbackAdapter::IsDispatching(this);
    {
        py::gil_scoped_release noGil;
        {
            // New calls are refused from here on; those under way finish
            // first, since the object goes with them.
            std::unique_lock<std::mutex> lock(m_lock);
            std::swap(pApi, m_pApi);
            m_changed.wait(lock, [this] { return m_nCallsUnderWay == 0; });
            if (pApi != nullptr && bInCallback) {
                m_bEndAtCallbackReturn = true;
            }
        }
        if (pApi == nullptr) {
            return;
        }
        // From another thread this returns once the object has ended; from
        // a callback at once, and the object ends once the callback returns.
        pApi->Release();
    }
    if (!bInCallback) {
        MarkEnded();
    }
}

int CPyTraderApi::Join() {
    const bool bInCallback = CPyCallbackAdapter::IsDispatching(this);
    py::gil_scoped_release noGil;
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_bEnded && (!m_bInitCalled || bInCallback)) {
        return 1;  // waiting would never end
    }
    m_changed.wait(lock, [this] { return m_bEnded; });
    return 0;
}

bool CPyTraderApi::IsReleased() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pApi == nullptr;
}

void CPyTraderApi::CallbackReturned() {
    bool bEnded = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        bEnded = m_bEndAtCallbackReturn;
        m_bEndAtCallbackReturn = false;
    }
    if (bEnded) {
        MarkEnded();
    }
}

void CPyTraderApi::MarkEnded() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bEnded = true;
    m_changed.notify_all();
}

namespace {

// Paths as the file system takes them (str, bytes or os.PathLike).
std::string FileSystemPath(py::handle path) {
    const py::bytes bytes = py::module_::import("os").attr("fsencode")(path);
    return bytes;
}

std::shared_ptr<CPyTraderApi> CreateTraderApi(py::handle flowPath) {
    const std::string sFlowPath = FileSystemPath(flowPath);
    COvixFtdcTraderApi *pApi = nullptr;
    {
        py::gil_scoped_release noGil;
        pApi = COvixFtdcTraderApi::CreateFtdcTraderApi(sFlowPath.c_str());
    }
    if (pApi == nullptr) {
        throw py::value_error("no API object on the flow path '" + sFlowPath +
                              "' (the reason is on standard error)");
    }
    return std::make_shared<CPyTraderApi>(pApi);
}

// An operation on a text argument that the library takes as char *.
template <class TOperation>
void WithText(CPyTraderApi &api, const std::string &sText, TOperation operation) {
    std::string sCopy = sText;
    api.Call([&](COvixFtdcTraderApi *pApi) { (pApi->*operation)(&sCopy[0]); });
}

}  // namespace

void BindTraderApi(py::module_ &module) {
    py::class_<CPyTraderApi, std::shared_ptr<CPyTraderApi>> api(module, "TraderApi", R"(
One API object of the trader library, with its flow files under flow_path
(a directory ends with its separator; '' is the working directory).
Operations take the GIL off while they run; requests return the library's
int results. release() (or the end of a with block) ends the object; every
operation raises RuntimeError after it.)");
    api.def(py::init(&CreateTraderApi), py::arg("flow_path") = "");
    api.def("init", &CPyTraderApi::Init,
            "Starts the worker thread and the connection to the fronts.");
    api.def("release", &CPyTraderApi::Release,
            "Ends the object: from a callback it returns at once and the object ends once "
            "the callback has returned; elsewhere it returns when the object has ended. "
            "A second release does nothing.");
    api.def("join", &CPyTraderApi::Join,
            "Waits until release() has ended the object and returns 0; 1 at once before "
            "init() and inside a callback of this object.");
    api.def("is_released", &CPyTraderApi::IsReleased);
    api.def("set_callback", &CPyTraderApi::SetCallback, py::arg("callback").none(true),
            "The callback object (a TraderCallback, or None): its overriding methods run on "
            "the library's worker thread. Methods are looked up here, once.");
    api.def_property_readonly("callback", &CPyTraderApi::GetCallback);
    api.def(
        "get_trading_day",
        [](CPyTraderApi &self) {
            const std::string sDay = self.Call(
                [](COvixFtdcTraderApi *pApi) { return std::string(pApi->GetTradingDay()); });
            return DecodeText(sDay.c_str(), sDay.size());
        },
        "The trading day of the last successful login, or '': a text as record texts are.");
    api.def(
        "add_front",
        [](CPyTraderApi &self, const std::string &sAddress) {
            WithText(self, sAddress, &COvixFtdcTraderApi::AddFront);
        },
        py::arg("address"));
    api.def(
        "add_name_server",
        [](CPyTraderApi &self, const std::string &sAddress) {
            WithText(self, sAddress, &COvixFtdcTraderApi::AddNameServer);
        },
        py::arg("address"));
    api.def(
        "set_certificate_files",
        [](CPyTraderApi &self, py::handle cert, py::handle key, py::handle ca,
           const std::string &sPassword) {
            const std::string sCert = FileSystemPath(cert);
            const std::string sKey = FileSystemPath(key);
            const std::string sCa = FileSystemPath(ca);
            return self.Call([&](COvixFtdcTraderApi *pApi) {
                return pApi->SetCertificateFiles(sCert.c_str(), sKey.c_str(), sCa.c_str(),
                                                 sPassword.c_str());
            });
        },
        py::arg("cert_file"), py::arg("key_file"), py::arg("ca_file"), py::arg("key_password"));
    const auto subscribe = [&api](const char *pszName, void (COvixFtdcTraderApi::*operation)(int)) {
        api.def(
            pszName,
            [operation](CPyTraderApi &self, int nResumeType) {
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
        [](CPyTraderApi &self, unsigned int nSeconds) {
            self.Call([&](COvixFtdcTraderApi *pApi) { pApi->SetHeartbeatTimeout(nSeconds); });
        },
        py::arg("seconds"));
    const auto openLog = [&api](const char *pszName,
                                int (COvixFtdcTraderApi::*operation)(const char *)) {
        api.def(
            pszName,
            [operation](CPyTraderApi &self, py::handle path) {
                const std::string sPath = FileSystemPath(path);
                return self.Call(
                    [&](COvixFtdcTraderApi *pApi) { return (pApi->*operation)(sPath.c_str()); });
            },
            py::arg("path"));
    };
    openLog("open_request_log", &COvixFtdcTraderApi::OpenRequestLog);
    openLog("open_response_log", &COvixFtdcTraderApi::OpenResponseLog);

    // The requests: the record is copied before the GIL goes, so that other
    // threads may change the Python object meanwhile.
    py::list requests;
#define OVIX_PY_REQUEST(Name, Record)                                                     \
    api.def(                                                                              \
        PySnakeCase(#Name).c_str(),                                                       \
        [](CPyTraderApi &self, const CFTDOvix##Record##Field &record, int nRequestID) {   \
            CFTDOvix##Record##Field copy = record;                                        \
            return self.Call(                                                             \
                [&](COvixFtdcTraderApi *pApi) { return pApi->Name(&copy, nRequestID); }); \
        },                                                                                \
        py::arg("record"), py::arg("request_id"));                                        \
    requests.append(py::make_tuple(PySnakeCase(#Name), #Record "Field"));
#include "pycalls.h"
#include "pycallsundef.h"
    module.attr("_requests") = py::tuple(requests);
    module.attr("_callbacks") = CPyCallbackAdapter::Describe();

    module.def(
        "get_version",
        [] {
            int nMajor = 0;
            int nMinor = 0;
            const char *pszText = COvixFtdcTraderApi::GetVersion(nMajor, nMinor);
            return py::make_tuple(std::string(pszText), nMajor, nMinor);
        },
        "The library's version: (text, major, minor).");
    module.def(
        "reason_text", [](int nReason) { return std::string(OvixReasonText(nReason)); },
        py::arg("reason"), "The English text of a reason of on_connection_lost.");
}
