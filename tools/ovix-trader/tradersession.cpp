/*
 * Drives one trader API object through a command as blocking steps that return exit codes. The
 * steps depend on order: ReadPassword fills the password that Login sends, and Start creates the
 * object that Login and Request call. Answers are not returned by the API calls but read from the
 * callback's state, which Wait polls until a predicate holds, the time-out passes or a signal sets
 * the interrupt flag. Login and Request share one pattern: note the loss count, send, wait for an
 * answer or a changed count, then read the state to tell which it was.
 */
#include "tradersession.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// volatile sig_atomic_t is the type a signal handler may portably write. Nothing sets it back to
// 0, so after one signal every later Wait returns false at once.
volatile std::sig_atomic_t g_bInterrupted = 0;

void OnInterrupt(int) {
    g_bInterrupted = 1;
}

int Fail(int nCode, const std::string &sText) {
    std::fprintf(stderr, "ovix-trader: %s\n", sText.c_str());
    return nCode;
}

std::string Elapsed(std::chrono::steady_clock::time_point since) {
    return std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - since)
            .count());
}

// The API takes addresses as modifiable texts.
void AddAddresses(COvixFtdcTraderApi *pApi, void (COvixFtdcTraderApi::*pAdd)(char *),
                  const std::vector<std::string> &addresses) {
    // Each address is copied into a writable, null-terminated buffer that lives for one pass of
    // the loop, so the pointer is valid only during the call. The member pointer lets one loop
    // serve both fronts and name servers.
    for (const std::string &sAddress : addresses) {
        std::vector<char> address(sAddress.begin(), sAddress.end());
        address.push_back('\0');
        (pApi->*pAdd)(address.data());
    }
}

}  // namespace

bool IsInterrupted() {
    return g_bInterrupted != 0;
}

void CatchInterrupts() {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

CTraderSession::CTraderSession(const TSessionOptions &options, CJsonCallback *pCallback)
    : m_options(options),
      m_pCallback(pCallback),
      m_pApi(nullptr),
      m_nNextRequestId(1),
      m_connectTime(0),
      m_loginTime(0) {}

// The pointer is still null when Start never ran or could not create the object. The callback is
// not deleted here; it belongs to the caller and must outlive the session.
CTraderSession::~CTraderSession() {
    if (m_pApi != nullptr) {
        m_pApi->Release();
    }
}

int CTraderSession::ReadPassword() {
    if (!m_options.sPasswordFile.empty()) {
        std::ifstream file(m_options.sPasswordFile);
        // Only the first line is the password. An empty file fails here, while a file whose first
        // line is blank gives an empty password.
        if (!file || !std::getline(file, m_sPassword)) {
            return Fail(EXIT_USAGE, "cannot read a password from " + m_options.sPasswordFile);
        }
        // getline removes the \n only, so a file with Windows line ends would otherwise leave a \r
        // at the end of the password.
        if (!m_sPassword.empty() && m_sPassword.back() == '\r') {
            m_sPassword.pop_back();
        }
        return EXIT_DONE;
    }
    const char *pszPassword = std::getenv(m_options.sPasswordVariable.c_str());
    if (pszPassword == nullptr) {
        return Fail(EXIT_USAGE,
                    "no password: give --password-file, or set " + m_options.sPasswordVariable);
    }
    m_sPassword = pszPassword;
    return EXIT_DONE;
}

int CTraderSession::Start(int nTopic, int nResumeType) {
    m_pApi = COvixFtdcTraderApi::CreateFtdcTraderApi(m_options.sFlowPath.c_str());
    if (m_pApi == nullptr) {
        return Fail(EXIT_USAGE,
                    "the flow path " + m_options.sFlowPath + " cannot take the flow files");
    }
    m_pApi->SetCallback(m_pCallback);
    AddAddresses(m_pApi, &COvixFtdcTraderApi::AddFront, m_options.fronts);
    AddAddresses(m_pApi, &COvixFtdcTraderApi::AddNameServer, m_options.nameServers);
    // A CA file or a certificate alone is enough to get here; whichever names were not given go in
    // as empty texts, as does an unset key password.
    if (!m_options.sCaFile.empty() || !m_options.sCertificateFile.empty()) {
        const char *pszKeyPassword = std::getenv("OVIX_KEY_PASSWORD");
        const int nResult = m_pApi->SetCertificateFiles(
            m_options.sCertificateFile.c_str(), m_options.sKeyFile.c_str(),
            m_options.sCaFile.c_str(), pszKeyPassword != nullptr ? pszKeyPassword : "");
        if (nResult != 0) {
            return Fail(EXIT_USAGE,
                        "the certificate files were not taken (" + std::to_string(nResult) + ")");
        }
    }
    // A log with an empty name is skipped, and the first one that fails to open stops the rest
    // from being tried.
    if ((!m_options.sRequestLog.empty() &&
         m_pApi->OpenRequestLog(m_options.sRequestLog.c_str()) != 0) ||
        (!m_options.sResponseLog.empty() &&
         m_pApi->OpenResponseLog(m_options.sResponseLog.c_str()) != 0) ||
        (!m_options.sDiagnosticLog.empty() &&
         m_pApi->OpenDiagnosticLog(m_options.sDiagnosticLog.c_str()) != 0)) {
        return Fail(EXIT_USAGE, "a log file cannot be opened for appending");
    }
    // Topics are chosen before Init starts the connection. Any other number, such as the default
    // 0, subscribes to nothing.
    switch (nTopic) {
        case 2:
            m_pApi->SubscribePrivate(nResumeType);
            break;
        case 3:
            m_pApi->SubscribePublic(nResumeType);
            break;
        case 5:
            m_pApi->SubscribeUser(nResumeType);
            break;
        case 6:
            m_pApi->SubscribeForQuote(nResumeType);
            break;
        default:
            break;
    }
    // Taken before Init so that the connect time covers the whole start-up; WaitConnected
    // subtracts it.
    m_started = std::chrono::steady_clock::now();
    m_pApi->Init();
    return EXIT_DONE;
}

bool CTraderSession::Wait(const std::function<bool(const CJsonCallback::TState &)> &predicate,
                          bool bForever) {
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::seconds(m_options.nTimeoutSeconds);
    // The handler only sets a flag, so the wait is cut into 100 ms slices to notice it. With a
    // time-out of 10 s, a slice begun at 9.95 s may end at about 10.05 s. False means either
    // time-out or interrupt, and callers that care must ask IsInterrupted.
    while (!IsInterrupted() && (bForever || std::chrono::steady_clock::now() < limit)) {
        if (m_pCallback->Wait(predicate, std::chrono::milliseconds(100))) {
            return true;
        }
    }
    return false;
}

int CTraderSession::WaitConnected(bool bForever) {
    const auto since = std::chrono::steady_clock::now();
    if (!Wait([](const CJsonCallback::TState &state) { return state.bConnected; }, bForever)) {
        // An interrupt is a normal end, so EXIT_DONE alone does not prove a connection; the
        // connect time then stays as it was.
        if (IsInterrupted()) {
            return EXIT_DONE;
        }
        return Fail(EXIT_TIMEOUT, "no connection to a front within " + Elapsed(since) + " s");
    }
    m_connectTime = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - m_started);
    return EXIT_DONE;
}

