/*
 * Runs one client session with the FTDC trading API, from reading the login to waiting for the
 * connection to end. The calls build on each other: ReadLogin fills m_login, Start creates the API
 * object and starts its threads, WaitConnected waits for a front, and Login and Request each send
 * one message and wait for the outcome. Answers arrive through the CJsonCallback, whose state the
 * waits poll. SIGINT and SIGTERM only set g_nSignal, which the waits check between polls. Failures
 * are printed through Fail, which hands back the exit code to return.
 */
#include "tradersession.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "gbktext.h"
#include "recordjson.h"

namespace {

// Never put back to 0, so after one signal every later Wait gives up at once. sig_atomic_t is a
// type that a signal handler may write.
volatile std::sig_atomic_t g_nSignal = 0;

void OnInterrupt(int nSignal) {
    g_nSignal = nSignal;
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

// What the call wrote on standard error, caught instead of shown. Only for
// calls made before Init, while the process has no thread of the library.
template <typename TCall>
std::string CaughtStandardError(TCall call) {
    // The swap is made on the descriptor, not on the stream stderr, so it also catches what
    // library code writes straight to descriptor 2.
    int pipeEnds[2];
    std::fflush(stderr);
    const int nSaved = dup(STDERR_FILENO);
    if (nSaved < 0 || pipe(pipeEnds) != 0) {
        if (nSaved >= 0) {
            close(nSaved);
        }
        call();  // the line, if any, shows as it is
        return std::string();
    }
    dup2(pipeEnds[1], STDERR_FILENO);
    // Descriptor 2 is now the only write end here, so putting the saved one back closes the pipe
    // for writing, and the read loop below meets its end instead of blocking.
    close(pipeEnds[1]);
    call();
    std::fflush(stderr);
    dup2(nSaved, STDERR_FILENO);
    close(nSaved);
    std::string sText;
    char buffer[512];
    for (ssize_t nRead; (nRead = read(pipeEnds[0], buffer, sizeof(buffer))) > 0;) {
        sText.append(buffer, static_cast<size_t>(nRead));
    }
    close(pipeEnds[0]);
    while (!sText.empty() && (sText.back() == '\n' || sText.back() == '\r')) {
        sText.pop_back();
    }
    return sText;
}

// The signals that interrupt the tool, blocked or unblocked on this thread.
void MaskInterrupts(int nHow) {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    pthread_sigmask(nHow, &interrupts, nullptr);
}

}  // namespace

bool IsInterrupted() {
    return g_nSignal != 0;
}

int InterruptedExit() {
    return EXIT_INTERRUPTED + g_nSignal;
}

void CatchInterrupts() {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // A blocking system call then fails with EINTR instead of resuming, so the tool gets to look
    // at g_nSignal.
    action.sa_flags = 0;  // no SA_RESTART
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

CTraderSession::CTraderSession(const TSessionOptions &options, CJsonCallback *pCallback)
    : m_options(options),
      m_pCallback(pCallback),
      m_pApi(nullptr),
      m_login(),
      m_bLoggedIn(false),
      m_nNextRequestId(1),
      m_connectTime(0),
      m_loginTime(0) {}

CTraderSession::~CTraderSession() {
    if (m_pApi != nullptr) {
        m_pApi->Release();
    }
    std::memset(&m_login, 0, sizeof(m_login));
}

// Takes the password from the first line of the file when one is named, else from the environment
// variable, then fills m_login through SetMember. It uses no API object, so it can run before
// Start, but it must have run before Login, which sends m_login.
int CTraderSession::ReadLogin() {
    std::string sPassword;
    if (!m_options.sPasswordFile.empty()) {
        std::ifstream file(m_options.sPasswordFile);
        if (!file || !std::getline(file, sPassword)) {
            return Fail(EXIT_USAGE, "cannot read a password from " + m_options.sPasswordFile);
        }
        // getline removes only the newline, so a file with CRLF line ends would leave a carriage
        // return in the password.
        if (!sPassword.empty() && sPassword.back() == '\r') {
            sPassword.pop_back();
        }
    } else {
        const char *pszPassword = std::getenv(m_options.sPasswordVariable.c_str());
        if (pszPassword == nullptr) {
            return Fail(EXIT_USAGE,
                        "no password: give --password-file, or set " + m_options.sPasswordVariable);
        }
        sPassword = pszPassword;
    }
    // What the operator gave, as shown in a refusal (never the password).
    const struct {
        const char *pszMember;
        const std::string &sValue;
        std::string sShown;
        size_t nSize;
    } MEMBERS[] = {
        {"BrokerID", m_options.sBroker, "the broker id '" + m_options.sBroker + "'",
         sizeof(m_login.BrokerID)},
        {"UserID", m_options.sUser, "the user id '" + m_options.sUser + "'",
         sizeof(m_login.UserID)},
        {"Password", sPassword, "the password", sizeof(m_login.Password)},
    };
    std::memset(&m_login, 0, sizeof(m_login));
    std::string sBytes;
    std::string sError;
    for (const auto &member : MEMBERS) {
        sBytes.clear();
        if (!Utf8ToGbk(member.sValue, &sBytes, &sError) ||
            SetMember(&m_login, member.pszMember, sBytes) != ESetMember::SET) {
            std::fill(sPassword.begin(), sPassword.end(), '\0');
            return Fail(EXIT_USAGE, member.sShown + " does not fit the login's " +
                                        member.pszMember + ": at most " +
                                        std::to_string(member.nSize - 1) + " bytes of GBK text");
        }
    }
    std::fill(sPassword.begin(), sPassword.end(), '\0');
    // Password is the last row of MEMBERS, so sBytes holds its GBK bytes here; a row added after
    // it would change that.
    std::fill(sBytes.begin(), sBytes.end(), '\0');
    std::snprintf(m_login.UserProductInfo, sizeof(m_login.UserProductInfo), "ovix-trader");
    return EXIT_DONE;
}

// Any text caught on standard error counts as a refusal and is handed back as the reason; the
// addresses after the refused one are not tried.
bool CTraderSession::AddAddresses(void (COvixFtdcTraderApi::*pAdd)(char *),
                                  const std::vector<std::string> &addresses,
                                  std::string *pRefusal) {
    for (const std::string &sAddress : addresses) {
        // The API takes addresses as modifiable texts, and says why it
        // refuses one on standard error.
        std::vector<char> address(sAddress.begin(), sAddress.end());
        address.push_back('\0');
        *pRefusal = CaughtStandardError([&] { (m_pApi->*pAdd)(address.data()); });
        if (!pRefusal->empty()) {
            return false;
        }
    }
    return true;
}

// Sets up callback, addresses, certificates, logs and topic before Init, because Init starts the
// threads that use them. After a failure past the creation m_pApi stays set, and the destructor
// releases it.
int CTraderSession::Start(int nTopic, int nResumeType) {
    m_pApi = COvixFtdcTraderApi::CreateFtdcTraderApi(m_options.sFlowPath.c_str());
    if (m_pApi == nullptr) {
        return Fail(EXIT_USAGE,
                    "the flow path " + m_options.sFlowPath + " cannot take the flow files");
    }
    m_pApi->SetCallback(m_pCallback);
    std::string sRefusal;
    if (!AddAddresses(&COvixFtdcTraderApi::AddFront, m_options.fronts, &sRefusal) ||
        !AddAddresses(&COvixFtdcTraderApi::AddNameServer, m_options.nameServers, &sRefusal)) {
        return Fail(EXIT_USAGE, sRefusal);
    }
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
    if ((!m_options.sRequestLog.empty() &&
         m_pApi->OpenRequestLog(m_options.sRequestLog.c_str()) != 0) ||
        (!m_options.sResponseLog.empty() &&
         m_pApi->OpenResponseLog(m_options.sResponseLog.c_str()) != 0) ||
        (!m_options.sDiagnosticLog.empty() &&
         m_pApi->OpenDiagnosticLog(m_options.sDiagnosticLog.c_str()) != 0)) {
        // An open broken off by a signal is reported as the interrupt, not as a bad file.
        return IsInterrupted() ? InterruptedExit()
                               : Fail(EXIT_USAGE, "a log file cannot be opened for appending");
    }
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
    m_started = std::chrono::steady_clock::now();
    // The threads Init makes block the interrupts, as this thread does
    // meanwhile: the signals come to this thread alone.
    MaskInterrupts(SIG_BLOCK);
    m_pApi->Init();
    // A signal that came during Init has stayed pending and is delivered here.
    MaskInterrupts(SIG_UNBLOCK);
    return EXIT_DONE;
}

// Polls in slices of 100 ms, since the signal handler does not notify the callback; a 5 s timeout
// makes about 50 slices. False means a timeout or an interrupt, which callers tell apart with
// IsInterrupted. bForever drops the time limit but not the interrupt.
bool CTraderSession::Wait(const std::function<bool(const CJsonCallback::TState &)> &predicate,
                          bool bForever) {
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::seconds(m_options.nTimeoutSeconds);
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
        if (IsInterrupted()) {
            return InterruptedExit();
        }
        return Fail(EXIT_TIMEOUT, "no connection to a front within " + Elapsed(since) + " s");
    }
    // Counted from m_started, just before Init, whereas the time in the message above runs from
    // the start of this call.
    m_connectTime = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - m_started);
    return EXIT_DONE;
}

