/*
 * Checks a message flow that numbers appended messages from 0 and keeps them in memory, alone or
 * on top of an attached under flow. The constructor takes write-through, the number of messages to
 * keep cached (0 for no limit) and the block size, which is also the longest message accepted. The
 * tests append texts, read them back by id, and compare the count, last id and kilobytes the flow
 * publishes by address. With an under flow attached, they keep its raw pointer to look at both
 * sides. A message released from the cache is then read from below; without an under flow it is
 * gone.
 */
#include "datastruct/cachedflow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datastruct/countinglistener.h"
#include "datastruct/flowtestkit.h"
#include "event/pipeeventhandler.h"
#include "event/selectreactor.h"
#include "platform/osprobe.h"

namespace {

// The content of message nId: its id in text, and a tail that makes lengths
// differ from one message to the next.
std::string Message(int nId) {
    // Message(5) is "message 5fffff", while Message(23) has no tail. The text depends on nId
    // alone, so a check can rebuild what it expects instead of storing it.
    return "message " + std::to_string(nId) +
           std::string(nId % 23, static_cast<char>('a' + nId % 26));
}

// Passes on the result of the append: the new id, or -1 when the flow refuses. It takes any CFlow,
// so tests can also fill an under flow directly.
int AppendMessage(CFlow &flow, int nId) {
    return AppendText(flow, Message(nId));
}

// Read gives this text when Get yields -1. It can't be mistaken for content, because each Message
// starts with "message ".
const std::string NOT_AVAILABLE = "<-1>";

// The reports go to standard output; a death test watches standard error.
void StdoutToStderr() {
    // Called inside the EXPECT_DEATH statement, which runs in a child process, so the output of
    // the test program itself is not redirected.
    OsStandardOutputToError();
}

}  // namespace

TEST(CachedFlow, NumbersMessagesFromZeroAndCountsTheirBytes) {
    CCachedFlow flow(false, 0, 10000);
    EXPECT_EQ(0, flow.GetCount());
    EXPECT_EQ(0, AppendMessage(flow, 0));
    EXPECT_EQ(1, AppendMessage(flow, 1));
    EXPECT_EQ(2, flow.GetCount());
    EXPECT_EQ(Message(0), Read(flow, 0));
    EXPECT_EQ(Message(1), Read(flow, 1));
    EXPECT_EQ(1, *flow.GetLastIdAddress());
    EXPECT_EQ(nullptr, flow.GetCountAddress());
    // 2 * (1000 + 8) bytes: 1 kilobyte; one more message makes it 2.
    CCachedFlow sized(false, 0, 10000);
    const std::string kilo(1000, 'k');
    sized.Append(kilo.data(), 1000);
    sized.Append(kilo.data(), 1000);
    EXPECT_EQ(1, *sized.GetKiloBytesAddress());
    sized.Append(kilo.data(), 1000);
    // 3 * 1008 = 3024 bytes falls just short of 3 kilobytes, so the expected 2 shows that the size
    // is cut down, not rounded.
    EXPECT_EQ(2, *sized.GetKiloBytesAddress());
}

TEST(CachedFlow, MaxCachedReleasesTheOldestMessageWithoutUnderFlow) {
    CCachedFlow flow(false, 3, 10000);
    for (int nId = 0; nId < 4; nId++) {
        EXPECT_EQ(nId, AppendMessage(flow, nId));
    }
    // Releasing message 0 neither lowers the count nor shifts the ids: the count is the next id,
    // not the number of messages still cached.
    EXPECT_EQ(4, flow.GetCount());
    EXPECT_EQ(NOT_AVAILABLE, Read(flow, 0));
    EXPECT_EQ(Message(1), Read(flow, 1));
    EXPECT_EQ(Message(3), Read(flow, 3));
}

