// The simulator's dashboard, served by the admin HTTP server beside its JSON
// commands: GET / is the page (its script, style and chart compiled into the
// program), GET /dashboard/events the live views as server-sent events
// (?user=broker/user for one user's part), GET /dashboard/views the same
// views once as JSON, POST /dashboard/command an admin command from the
// page's controls. Every POST carries the token that this run made and put in
// the page (header X-Ovix-Token); requests of other sites are refused.
// The views are taken on the server's thread only while a page watches.
#pragma once

#include <memory>
#include <string>

class CDashboardCapture;
class CDashboardStream;
class CFrontServer;

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

class CDashboard {
public:
    // The server must run (Start) for as long as the dashboard lives, and the
    // HTTP server's threads must have ended before it goes.
    explicit CDashboard(CFrontServer *pServer);
    ~CDashboard();
    CDashboard(const CDashboard &) = delete;
    CDashboard &operator=(const CDashboard &) = delete;

    // Adds the dashboard's routes to the HTTP server.
    void Route(httplib::Server &http);
    // Ends the event streams (before the HTTP server stops: each holds one
    // of its threads) and the answer times' recording.
    void Stop();
    const std::string &GetToken() const { return m_sToken; }

private:
    void ServePage(httplib::Response *pResponse) const;
    void ServeEvents(const httplib::Request &request, httplib::Response *pResponse);
    void ServeViews(const httplib::Request &request, httplib::Response *pResponse);
    void RunCommand(const httplib::Request &request, httplib::Response *pResponse);
    bool HasToken(const httplib::Request &request) const;

    CFrontServer *m_pServer;
    const std::string m_sToken;
    std::unique_ptr<CDashboardCapture> m_pCapture;  // the server's thread only
    std::unique_ptr<CDashboardStream> m_pStream;
    bool m_bStopped = false;
};
