// The resume file: the trading day and data centre id of the last successful
// login, one line "%d,%s,%d\n" (version 1, day, id), read once by the engine
// at creation and rewritten by Update on the worker thread. GetTradingDay may
// be called from any thread: the text it returns stays valid, and unchanged,
// at least until the next Update (in fact until the day has changed twice),
// so the memory held is two texts whatever the front names.
#pragma once

#include <atomic>
#include <string>

#include "event/mutex.h"

class CResumeFile {
public:
    static constexpr int VERSION = 1;
    static constexpr int MAX_TRADING_DAY_LENGTH = 8;
    // The most bytes read from the file.
    static constexpr int MAX_READ = 99;

    // Loads the file; one that is missing or does not hold exactly a version
    // 1, a day the file can hold and an id is written anew with an empty day
    // and id 0.
    explicit CResumeFile(const std::string &path);
    CResumeFile(const CResumeFile &) = delete;
    CResumeFile &operator=(const CResumeFile &) = delete;

    // Up to eight characters, or empty.
    const char *GetTradingDay() const { return m_pszTradingDay.load(std::memory_order_acquire); }
    int GetDataCenterID() const { return m_nDataCenterID.load(std::memory_order_acquire); }
    // Stores both (the day cut to eight characters; null counts as empty) and
    // saves them when they differ from the values held. A day holding a
    // comma, a double quote, a carriage return or a line feed would not read
    // back from the file as it was written: it is refused (false) and nothing
    // changes. A file that cannot be written leaves the new values in force.
    bool Update(const char *pszTradingDay, int nDataCenterID);

private:
    // The day cut to MAX_TRADING_DAY_LENGTH into szDay; false when the file
    // cannot hold it.
    static bool CutStorableDay(const char *pszTradingDay,
                               char (&szDay)[MAX_TRADING_DAY_LENGTH + 1]);
    void Publish(const char *pszTradingDay, int nDataCenterID);
    bool Save() const;

    std::string m_path;
    CMutex m_lock;  // serialises Update
    // The day published and the one before it. A new day is written into the
    // slot not published, so a text handed out is overwritten only at the
    // second change after it; a day held in either slot is published again
    // without a write.
    char m_szTradingDays[2][MAX_TRADING_DAY_LENGTH + 1];
    std::atomic<const char *> m_pszTradingDay;
    std::atomic<int> m_nDataCenterID;
};
