#include "simadmin.h"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <sstream>

#include "admin/dashboard.h"
#include "admin/sitecheck.h"
#include "frontserver.h"
#include "platform/ossocket.h"
#include "simconfig.h"

namespace {

using nlohmann::json;

const size_t MAX_BODY = 64 * 1024;
const int MAX_DEPTH = 8;
const size_t WORKERS = 8;
const size_t MAX_WAITING = 32;  // connections accepted and waiting for a worker
const time_t TIMEOUT_SECONDS = 2;
const size_t ECHOED = 40;  // characters of a word that an error quotes

json Error(const std::string &sText) {
    return json{{"ok", false}, {"error", sText}};
}

// A word of the request as an error quotes it: at most ECHOED characters.
std::string Quoted(const std::string &sWord) {
    return "'" + (sWord.size() > ECHOED ? sWord.substr(0, ECHOED) + "..." : sWord) + "'";
}

// The HTTP server's workers. A connection accepted while MAX_WAITING others
// wait for a worker is served on the accepting thread itself, which accepts
// no further connection meanwhile: those wait in the system's queue instead
// of taking memory and threads here.
class CAdminWorkers : public httplib::TaskQueue {
public:
    CAdminWorkers() {
        for (size_t i = 0; i < WORKERS; i++) {
            m_threads.emplace_back([this] { Work(); });
        }
    }
    void enqueue(std::function<void()> job) override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_jobs.size() < MAX_WAITING) {
                m_jobs.push_back(std::move(job));
                m_changed.notify_one();
                return;
            }
        }
        job();
    }
    void shutdown() override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_bStopping = true;
        }
        m_changed.notify_all();
        for (std::thread &thread : m_threads) {
            thread.join();
        }
    }

private:
    void Work() {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_changed.wait(lock, [this] { return !m_jobs.empty() || m_bStopping; });
            if (m_jobs.empty()) {
                return;
            }
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    bool m_bStopping = false;
    std::vector<std::thread> m_threads;
};

void Answer(httplib::Response &response, int nStatus, const json &answer) {
    response.status = nStatus;
    response.set_content(answer.dump(), "application/json");
}

// Before the body is read: a Content-Length that is not a number of at most
// MAX_BODY bytes is answered at once, and the connection closed (its body,
// unread, cannot be told from a next request).
httplib::Server::HandlerResponse CheckLength(const httplib::Request &request,
                                             httplib::Response &response) {
    if (!request.has_header("Content-Length")) {
        return httplib::Server::HandlerResponse::Unhandled;
    }
    const std::string sLength = request.get_header_value("Content-Length");
    const bool bNumber = !sLength.empty() && sLength.size() <= 20 &&
                         sLength.find_first_not_of("0123456789") == std::string::npos;
    if (bNumber && std::stoull(sLength) <= MAX_BODY) {
        return httplib::Server::HandlerResponse::Unhandled;
    }
    response.set_header("Connection", "close");
    Answer(response, bNumber ? 413 : 400,
           Error(bNumber ? "the body is longer than " + std::to_string(MAX_BODY) + " bytes"
                         : "Content-Length is not a number of bytes"));
    return httplib::Server::HandlerResponse::Handled;
}


// A framing header with an extension length of 1, which no peer accepts.
const std::vector<unsigned char> BAD_FRAMING = {0x02, 0x01, 0x00, 0x00};
// A framed, uncompressed FTDC header that claims 16 content bytes and has none.
const std::vector<unsigned char> BAD_FTDC_LENGTH = {
    0x02, 0x00, 0x00, 0x16,                          // framing: type 2, 22 bytes
    0x01, 0x00,                                      // compression: FTDC, method 0
    0x01, 'L',  0x00, 0x00, 0x00, 0x00, 0x50, 0x00,  // version, chain, series 0, TID 0x5000
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10,  // number 0, 0 fields, content length 16
    0x00, 0x00, 0x00, 0x00};                         // request id

bool OnOff(const std::string &sWord, bool *pOn) {
    if (sWord == "on" || sWord == "off") {
        *pOn = sWord == "on";
        return true;
    }
    return false;
}

bool Number(const std::string &sWord, long long *pValue) {
    std::istringstream text(sWord);
    return static_cast<bool>(text >> *pValue) && text.eof();
}

json Sessions(CFrontServer &server) {
    json sessions = json::array();
    for (const TFrontSessionInfo &info : server.GetSessions()) {
        sessions.push_back({{"id", info.nId}, {"peer", info.sPeer}, {"user", info.sUser}});
    }
    return json{{"ok", true}, {"sessions", sessions}};
}

