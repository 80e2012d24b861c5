/*
 * Takes administration commands as lists of words, runs them against the front server and answers
 * in JSON. RunAdminCommand passes the words to Run through the server's Execute; Run tries one
 * command after another by name, argument count and argument form, and what matches none ends in a
 * common error. CAdminHttp puts this behind HTTP routes and owns the HTTP server, the dashboard
 * and the listening thread. Start creates these and binds the port before the thread begins, and
 * Stop ends the streams, the loop and the thread before it frees anything.
 */
#include "simadmin.h"

#include <httplib.h>

#include <sstream>

#include "admin/dashboard.h"
#include "admin/sitecheck.h"
#include "frontserver.h"
#include "platform/ossocket.h"
#include "simconfig.h"

namespace {

using nlohmann::json;

json Error(const std::string &sText) {
    return json{{"ok", false}, {"error", sText}};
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
    // Only these two lower-case words count; with another word *pOn is left as it was.
    if (sWord == "on" || sWord == "off") {
        *pOn = sWord == "on";
        return true;
    }
    return false;
}

bool Number(const std::string &sWord, long long *pValue) {
    std::istringstream text(sWord);
    // The number must use up the whole word: "12" leaves the stream at its end, "12x" does not. A
    // value too large for long long fails the read. Negative numbers pass, so callers check the
    // range themselves.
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
    // Needs at least one word; RunAdminCommand refuses an empty list before coming here.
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
    // Has to stand before the general "close" below, which would refuse "all" because it is not a
    // number.
    if (sCommand == "close" && nArgs == 1 && words[1] == "all") {
        server.CloseAll();
        return json{{"ok", true}};
    }
    if ((sCommand == "close" || sCommand == "bad-framing" || sCommand == "bad-length" ||
         sCommand == "gap" || sCommand == "repeat") &&
        nArgs == 1) {
        if (!Number(words[1], &nValue) || nValue < 0) {
            return Error("'" + words[1] + "' is not a session id (see 'sessions')");
        }
        const unsigned int nId = static_cast<unsigned int>(nValue);
        bool bDone = false;
        if (sCommand == "close") {
            bDone = server.CloseSession(nId);
        } else if (sCommand == "bad-framing" || sCommand == "bad-length") {
            bDone = server.SendRaw(nId, sCommand == "bad-framing" ? BAD_FRAMING : BAD_FTDC_LENGTH);
        } else {
            // "gap" and "repeat" differ only in this argument: 2 for the package that skips a
            // number, 0 for the one that repeats it.
            bDone = server.SendOutOfSequence(nId, sCommand == "gap" ? 2 : 0);
        }
        return bDone ? json{{"ok", true}} : Error("no such session (or not logged in)");
    }
    // OnOff comes last in the condition, so a known switch with another word than on or off falls
    // through to the common error at the end.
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
            // Only "accept" gets this far, by elimination, and it is the one switch here that can
            // fail. A word added to the outer condition needs a branch of its own above, or it
            // would change accepting.
            return Error(sError);
        }
        return json{{"ok", true}};
    }
    // The upper limit of 600000 ms is ten minutes; it also keeps the cast to int below from
    // cutting the value.
    if (sCommand == "delay" && nArgs == 1 && Number(words[1], &nValue) && nValue >= 0 &&
        nValue <= 600000) {
        server.SetDelay(static_cast<int>(nValue));
        return json{{"ok", true}};
    }
    if (sCommand == "trading-day" && nArgs == 1) {
        std::string sWhy;
        if (!IsTradingDay(words[1])) {
            return Error("'" + words[1] + "' is not a date YYYYMMDD");
        }
        // The exchange may refuse the day, with its reason in sWhy. It is asked first, so that a
        // refused day changes nothing on the server.
        if (!server.GetExchange().MayStartNewDay(words[1], &sWhy)) {
            return Error(sWhy);
        }
        server.NewTradingDay(words[1]);
        return json{{"ok", true}, {"trading_day", words[1]}};
    }
    if ((sCommand == "halt" || sCommand == "resume") && nArgs == 1) {
        return server.GetExchange().SetInstrumentTrading(words[1], sCommand == "resume")
                   ? json{{"ok", true}}
                   : Error("unknown instrument '" + words[1] + "'");
    }
    if ((sCommand == "deposit" || sCommand == "withdraw") && nArgs == 3) {
        std::istringstream text(words[3]);
        double dAmount = 0;
        // Written as !(dAmount > 0) so that a value that is not a number is refused too. As in
        // Number, nothing may be left over after the amount.
        if (!(text >> dAmount) || !text.eof() || !(dAmount > 0) || dAmount > 1e15) {
            return Error("'" + words[3] + "' is not an amount above 0");
        }
        // A withdrawal is a deposit with the sign turned: withdrawing 500 passes -500.
        return server.GetExchange().Deposit(words[1], words[2],
                                            sCommand == "deposit" ? dAmount : -dAmount)
                   ? json{{"ok", true}}
                   : Error("unknown investor, or less available than the withdrawal");
    }
    return Error("unknown command or wrong arguments: '" + sCommand + "' (try 'help')");
}

