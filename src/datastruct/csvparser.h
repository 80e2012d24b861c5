// A reader of one line of comma-separated fields, one field per call, with
// double-quoted fields and doubled quotes inside them. The engine reads its
// resume file with it. The line ends at the first zero byte, carriage return
// or line feed, and nothing after that is ever read; the line is not owned
// and must stay live while fields are read. A field is at most 100 characters.
#pragma once

class CCsvParser {
public:
    // Status values.
    static constexpr int STATUS_MORE = 0;      // more fields may follow
    static constexpr int STATUS_END = 1;       // the last field has been returned
    static constexpr int STATUS_UNCLOSED = 2;  // a quoted field was not closed
    static constexpr int STATUS_TRAILING = 3;  // unexpected text after a field
    static constexpr int MAX_FIELD_LENGTH = 100;

    // No line: GetNextField returns null at once.
    CCsvParser();
    explicit CCsvParser(const char *pszLine);
    virtual ~CCsvParser();

    // Starts over on a new line (a null line counts as no line).
    void SetLine(const char *pszLine);

    // The next field, valid until the next call, or null when the line is
    // used up or malformed (see GetStatus).
    const char *GetNextField();

    int GetStatus() const { return m_nStatus; }

private:
    void Advance();
    void ReadField(char chStop);

    int m_nStatus;
    const char *m_pszLine;
    char m_szField[MAX_FIELD_LENGTH + 1];
    const char *m_pszPosition;
    char m_chCurrent;  // 0 at the end of the line
    char m_chNext;     // look-ahead; 0 at the end of the line
};
