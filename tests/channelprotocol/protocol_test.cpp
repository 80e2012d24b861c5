/*
 * Checks how CProtocol layers pass packages through a stack, using small layers written for the
 * purpose. Upward, PopBytes hands raw bytes to the tiny layer, CTinyPackage cuts them into
 * packages, and the id in the header picks the CRecorder that logs the content. Downward, an
 * upper's Push has the layer write its header in front of the content and pass the package to
 * CBottom, which keeps a copy. SetUp attaches the layers before bytes move. The recorders share
 * one log, so the order of delivery across them can be compared. Further tests cover attaching,
 * detaching, destruction and error events.
 */
#include "channelprotocol/protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "event/selectreactor.h"

namespace {

// A tiny package kind for a layer of our own. Header: the active id of the
// upper layer (1 byte), the content length (1 byte). An id of 0xFF marks a
// package that fails validation.
class CTinyPackage : public CPackage {
public:
    static constexpr int HEADER_SIZE = 2;
    static constexpr int BAD_ID = 0xFF;
    // Must differ from -1, which the layer takes as a wait for more bytes; this value ends the
    // splitting and comes back as the result of Pop.
    static constexpr int BAD_PACKAGE = -2;

    int GetActiveID() override { return m_nActiveId; }
    // Looks at the front of the data and, if a whole package is there, strips the header and cuts
    // off what follows, so that Data() shows the content alone. The result counts the header too:
    // the bytes 1, 4, "abcd" and anything after them set the id to 1, leave "abcd" and return 6.
    int ValidPackage() override {
        if (Length() < HEADER_SIZE) {
            return -1;
        }
        // Unsigned, so that an id byte of 0xFF reads as 255 and equals BAD_ID, and a length above
        // 127 does not turn negative where char is signed.
        const unsigned char *pHeader = reinterpret_cast<const unsigned char *>(Data());
        if (pHeader[0] == BAD_ID) {
            return BAD_PACKAGE;
        }
        const int nContent = pHeader[1];
        // Up to here neither the data nor the id has been changed, so the same bytes can be
        // checked again once the rest has come.
        if (Length() < HEADER_SIZE + nContent) {
            return -1;
        }
        m_nActiveId = pHeader[0];
        Pop(HEADER_SIZE);
        Truncate(nContent);
        return HEADER_SIZE + nContent;
    }
    int MakePackage() override {
        // Taken before Push, after which Length() would count the header as well: 3 for "xyz", not
        // 5.
        const int nContent = Length();
        // The length has one byte in the header; 256 would be written as 0.
        if (nContent > 255) {
            return -1;
        }
        char *pHeader = Push(HEADER_SIZE);
        if (pHeader == nullptr) {
            return -1;
        }
        pHeader[0] = static_cast<char>(m_nActiveId);
        pHeader[1] = static_cast<char>(nContent);
        return 0;
    }
    void SetActiveID(int nActiveId) { m_nActiveId = nActiveId; }

private:
    int m_nActiveId = 0;
};

// One tiny package on the wire.
std::string Tiny(int nActiveId, const std::string &content) {
    return std::string(1, static_cast<char>(nActiveId)) +
           std::string(1, static_cast<char>(content.size())) + content;
}

// The layer under test: its header names the upper that sent the package.
class CTinyLayer : public CProtocol {
public:
    explicit CTinyLayer(CReactor *pReactor)
        : CProtocol(pReactor, CTinyPackage::HEADER_SIZE, new CTinyPackage, new CTinyPackage) {}
    int MakePackage(CPackage *pPackage, CProtocol *pUpper) override {
        // The id must be in the package before the base class builds it, since the header is
        // written from that field. pPackage has to be a CTinyPackage, as the cast is unchecked.
        // Without an upper the id is 0.
        static_cast<CTinyPackage *>(pPackage)->SetActiveID(pUpper != nullptr ? pUpper->GetActiveID()
                                                                             : 0);
        return CProtocol::MakePackage(pPackage, pUpper);
    }
    int OnRecvErrorPackage(CPackage *pData) override {
        // Copies the bytes, as the data belongs to the caller. The 0 returned here does not hide
        // the error: Pop still gives BAD_PACKAGE.
        m_errors.emplace_back(pData->Data(), pData->Length());
        return 0;
    }
    std::vector<std::string> m_errors;
};

// An upper layer that logs what reaches it ("name:content") and answers with
// a result chosen by the test.
class CRecorder : public CProtocol {
public:
    CRecorder(CReactor *pReactor, std::vector<std::string> *pLog, const std::string &name,
              int nHeaderSize = 0)
        : CProtocol(pReactor, nHeaderSize, nullptr, nullptr), m_pLog(pLog), m_name(name) {}
    int Pop(CPackage *pData, CProtocol *pLower) override {
        // Built with an explicit length, so zero bytes are kept and an empty package is logged as
        // "A:". The content is left unpopped, and the layer still goes on to the next package.
        m_pLog->push_back(m_name + ":" + std::string(pData->Data(), pData->Length()));
        m_pLastLower = pLower;
        return m_nResult;
    }
    int m_nResult = 0;
    CProtocol *m_pLastLower = nullptr;

private:
    std::vector<std::string> *m_pLog;
    std::string m_name;
};

// A bottom layer that keeps what is sent through it.
class CBottom : public CProtocol {
public:
    CBottom(CReactor *pReactor, int nHeaderSize)
        : CProtocol(pReactor, nHeaderSize, nullptr, nullptr) {}
    int Send(CPackage *pPackage, CProtocol *pUpper) override {
        // A copy is needed because the header is in view only during this call; afterwards the
        // caller's package shows its content alone again. The raw pointer kept below serves for
        // comparing addresses, not for reading.
        m_sent.emplace_back(pPackage->Data(), pPackage->Length());
        m_pLastData = pPackage->Data();
        m_pLastUpper = pUpper;
        return 0;
    }
    std::vector<std::string> m_sent;
    const char *m_pLastData = nullptr;
    CProtocol *m_pLastUpper = nullptr;
};

// Exposes NotifyError.
class CNotifier : public CProtocol {
public:
    explicit CNotifier(CReactor *pReactor) : CProtocol(pReactor, 0, nullptr, nullptr) {}
    using CProtocol::NotifyError;
};

class CEventRecorder : public CEventHandler {
public:
    using CEventHandler::CEventHandler;
    int HandleEvent(int nEventId, int nParam, void *pParam) override {
        // Keeps the three arguments as they came, so a test can check both the number of events
        // and what each carried.
        m_events.push_back({nEventId, nParam, pParam});
        return 0;
    }
    struct TEvent {
        int nEventId;
        int nParam;
        void *pParam;
    };
    std::vector<TEvent> m_events;
};

// Bytes in a fresh buffer with the given head room.
void Fill(CPackage *pPackage, const std::string &bytes, int nHeadRoom = 0) {
    // The head room lies in front of the content and is where the layers below put their headers;
    // with 0 a package can be popped but not pushed through the tiny layer.
    pPackage->Allocate(static_cast<int>(bytes.size()), nHeadRoom);
    char *pData = pPackage->AllocateMax();
    std::memcpy(pData, bytes.data(), bytes.size());
}

std::string Bytes(const CPackage &package) {
    return std::string(package.Data(), package.Length());
}

// The stack: bottom (3-byte header) <- tiny layer <- uppers A (id 1), B (id 2).
// The reactor never runs: everything here happens on the test thread.
class ProtocolTest : public testing::Test {
protected:
    void SetUp() override {
        // The number is the id under which the lower finds this upper: a package with 2 in its
        // header goes to B. The bottom does no splitting, so its 0 plays no part.
        m_layer.AttachLower(&m_bottom, 0);
        m_a.AttachLower(&m_layer, 1);
        m_b.AttachLower(&m_layer, 2);
    }

