// The public reason codes are the ones the sessions end with, and each has a
// text of its own.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "OvixFtdcReasons.h"
#include "channelprotocol/session.h"

namespace {

struct TReasonCase {
    int nPublic;
    int nSession;
    const char *pszWord;  // a word the text must hold
};

const TReasonCase REASON_CASES[] = {
    {OVIX_REASON_ORDERLY, SESSION_REASON_ORDERLY, "Release"},
    {OVIX_REASON_READ_FAILED, SESSION_REASON_READ_FAILED, "closed"},
    {OVIX_REASON_WRITE_FAILED, SESSION_REASON_WRITE_FAILED, "writing"},
    {OVIX_REASON_READ_TIMEOUT, SESSION_REASON_READ_TIMEOUT, "time-out"},
    {OVIX_REASON_HEARTBEAT_FAILED, SESSION_REASON_HEARTBEAT_FAILED, "heartbeat"},
    {OVIX_REASON_BAD_FRAMING, SESSION_REASON_BAD_FRAMING, "frame"},
    {OVIX_REASON_BAD_FTDC, SESSION_REASON_BAD_FTDC, "package"},
};

TEST(PublicReasons, AreTheSessionReasonsEachWithItsOwnText) {
    std::set<std::string> texts;
    for (const TReasonCase &c : REASON_CASES) {
        SCOPED_TRACE(c.nPublic);
        EXPECT_EQ(c.nPublic, c.nSession);
        const std::string sText = OvixReasonText(c.nPublic);
        EXPECT_NE(sText.find(c.pszWord), std::string::npos) << sText;
        texts.insert(sText);
    }
    EXPECT_EQ(texts.size(), sizeof(REASON_CASES) / sizeof(REASON_CASES[0]));
    EXPECT_STREQ(OvixReasonText(0x1003), "unknown reason");
}

}  // namespace
