#include "gbktext.h"

#include <iconv.h>

#include <cstdio>
#include <cstring>

namespace {

// The marker of a byte that is not GBK in a JSON tree: U+FDD0 in UTF-8.
const char BYTE_MARKER[] = "\xEF\xB7\x90";
const size_t BYTE_MARKER_LENGTH = sizeof(BYTE_MARKER) - 1;
// The euro sign, which glibc's GBK maps to 0x80 and GBK proper (and Python's
// codec) lacks: refused, so that 0x80 always stands for a byte.
const char EURO_SIGN[] = "\xE2\x82\xAC";

// One iconv conversion descriptor; a descriptor must not be used by two
// threads at once.
class CIconv {
public:
    CIconv(const char *pszTo, const char *pszFrom) : m_cd(iconv_open(pszTo, pszFrom)) {}
    ~CIconv() {
        if (m_cd != INVALID) {
            iconv_close(m_cd);
        }
    }
    CIconv(const CIconv &) = delete;
    CIconv &operator=(const CIconv &) = delete;

    // Appends the whole input converted; false, with nothing appended, when
    // the input holds anything the conversion cannot take.
    bool Convert(const char *pBytes, size_t nLength, std::string *pOut) {
        if (m_cd == INVALID) {
            return false;
        }
        std::string buffer(nLength * 2 + 8, '\0');  // GBK to UTF-8 grows by half at most
        char *pIn = const_cast<char *>(pBytes);
        char *pWrite = &buffer[0];
        size_t nIn = nLength;
        size_t nRoom = buffer.size();
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(m_cd, &pIn, &nIn, &pWrite, &nRoom) == static_cast<size_t>(-1) || nIn != 0) {
            return false;
        }
        pOut->append(buffer.data(), buffer.size() - nRoom);
        return true;
    }

private:
    static inline const iconv_t INVALID = reinterpret_cast<iconv_t>(-1);
    iconv_t m_cd;
};

CIconv &GbkDecoder() {
    thread_local CIconv decoder("UTF-8", "GBK");
    return decoder;
}

CIconv &GbkEncoder() {
    thread_local CIconv encoder("GBK", "UTF-8");
    return encoder;
}

void AppendByteMarker(unsigned char byte, std::string *pText) {
    char szHex[3];
    std::snprintf(szHex, sizeof(szHex), "%02x", byte);
    pText->append(BYTE_MARKER).append(szHex);
}

void AppendUtf8(unsigned int nCode, std::string *pText) {
    if (nCode < 0x80) {
        pText->push_back(static_cast<char>(nCode));
    } else if (nCode < 0x800) {
        pText->push_back(static_cast<char>(0xC0 | (nCode >> 6)));
        pText->push_back(static_cast<char>(0x80 | (nCode & 0x3F)));
    } else {
        pText->push_back(static_cast<char>(0xE0 | (nCode >> 12)));
        pText->push_back(static_cast<char>(0x80 | ((nCode >> 6) & 0x3F)));
        pText->push_back(static_cast<char>(0x80 | (nCode & 0x3F)));
    }
}

// The four hexadecimal digits at pszDigits; false when they are not.
bool ReadHex4(const char *pszDigits, unsigned int *pCode) {
    unsigned int nCode = 0;
    for (int i = 0; i < 4; i++) {
        const char c = pszDigits[i];
        const int nDigit = c >= '0' && c <= '9'   ? c - '0'
                           : c >= 'a' && c <= 'f' ? c - 'a' + 10
                           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                  : -1;
        if (nDigit < 0) {
            return false;
        }
        nCode = nCode * 16 + static_cast<unsigned int>(nDigit);
    }
    *pCode = nCode;
    return true;
}

