#include "datastruct/lockedcachedflow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "datastruct/countinglistener.h"
#include "datastruct/flowreader.h"
#include "datastruct/flowtestkit.h"
#include "event/pipeeventhandler.h"
#include "event/selectreactor.h"

TEST(LockedCachedFlow, FullQueueRefusesAppendsUntilAMessageIsRead) {
    CSelectReactor reactor;
    CCountingListener listener(&reactor);
    CLockedCachedFlow flow(false, 3, 100);
    flow.SetAppendListener(&listener);
    EXPECT_EQ(0, AppendText(flow, "a"));
    EXPECT_EQ(1, AppendText(flow, "b"));
    EXPECT_EQ(2, AppendText(flow, "c"));
    EXPECT_EQ(-1, AppendText(flow, "d"));
    EXPECT_EQ(-1, AppendText(flow, "d"));
    EXPECT_EQ(3, flow.GetCount());
    EXPECT_EQ(3, listener.m_nNotifies);  // a refused append wakes nobody
    EXPECT_EQ("a", Read(flow, 0));       // nothing was dropped
    EXPECT_EQ(3, AppendText(flow, "d"));
    EXPECT_EQ(4, flow.GetCount());
    EXPECT_EQ(-1, AppendText(flow, "e"));
    // Reading released message 0.
    EXPECT_EQ("b", Read(flow, 1));
    EXPECT_EQ("<-1>", Read(flow, 0));
}

// Several messages go in as one: all of them, numbered on from the count,
// with one wake-up, or none when they do not all fit.
TEST(LockedCachedFlow, AppendAllTakesEveryMessageOrNone) {
    CSelectReactor reactor;
    CCountingListener listener(&reactor);
    CLockedCachedFlow flow(false, 4, 100);
    flow.SetAppendListener(&listener);
    const char data[] = "abbccc";
    const int lengths[] = {1, 2, 3};
    EXPECT_EQ(0, AppendText(flow, "z"));
    EXPECT_EQ(1, flow.AppendAll(data, lengths, 3));
    EXPECT_EQ(4, flow.GetCount());
    EXPECT_EQ(2, listener.m_nNotifies);
    // Two messages read leave two places free, not three.
    EXPECT_EQ("z", Read(flow, 0));
    EXPECT_EQ("a", Read(flow, 1));
    EXPECT_EQ(-1, flow.AppendAll(data, lengths, 3));
    const int tooLong[] = {1, 101};
    EXPECT_EQ(-1, flow.AppendAll(data, tooLong, 2));
    EXPECT_EQ(4, flow.GetCount());
    EXPECT_EQ(2, listener.m_nNotifies);
    EXPECT_EQ(4, flow.AppendAll(data, lengths, 2));
    EXPECT_EQ(6, flow.GetCount());
    EXPECT_EQ(3, listener.m_nNotifies);
    int nId = 2;
    for (const char *pszText : {"bb", "ccc", "a", "bb"}) {
        EXPECT_EQ(pszText, Read(flow, nId++));
    }
}

// Reads release messages without the append lock; the appends, the under
// flow and the whole-flow changes must still agree with what was read.
TEST(LockedCachedFlow, ReadMessagesStayReleasedThroughWholeFlowChanges) {
    CLockedCachedFlow flow(true, 3, 100);
    CVectorFlow *pUnder = new CVectorFlow;
    flow.AttachUnderFlow(pUnder);
    for (const char *pText : {"a", "b", "c"}) {
        AppendText(flow, pText);
    }
    EXPECT_EQ("a", Read(flow, 0));
    EXPECT_EQ("b", Read(flow, 1));
    EXPECT_EQ(3, AppendText(flow, "d"));  // room made by the two reads
    EXPECT_EQ(4, AppendText(flow, "e"));
    EXPECT_EQ(-1, AppendText(flow, "f"));
    EXPECT_EQ("a", Read(flow, 0));  // released: the under flow's copy
    EXPECT_EQ(5u, pUnder->m_messages.size());

    // Reloaded from the under flow, the first two are unread again: one more
    // append fills the cache.
    EXPECT_TRUE(flow.Truncate(2));
    EXPECT_EQ(2, flow.GetCount());
    EXPECT_EQ(2, AppendText(flow, "x"));
    EXPECT_EQ(-1, AppendText(flow, "y"));
    EXPECT_EQ("x", Read(flow, 2));
    EXPECT_EQ(3, AppendText(flow, "y"));

    flow.SetCommPhaseNo(0);  // the same phase keeps every message
    EXPECT_EQ(4, flow.GetCount());
    EXPECT_EQ("y", Read(flow, 3));
    flow.SetCommPhaseNo(1);
    EXPECT_EQ(0, flow.GetCount());
    for (const char *pText : {"p", "q", "r"}) {
        AppendText(flow, pText);
    }
    EXPECT_EQ(-1, AppendText(flow, "s"));  // the old phase's reads count no more
}

