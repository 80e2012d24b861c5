/*
 * Checks how a reader walks the messages of a flow by id. AttachFlow gives it a flow and a start
 * id, and each successful GetNext takes one message and moves the id on by one. A failed read
 * leaves the id where it is, so the same message is asked for again later. The tests cover a phase
 * change, detaching, jumps by setId, a message the flow has dropped and reading into a package.
 */
#include "datastruct/flowreader.h"

#include <gtest/gtest.h>

#include <string>

#include "datastruct/cachedflow.h"
#include "datastruct/package.h"
#include "platform/osprobe.h"

namespace {

int AppendText(CFlow &flow, const std::string &text) {
    return flow.Append(text.data(), static_cast<int>(text.size()));
}

// The next message as text; "<-1>" when GetNext has nothing.
std::string Next(CFlowReader &reader) {
    char buffer[100];
    const int n = reader.GetNext(buffer, sizeof(buffer));
    return n >= 0 ? std::string(buffer, n) : "<" + std::to_string(n) + ">";
}

class CFlowReaderTest : public testing::Test {
protected:
    // The four texts get ids 0 to 3. The flow is declared before the reader, so it is destroyed
    // after it.
    CFlowReaderTest() : m_flow(false, 0, 1000) {
        for (const char *pszText : {"zero", "one", "two", "three"}) {
            AppendText(m_flow, pszText);
        }
    }
    CCachedFlow m_flow;
    CFlowReader m_reader;
};

}  // namespace

TEST(FlowReader, ReadsInOrderThenRestartsFromZeroAfterPhaseChange) {
    CCachedFlow flow(false, 0, 1000);
    AppendText(flow, "first");
    AppendText(flow, "second");
    CFlowReader reader;
    EXPECT_EQ("<-1>", Next(reader));  // no flow yet
    reader.AttachFlow(&flow, 0);
    EXPECT_EQ("first", Next(reader));
    EXPECT_EQ("second", Next(reader));
    EXPECT_EQ("<-1>", Next(reader));
    EXPECT_EQ(2, reader.GetId());

    // The reader stands at 2 here. Unless it went back to 0 with the new phase, it would miss the
    // message appended next, which has id 0.
    flow.SetCommPhaseNo(1);
    AppendText(flow, "new phase");
    EXPECT_EQ("new phase", Next(reader));
    EXPECT_EQ(1, reader.GetId());
    EXPECT_EQ("<-1>", Next(reader));

    EXPECT_EQ(&flow, reader.DetachFlow());
    AppendText(flow, "after detach");
    EXPECT_EQ("<-1>", Next(reader));
}

TEST_F(CFlowReaderTest, SetIdMovesFromEachOrigin) {
    struct TCase {
        int nStart;
        int nOffset;
        int nFrom;
        const char *pszNext;
    };
    // The count is 4, so FROM_END with -1 gives id 3, "three", and with 0 gives id 4, which has no
    // message yet. FROM_CURRENT counts from the start id: 3 - 2 = 1, "one".
    const TCase CASES[] = {
        {3, 1, CFlowReader::FROM_BEGIN, "one"},    {1, 2, CFlowReader::FROM_CURRENT, "three"},
        {3, -2, CFlowReader::FROM_CURRENT, "one"}, {0, -1, CFlowReader::FROM_END, "three"},
        {0, -4, CFlowReader::FROM_END, "zero"},    {0, 0, CFlowReader::FROM_END, "<-1>"},
    };
    for (const TCase &c : CASES) {
        SCOPED_TRACE(testing::Message()
                     << "start " << c.nStart << " offset " << c.nOffset << " from " << c.nFrom);
        m_reader.AttachFlow(&m_flow, c.nStart);
        m_reader.setId(c.nOffset, c.nFrom);
        EXPECT_EQ(c.pszNext, Next(m_reader));
    }
}

TEST_F(CFlowReaderTest, InvalidOriginIsADesignError) {
    m_reader.AttachFlow(&m_flow, 0);
    // A death test matches only standard error, so the child process redirects its standard output
    // before setId ends it.
    EXPECT_DEATH((OsStandardOutputToError(), m_reader.setId(0, 3)),
                 "^DesignError:Invalid from parameter while calling setId of CFlowReader in line");
}

TEST(FlowReader, StaysOnAMessageThatIsNoLongerAvailable) {
    // With a limit of 2 and four messages, id 0 is gone while id 2 can still be read. The reader
    // doesn't skip ahead by itself; setId has to move it.
    CCachedFlow flow(false, 2, 1000);
    for (const char *pszText : {"a", "b", "c", "d"}) {
        AppendText(flow, pszText);
    }
    CFlowReader reader;
    reader.AttachFlow(&flow, 0);
    EXPECT_EQ("<-1>", Next(reader));
    EXPECT_EQ("<-1>", Next(reader));
    EXPECT_EQ(0, reader.GetId());
    reader.setId(2, CFlowReader::FROM_BEGIN);
    EXPECT_EQ("c", Next(reader));
}

namespace {

// Records the window it was asked to decode, and fails, which must not matter.
class CRecordingPackage : public CPackage {
public:
    int ValidPackage() override {
        m_nValidated++;
        m_seen.assign(Data(), Length());
        return -2;
    }
    int m_nValidated = 0;
    std::string m_seen;
};

}  // namespace

TEST_F(CFlowReaderTest, PackageFormNarrowsTheWindowToTheMessageAndDecodesIt) {
    m_reader.AttachFlow(&m_flow, 2);
    CRecordingPackage package;
    package.Allocate(50, 10);
    package.AllocateMax();
    EXPECT_TRUE(m_reader.GetNext(package));
    EXPECT_EQ(1, package.m_nValidated);
    EXPECT_EQ("two", package.m_seen);
    EXPECT_EQ(3, package.Length());
    // Only the end of the window moved, from 50 bytes to 3, so headers can still be pushed in
    // front.
    EXPECT_EQ(10, package.GetHeadRoom());

    package.AllocateMax();
    EXPECT_TRUE(m_reader.GetNext(package));
    EXPECT_EQ("three", package.m_seen);
    package.AllocateMax();
    // Without a message there is nothing to decode, so the count of validations stays at 2.
    EXPECT_FALSE(m_reader.GetNext(package));
    EXPECT_EQ(2, package.m_nValidated);
}