    int PopBytes(const std::string &bytes) {
        // Replaces whatever m_data held. A test that continues a partial package must put the
        // remainder in front of the new bytes itself.
        Fill(&m_data, bytes);
        return m_layer.Pop(&m_data, &m_bottom);
    }

    // The reactor and the log are declared before the layers that point to them, so they are
    // destroyed after them; the layers go from the uppers down.
    CSelectReactor m_reactor;
    std::vector<std::string> m_log;
    CBottom m_bottom{&m_reactor, 3};
    CTinyLayer m_layer{&m_reactor};
    CRecorder m_a{&m_reactor, &m_log, "A"};
    CRecorder m_b{&m_reactor, &m_log, "B"};
    CPackage m_data;
};

}  // namespace

TEST_F(ProtocolTest, Pop_PackageSplitAcrossTwoPopsIsDeliveredOnce) {
    const std::string package = Tiny(1, "abcd");
    // The package has 6 bytes, so the cuts run from 1 to 5: the first goes through the header, the
    // second falls right behind it, the others split the content.
    for (size_t nSplit = 1; nSplit < package.size(); nSplit++) {
        SCOPED_TRACE(nSplit);
        m_log.clear();
        // The first part stays in the data; the lower layer appends the rest to it.
        EXPECT_EQ(0, PopBytes(package.substr(0, nSplit)));
        EXPECT_TRUE(m_log.empty());
        EXPECT_EQ(package.substr(0, nSplit), Bytes(m_data));

        EXPECT_EQ(0, PopBytes(Bytes(m_data) + package.substr(nSplit)));
        EXPECT_EQ(std::vector<std::string>({"A:abcd"}), m_log);
        EXPECT_EQ(0, m_data.Length());
    }
}

