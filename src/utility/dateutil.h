// Gregorian calendar arithmetic for trading days. The engine turns the trading
// day text (YYYYMMDD) into a day number counted from 1 January 1980 = 1 and
// uses it, kept to 16 bits, as the phase number of its topic flows.
// No function validates its input: out-of-range months and days are counted
// as they stand.
#pragma once

// True when the year is divisible by 400, or by 4 and not by 100.
bool IsLeapYear(int nYear);

// 28 to 31 for months 1 to 12; 0 for any other month.
int DaysInMonth(int nYear, int nMonth);

// Day number of the date text YYYYMMDD: each part is read as atoi reads a
// copy of just its characters. Years before 1980 add no year days. The text
// is never read past its terminating zero; missing parts count as 0.
int DayNumber(const char *pszDate);
