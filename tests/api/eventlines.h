// The lines that a test's callback object records, one per callback: added
// on the worker thread, read on the test's own. Count takes the lines by their
// first word ("lost", "OnRspOrderInsert").
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

class CEventLines {
public:
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }
    size_t Size() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events.size();
    }
    bool Has(const std::string &event) {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const std::string &e : m_events) {
            if (e == event) {
                return true;
            }
        }
        return false;
    }
    int Count(const std::string &word) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_counts.find(word);
        return it != m_counts.end() ? it->second : 0;
    }

protected:
    void Add(const std::string &event) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(event);
        m_counts[event.substr(0, event.find(' '))]++;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_events;
    std::map<std::string, int> m_counts;
};
