/*
 * Ties the dashboard's parts to the HTTP server and the simulator. The constructor makes the token
 * and the capture, hooks the capture to the server's answer observer and creates the stream last,
 * since the stream's callback uses the capture. Requests run on HTTP threads, which reach the
 * capture only through CFrontServer::Execute and make the views themselves from the finished copy.
 * Each route goes on only when RefuseOtherSites returned false, and a command must also bring back
 * the token that ServePage wrote into the page.
 */
#include "dashboard.h"

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <random>
#include <vector>

#include "dashboardassets.h"
#include "dashboardsnapshot.h"
#include "dashboardstream.h"
#include "dashboardviews.h"
#include "frontserver.h"
#include "simadmin.h"
#include "sitecheck.h"

namespace {

using nlohmann::json;

const int INTERVAL_MS = 250;  // at most four updates a second to each page
const int MAX_PAGES = 4;      // pages watching at once; the rest of the threads serve commands
// An idle stream wakes this often to write something, so a page closed while nothing changes may
// keep its place among MAX_PAGES for about 15 seconds.
const int KEEP_ALIVE_MS = 15000;
const char TOKEN_MARK[] = "{{TOKEN}}";

// 128 bits from the system's random source, as hex.
std::string NewToken() {
    std::random_device random;
    std::string sToken;
    const char HEX[] = "0123456789abcdef";
    for (int i = 0; i < 16; i++) {
        // Only the low byte of each draw is used, high digit first: 0x3A adds "3a", so 16 rounds
        // give 32 characters.
        const unsigned int nByte = random() & 0xFF;
        sToken += HEX[nByte >> 4];
        sToken += HEX[nByte & 0xF];
    }
    return sToken;
}

// Compares without leaving the time to tell how much matched.
bool SameText(const std::string &sA, const std::string &sB) {
    if (sA.size() != sB.size()) {
        return false;
    }
    // Each pair's differing bits are gathered with OR, so the loop runs to the end wherever the
    // first mismatch lies: 'a' against 'c' leaves 0x02, and no later match clears it.
    unsigned char nDiffer = 0;
    for (size_t i = 0; i < sA.size(); i++) {
        nDiffer |= static_cast<unsigned char>(sA[i] ^ sB[i]);
    }
    return nDiffer == 0;
}

// {"command": "deposit", "args": ["0001", "90001", "100"]}: every word a string.
bool CommandWords(const json &body, std::vector<std::string> *pWords) {
    // A body that doesn't parse arrives as a discarded value, which is no object and stops here.
    // The order matters: contains must come before the [] on a const value, which needs the key to
    // exist.
    if (!body.is_object() || !body.contains("command") || !body["command"].is_string()) {
        return false;
    }
    // A missing "args" counts as an empty list, but null or a number in its place is refused.
    const json args = body.value("args", json::array());
    if (!args.is_array()) {
        return false;
    }
    // The words may be left half filled when a later argument is refused, so the caller may use
    // them only after true. The vector must come in empty, because the last line tests its front
    // as the command.
    pWords->push_back(body["command"].get<std::string>());
    for (const json &arg : args) {
        if (!arg.is_string()) {
            return false;
        }
        pWords->push_back(arg.get<std::string>());
    }
    return !pWords->front().empty();
}

void Answer(httplib::Response *pResponse, int nStatus, const json &body) {
    pResponse->status = nStatus;
    pResponse->set_content(DumpJson(body), "application/json");
}

// The page's script, style and images come from here alone, and no page of
// another site may frame it.
void SetPageHeaders(httplib::Response *pResponse) {
    pResponse->set_header("Content-Security-Policy",
                          "default-src 'none'; script-src 'self'; style-src 'self'; "
                          "img-src 'self'; connect-src 'self'; frame-ancestors 'none'; "
                          "base-uri 'none'; form-action 'none'");
    pResponse->set_header("X-Content-Type-Options", "nosniff");
    // The page holds this run's token; a copy cached from an earlier run would send the old one
    // and have its commands refused.
    pResponse->set_header("Cache-Control", "no-store");
}

}  // namespace

CDashboard::CDashboard(CFrontServer *pServer)
    : m_pServer(pServer), m_sToken(NewToken()), m_pCapture(new CDashboardCapture) {
    // The observer and the stream hold the capture by bare pointer. That holds because Stop
    // unhooks the observer, and m_pStream, declared after m_pCapture, is destroyed before it.
    CDashboardCapture *pCapture = m_pCapture.get();
    m_pServer->Execute([this, pCapture] {
        m_pServer->SetAnswerObserver(
            [pCapture](unsigned int nMicroseconds) { pCapture->RecordAnswer(nMicroseconds); });
    });
    // Called on the stream's thread. The inner lambda refers to this call's arguments, so it
    // relies on Execute returning only after the work has run.
    m_pStream.reset(new CDashboardStream(
        [this, pCapture](const std::set<std::string> &users, TDashboardSnapshot *pSnapshot) {
            m_pServer->Execute([&] { pCapture->Take(*m_pServer, users, pSnapshot); });
        },
        INTERVAL_MS, MAX_PAGES));
}

CDashboard::~CDashboard() {
    Stop();
}

void CDashboard::Stop() {
    // The destructor calls Stop again after an explicit one; the flag makes that second call do
    // nothing. It is a plain bool, so calls must not overlap.
    if (m_bStopped) {
        return;
    }
    m_bStopped = true;
    // The stream itself stays until the dashboard goes: the HTTP threads
    // that served its pages may still be leaving it.
    m_pStream->Stop();
    m_pServer->Execute([this] { m_pServer->SetAnswerObserver(nullptr); });
}

