#include "utility/logtime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/osprobe.h"

namespace {

// Sets the time zone for the life of a scope, then restores the previous one.
class CTimeZone {
public:
    explicit CTimeZone(const char *pszZone) {
        const char *pszOld = std::getenv("TZ");
        m_bHadZone = pszOld != nullptr;
        if (m_bHadZone) {
            m_oldZone = pszOld;
        }
        OsSetTimeZone(pszZone);
    }
    ~CTimeZone() { OsSetTimeZone(m_bHadZone ? m_oldZone.c_str() : nullptr); }

private:
    bool m_bHadZone;
    std::string m_oldZone;
};

TEST(LogTime, WritesTheLocalTimeOfTheSeconds) {
    struct TCase {
        const char *pszZone;  // POSIX form: the offset is west of UTC
        unsigned int nSeconds;
        const char *pszText;
    };
    const TCase CASES[] = {
        {"UTC0", 0, "19700101 00:00:00"},           {"UTC0", 1700000000, "20231114 22:13:20"},
        {"UTC0", 4294967295u, "21060207 06:28:15"},  // the last second of the clock
        {"EST8", 0, "19691231 16:00:00"},            // the day before, west of UTC
        {"XYZ-9", 1700000000, "20231115 07:13:20"},  // the day after, east of UTC
    };
    for (const TCase &c : CASES) {
        SCOPED_TRACE(std::string(c.pszZone) + " " + std::to_string(c.nSeconds));
        CTimeZone zone(c.pszZone);
        char szText[LOG_TIME_TEXT_SIZE];
        std::memset(szText, '#', sizeof(szText));
        FormatLogTime(c.nSeconds, szText);
        EXPECT_STREQ(c.pszText, szText);
    }
}

}  // namespace
