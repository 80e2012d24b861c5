/*
 * Feeds single lines to a CSV parser and compares the fields and the final status. The caller asks
 * for fields until it gets null, and the status then tells a proper end from an unclosed quote or
 * text after a field. A field that fails is not returned, but those before it have already been
 * handed out. Table cases cover the syntax, and further tests cover the limit of 100 characters
 * per field. The last tests place lines directly before an inaccessible page, so that reading one
 * byte too far crashes instead of passing unnoticed.
 */
#include "datastruct/csvparser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/osprobe.h"

namespace {
// Every field the parser returns, in order, and its status after the null.
struct ParseResult {
    std::vector<std::string> fields;
    int nStatus;
};

// Needs a line that ends in a zero byte, because strlen measures it. Each field is copied at once,
// so the result does not depend on what the next call does with the returned pointer.
ParseResult ParseAll(const char *pszLine) {
    ParseResult result;
    CCsvParser parser(pszLine);
    // A line yields at most one field per character plus one.
    const size_t nLimit = std::strlen(pszLine) + 2;
    // The limit is one above the largest proper number of fields, so a parser that never returns
    // null ends the loop and fails the comparison. For ",," a correct parser gives 3 fields and
    // the limit is 4.
    while (result.fields.size() < nLimit) {
        const char *pszField = parser.GetNextField();
        if (pszField == nullptr) {
            break;
        }
        result.fields.push_back(pszField);
    }
    result.nStatus = parser.GetStatus();
    return result;
}

// For a line that fails, the fields are those returned before the failure.
struct CsvCase {
    const char *pszName;
    const char *pszLine;
    std::vector<std::string> fields;
    int nStatus;
};

// In the case "a""" the first quote opens the field, the next two after the a stand for one quote,
// and the last closes it, which gives a". A line feed ends the line even inside quotes, so a quote
// behind it closes nothing.
const CsvCase CSV_CASES[] = {
    {"ThreeFieldsThenLineFeed", "1,ABC,25\n", {"1", "ABC", "25"}, CCsvParser::STATUS_END},
    {"EndsAtCarriageReturn", "1,ABC,25\r\nX,Y", {"1", "ABC", "25"}, CCsvParser::STATUS_END},
    {"EndsAtZero", "1,ABC,25", {"1", "ABC", "25"}, CCsvParser::STATUS_END},
    {"EmptyLineIsOneEmptyField", "", {""}, CCsvParser::STATUS_END},
    {"LineFeedAloneIsOneEmptyField", "\n", {""}, CCsvParser::STATUS_END},
    {"TrailingCommaGivesEmptyLastField", "a,b,", {"a", "b", ""}, CCsvParser::STATUS_END},
    {"CommasOnly", ",,", {"", "", ""}, CCsvParser::STATUS_END},
    {"QuotedCommaAndDoubledQuote", "\"x,\"\"y\",z", {"x,\"y", "z"}, CCsvParser::STATUS_END},
    {"QuotedEmptyField", "\"\",a", {"", "a"}, CCsvParser::STATUS_END},
    {"QuotedFieldAtEnd", "a,\"b\"\n", {"a", "b"}, CCsvParser::STATUS_END},
    {"QuotedFieldEndingInDoubledQuote", "\"a\"\"\"", {"a\""}, CCsvParser::STATUS_END},
    {"UnclosedQuote", "a,\"bc", {"a"}, CCsvParser::STATUS_UNCLOSED},
    {"UnclosedQuoteAtLineFeed", "\"bc\n\"", {}, CCsvParser::STATUS_UNCLOSED},
    {"LoneQuote", "\"", {}, CCsvParser::STATUS_UNCLOSED},
    {"TextAfterClosingQuote", "\"ab\"c,d", {}, CCsvParser::STATUS_TRAILING},
    {"BlankAfterClosingQuote", "x,\"ab\" ,d", {"x"}, CCsvParser::STATUS_TRAILING},
    {"BlanksBelongToTheField", " a , b ", {" a ", " b "}, CCsvParser::STATUS_END},
    {"QuoteInsideUnquotedFieldIsText", "a\"b,c", {"a\"b", "c"}, CCsvParser::STATUS_END},
    {"DoubledQuoteInsideUnquotedField", "a\"\"b", {"a\"\"b"}, CCsvParser::STATUS_END},
};
}  // namespace

TEST(CsvParser, SplitsLinesIntoFields) {
    for (const CsvCase &c : CSV_CASES) {
        // Names the case in a failure message, since all cases share the two checks below.
        SCOPED_TRACE(c.pszName);
        const ParseResult result = ParseAll(c.pszLine);
        EXPECT_EQ(c.fields, result.fields);
        EXPECT_EQ(c.nStatus, result.nStatus);
    }
}