TEST(CachedFlow, RefusesMessageLongerThanTheBlockAndChangesNothing) {
    CCachedFlow flow(false, 0, 100);
    AppendMessage(flow, 0);
    const int nKiloBytes = *flow.GetKiloBytesAddress();
    const std::string longer(101, 'x');
    EXPECT_EQ(-1, flow.Append(longer.data(), 101));
    EXPECT_EQ(1, flow.GetCount());
    EXPECT_EQ(0, *flow.GetLastIdAddress());
    EXPECT_EQ(nKiloBytes, *flow.GetKiloBytesAddress());
    const std::string exact(100, 'y');
    // Getting id 1 shows that the refused append used up no number. The limit is inclusive: 100
    // bytes fit a block of 100.
    EXPECT_EQ(1, flow.Append(exact.data(), 100));
    EXPECT_EQ(exact, Read(flow, 1));
}

TEST(CachedFlow, GetAtOrBeyondTheCountIsNotAvailable) {
    CCachedFlow flow(false, 0, 100);
    EXPECT_EQ(NOT_AVAILABLE, Read(flow, 0));
    AppendMessage(flow, 0);
    EXPECT_EQ(NOT_AVAILABLE, Read(flow, 1));
    EXPECT_EQ(NOT_AVAILABLE, Read(flow, 1 << 20));
    EXPECT_EQ(NOT_AVAILABLE, Read(flow, -1));
}

TEST(CachedFlowDeathTest, BufferOneByteShorterThanTheMessageEndsTheProcess) {
    CCachedFlow flow(false, 0, 100);
    const std::string text(40, 'm');
    flow.Append(text.data(), 40);
    char buffer[40];
    EXPECT_EQ(40, flow.Get(0, buffer, 40));
    EXPECT_EQ(text, std::string(buffer, 40));
    // Get does not cut a message to fit. A short buffer ends the process, unlike an unavailable
    // id, which just gives -1, so a caller must size its buffer for the longest message.
    EXPECT_DEATH(flow.Get(0, buffer, 39), "");
}

TEST(CachedFlow, NewPhaseNumberEmptiesTheFlowAndTheSameKeepsIt) {
    CCachedFlow flow(false, 0, 100);
    AppendMessage(flow, 0);
    AppendMessage(flow, 1);
    // A new flow is in phase 0, so this sets the number it already has and must drop nothing.
    flow.SetCommPhaseNo(0);
    EXPECT_EQ(2, flow.GetCount());
    EXPECT_EQ(Message(1), Read(flow, 1));

    flow.SetCommPhaseNo(5);
    EXPECT_EQ(5, flow.GetCommPhaseNo());
    EXPECT_EQ(0, flow.GetCount());
    EXPECT_EQ(NOT_AVAILABLE, Read(flow, 0));
    EXPECT_EQ(0, AppendMessage(flow, 7));
    EXPECT_EQ(Message(7), Read(flow, 0));
    EXPECT_EQ(0, *flow.GetLastIdAddress());
}

TEST(CachedFlow, TruncateToZeroEmptiesTheFlowWithoutUnderFlow) {
    CCachedFlow flow(false, 2, 100);
    for (int nId = 0; nId < 5; nId++) {
        AppendMessage(flow, nId);
    }
    // At this point 0 to 2 are released and 3 and 4 are cached. Both the numbering and the place
    // of the oldest cached message have to start again, which the three appends below check.
    EXPECT_TRUE(flow.Truncate(0));
    EXPECT_EQ(0, flow.GetCount());
    EXPECT_EQ(0, AppendMessage(flow, 9));
    EXPECT_EQ(1, AppendMessage(flow, 10));
    EXPECT_EQ(2, AppendMessage(flow, 11));  // the limit of 2 releases message 0
    EXPECT_EQ(NOT_AVAILABLE, Read(flow, 0));
    EXPECT_EQ(Message(11), Read(flow, 2));
}

