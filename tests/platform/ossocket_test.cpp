// Readiness polling over more sockets than a Windows socket set holds by
// default (64): every entry is watched, the last as well as the first.
#include "platform/ossocket.h"

#include <gtest/gtest.h>

#include <vector>

#include "channeltestkit.h"

namespace {

// Entries 64 to 69 lie past the default set size, which gives the tests six sockets that a plain
// set would drop.
const int PAIRS = 70;

class OsPollTest : public testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < PAIRS; i++) {
            OsSocket pair[2];
            // A failed assertion leaves SetUp at once, but gtest still runs TearDown, which closes
            // the pairs made so far.
            ASSERT_TRUE(MakeSocketPair(pair)) << "pair " << i;
            m_readers.push_back(pair[0]);
            m_writers.push_back(pair[1]);
        }
    }
    void TearDown() override {
        for (OsSocket socket : m_readers) {
            OsCloseSocket(socket);
        }
        for (OsSocket socket : m_writers) {
            OsCloseSocket(socket);
        }
    }
    std::vector<OsPollEntry> Entries(const std::vector<OsSocket> &sockets, int nWanted) {
        std::vector<OsPollEntry> entries;
        for (OsSocket socket : sockets) {
            // The -1 matches neither 0 nor a wanted flag, so an entry that the poll leaves
            // unwritten fails the checks.
            entries.push_back(OsPollEntry{socket, nWanted, -1});
        }
        return entries;
    }

    std::vector<OsSocket> m_readers;
    std::vector<OsSocket> m_writers;
};

TEST_F(OsPollTest, OnlyTheReadableEntryIsReadyWhereverItStands) {
    // First entry, last one inside a set of 64, first one beyond it, and last of all (69).
    for (const int nReady : {0, 63, 64, PAIRS - 1}) {
        SCOPED_TRACE(nReady);
        ASSERT_EQ(1, OsSend(m_writers[nReady], "x", 1));
        std::vector<OsPollEntry> entries = Entries(m_readers, OS_POLL_READ);
        ASSERT_EQ(1, OsPoll(entries.data(), PAIRS, 2000));
        for (int i = 0; i < PAIRS; i++) {
            EXPECT_EQ(i == nReady ? OS_POLL_READ : 0, entries[i].nReady) << "entry " << i;
        }
        char c = 0;
        // Takes the byte back; otherwise this reader would still be ready in the next round and
        // OsPoll would count 2.
        ASSERT_EQ(1, OsRecv(m_readers[nReady], &c, 1));
    }
}

TEST_F(OsPollTest, EveryWritableEntryIsReportedAndNothingWhenNoneIsReady) {
    std::vector<OsPollEntry> entries = Entries(m_writers, OS_POLL_WRITE);
    EXPECT_EQ(PAIRS, OsPoll(entries.data(), PAIRS, 2000));
    for (int i = 0; i < PAIRS; i++) {
        EXPECT_EQ(OS_POLL_WRITE, entries[i].nReady) << "entry " << i;
    }
    // Nothing was sent to the readers, so the wait runs out after 20 ms and the entries must read
    // 0.
    std::vector<OsPollEntry> silent = Entries(m_readers, OS_POLL_READ);
    EXPECT_EQ(0, OsPoll(silent.data(), PAIRS, 20));
    for (int i = 0; i < PAIRS; i++) {
        EXPECT_EQ(0, silent[i].nReady) << "entry " << i;
    }
}

}  // namespace
