#include "datastruct/csvparser.h"

static bool IsEndOfLine(char ch) {
    return ch == '\0' || ch == '\r' || ch == '\n';
}

CCsvParser::CCsvParser()
    : m_nStatus(STATUS_END),
      m_pszLine(nullptr),
      m_szField(),
      m_pszPosition(nullptr),
      m_chCurrent('\0'),
      m_chNext('\0') {}

CCsvParser::CCsvParser(const char *pszLine) : CCsvParser() {
    SetLine(pszLine);
}

CCsvParser::~CCsvParser() {}

void CCsvParser::SetLine(const char *pszLine) {
    m_pszLine = pszLine;
    m_pszPosition = pszLine;
    m_szField[0] = '\0';
    if (pszLine == nullptr) {
        m_nStatus = STATUS_END;
        m_chCurrent = m_chNext = '\0';
        return;
    }
    m_nStatus = STATUS_MORE;
    Advance();
}

// The position never moves past an end-of-line character, so the look-ahead
// reads at most the character that ends the line.
void CCsvParser::Advance() {
    m_chCurrent = *m_pszPosition;
    if (IsEndOfLine(m_chCurrent)) {
        m_chCurrent = m_chNext = '\0';
        return;
    }
    m_pszPosition++;
    m_chNext = *m_pszPosition;
}

// A stop character doubled as a quote pair is text: the first of the pair is
// dropped and the second stored.
void CCsvParser::ReadField(char chStop) {
    int i = 0;
    for (; i < MAX_FIELD_LENGTH; i++) {
        if (m_chCurrent == '\0') {
            break;
        }
        if (m_chCurrent == chStop) {
            if (m_chCurrent == '"' && m_chNext == '"') {
                Advance();
            } else {
                break;
            }
        }
        m_szField[i] = m_chCurrent;
        Advance();
    }
    m_szField[i] = '\0';
}

const char *CCsvParser::GetNextField() {
    if (m_nStatus != STATUS_MORE) {
        return nullptr;
    }
    if (m_chCurrent == '"') {
        Advance();
        ReadField('"');
        if (m_chCurrent != '"') {
            m_nStatus = STATUS_UNCLOSED;
            return nullptr;
        }
        Advance();
    } else {
        ReadField(',');
    }
    if (m_chCurrent == ',') {
        m_nStatus = STATUS_MORE;
        Advance();
        return m_szField;
    }
    if (m_chCurrent == '\0') {
        m_nStatus = STATUS_END;
        return m_szField;
    }
    m_nStatus = STATUS_TRAILING;
    return nullptr;
}
