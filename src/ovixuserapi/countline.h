// The line of a topic's count file, "%5d,%10d\n" (phase, count), and how the
// line of one count becomes the next one's in place (CUserFlow, once for every
// package received). A process can be killed between any two of its
// instructions, never inside one, so the file must hold the line of the count
// before or of the count after at every instruction: each change is one store
// (IncrementCountLine says which). Pure functions, no state.
#pragma once

#include <cstdint>

// Length of the line for every count but the most negative one.
const int COUNT_LINE_LENGTH = 17;
// Room for the widest line ("-2147483648" as the count) and its NUL.
const int COUNT_LINE_SIZE = 32;
// Bytes 6 to 15 hold the count, right-aligned; bytes 8 to 15 are the word
// that one store changes.
const int COUNT_FIRST_DIGIT = 6;
const int COUNT_LAST_DIGIT = 15;
const int COUNT_LOW_WORD_OFFSET = 8;
const int COUNT_LOW_WORD_LENGTH = 8;

// The line of phase and count into szLine; its length.
int FormatCountLine(char (&szLine)[COUNT_LINE_SIZE], uint16_t wPhaseNo, int nCount);

// The phase and the count at the start of the zero-terminated text, "%d,%d"
// as the line is saved (blanks and a sign allowed before each number); false
// when they are not there or a number does not fit an int.
bool ParseCountLine(const char *pszText, int *pPhaseNo, int *pCount);

// How one change of the line reaches the file: the nLength bytes from
// nOffset in one instruction (a byte, or an eight-byte word at a multiple of
// eight), or, with bWriteCall, the whole line by one write call of the system
// (a kill ends a process between system calls, never inside one).
struct CCountLineChange {
    int nOffset;
    int nLength;
    bool bWriteCall;
};

// Adds one to the count of a line of COUNT_LINE_LENGTH bytes (count at least
// 0) in place. Nine counts in ten change the last digit alone; a carry within
// the last eight digits changes the word of bytes 8 to 15; a carry beyond
// them (at most 21 times in a phase) goes by the write call, as does a count
// that would need an eleventh digit (the line is then left unchanged).
// Inline: it runs for every package received.
inline CCountLineChange IncrementCountLine(char *pszLine) {
    int i = COUNT_LAST_DIGIT;
    while (i >= COUNT_FIRST_DIGIT && pszLine[i] == '9') {
        i--;
    }
    if (i < COUNT_FIRST_DIGIT) {
        return {0, COUNT_LINE_LENGTH, true};
    }
    pszLine[i] = pszLine[i] == ' ' ? '1' : static_cast<char>(pszLine[i] + 1);
    for (int j = i + 1; j <= COUNT_LAST_DIGIT; j++) {
        pszLine[j] = '0';
    }
    if (i == COUNT_LAST_DIGIT) {
        return {COUNT_LAST_DIGIT, 1, false};
    }
    if (i >= COUNT_LOW_WORD_OFFSET) {
        return {COUNT_LOW_WORD_OFFSET, COUNT_LOW_WORD_LENGTH, false};
    }
    return {0, COUNT_LINE_LENGTH, true};
}