TEST(LockedCachedFlow, CountSeenWithoutTheLockFollowsEveryChange) {
    CLockedCachedFlow flow(false, 0, 100);
    AppendText(flow, "a");
    AppendText(flow, "b");
    EXPECT_EQ(2, flow.GetCount());
    EXPECT_TRUE(flow.Truncate(0));
    EXPECT_EQ(0, flow.GetCount());
    AppendText(flow, "c");
    flow.SetCommPhaseNo(3);
    EXPECT_EQ(0, flow.GetCount());
    EXPECT_EQ(3, flow.GetCommPhaseNo());
    EXPECT_EQ(0, AppendText(flow, "d"));
    EXPECT_EQ(1, flow.GetCount());
}

// One thread appends like an application thread filling the request queue,
// retrying while it is full; another follows the queue with a reader like the
// reactor thread. Every message arrives once, in order, intact.
TEST(LockedCachedFlow, ReaderOnAnotherThreadGetsEveryMessageInOrder) {
    const int COUNT = 200000;
    const int LENGTH = 300;
    CLockedCachedFlow flow(false, 10000, 10000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto fill = [](char *p, int nId) {
        std::memcpy(p, &nId, sizeof(nId));
        for (int i = static_cast<int>(sizeof(nId)); i < LENGTH; i++) {
            p[i] = static_cast<char>(nId * 7 + i);
        }
    };

    std::atomic<int> nWrongIds(0);
    std::atomic<int> nRefusals(0);
    std::thread writer([&] {
        char message[LENGTH];
        for (int nId = 0; nId < COUNT && std::chrono::steady_clock::now() < deadline;) {
            fill(message, nId);
            const int nResult = flow.Append(message, LENGTH);
            if (nResult < 0) {
                nRefusals++;
                std::this_thread::yield();
                continue;
            }
            if (nResult != nId) {
                nWrongIds++;
            }
            nId++;
        }
    });

    CFlowReader reader;
    reader.AttachFlow(&flow, 0);
    char expected[LENGTH];
    char buffer[LENGTH];
    int nRead = 0;
    int nBad = 0;
    while (nRead < COUNT && std::chrono::steady_clock::now() < deadline) {
        const int n = reader.GetNext(buffer, sizeof(buffer));
        if (n < 0) {
            std::this_thread::yield();
            continue;
        }
        fill(expected, nRead);
        if (n != LENGTH || std::memcmp(expected, buffer, LENGTH) != 0) {
            nBad++;
        }
        nRead++;
    }
    writer.join();
    EXPECT_EQ(COUNT, nRead);
    EXPECT_EQ(0, nBad);
    EXPECT_EQ(0, nWrongIds.load());
    EXPECT_EQ(COUNT, flow.GetCount());
    EXPECT_EQ(COUNT, reader.GetId());
    // Each read released its message: the queue is free again.
    EXPECT_EQ(COUNT, AppendText(flow, "last"));
    RecordProperty("refusals", nRefusals.load());
}

TEST(LockedCachedFlow, TheWokenReaderFindsTheNewMessageCounted) {
    CSelectReactor reactor;
    CLockedCachedFlow flow(false, 10, 100);
    CCountingListener listener(&reactor, &flow);
    flow.SetAppendListener(&listener);
    AppendText(flow, "a");
    AppendText(flow, "b");
    // The count read without the lock, as the reactor reads it when woken.
    EXPECT_EQ((std::vector<int>{1, 2}), listener.m_countsSeen);
}
