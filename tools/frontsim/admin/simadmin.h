// The simulator's administration: one command language for the HTTP + JSON
// interface on loopback and for lines on standard input ("sessions",
// "close 3", "silence on", "trading-day 20270105" ...; "help" lists them).
// Commands run on the server's thread; the HTTP server has its own threads.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

class CDashboard;
class CFrontServer;

namespace httplib {
class Server;
}

// Runs one command given as words; the answer is {"ok": true, ...} or
// {"ok": false, "error": "..."}.
nlohmann::json RunAdminCommand(CFrontServer &server, const std::vector<std::string> &words);
// The command words of a line on standard input.
std::vector<std::string> SplitCommand(const std::string &sLine);
// The text of "help".
const char *AdminHelp();

// POST /command with {"command": "close", "args": ["3"]} (or {"line": "close 3"}),
// GET /sessions; loopback addresses only. The dashboard (admin/dashboard.h)
// is served beside them, from GET /.
class CAdminHttp {
public:
    explicit CAdminHttp(CFrontServer *pServer);
    ~CAdminHttp();
    // Listens (port 0: one the system picks); false with the reason.
    bool Start(const std::string &sHost, int nPort, std::string *pError);
    void Stop();
    int GetPort() const { return m_nPort; }

private:
    CFrontServer *m_pServer;
    std::unique_ptr<httplib::Server> m_pHttp;
    std::unique_ptr<CDashboard> m_pDashboard;
    std::thread m_thread;
    int m_nPort;
};
