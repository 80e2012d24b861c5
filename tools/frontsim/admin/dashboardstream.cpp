/*
 * One publishing thread feeds the HTTP threads that wait in Next, with one lock and one condition
 * variable between them. Publish compares each view's text with the watcher's sent copy and puts
 * changed ones in pending, which Next turns into event text and empties. A watcher's life is
 * Watch, repeated calls of Next, then Forget, which frees its place. The capture and the making of
 * views run without the lock, so they don't hold up those calls.
 */
#include "dashboardstream.h"

#include <chrono>

#include "dashboardsnapshot.h"
#include "dashboardviews.h"

struct CDashboardStream::TWatcher {
    std::string sUser;
    std::map<std::string, std::string> sent;     // view -> its JSON as last handed out
    // A newer text replaces one still waiting, so three changes of a view between two calls of
    // Next go out as one event.
    std::map<std::string, std::string> pending;  // view -> its JSON, not yet handed out
};

// The thread starts in the initialiser list, so m_thread must stay the last member: Run uses the
// lock and the flags at once.
CDashboardStream::CDashboardStream(Capture capture, int nIntervalMs, int nMaxWatchers)
    : m_capture(std::move(capture)),
      m_nIntervalMs(nIntervalMs),
      m_nMaxWatchers(static_cast<size_t>(nMaxWatchers)),
      m_thread([this] { Run(); }) {}

CDashboardStream::~CDashboardStream() {
    Stop();
}

void CDashboardStream::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bStopped = true;
    }
    m_changed.notify_all();
    // Joined after the lock is released, as Run needs it to leave its loop. A Publish under way is
    // finished first, so the capture must still work during Stop. A second call finds nothing to
    // join.
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

std::shared_ptr<CDashboardStream::TWatcher> CDashboardStream::Watch(const std::string &sUser) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bStopped || m_watchers.size() >= m_nMaxWatchers) {
        return nullptr;
    }
    std::shared_ptr<TWatcher> pWatcher(new TWatcher);
    pWatcher->sUser = sUser;
    m_watchers.insert(pWatcher);
    m_bNewWatcher = true;
    m_changed.notify_all();
    return pWatcher;
}

void CDashboardStream::Forget(const std::shared_ptr<TWatcher> &pWatcher) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_watchers.erase(pWatcher);
}

bool CDashboardStream::Next(TWatcher &watcher, int nTimeoutMs, std::string *pEvents) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait_for(guard, std::chrono::milliseconds(nTimeoutMs),
                       [&] { return m_bStopped || !watcher.pending.empty(); });
    if (m_bStopped) {
        return false;
    }
    pEvents->clear();
    // A blank line ends each event, so the JSON text must hold no line breaks of its own.
    for (const auto &view : watcher.pending) {
        *pEvents += "event: " + view.first + "\ndata: " + view.second + "\n\n";
    }
    watcher.pending.clear();
    return true;
}

void CDashboardStream::Run() {
    std::unique_lock<std::mutex> guard(m_lock);
    while (!m_bStopped) {
        // Asleep while nobody watches; then a snapshot each interval, and one
        // at once for a new watcher.
        m_changed.wait(guard, [this] { return m_bStopped || !m_watchers.empty(); });
        if (m_bStopped) {
            break;
        }
        // Cleared before Publish, not after: a watcher that arrives meanwhile sets it again, and
        // the wait below then ends at once.
        m_bNewWatcher = false;
        // Publish takes the same lock itself, and a std::mutex can't be locked twice by one
        // thread.
        guard.unlock();
        Publish();
        guard.lock();
        m_changed.wait_for(guard, std::chrono::milliseconds(m_nIntervalMs),
                           [this] { return m_bStopped || m_bNewWatcher; });
    }
}

void CDashboardStream::Publish() {
    std::set<std::string> users;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Pages watching the same user share one entry, so that user's views are made once.
        for (const auto &pWatcher : m_watchers) {
            users.insert(pWatcher->sUser);
        }
    }
    TDashboardSnapshot snapshot;
    m_capture(users, &snapshot);
    // The views of each user, as text, made outside the lock.
    std::map<std::string, std::map<std::string, std::string>> texts;
    for (const std::string &sUser : users) {
        for (const auto &view : MakeDashboardViews(snapshot, sUser)) {
            texts[sUser][view.first] = DumpJson(view.second);
        }
    }
    bool bAny = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto &pWatcher : m_watchers) {
            auto it = texts.find(pWatcher->sUser);
            if (it == texts.end()) {
                continue;  // came after the snapshot: served at the next one
            }
            for (const auto &view : it->second) {
                std::string &sSent = pWatcher->sent[view.first];
                // Sent is updated when a view is queued, not when it is delivered, so a view going
                // from A to B and back to A before Next is left pending as A.
                if (sSent != view.second) {
                    sSent = view.second;
                    pWatcher->pending[view.first] = view.second;
                    bAny = true;
                }
            }
        }
    }
    if (bAny) {
        m_changed.notify_all();
    }
}
