// A monitor sink for tests that keeps the text of every report, from any
// thread. CMonitorRecording installs one for its own lifetime, with a level
// threshold, and removes it again (SetMonitorSink owns the sink meanwhile).
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "utility/monitor.h"

class CMonitorRecorder : public CMonitorSink {
public:
    CMonitorRecorder() : CMonitorSink(0, 0) {}
    void Report(int, int, const char *, const char *pszText) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_texts.push_back(pszText);
    }
    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_texts;
    }
    // How many reports read exactly this text.
    int Count(const std::string &text) {
        const std::vector<std::string> texts = Texts();
        return static_cast<int>(std::count(texts.begin(), texts.end(), text));
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_texts;
};

class CMonitorRecording {
public:
    explicit CMonitorRecording(int nLevel) : m_pRecorder(new CMonitorRecorder) {
        SetMonitorSink(m_pRecorder);
        SetMonitorLevel(nLevel);
    }
    ~CMonitorRecording() {
        SetMonitorSink(nullptr);
        SetMonitorLevel(0);
    }
    CMonitorRecording(const CMonitorRecording &) = delete;
    CMonitorRecording &operator=(const CMonitorRecording &) = delete;

    int Count(const std::string &text) { return m_pRecorder->Count(text); }

private:
    CMonitorRecorder *m_pRecorder;  // owned by the monitor while installed
};
