/*
 * Converts a clock reading to local time and prints it zero-padded, so that log lines align and
 * sort.
 */
#include "utility/logtime.h"

#include <cstdio>

#include "platform/osclock.h"

void FormatLogTime(unsigned int nSeconds, char *pszText) {
    const OsLocalTime local = OsLocalTimeOf(nSeconds);
    std::snprintf(pszText, LOG_TIME_TEXT_SIZE, "%04d%02d%02d %02d:%02d:%02d", local.nYear,
                  local.nMonth, local.nDay, local.nHour, local.nMinute, local.nSecond);
}