TEST(CachedFlowDeathTest, TruncateAboveZeroWithoutUnderFlowIsADesignError) {
    CCachedFlow flow(false, 0, 100);
    AppendMessage(flow, 0);
    AppendMessage(flow, 1);
    // The inner parentheses keep the comma from splitting the macro's arguments. The redirection
    // has to come first, so that the report printed before the process ends reaches the stream the
    // pattern is matched against.
    EXPECT_DEATH((StdoutToStderr(), flow.Truncate(1)),
                 "^DesignError:CCachedFlow can't truncate great 0  in line .+ of file");
}

TEST(CachedFlow, WriteThroughKeepsReleasedMessagesReadableFromTheUnderFlow) {
    CCachedFlow flow(true, 3, 100);
    CVectorFlow *pUnder = new CVectorFlow;
    EXPECT_EQ(0, flow.AttachUnderFlow(pUnder));
    // The published counter belongs to the under flow, so there is an address only while one is
    // attached.
    EXPECT_EQ(&pUnder->m_nCountForMonitor, flow.GetCountAddress());
    for (int nId = 0; nId < 6; nId++) {
        EXPECT_EQ(nId, AppendMessage(flow, nId));
    }
    ASSERT_EQ(6, pUnder->GetCount());
    for (int nId = 0; nId < 6; nId++) {
        EXPECT_EQ(Message(nId), pUnder->m_messages[nId]);
        EXPECT_EQ(Message(nId), Read(flow, nId));  // 0 to 2 from the under flow
    }
    // A phase number goes down to the under flow as well.
    flow.SetCommPhaseNo(4);
    EXPECT_EQ(4, pUnder->GetCommPhaseNo());
    EXPECT_EQ(0, pUnder->GetCount());
}

TEST(CachedFlow, AttachUnderFlowReloadsItsMessagesAndPhase) {
    CVectorFlow *pUnder = new CVectorFlow;
    pUnder->m_nPhaseNo = 7;
    for (int nId = 0; nId < 5; nId++) {
        AppendMessage(*pUnder, nId);
    }
    CCachedFlow flow(true, 3, 100);
    AppendMessage(flow, 99);  // dropped by the reload
    // Attaching replaces what the flow held instead of merging: message 99 had id 0, which now
    // reads as Message(0) of the under flow, and phase 7 is taken over too.
    EXPECT_EQ(0, flow.AttachUnderFlow(pUnder));
    EXPECT_EQ(7, flow.GetCommPhaseNo());
    EXPECT_EQ(5, flow.GetCount());
    for (int nId = 0; nId < 5; nId++) {
        EXPECT_EQ(Message(nId), Read(flow, nId));
    }
    // The reload wrote nothing back; new appends go through again.
    EXPECT_EQ(5, pUnder->GetCount());
    EXPECT_EQ(5, AppendMessage(flow, 5));
    EXPECT_EQ(6, pUnder->GetCount());
    EXPECT_EQ(Message(5), pUnder->m_messages[5]);

    // Detaching hands the under flow back to the caller, who deletes it. The cache keeps its last
    // three messages, 3 to 5, so id 0 could be read only through the under flow.
    CFlow *pDetached = flow.DetachUnderFlow();
    EXPECT_EQ(pUnder, pDetached);
    EXPECT_EQ(nullptr, flow.GetCountAddress());
    EXPECT_EQ(NOT_AVAILABLE, Read(flow, 0));  // released, no under flow to ask
    delete pDetached;
}

TEST(CachedFlow, FullCacheRefusesWhenTheUnderFlowLacksTheOldestMessage) {
    // Without write-through the under flow does not follow the appends.
    CCachedFlow flow(false, 3, 100);
    CVectorFlow *pUnder = new CVectorFlow;
    flow.AttachUnderFlow(pUnder);
    for (int nId = 0; nId < 3; nId++) {
        EXPECT_EQ(nId, AppendMessage(flow, nId));
    }
    // Room for message 3 means releasing message 0, which the empty under flow could not supply
    // afterwards. The flow refuses the new message rather than lose one it has accepted.
    EXPECT_EQ(-1, AppendMessage(flow, 3));
    EXPECT_EQ(3, flow.GetCount());
    EXPECT_EQ(Message(0), Read(flow, 0));
    // Once the under flow holds message 0, it may leave the cache.
    AppendMessage(*pUnder, 0);
    EXPECT_EQ(3, AppendMessage(flow, 3));
    EXPECT_EQ(Message(0), Read(flow, 0));
    // Message 1 is now the oldest in the cache and the under flow holds just one message, so the
    // flow is full again.
    EXPECT_EQ(-1, AppendMessage(flow, 4));
}