int CTraderSession::Login() {
    CFTDOvixReqUserLoginField login;
    std::memset(&login, 0, sizeof(login));
    // snprintf cuts a text that is too long for its field and still ends it with a null.
    std::snprintf(login.BrokerID, sizeof(login.BrokerID), "%s", m_options.sBroker.c_str());
    std::snprintf(login.UserID, sizeof(login.UserID), "%s", m_options.sUser.c_str());
    std::snprintf(login.Password, sizeof(login.Password), "%s", m_sPassword.c_str());
    std::snprintf(login.UserProductInfo, sizeof(login.UserProductInfo), "ovix-trader");
    // Read before sending, so that a loss during the send also counts: with 2 here, a later 3 ends
    // the wait.
    const int nLost = m_pCallback->GetState().nLostCount;
    const auto since = std::chrono::steady_clock::now();
    const int nResult = m_pApi->ReqUserLogin(&login, m_nNextRequestId++);
    std::memset(&login, 0, sizeof(login));
    if (nResult != 0) {
        return Fail(EXIT_NOT_SENT, "the login was not sent (" + std::to_string(nResult) + ")");
    }
    if (!Wait(
            [nLost](const CJsonCallback::TState &state) {
                return !state.login.is_null() || state.nLostCount != nLost;
            },
            false)) {
        return Fail(EXIT_TIMEOUT, "no login answer within " + Elapsed(since) + " s");
    }
    m_loginTime = std::chrono::steady_clock::now() - since;
    const CJsonCallback::TState state = m_pCallback->GetState();
    // An answer outranks a loss: if both happened, the login is judged by its answer.
    if (state.login.is_null()) {
        return Fail(EXIT_LOST, "the connection was lost before the login answer");
    }
    const nlohmann::json &info = state.login["info"];
    if (info.is_object() && info["ErrorID"] != 0) {
        return Fail(EXIT_ANSWERED_ERROR,
                    "the login was refused: " + info["ErrorMsg"].get<std::string>());
    }
    return EXIT_DONE;
}

int CTraderSession::Request(const std::function<int(COvixFtdcTraderApi *, int)> &send,
                            const CJsonCallback::TAnswerCheck &check) {
    // Set before sending, so the check is in place for the earliest answer.
    m_pCallback->SetAnswerCheck(check);
    const int nLost = m_pCallback->GetState().nLostCount;
    const auto since = std::chrono::steady_clock::now();
    // The id is used up even when the send fails. If Login took 1, this request gets 2, which
    // NextRequestId shows beforehand.
    const int nResult = send(m_pApi, m_nNextRequestId++);
    if (nResult != 0) {
        return Fail(EXIT_NOT_SENT, "the request was not sent (" + std::to_string(nResult) + ")");
    }
    if (!Wait(
            [nLost](const CJsonCallback::TState &state) {
                return state.bDone || state.nLostCount != nLost;
            },
            false)) {
        return Fail(EXIT_TIMEOUT, "no last answer within " + Elapsed(since) + " s");
    }
    const CJsonCallback::TState state = m_pCallback->GetState();
    // The wait also ends on a loss, so bDone decides; a finished request stands even if the
    // connection dropped afterwards.
    if (!state.bDone) {
        return Fail(EXIT_LOST, "the connection was lost before the last answer");
    }
    if (state.nErrorID != 0) {
        return Fail(EXIT_ANSWERED_ERROR,
                    "the front answered with error " + std::to_string(state.nErrorID));
    }
    return EXIT_DONE;
}

int CTraderSession::WaitLostOrInterrupted() {
    // Losses counted before this call do not end the wait; only a change from this number does.
    const int nLost = m_pCallback->GetState().nLostCount;
    Wait([nLost](const CJsonCallback::TState &state) { return state.nLostCount != nLost; }, true);
    // If a loss and an interrupt coincide, the interrupt wins.
    return IsInterrupted() ? EXIT_DONE : EXIT_LOST;
}