TEST(CsvParser, DefaultConstructedHasNoLine) {
    CCsvParser parser;
    EXPECT_EQ(CCsvParser::STATUS_END, parser.GetStatus());
    EXPECT_EQ(nullptr, parser.GetNextField());
}

TEST(CsvParser, NullLineCountsAsNoLine) {
    CCsvParser parser("a");
    // Null replaces the line "a" given before, so the parser must not go on with the old one.
    parser.SetLine(nullptr);
    EXPECT_EQ(nullptr, parser.GetNextField());
    EXPECT_EQ(CCsvParser::STATUS_END, parser.GetStatus());
}

TEST(CsvParser, SetLineStartsOver) {
    CCsvParser parser("\"open");
    EXPECT_EQ(nullptr, parser.GetNextField());
    EXPECT_EQ(CCsvParser::STATUS_UNCLOSED, parser.GetStatus());
    // A new line also clears the failure left by the unclosed quote.
    parser.SetLine("1,20061225,7");
    EXPECT_STREQ("1", parser.GetNextField());
    EXPECT_EQ(CCsvParser::STATUS_MORE, parser.GetStatus());
    EXPECT_STREQ("20061225", parser.GetNextField());
    EXPECT_STREQ("7", parser.GetNextField());
    // The status turns to STATUS_END as soon as the last field is returned, before the call that
    // gives null. A loop that stops on this status before using its field would lose the 7.
    EXPECT_EQ(CCsvParser::STATUS_END, parser.GetStatus());
    EXPECT_EQ(nullptr, parser.GetNextField());
    EXPECT_EQ(CCsvParser::STATUS_END, parser.GetStatus());
}

TEST(CsvParser, FieldOfExactlyHundredCharactersIsWhole) {
    const std::string field(100, 'A');
    // The joined string is a temporary that lives until the end of this statement, long enough
    // because ParseAll copies the fields before it returns.
    const ParseResult result = ParseAll((field + "," + field).c_str());
    EXPECT_EQ((std::vector<std::string>{field, field}), result.fields);
    EXPECT_EQ(CCsvParser::STATUS_END, result.nStatus);
}

TEST(CsvParser, LongerFieldIsCutAndItsRestFailsTheLine) {
    // The 101st character is left unread, so it is "text after a field".
    const ParseResult unquoted = ParseAll(("x," + std::string(101, 'A') + ",y").c_str());
    EXPECT_EQ((std::vector<std::string>{"x"}), unquoted.fields);
    EXPECT_EQ(CCsvParser::STATUS_TRAILING, unquoted.nStatus);

    // Inside quotes the closing quote is not reached after 100 characters.
    const ParseResult quoted = ParseAll(("\"" + std::string(150, 'B') + "\"").c_str());
    EXPECT_TRUE(quoted.fields.empty());
    EXPECT_EQ(CCsvParser::STATUS_UNCLOSED, quoted.nStatus);

    // A kilobyte of doubled quotes fills the buffer with 100 quotes and stops there.
    const ParseResult huge = ParseAll(std::string(1024, '"').c_str());
    // After the opening quote, 100 pairs give 100 characters. The next character is again a quote
    // and passes for the closing one, with more text behind it; in the line of 150 letters it is a
    // B, hence the other status.
    EXPECT_TRUE(huge.fields.empty());
    EXPECT_EQ(CCsvParser::STATUS_TRAILING, huge.nStatus);
}

namespace {
// A page of readable bytes followed by an inaccessible page: a line placed at
// the very end of the first page faults if the parser reads past it.
class CGuardedPage {
public:
    // When mapping fails the base stays null, so a test must check IsValid before it places a
    // line.
    CGuardedPage() {
        int nPageSize = 0;
        m_pBase = OsMapGuardedPage(&nPageSize);
        m_nPageSize = static_cast<size_t>(nPageSize);
    }
    ~CGuardedPage() {
        if (m_pBase != nullptr) {
            OsUnmapGuardedPage(m_pBase);
        }
    }
    bool IsValid() const { return m_pBase != nullptr; }