TEST_F(ProtocolTest, Pop_SeveralPackagesInOneDataAreDeliveredInOrder) {
    // Three of the four bytes: the whole header and one "z", so the length is known but the
    // content is short.
    const std::string partial = Tiny(2, "zz").substr(0, 3);
    EXPECT_EQ(0, PopBytes(Tiny(1, "ab") + Tiny(2, "c") + Tiny(1, "") + Tiny(1, "def") + partial));
    EXPECT_EQ(std::vector<std::string>({"A:ab", "B:c", "A:", "A:def"}), m_log);
    EXPECT_EQ(partial, Bytes(m_data));
    EXPECT_EQ(&m_layer, m_a.m_pLastLower);
}

TEST_F(ProtocolTest, Pop_UnmatchedIdWithoutDefaultUpperIsDropped) {
    EXPECT_EQ(0, PopBytes(Tiny(9, "lost") + Tiny(1, "kept")));
    EXPECT_EQ(std::vector<std::string>({"A:kept"}), m_log);
    EXPECT_EQ(0, m_data.Length());
}

TEST_F(ProtocolTest, Pop_DefaultUpperGetsUnmatchedIds) {
    CRecorder fallback(&m_reactor, &m_log, "D");
    m_layer.SetDefaultUpper(&fallback);
    EXPECT_EQ(0, PopBytes(Tiny(9, "x") + Tiny(1, "y") + Tiny(0, "z")));
    EXPECT_EQ(std::vector<std::string>({"D:x", "A:y", "D:z"}), m_log);
    EXPECT_EQ(&m_layer, fallback.m_pLastLower);
}

TEST_F(ProtocolTest, Pop_FirstUpperWithTheIdGetsThePackage) {
    CRecorder second(&m_reactor, &m_log, "A2");
    // Attached later than m_a under the same id; the earlier one wins and this one gets no copy.
    second.AttachLower(&m_layer, 1);
    EXPECT_EQ(0, PopBytes(Tiny(1, "q")));
    EXPECT_EQ(std::vector<std::string>({"A:q"}), m_log);
}

TEST_F(ProtocolTest, Pop_BadPackageCallsOnRecvErrorPackageAndStops) {
    // The length is given as 3 so the string does not depend on a terminator. The escape \x01 ends
    // at "z" because that is no hex digit; content starting with "a" would be swallowed by it.
    const std::string bad = std::string("\xFF\x01z", 3);
    EXPECT_EQ(CTinyPackage::BAD_PACKAGE, PopBytes(Tiny(1, "a") + bad + Tiny(1, "b")));
    EXPECT_EQ(std::vector<std::string>({"A:a"}), m_log);
    // The handler sees the data from the bad package on.
    EXPECT_EQ(std::vector<std::string>({bad + Tiny(1, "b")}), m_layer.m_errors);
}

