// The CSV field reader: a line of any bytes is read without looking past its
// end (the first NUL, carriage return or line feed) and gives fields of at
// most 100 characters; a line read whole reads back the same fields once
// written again with every field quoted.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "datastruct/csvparser.h"
#include "fuzztarget.h"

namespace {

// The fields of the line, and whether it was read to its end.
bool ReadFields(const char *pszLine, std::vector<std::string> *pFields) {
    CCsvParser parser(pszLine);
    for (const char *pszField = parser.GetNextField(); pszField != nullptr;
         pszField = parser.GetNextField()) {
        FUZZ_CHECK(std::strlen(pszField) <= static_cast<size_t>(CCsvParser::MAX_FIELD_LENGTH));
        pFields->push_back(pszField);
    }
    return parser.GetStatus() == CCsvParser::STATUS_END;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize) {
    // The line and its end (a NUL when the input has none) in a buffer of
    // their size: the sanitizer sees any read past the end.
    size_t nLine = 0;
    while (nLine < nSize && pData[nLine] != '\0' && pData[nLine] != '\r' && pData[nLine] != '\n') {
        nLine++;
    }
    std::unique_ptr<char[]> pLine(new char[nLine + 1]);
    std::memcpy(pLine.get(), pData, nLine);
    pLine[nLine] = nLine < nSize ? static_cast<char>(pData[nLine]) : '\0';

    std::vector<std::string> fields;
    if (!ReadFields(pLine.get(), &fields)) {
        return 0;
    }
    FUZZ_CHECK(!fields.empty());
    std::string written;
    for (const std::string &field : fields) {
        written += written.empty() ? "\"" : ",\"";
        for (char ch : field) {
            written += ch == '"' ? "\"\"" : std::string(1, ch);
        }
        written += '"';
    }
    std::vector<std::string> again;
    FUZZ_CHECK(ReadFields(written.c_str(), &again));
    FUZZ_CHECK(again == fields);
    return 0;
}
