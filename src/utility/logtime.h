// The time text that starts every line of the request and response logs: the
// local date and time of a clock reading in seconds since 1970, written as
// "YYYYMMDD HH:MM:SS". The engine passes the wall clock's seconds at the
// moment it writes the line. Any thread.
#pragma once

// 17 characters and the terminating zero.
const int LOG_TIME_TEXT_SIZE = 18;

// Writes the text into pszText, which holds LOG_TIME_TEXT_SIZE bytes.
void FormatLogTime(unsigned int nSeconds, char *pszText);
