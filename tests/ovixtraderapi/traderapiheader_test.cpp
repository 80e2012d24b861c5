// The slot order of both interfaces is binding: applications are built
// against it. A pointer to a virtual member function holds its slot (in the
// Itanium C++ ABI: 1 + the byte offset in the table), which shows the order.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "OvixFtdcTraderApi.h"

#if defined(__x86_64__) || defined(__i386__)

namespace {

// Returns the zero-based table slot of a virtual member function without calling it, so no object
// of the abstract interfaces is needed. The surrounding processor check matters: the ARM variants
// of this ABI keep the mark for a virtual function in the adjustment word, where this arithmetic
// would not find it.
template <class TMember>
long SlotOf(TMember pMember) {
    // The two words of a member pointer in this ABI. nAdjust is the shift applied to the object
    // pointer; it plays no part in the slot number.
    struct {
        size_t nPointer;
        ptrdiff_t nAdjust;
    } raw;
    // Stops compilation where member pointers have another size, since the copy below would then
    // read the wrong layout.
    static_assert(sizeof(raw) == sizeof(pMember), "Itanium member pointer");
    // Copying the bytes is the defined way to look inside the pointer; a cast between the two
    // types would not compile.
    std::memcpy(&raw, &pMember, sizeof(raw));
    // For a non-virtual function the word is the function's address, which is even, so its
    // remainder cannot be 1. Since this is an EXPECT, the function goes on and still returns a
    // number.
    EXPECT_EQ(1u, raw.nPointer % sizeof(void *)) << "not a virtual function";
    // With 8-byte pointers, the second virtual function is held as 9, and (9 - 1) / 8 gives slot
    // 1. With 4-byte pointers it is held as 5 and gives 1 as well.
    return static_cast<long>((raw.nPointer - 1) / sizeof(void *));
}

}  // namespace

// Follows the declaration order in the header. Inserting, removing or swapping an operation shifts
// the slots behind it, and an application built earlier would then call the wrong function.
TEST(TraderApiHeader, ApiOperationsSitInTheirSlots) {
    // Counts along with the checks. The assertion macro evaluates its arguments once, so nSlot++
    // moves on by one per line, even after a failure.
    long nSlot = 0;
    // Release in slot 0 also shows that no virtual destructor is declared ahead of it; in this ABI
    // one would take two slots and push the rest down.
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::Release));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::Init));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::Join));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::GetTradingDay));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::AddFront));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::AddNameServer));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::SetCallback));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::SetCertificateFiles));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::SubscribePrivate));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::SubscribePublic));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::SubscribeUser));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::SubscribeForQuote));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::SetHeartbeatTimeout));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::OpenRequestLog));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::OpenResponseLog));
    // The requests begin at slot 15, behind the set-up operations.
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqUserLogin));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqUserLogout));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqUserPasswordUpdate));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqOrderInsert));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqOrderAction));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqQuoteInsert));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqQuoteAction));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqForQuote));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqMarginCombAction));
    // Slot 24. The block from here on is in binding order, not sorted by kind: ReqSubscribeTopic
    // sits at slot 32 between queries.
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqQryOrder));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqQryTrade));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqQryUserInvestor));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqQryTradingCode));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqQryInvestorAccount));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqQryInstrument));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqQryExchange));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqQryInvestorPosition));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqSubscribeTopic));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqQryComplianceParam));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqQryTopic));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqQryInvestorFee));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqQryInvestorMargin));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqQryInvestorCombPosition));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqQryInvestorLegPosition));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::ReqQryExchangeRate));
    // Slots 0 to 39 are the fixed part. The number is written out so that removing an operation
    // together with its line above still fails here.
    EXPECT_EQ(40, nSlot);
    // Appended after the operations applications were built against.
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderApi::OpenDiagnosticLog));
}

// The same check in the other direction: the library calls these slots in an object whose table
// was laid out when the application was built.
TEST(TraderApiHeader, CallbacksSitInTheirSlots) {
    long nSlot = 0;
    // Slot 0, so the callback interface has no virtual destructor in front either.
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnConnectionUp));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnConnectionLost));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnHeartBeatWarning));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnPackageStart));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnPackageEnd));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspError));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspUserLogin));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspUserLogout));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspUserPasswordUpdate));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspOrderInsert));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspOrderAction));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspQuoteInsert));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspQuoteAction));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspForQuote));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspMarginCombAction));
    // Slot 15, the first of the returns, which run up to slot 26.
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRtnFlowMessageCancel));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRtnTrade));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRtnOrder));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnErrRtnOrderInsert));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnErrRtnOrderAction));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRtnInstrumentStatus));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRtnInvestorAccountDeposit));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRtnQuote));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnErrRtnQuoteInsert));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRtnForQuote));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRtnMarginCombinationLeg));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRtnMarginCombAction));
    // Slot 27, where the answers to queries begin. OnRspSubscribeTopic stands among them at slot
    // 35, as its request does among the query requests.
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspQryOrder));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspQryTrade));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspQryUserInvestor));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspQryTradingCode));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspQryInvestorAccount));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspQryInstrument));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspQryExchange));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspQryInvestorPosition));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspSubscribeTopic));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspQryComplianceParam));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspQryTopic));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspQryInvestorFee));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspQryInvestorMargin));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspQryInvestorCombPosition));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspQryInvestorLegPosition));
    EXPECT_EQ(nSlot++, SlotOf(&COvixFtdcTraderCallback::OnRspQryExchangeRate));
    // Slots 0 to 42 are taken. A callback added at the end does not disturb them, but this check
    // does not notice it either; it needs a line of its own.
    EXPECT_EQ(43, nSlot);
}

#endif