TEST(CachedFlow, TruncateWithUnderFlowTruncatesItAndReloads) {
    CCachedFlow flow(true, 2, 100);
    CVectorFlow *pUnder = new CVectorFlow;
    flow.AttachUnderFlow(pUnder);
    for (int nId = 0; nId < 5; nId++) {
        AppendMessage(flow, nId);
    }
    EXPECT_FALSE(flow.Truncate(6));  // the under flow refuses
    EXPECT_EQ(5, flow.GetCount());
    // The cache held messages 3 and 4, both cut off here, so what remains has to come from the
    // under flow.
    EXPECT_TRUE(flow.Truncate(3));
    EXPECT_EQ(3, flow.GetCount());
    EXPECT_EQ(3, pUnder->GetCount());
    EXPECT_EQ(Message(2), Read(flow, 2));
    EXPECT_EQ(NOT_AVAILABLE, Read(flow, 3));
    EXPECT_EQ(3, AppendMessage(flow, 30));
    EXPECT_EQ(Message(30), pUnder->m_messages[3]);
}

// 140000 messages cross two index blocks of 65536 entries and many cache
// blocks; with a limit the index keeps growing while the cache stays small.
TEST(CachedFlow, ManyMessagesCrossIndexAndCacheBlocks) {
    // This is 139072, so ids from 131072 on fall in a third index block.
    const int COUNT = 2 * 65536 + 8000;
    CCachedFlow unlimited(false, 0, 1000);
    CCachedFlow limited(false, 1000, 1000);
    for (int nId = 0; nId < COUNT; nId++) {
        ASSERT_EQ(nId, AppendMessage(unlimited, nId));
        ASSERT_EQ(nId, AppendMessage(limited, nId));
    }
    EXPECT_EQ(COUNT, unlimited.GetCount());
    EXPECT_EQ(COUNT, limited.GetCount());
    for (int nId = 0; nId < COUNT; nId++) {
        ASSERT_EQ(Message(nId), Read(unlimited, nId)) << nId;
        // The limited flow still serves its last 1000 messages, ids 138072 to 139071. ASSERT stops
        // at the first wrong id instead of reporting thousands.
        ASSERT_EQ(nId < COUNT - 1000 ? NOT_AVAILABLE : Message(nId), Read(limited, nId)) << nId;
    }
    // Emptying frees the index blocks; the next phase starts over at 0.
    unlimited.SetCommPhaseNo(1);
    // This text differs from the first phase's message 0, so a stale entry under id 0 would show.
    EXPECT_EQ(0, AppendMessage(unlimited, 65536));
    EXPECT_EQ(Message(65536), Read(unlimited, 0));
}

namespace {

// Counts the notifications instead of waking a reactor.
}  // namespace

TEST(CachedFlow, NotifiesTheListenerAfterEveryAcceptedAppend) {
    // Locals are destroyed in reverse order, so the listener outlives the flow that points to it,
    // and the reactor outlives the listener.
    CSelectReactor reactor;
    CCountingListener listener(&reactor);
    CCachedFlow flow(false, 0, 100);
    flow.SetAppendListener(&listener);
    AppendMessage(flow, 0);
    AppendMessage(flow, 1);
    const std::string longer(101, 'x');
    flow.Append(longer.data(), 101);
    // Of the three appends one was refused for its length, and a refusal must not wake the
    // listener.
    EXPECT_EQ(2, listener.m_nNotifies);
    flow.ClearAppendListener();
    AppendMessage(flow, 2);
    EXPECT_EQ(2, listener.m_nNotifies);
}