TEST_F(ProtocolTest, Pop_NeedMoreIsNoError) {
    EXPECT_EQ(0, PopBytes(Tiny(1, "a") + Tiny(1, "bcd").substr(0, 2)));
    EXPECT_TRUE(m_layer.m_errors.empty());
    EXPECT_EQ(std::vector<std::string>({"A:a"}), m_log);
}

TEST_F(ProtocolTest, Pop_NegativeResultOfAnUpperStopsTheSplitting) {
    m_a.m_nResult = -7;
    // A's -7 is returned as it is, and B never sees the second package although it is complete.
    EXPECT_EQ(-7, PopBytes(Tiny(1, "a") + Tiny(2, "b")));
    EXPECT_EQ(std::vector<std::string>({"A:a"}), m_log);
}

TEST_F(ProtocolTest, Pop_ResultIsThatOfTheLastPackage) {
    m_a.m_nResult = 3;
    // A answers 3 and B answers 0, so the order decides: A then B gives 0, B then A gives 3.
    EXPECT_EQ(0, PopBytes(Tiny(1, "a") + Tiny(2, "b")));
    EXPECT_EQ(3, PopBytes(Tiny(2, "b") + Tiny(1, "a")));
    // Waiting for the rest of a package keeps the result so far.
    EXPECT_EQ(3, PopBytes(Tiny(1, "a") + Tiny(1, "bc").substr(0, 3)));
    EXPECT_EQ(std::vector<std::string>({"A:a", "B:b", "B:b", "A:a", "A:a"}), m_log);
}

TEST_F(ProtocolTest, Push_WritesEveryHeaderIntoTheHeadRoom) {
    // 0 for the recorder, 2 for the tiny header and 3 for the bottom.
    EXPECT_EQ(5, m_a.GetHeaderReserve());
    CPackage package;
    Fill(&package, "xyz", m_a.GetHeaderReserve());
    const char *pContent = package.Data();

    EXPECT_EQ(0, m_a.Push(&package, nullptr));
    ASSERT_EQ(1u, m_bottom.m_sent.size());
    EXPECT_EQ(Tiny(1, "xyz"), m_bottom.m_sent[0]);
    // In place, in front of the content: nothing was copied.
    EXPECT_EQ(pContent - CTinyPackage::HEADER_SIZE, m_bottom.m_pLastData);
    EXPECT_EQ(&m_layer, m_bottom.m_pLastUpper);
    // The caller's package still shows its content only.
    EXPECT_EQ("xyz", Bytes(package));

    Fill(&package, "k", m_b.GetHeaderReserve());
    EXPECT_EQ(0, m_b.Push(&package, nullptr));
    ASSERT_EQ(2u, m_bottom.m_sent.size());
    EXPECT_EQ(Tiny(2, "k"), m_bottom.m_sent[1]);
}

TEST_F(ProtocolTest, Push_WithoutHeadRoomFailsAndSendsNothing) {
    CPackage package;
    // One byte of head room against a header of two: making the package fails before anything
    // reaches the bottom.
    Fill(&package, "xyz", 1);
    EXPECT_LT(m_layer.Send(&package, &m_a), 0);
    EXPECT_TRUE(m_bottom.m_sent.empty());
}

TEST_F(ProtocolTest, Push_GoesToEveryLower) {
    CBottom second(&m_reactor, 0);
    m_layer.AttachLower(&second, 0);
    CPackage package;
    // Both lowers must see the same three bytes, 1, 1, "m". A header written anew on top of the
    // first for the second lower would show as a longer package there.
    Fill(&package, "m", 8);
    EXPECT_EQ(0, m_a.Push(&package, nullptr));
    EXPECT_EQ(std::vector<std::string>({Tiny(1, "m")}), m_bottom.m_sent);
    EXPECT_EQ(std::vector<std::string>({Tiny(1, "m")}), second.m_sent);
}

TEST_F(ProtocolTest, AttachLower_SumsTheHeaderReserves) {
    EXPECT_EQ(3, m_bottom.GetHeaderReserve());
    EXPECT_EQ(5, m_layer.GetHeaderReserve());
    CRecorder top(&m_reactor, &m_log, "T", 4);
    EXPECT_EQ(4, top.GetHeaderReserve());
    top.AttachLower(&m_layer, 3);
    // Its own 4 on top of the layer's 5.
    EXPECT_EQ(9, top.GetHeaderReserve());
    EXPECT_EQ(3, top.GetActiveID());
}