void CDashboard::Route(httplib::Server &http) {
    http.Get("/", [this](const httplib::Request &request, httplib::Response &response) {
        if (!RefuseOtherSites(request, &response)) {
            ServePage(&response);
        }
    });
    http.Get("/dashboard/events",
             [this](const httplib::Request &request, httplib::Response &response) {
                 if (!RefuseOtherSites(request, &response)) {
                     ServeEvents(request, &response);
                 }
             });
    http.Get("/dashboard/views",
             [this](const httplib::Request &request, httplib::Response &response) {
                 if (!RefuseOtherSites(request, &response)) {
                     ServeViews(request, &response);
                 }
             });
    http.Post("/dashboard/command",
              [this](const httplib::Request &request, httplib::Response &response) {
                  if (!RefuseOtherSites(request, &response)) {
                      RunCommand(request, &response);
                  }
              });
    for (size_t i = 0; i < DASHBOARD_ASSET_COUNT; i++) {
        // Refers to the element of the global array, not to a loop variable, so the handler can
        // keep it after the loop has ended.
        const TDashboardAsset &asset = DASHBOARD_ASSETS[i];
        http.Get(asset.pszPath,
                 [&asset](const httplib::Request &request, httplib::Response &response) {
                     if (!RefuseOtherSites(request, &response)) {
                         SetPageHeaders(&response);
                         response.set_content(reinterpret_cast<const char *>(asset.pData),
                                              asset.nSize, asset.pszType);
                     }
                 });
    }
}

void CDashboard::ServePage(httplib::Response *pResponse) const {
    std::string sPage(reinterpret_cast<const char *>(DASHBOARD_PAGE.pData), DASHBOARD_PAGE.nSize);
    const size_t nMark = sPage.find(TOKEN_MARK);
    if (nMark != std::string::npos) {
        // The size counts the closing zero, so 10 - 1 = 9 characters are replaced. Only the first
        // mark is filled in; a page without one is sent unchanged.
        sPage.replace(nMark, sizeof(TOKEN_MARK) - 1, m_sToken);
    }
    SetPageHeaders(pResponse);
    pResponse->set_content(sPage, DASHBOARD_PAGE.pszType);
}

void CDashboard::ServeEvents(const httplib::Request &request, httplib::Response *pResponse) {
    std::shared_ptr<CDashboardStream::TWatcher> pWatcher =
        m_pStream->Watch(request.get_param_value("user"));
    if (pWatcher == nullptr) {
        Answer(pResponse, 503,
               {{"ok", false},
                {"error", "as many dashboard pages as allowed are open (" +
                              std::to_string(MAX_PAGES) + "); close one"}});
        return;
    }
    CDashboardStream *pStream = m_pStream.get();
    pResponse->set_header("Cache-Control", "no-store");
    // httplib calls the provider again and again on the request's thread until it returns false,
    // and each call may block in Next. Both lambdas share ownership of the watcher, and the second
    // one, run when the response ends, gives its place back.
    pResponse->set_chunked_content_provider(
        "text/event-stream",
        [pStream, pWatcher](size_t, httplib::DataSink &sink) {
            std::string sEvents;
            if (!sink.is_writable() || !pStream->Next(*pWatcher, KEEP_ALIVE_MS, &sEvents)) {
                return false;
            }
            // A comment line now and then finds a page that has gone.
            if (sEvents.empty()) {
                sEvents = ":\n\n";
            }
            return sink.write(sEvents.data(), sEvents.size());
        },
        [pStream, pWatcher](bool) { pStream->Forget(pWatcher); });
}

void CDashboard::ServeViews(const httplib::Request &request, httplib::Response *pResponse) {
    const std::string sUser = request.get_param_value("user");
    TDashboardSnapshot snapshot;
    // Works without a watcher and outside the MAX_PAGES limit, but is a full take: it also moves
    // the capture's index and order rate forward. A user that isn't configured gets no part in the
    // snapshot.
    m_pServer->Execute([&] { m_pCapture->Take(*m_pServer, {sUser}, &snapshot); });
    json views = json::object();
    for (auto &view : MakeDashboardViews(snapshot, sUser)) {
        views[view.first] = std::move(view.second);
    }
    Answer(pResponse, 200, views);
}

bool CDashboard::HasToken(const httplib::Request &request) const {
    return SameText(request.get_header_value("X-Ovix-Token"), m_sToken);
}

void CDashboard::RunCommand(const httplib::Request &request, httplib::Response *pResponse) {
    // Checked before the body is parsed, so a request without the token gets 403 whatever it
    // contains.
    if (!HasToken(request)) {
        Answer(pResponse, 403,
               {{"ok", false}, {"error", "missing or wrong X-Ovix-Token (reload the page)"}});
        return;
    }
    std::vector<std::string> words;
    if (!CommandWords(json::parse(request.body, nullptr, false), &words)) {
        Answer(pResponse, 400,
               {{"ok", false},
                {"error", "expected {\"command\": \"...\", \"args\": [\"...\", ...]}"}});
        return;
    }
    // The command comes first and its arguments follow: "deposit", "0001", "90001", "100". The
    // answer must hold a boolean "ok", which decides between 200 and 400.
    const json answer = RunAdminCommand(*m_pServer, words);
    Answer(pResponse, answer["ok"].get<bool>() ? 200 : 400, answer);
}