int CTraderSession::Login() {
    // The API gets a copy, wiped right after the send, while m_login stays whole for another
    // login.
    CFTDOvixReqUserLoginField login = m_login;
    // Read before sending: a connection lost between the send and the wait then still changes the
    // count and ends the wait.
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
        return IsInterrupted()
                   ? InterruptedExit()
                   : Fail(EXIT_TIMEOUT, "no login answer within " + Elapsed(since) + " s");
    }
    m_loginTime = std::chrono::steady_clock::now() - since;
    const CJsonCallback::TState state = m_pCallback->GetState();
    if (state.login.is_null()) {
        return Fail(EXIT_LOST, "the connection was lost before the login answer");
    }
    const nlohmann::json &info = state.login["info"];
    // An answer whose info is not an object counts as accepted, like ErrorID 0.
    if (info.is_object() && info["ErrorID"] != 0) {
        return Fail(EXIT_ANSWERED_ERROR, "the login was refused: " +
                                             WithByteEscapes(info["ErrorMsg"].get<std::string>()));
    }
    m_bLoggedIn = true;
    return EXIT_DONE;
}

int CTraderSession::Request(const std::function<int(COvixFtdcTraderApi *, int)> &send,
                            const CJsonCallback::TAnswerCheck &check) {
    // Set before the send, because the answer may come on a library thread before send returns.
    m_pCallback->SetAnswerCheck(check);
    const int nLost = m_pCallback->GetState().nLostCount;
    const auto since = std::chrono::steady_clock::now();
    const int nResult = send(m_pApi, m_nNextRequestId++);
    if (nResult != 0) {
        return Fail(EXIT_NOT_SENT, "the request was not sent (" + std::to_string(nResult) + ")");
    }
    if (!Wait(
            [nLost](const CJsonCallback::TState &state) {
                return state.bDone || state.nLostCount != nLost;
            },
            false)) {
        return IsInterrupted()
                   ? InterruptedExit()
                   : Fail(EXIT_TIMEOUT, "no last answer within " + Elapsed(since) + " s");
    }
    const CJsonCallback::TState state = m_pCallback->GetState();
    // bDone wins over a loss: a last answer followed by a disconnect is still judged by its
    // nErrorID.
    if (!state.bDone) {
        return Fail(EXIT_LOST, "the connection was lost before the last answer");
    }
    if (state.nErrorID != 0) {
        return Fail(EXIT_ANSWERED_ERROR,
                    "the front answered with error " + std::to_string(state.nErrorID));
    }
    return EXIT_DONE;
}

// Waits without a time limit. The count is read here, so only a loss after this point ends the
// wait. An interrupt is the normal end and gives EXIT_DONE, even if the connection was lost as
// well.
int CTraderSession::WaitLostOrInterrupted() {
    const int nLost = m_pCallback->GetState().nLostCount;
    Wait([nLost](const CJsonCallback::TState &state) { return state.nLostCount != nLost; }, true);
    return IsInterrupted() ? EXIT_DONE : EXIT_LOST;
}