// The escape after the backslash at sValue[*pAt]: its UTF-8 appended to
// pText, or its byte (-1 when it stands for text); *pAt moves past it.
// False with the reason when it is not an escape.
bool ReadEscape(const std::string &sValue, size_t *pAt, std::string *pText, int *pByte,
                std::string *pError) {
    static const char SIMPLE[] = "\"\"\\\\//b\bf\fn\nr\rt\t";
    *pByte = -1;
    const size_t nAt = *pAt + 1;
    if (nAt >= sValue.size()) {
        *pError = "the value ends with a backslash (\\\\ stands for one)";
        return false;
    }
    const char cKind = sValue[nAt];
    for (size_t i = 0; SIMPLE[i] != '\0'; i += 2) {
        if (SIMPLE[i] == cKind) {
            pText->push_back(SIMPLE[i + 1]);
            *pAt = nAt + 1;
            return true;
        }
    }
    unsigned int nCode = 0;
    if (cKind != 'u' || nAt + 5 > sValue.size() || !ReadHex4(sValue.c_str() + nAt + 1, &nCode)) {
        *pError = "'\\" + sValue.substr(nAt, cKind == 'u' ? 5 : 1) +
                  "' is not an escape (\\\\ stands for a backslash)";
        return false;
    }
    if (nCode >= 0xDC80 && nCode <= 0xDCFF) {
        *pByte = static_cast<int>(nCode & 0xFF);
    } else if (nCode >= 0xD800 && nCode <= 0xDFFF) {
        *pError = "'\\" + sValue.substr(nAt, 5) + "' stands for no character and no byte";
        return false;
    } else {
        AppendUtf8(nCode, pText);
    }
    *pAt = nAt + 5;
    return true;
}

}  // namespace

std::string GbkToTreeText(const char *pBytes, size_t nLength) {
    std::string text;
    text.reserve(nLength);
    size_t i = 0;
    while (i < nLength) {
        const unsigned char byte = static_cast<unsigned char>(pBytes[i]);
        if (byte < 0x80) {
            text.push_back(pBytes[i]);
            i++;
        } else if (byte != 0x80 && byte != 0xFF && i + 1 < nLength &&
                   GbkDecoder().Convert(pBytes + i, 2, &text)) {
            i += 2;
        } else {
            AppendByteMarker(byte, &text);
            i++;
        }
    }
    return text;
}

std::string WithByteEscapes(const std::string &sText) {
    std::string escaped;
    escaped.reserve(sText.size());
    size_t nFrom = 0;
    for (size_t nAt = sText.find(BYTE_MARKER); nAt != std::string::npos;
         nAt = sText.find(BYTE_MARKER, nFrom)) {
        escaped.append(sText, nFrom, nAt - nFrom).append("\\udc");
        escaped.append(sText, nAt + BYTE_MARKER_LENGTH, 2);
        nFrom = nAt + BYTE_MARKER_LENGTH + 2;
    }
    return escaped.append(sText, std::min(nFrom, sText.size()), std::string::npos);
}

bool Utf8ToGbk(const std::string &sText, std::string *pBytes, std::string *pError) {
    if (sText.find(EURO_SIGN) != std::string::npos ||
        !GbkEncoder().Convert(sText.data(), sText.size(), pBytes)) {
        *pError = "'" + sText + "' is not UTF-8 text of characters that GBK has";
        return false;
    }
    return true;
}

bool SetValueToGbk(const std::string &sValue, std::string *pBytes, std::string *pError) {
    std::string text;  // UTF-8 not converted yet
    size_t nAt = 0;
    while (nAt < sValue.size()) {
        if (sValue[nAt] != '\\') {
            text.push_back(sValue[nAt++]);
            continue;
        }
        int nByte = -1;
        if (!ReadEscape(sValue, &nAt, &text, &nByte, pError)) {
            return false;
        }
        if (nByte >= 0) {
            if (!Utf8ToGbk(text, pBytes, pError)) {
                return false;
            }
            text.clear();
            pBytes->push_back(static_cast<char>(nByte));
        }
    }
    return Utf8ToGbk(text, pBytes, pError);
}
