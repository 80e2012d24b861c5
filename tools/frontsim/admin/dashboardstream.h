// The dashboard's live updates: while at least one page watches, a thread of
// its own takes a snapshot every interval (on the server's thread, through
// the capture given), makes the views of each watched user and hands every
// watcher the views that changed since it was last served, as server-sent
// events. Watchers that fall behind get the newest views, never a queue.
// With no watcher the thread sleeps and nothing is taken. Thread-safe.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

struct TDashboardSnapshot;

class CDashboardStream {
public:
    // Fills the snapshot with the part of each user of the set.
    typedef std::function<void(const std::set<std::string> &, TDashboardSnapshot *)> Capture;
    struct TWatcher;

    // At most nMaxWatchers pages at once, each held by one HTTP thread.
    CDashboardStream(Capture capture, int nIntervalMs, int nMaxWatchers);
    ~CDashboardStream();
    CDashboardStream(const CDashboardStream &) = delete;
    CDashboardStream &operator=(const CDashboardStream &) = delete;

    // A new watcher of the user's views ("broker/user" or empty); null when
    // there are as many as allowed, or after Stop. Its first events carry
    // every view.
    std::shared_ptr<TWatcher> Watch(const std::string &sUser);
    void Forget(const std::shared_ptr<TWatcher> &pWatcher);
    // Waits up to nTimeoutMs for the watcher's next events and puts them in
    // *pEvents as event-stream text (empty when the time ran out); false
    // once stopped.
    bool Next(TWatcher &watcher, int nTimeoutMs, std::string *pEvents);
    // Ends the thread; every Next returns false from now on.
    void Stop();

private:
    void Run();
    // One snapshot, its views handed to the watchers.
    void Publish();

    Capture m_capture;
    const int m_nIntervalMs;
    const size_t m_nMaxWatchers;
    std::mutex m_lock;
    std::condition_variable m_changed;  // for the thread and the watchers
    std::set<std::shared_ptr<TWatcher>> m_watchers;
    bool m_bStopped = false;
    bool m_bNewWatcher = false;
    std::thread m_thread;
};
