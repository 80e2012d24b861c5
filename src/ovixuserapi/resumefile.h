// The resume file: the trading day and data centre id of the last successful
// login, one line "%d,%s,%d\n" (version 1, day, id), read once by the engine
// at creation and rewritten by Update on the worker thread. GetTradingDay may
// be called from any thread at any time: its text is never written again once
// published, and stays valid for the life of the object.
#pragma once

#include <atomic>
#include <set>
#include <string>

#include "event/mutex.h"

class CResumeFile {
public:
    static constexpr int VERSION = 1;
    static constexpr int MAX_TRADING_DAY_LENGTH = 8;
    // The most bytes read from the file.
    static constexpr int MAX_READ = 99;

    // Loads the file; one that is missing or does not hold exactly a version
    // 1, a day and an id is written anew with an empty day and id 0.
    explicit CResumeFile(const std::string &path);
    CResumeFile(const CResumeFile &) = delete;
    CResumeFile &operator=(const CResumeFile &) = delete;

    // Up to eight characters, or empty.
    const char *GetTradingDay() const { return m_pszTradingDay.load(std::memory_order_acquire); }
    int GetDataCenterID() const { return m_nDataCenterID.load(std::memory_order_acquire); }
    // Stores both (the day cut to eight characters; null counts as empty) and
    // saves them. A file that cannot be written leaves the new values in force.
    void Update(const char *pszTradingDay, int nDataCenterID);

private:
    void Publish(const char *pszTradingDay, int nDataCenterID);
    bool Save() const;

    std::string m_path;
    CMutex m_lock;  // serialises Update
    // Every day text published so far, once each; set nodes never move, so a
    // pointer handed out stays valid. One entry per distinct trading day.
    std::set<std::string> m_tradingDays;
    std::atomic<const char *> m_pszTradingDay;
    std::atomic<int> m_nDataCenterID;
};