    // Copies the bytes (no terminating zero) so that the last one is the last
    // readable byte, and returns where they start.
    const char *PlaceAtEnd(const std::string &bytes) {
        // With a page of 4096 bytes, the 9 bytes of "1,ABC,25\n" start at offset 4087 and the line
        // feed sits at 4095. The bytes must fit in one page, and each call overwrites the end of
        // the line placed before.
        char *pStart = m_pBase + m_nPageSize - bytes.size();
        std::memcpy(pStart, bytes.data(), bytes.size());
        return pStart;
    }

private:
    size_t m_nPageSize;
    char *m_pBase;
};

// The bytes are a std::string because a line may contain its zero byte, which a plain C string
// could not show as part of its length.
struct GuardCase {
    const char *pszName;
    std::string bytes;  // the last byte ends the line
    std::vector<std::string> fields;
    int nStatus;
};
}  // namespace

TEST(CsvParser, NeverReadsPastTheEndOfTheLine) {
    CGuardedPage page;
    ASSERT_TRUE(page.IsValid());
    // The zero case passes the length 9 explicitly, as the string would otherwise stop before its
    // zero and leave the line without an end.
    const GuardCase CASES[] = {
        {"LineFeed", "1,ABC,25\n", {"1", "ABC", "25"}, CCsvParser::STATUS_END},
        {"CarriageReturn", "1,ABC,25\r", {"1", "ABC", "25"}, CCsvParser::STATUS_END},
        {"Zero", std::string("1,ABC,25\0", 9), {"1", "ABC", "25"}, CCsvParser::STATUS_END},
        {"LoneLineFeed", "\n", {""}, CCsvParser::STATUS_END},
        {"TrailingComma", "a,\n", {"a", ""}, CCsvParser::STATUS_END},
        {"QuotedAtEnd", "\"a\"\"\"\r", {"a\""}, CCsvParser::STATUS_END},
        {"UnclosedQuote", "\"abc\n", {}, CCsvParser::STATUS_UNCLOSED},
        {"QuoteBeforeLineFeed", "a,\"\n", {"a"}, CCsvParser::STATUS_UNCLOSED},
        {"TrailingText", "\"a\"b\n", {}, CCsvParser::STATUS_TRAILING},
        {"LongField", std::string(150, 'Z') + "\n", {}, CCsvParser::STATUS_TRAILING},
    };
    for (const GuardCase &c : CASES) {
        SCOPED_TRACE(c.pszName);
        // ParseAll can't be used here: its strlen would run into the inaccessible page on a line
        // that ends in a line feed or carriage return.
        CCsvParser parser(page.PlaceAtEnd(c.bytes));
        std::vector<std::string> fields;
        // Calls after the end must not read either.
        for (int i = 0; i < 8; i++) {
            // Eight calls are at least five more than any case has fields, so the parser is also
            // asked repeatedly after the end or a failure, and its status must survive that.
            const char *pszField = parser.GetNextField();
            if (pszField != nullptr) {
                fields.push_back(pszField);
            }
        }
        EXPECT_EQ(c.fields, fields);
        EXPECT_EQ(c.nStatus, parser.GetStatus());
    }
}

TEST(CsvParser, RandomLinesStayInsideTheLineAndTheBuffer) {
    CGuardedPage page;
    ASSERT_TRUE(page.IsValid());
    // The order matters: the first five entries are drawn for the body and the last three as line
    // ends. The quote appears twice to make quoted fields and doubled quotes more frequent.
    const char ALPHABET[] = {'"', '"', ',', 'a', ' ', '\r', '\n', '\0'};
    // The fixed seed gives the same lines on each run, so a failure can be repeated. Unsigned
    // overflow wraps by definition.
    uint32_t nState = 2024;
    for (int nLine = 0; nLine < 2000; nLine++) {
        nState = nState * 1664525u + 1013904223u;
        // The shift drops the lowest bits, which repeat after short periods in a generator of this
        // kind. Lengths run from 0 to 299, before the line end is added.
        std::string bytes((nState >> 8) % 300, 'a');
        for (char &ch : bytes) {
            nState = nState * 1664525u + 1013904223u;
            ch = ALPHABET[(nState >> 8) % 5];  // no end of line inside
        }
        nState = nState * 1664525u + 1013904223u;
        bytes += ALPHABET[5 + (nState >> 8) % 3];
        CCsvParser parser(page.PlaceAtEnd(bytes));
        size_t nFields = 0;
        for (const char *pszField; (pszField = parser.GetNextField()) != nullptr;) {
            ASSERT_LE(std::strlen(pszField), 100u);
            // A body of n characters gives at most n + 1 fields, which is exactly the size with
            // the line end: ",,\n" has 3 bytes and 3 fields. The check also stops a parser that
            // never returns null.
            ASSERT_LE(++nFields, bytes.size());
        }
        // Once null is returned, the line has either ended or failed, whatever the random text
        // was.
        ASSERT_NE(CCsvParser::STATUS_MORE, parser.GetStatus());
    }
}