TEST_F(ProtocolTest, AttachLower_TwiceListsTheLayerOnce) {
    m_a.AttachLower(&m_layer, 1);
    EXPECT_EQ(0, PopBytes(Tiny(1, "once")));
    EXPECT_EQ(std::vector<std::string>({"A:once"}), m_log);
    CPackage package;
    Fill(&package, "d", 16);
    m_a.Push(&package, nullptr);
    // A doubled entry in A's list of lowers would send the package twice.
    EXPECT_EQ(1u, m_bottom.m_sent.size());
}

TEST_F(ProtocolTest, DetachLower_StopsBothDirections) {
    m_a.DetachLower(&m_layer);
    EXPECT_EQ(0, PopBytes(Tiny(1, "x") + Tiny(2, "y")));
    EXPECT_EQ(std::vector<std::string>({"B:y"}), m_log);
    CPackage package;
    Fill(&package, "z", 8);
    // With no lower left, Push has nobody to fail and returns 0.
    EXPECT_EQ(0, m_a.Push(&package, nullptr));
    EXPECT_TRUE(m_bottom.m_sent.empty());
    // A lower that is not attached: nothing happens.
    m_a.DetachLower(&m_layer);
    m_a.DetachLower(&m_bottom);
    EXPECT_EQ(0, PopBytes(Tiny(2, "w")));
    EXPECT_EQ(std::vector<std::string>({"B:y", "B:w"}), m_log);
}

TEST_F(ProtocolTest, DetachLower_RemovesOnlyTheDetachingLayer) {
    // Two uppers under the same id: the one that leaves must not take the
    // other's entry with it (and leave its own behind, dangling).
    std::unique_ptr<CRecorder> second(new CRecorder(&m_reactor, &m_log, "A2"));
    second->AttachLower(&m_layer, 1);
    second->DetachLower(&m_layer);
    second.reset();
    // If the detach had removed the first entry with id 1, A would miss this package and the layer
    // would call the destroyed recorder.
    EXPECT_EQ(0, PopBytes(Tiny(1, "q")));
    EXPECT_EQ(std::vector<std::string>({"A:q"}), m_log);
}

TEST_F(ProtocolTest, Destruction_DetachesFromLowersAndUppers) {
    std::unique_ptr<CRecorder> upper(new CRecorder(&m_reactor, &m_log, "U"));
    upper->AttachLower(&m_layer, 4);
    upper.reset();
    EXPECT_EQ(0, PopBytes(Tiny(4, "gone") + Tiny(1, "here")));
    EXPECT_EQ(std::vector<std::string>({"A:here"}), m_log);

    // A lower destroyed under its uppers: they no longer send to it.
    std::unique_ptr<CBottom> lower(new CBottom(&m_reactor, 0));
    CRecorder top(&m_reactor, &m_log, "T");
    top.AttachLower(lower.get(), 0);
    lower.reset();
    CPackage package;
    Fill(&package, "p", 4);
    // The push succeeds without touching the destroyed lower, as its destructor took it out of
    // top's list.
    EXPECT_EQ(0, top.Push(&package, nullptr));
}

TEST_F(ProtocolTest, NotifyError_SendsTheEventToTheErrorHandlerAtOnce) {
    CNotifier notifier(&m_reactor);
    notifier.NotifyError(0x1001, 0, &notifier);  // no handler: nothing
    CEventRecorder handler(&m_reactor);
    notifier.SetErrorHandler(&handler);
    notifier.NotifyError(0x1002, 5, &notifier);
    // Exactly one event: the call made before the handler was set is not kept for later delivery,
    // and the second arrives without the reactor running.
    ASSERT_EQ(1u, handler.m_events.size());
    EXPECT_EQ(0x1002, handler.m_events[0].nEventId);
    EXPECT_EQ(5, handler.m_events[0].nParam);
    EXPECT_EQ(&notifier, handler.m_events[0].pParam);
}