// Runs on the server's thread.
json Run(CFrontServer &server, const std::vector<std::string> &words) {
    const std::string &sCommand = words[0];
    const size_t nArgs = words.size() - 1;
    bool bOn = false;
    long long nValue = 0;
    std::string sError;
    if (sCommand == "help") {
        return json{{"ok", true}, {"help", AdminHelp()}};
    }
    if (sCommand == "sessions" && nArgs == 0) {
        return Sessions(server);
    }
    if (sCommand == "close" && nArgs == 1 && words[1] == "all") {
        server.CloseAll();
        return json{{"ok", true}};
    }
    if ((sCommand == "close" || sCommand == "bad-framing" || sCommand == "bad-length" ||
         sCommand == "gap" || sCommand == "repeat") &&
        nArgs == 1) {
        if (!Number(words[1], &nValue) || nValue < 0) {
            return Error(Quoted(words[1]) + " is not a session id (see 'sessions')");
        }
        const unsigned int nId = static_cast<unsigned int>(nValue);
        bool bDone = false;
        if (sCommand == "close") {
            bDone = server.CloseSession(nId);
        } else if (sCommand == "bad-framing" || sCommand == "bad-length") {
            bDone = server.SendRaw(nId, sCommand == "bad-framing" ? BAD_FRAMING : BAD_FTDC_LENGTH);
        } else {
            bDone = server.SendOutOfSequence(nId, sCommand == "gap" ? 2 : 0);
        }
        return bDone ? json{{"ok", true}} : Error("no such session (or not logged in)");
    }
    if ((sCommand == "silence" || sCommand == "heartbeats" || sCommand == "compress" ||
         sCommand == "accept" || sCommand == "market-data" || sCommand == "market-maker") &&
        nArgs == 1 && OnOff(words[1], &bOn)) {
        if (sCommand == "silence") {
            server.SetSilent(bOn);
        } else if (sCommand == "heartbeats") {
            server.SetHeartbeats(bOn);
        } else if (sCommand == "compress") {
            server.SetCompressed(bOn);
        } else if (sCommand == "market-data") {
            server.GetExchange().SetMarketData(bOn);
        } else if (sCommand == "market-maker") {
            server.SwitchMarketMaker(bOn);
        } else if (!server.SetAccepting(bOn, &sError)) {
            return Error(sError);
        }
        return json{{"ok", true}};
    }
    if (sCommand == "delay" && nArgs == 1 && Number(words[1], &nValue) && nValue >= 0 &&
        nValue <= 600000) {
        server.SetDelay(static_cast<int>(nValue));
        return json{{"ok", true}};
    }
    if (sCommand == "trading-day" && nArgs == 1) {
        std::string sWhy;
        if (!IsTradingDay(words[1])) {
            return Error(Quoted(words[1]) + " is not a date YYYYMMDD");
        }
        if (!server.GetExchange().MayStartNewDay(words[1], &sWhy)) {
            return Error(sWhy);
        }
        server.NewTradingDay(words[1]);
        return json{{"ok", true}, {"trading_day", words[1]}};
    }
    if ((sCommand == "halt" || sCommand == "resume") && nArgs == 1) {
        return server.GetExchange().SetInstrumentTrading(words[1], sCommand == "resume")
                   ? json{{"ok", true}}
                   : Error("unknown instrument " + Quoted(words[1]));
    }
    if ((sCommand == "deposit" || sCommand == "withdraw") && nArgs == 3) {
        std::istringstream text(words[3]);
        double dAmount = 0;
        if (!(text >> dAmount) || !text.eof() || !(dAmount > 0) || dAmount > 1e15) {
            return Error(Quoted(words[3]) + " is not an amount above 0");
        }
        return server.GetExchange().Deposit(words[1], words[2],
                                            sCommand == "deposit" ? dAmount : -dAmount)
                   ? json{{"ok", true}}
                   : Error("unknown investor, or less available than the withdrawal");
    }
    return Error("unknown command or wrong arguments: " + Quoted(sCommand) + " (try 'help')");
}

bool IsLoopback(const std::string &sHost) {
    unsigned int nAddress = 0;
    // Addresses are in network order: the first byte is the first octet.
    return OsParseIpv4(sHost.c_str(), &nAddress) &&
           reinterpret_cast<const unsigned char *>(&nAddress)[0] == 127;
}

}  // namespace

// Values nested deeper than MAX_DEPTH are not kept (the parser itself keeps
// no recursion).
bool CommandWords(const std::string &sBody, std::vector<std::string> *pWords, std::string *pError) {
    bool bTooDeep = false;
    const json body = json::parse(
        sBody,
        [&bTooDeep](int nDepth, json::parse_event_t, json &) {
            bTooDeep = bTooDeep || nDepth > MAX_DEPTH;
            return !bTooDeep;
        },
        false);
    if (bTooDeep) {
        *pError = "the request nests deeper than " + std::to_string(MAX_DEPTH) + " levels";
        return false;
    }
    if (body.is_object() && body.contains("line") && body["line"].is_string()) {
        *pWords = SplitCommand(body["line"].get<std::string>());
        return true;
    }
    if (!body.is_object() || !body.contains("command") || !body["command"].is_string()) {
        *pError = "expected {\"command\": ..., \"args\": [...]} or {\"line\": ...}";
        return false;
    }
    pWords->push_back(body["command"].get<std::string>());
    if (!body.contains("args")) {
        return true;
    }
    if (!body["args"].is_array()) {
        *pError = "\"args\" is not an array of strings";
        return false;
    }
    for (const json &arg : body["args"]) {
        if (!arg.is_string()) {
            *pError = "every argument is a string";
            return false;
        }
        pWords->push_back(arg.get<std::string>());
    }
    return true;
}

