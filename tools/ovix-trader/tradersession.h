// One API object as the operator tool drives it: created on a flow path,
// given its fronts, certificate files and topics, started, logged in, and
// released when the command ends. Every wait is bounded by the command's
// time-out and ends early when the connection is lost. The exit codes of
// the tool are here, since each step ends the command with one.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "OvixFtdcTraderApi.h"
#include "jsoncallback.h"

// The tool's exit codes (documented in --help and the user's guide).
enum EExitCode {
    EXIT_DONE = 0,            // every answer came, without an error
    EXIT_ANSWERED_ERROR = 1,  // the front refused the login or answered with an error
    EXIT_USAGE = 2,           // bad options, no password, an unusable flow path or certificate
    EXIT_TIMEOUT = 3,         // no connection or no answer within the time-out
    EXIT_LOST = 4,            // the connection was lost before the last answer
    EXIT_NOT_SENT = 5,        // the library refused the request (-1, -2 or -3)
    EXIT_INTERRUPTED = 128    // plus the signal's number: 130 for SIGINT, 143 for SIGTERM
};

struct TSessionOptions {
    std::vector<std::string> fronts;
    std::vector<std::string> nameServers;
    std::string sBroker;
    std::string sUser;
    std::string sPasswordFile;
    std::string sPasswordVariable = "OVIX_PASSWORD";
    std::string sFlowPath = "ovix-trader-flow/";
    std::string sCaFile;
    std::string sCertificateFile;
    std::string sKeyFile;
    std::string sRequestLog;
    std::string sResponseLog;
    std::string sDiagnosticLog;
    int nTimeoutSeconds = 10;
};

class CTraderSession {
public:
    CTraderSession(const TSessionOptions &options, CJsonCallback *pCallback);
    ~CTraderSession();
    CTraderSession(const CTraderSession &) = delete;
    CTraderSession &operator=(const CTraderSession &) = delete;

    // Reads the password (file first, else the environment variable) and
    // fills the login record with it, the broker and the user, converted to
    // GBK; EXIT_USAGE with a line on standard error when there is no
    // password or a value does not fit its member (never cut short).
    int ReadLogin();
    // Creates the object, registers the fronts, certificates and topics
    // (topic series 2, 3, 5 or 6 with resume type; none when 0) and calls
    // Init. EXIT_USAGE, with the library's reason, for a malformed address.
    int Start(int nTopic = 0, int nResumeType = 0);
    // Waits for the connection, with no bound when bForever.
    int WaitConnected(bool bForever = false);
    // Sends the login and waits for its answer.
    int Login();
    // Sends one request (the function calls the API and returns its result)
    // and waits for the answers the callback's check accepts.
    int Request(const std::function<int(COvixFtdcTraderApi *, int)> &send,
                const CJsonCallback::TAnswerCheck &check);

    // Waits, without bound, until the connection is lost (EXIT_LOST) or the
    // tool is interrupted (EXIT_DONE).
    int WaitLostOrInterrupted();
    // Whether a login of this session was answered without an error.
    bool LoggedIn() const { return m_bLoggedIn; }

    // The request id the next request gets.
    int NextRequestId() const { return m_nNextRequestId; }
    std::chrono::milliseconds ConnectTime() const { return m_connectTime; }
    std::chrono::duration<double, std::milli> LoginTime() const { return m_loginTime; }

private:
    // Waits for the predicate within the time-out, or forever; false when
    // the time ran out or the tool was interrupted.
    bool Wait(const std::function<bool(const CJsonCallback::TState &)> &predicate, bool bForever);
    // Registers the addresses; false with the library's reason when it
    // refuses one.
    bool AddAddresses(void (COvixFtdcTraderApi::*pAdd)(char *),
                      const std::vector<std::string> &addresses, std::string *pRefusal);

    TSessionOptions m_options;
    CJsonCallback *m_pCallback;
    COvixFtdcTraderApi *m_pApi;
    CFTDOvixReqUserLoginField m_login;  // holds the password: zeroed at the end
    bool m_bLoggedIn;
    int m_nNextRequestId;
    std::chrono::steady_clock::time_point m_started;
    std::chrono::milliseconds m_connectTime;
    std::chrono::duration<double, std::milli> m_loginTime;
};

// Set by SIGINT and SIGTERM: waits end, and follow stops. The handlers do
// not restart system calls, so that a wait in one (the open of a FIFO log)
// ends too; the library's threads never take the signals.
bool IsInterrupted();
void CatchInterrupts();
// EXIT_INTERRUPTED plus the number of the signal that came.
int InterruptedExit();