bool IsLoopback(const std::string &sHost) {
    unsigned int nAddress = 0;
    // Addresses are in network order: the first byte is the first octet.
    return OsParseIpv4(sHost.c_str(), &nAddress) &&
           reinterpret_cast<const unsigned char *>(&nAddress)[0] == 127;
}

}  // namespace

const char *AdminHelp() {
    // Kept by hand beside Run: a command added there needs its line here.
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
    // Any run of blanks separates words, so a blank line gives an empty list. There is no quoting:
    // an argument with a blank in it can only come through "args" of POST /command.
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
    // answer is captured by reference and read on the next line, so this depends on Execute
    // returning only after the function has run.
    server.Execute([&] { answer = Run(server, words); });
    return answer;
}

CAdminHttp::CAdminHttp(CFrontServer *pServer) : m_pServer(pServer), m_nPort(0) {}

CAdminHttp::~CAdminHttp() {
    // Destroying a std::thread that is still joinable ends the process, so the loop is stopped and
    // joined here if the owner has not done so.
    Stop();
}

bool CAdminHttp::Start(const std::string &sHost, int nPort, std::string *pError) {
    // Checked before anything is created, so a refused host leaves the object as it was.
    if (!IsLoopback(sHost)) {
        *pError = "the admin interface listens on loopback only (127.x.x.x), not '" + sHost + "'";
        return false;
    }
    m_pHttp.reset(new httplib::Server);
    m_pDashboard.reset(new CDashboard(m_pServer));
    m_pDashboard->Route(*m_pHttp);
    m_pHttp->Get("/sessions", [this](const httplib::Request &, httplib::Response &response) {
        response.set_content(RunAdminCommand(*m_pServer, {"sessions"}).dump(), "application/json");
    });
    m_pHttp->Post("/command", [this](const httplib::Request &request, httplib::Response &response) {
        // Asked for here because commands change the simulator; GET /sessions above only lists.
        if (RefuseOtherSites(request, &response)) {
            return;
        }
        // With false as the third argument, bad JSON gives a discarded value instead of an
        // exception. That value is no object, so it ends in the 400 answer below.
        const json body = json::parse(request.body, nullptr, false);
        std::vector<std::string> words;
        if (body.is_object() && body.contains("line") && body["line"].is_string()) {
            words = SplitCommand(body["line"].get<std::string>());
        } else if (body.is_object() && body.contains("command") && body["command"].is_string()) {
            words.push_back(body["command"].get<std::string>());
            if (body.contains("args") && body["args"].is_array()) {
                for (const json &arg : body["args"]) {
                    // Arguments that are not strings are passed as their JSON text, so [3] works
                    // like ["3"].
                    words.push_back(arg.is_string() ? arg.get<std::string>() : arg.dump());
                }
            }
        } else {
            response.status = 400;
            response.set_content(Error("expected {\"command\": ..., \"args\": [...]}").dump(),
                                 "application/json");
            return;
        }
        const json answer = RunAdminCommand(*m_pServer, words);
        // The lookup on a const json needs the key to exist, so each answer Run builds must carry
        // "ok".
        response.status = answer["ok"].get<bool>() ? 200 : 400;
        response.set_content(answer.dump(), "application/json");
    });
    // Both ways to bind are brought to one result: the port, or a value not above 0 on failure.
    m_nPort = nPort == 0 ? m_pHttp->bind_to_any_port(sHost.c_str())
                         : (m_pHttp->bind_to_port(sHost.c_str(), nPort) ? nPort : -1);
    if (m_nPort <= 0) {
        *pError =
            "cannot listen on " + sHost + ":" + std::to_string(nPort) + " for the admin interface";
        // Stop goes by m_pHttp, so clearing it keeps a later Stop from joining a thread that was
        // not started.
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

void CAdminHttp::Stop() {
    // Makes a second Stop, or one without a successful Start, do nothing.
    if (m_pHttp != nullptr) {
        // The dashboard's event streams end first: they hold server threads.
        m_pDashboard->Stop();
        m_pHttp->stop();
        // The thread uses *m_pHttp until its loop returns, so the join must come before the
        // resets.
        m_thread.join();
        m_pHttp.reset();
        m_pDashboard.reset();
    }
}