const char *AdminHelp() {
    return "sessions                      list the connections: id, peer, user\n"
           "close <id>|all                close one connection, or all\n"
           "silence on|off                read requests but answer none\n"
           "heartbeats on|off             stop or restart the heartbeats to clients\n"
           "delay <ms>                    answer every request that much later (0: at once)\n"
           "accept on|off                 refuse new connections, or accept them again\n"
           "compress on|off               compress packages sent from now on (method 3)\n"
           "bad-framing <id>              send a framing header no peer accepts\n"
           "bad-length <id>               send an FTDC header with a wrong content length\n"
           "gap <id>                      send a private-topic package that skips a number\n"
           "repeat <id>                   send a private-topic package with a number again\n"
           "trading-day <YYYYMMDD>        start a new trading day (clients are closed)\n"
           "market-data on|off            publish market data updates on the public topic\n"
           "market-maker on|off           start or stop the market maker (its orders cancelled)\n"
           "halt <instrument>             halt an instrument (orders refused)\n"
           "resume <instrument>           let an instrument trade again\n"
           "deposit <broker> <investor> <amount>\n"
           "withdraw <broker> <investor> <amount>\n"
           "help                          this list\n";
}

std::vector<std::string> SplitCommand(const std::string &sLine) {
    std::vector<std::string> words;
    std::istringstream text(sLine);
    std::string sWord;
    while (text >> sWord) {
        words.push_back(sWord);
    }
    return words;
}

json RunAdminCommand(CFrontServer &server, const std::vector<std::string> &words) {
    if (words.empty()) {
        return Error("empty command (try 'help')");
    }
    json answer;
    server.Execute([&] { answer = Run(server, words); });
    return answer;
}

CAdminHttp::CAdminHttp(CFrontServer *pServer) : m_pServer(pServer), m_nPort(0) {}

CAdminHttp::~CAdminHttp() {
    Stop();
}

bool CAdminHttp::Start(const std::string &sHost, int nPort, std::string *pError) {
    if (!IsLoopback(sHost)) {
        *pError = "the admin interface listens on loopback only (127.x.x.x), not '" + sHost + "'";
        return false;
    }
    m_pHttp.reset(new httplib::Server);
    m_pHttp->new_task_queue = [] { return new CAdminWorkers; };
    m_pHttp->set_payload_max_length(MAX_BODY);
    m_pHttp->set_read_timeout(TIMEOUT_SECONDS);
    m_pHttp->set_write_timeout(TIMEOUT_SECONDS);
    // A connection that has sent nothing when a worker takes it up is closed
    // within about 10 ms: idle connections do not hold the workers.
    m_pHttp->set_keep_alive_timeout(0);
    m_pHttp->set_pre_routing_handler(CheckLength);
    AddRoutes();
    m_nPort = nPort == 0 ? m_pHttp->bind_to_any_port(sHost.c_str())
                         : (m_pHttp->bind_to_port(sHost.c_str(), nPort) ? nPort : -1);
    if (m_nPort <= 0) {
        *pError =
            "cannot listen on " + sHost + ":" + std::to_string(nPort) + " for the admin interface";
        m_pHttp.reset();
        m_pDashboard.reset();
        return false;
    }
    m_thread = std::thread([this] { m_pHttp->listen_after_bind(); });
    // A stop before the loop has begun would be lost: wait for it to run.
    while (!m_pHttp->is_running()) {
        std::this_thread::yield();
    }
    return true;
}

void CAdminHttp::AddRoutes() {
    m_pDashboard.reset(new CDashboard(m_pServer));
    m_pDashboard->Route(*m_pHttp);
    m_pHttp->Get("/sessions", [this](const httplib::Request &, httplib::Response &response) {
        Answer(response, 200, RunAdminCommand(*m_pServer, {"sessions"}));
    });
    m_pHttp->Post("/command", [this](const httplib::Request &request, httplib::Response &response) {
        if (RefuseOtherSites(request, &response)) {
            return;
        }
        std::vector<std::string> words;
        std::string sError;
        if (!CommandWords(request.body, &words, &sError)) {
            Answer(response, 400, Error(sError));
            return;
        }
        const json answer = RunAdminCommand(*m_pServer, words);
        Answer(response, answer["ok"].get<bool>() ? 200 : 400, answer);
    });
}

void CAdminHttp::Stop() {
    if (m_pHttp != nullptr) {
        // The dashboard's event streams end first: they hold server threads.
        m_pDashboard->Stop();
        m_pHttp->stop();
        m_thread.join();
        m_pHttp.reset();
        m_pDashboard.reset();
    }
}
