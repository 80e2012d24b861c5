/*
 * Answers a request as a front would, driven by the package tables instead of code for each
 * request. AnswerAsFront turns the request's TID into a response TID and sends one response, its
 * records filled by matching member names. For an order insertion it then sends an order and a
 * trade on the private series. The helpers keep no state of their own; series numbers come from
 * the simulator.
 */
#include "frontscript.h"

#include <cstring>
#include <vector>

#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"

namespace {

// ReturnOrder gives this both as the package's series and to NextSeriesNumber; the two must agree,
// or the number would belong to another series.
const int PRIVATE_SERIES = 2;

// The response TID of a request, 0 for a package that is no request.
unsigned int ResponseTid(unsigned int nTid) {
    const TPackageDefine *pRequest = FindPackageDefine(nTid);
    // A TID the tables don't know, or one that itself comes from the front, has no response.
    if (pRequest == nullptr || pRequest->nSeries == FROM_FRONT) {
        return 0;
    }
    const unsigned int nResponse = nTid == TID_ReqQryInvestorFee ? TID_RspQryInvestorFee : nTid + 1;
    const TPackageDefine *pResponse = FindPackageDefine(nResponse);
    // The next TID may be undefined or another request, so it counts only when the tables say it
    // comes from the front.
    return pResponse != nullptr && pResponse->nSeries == FROM_FRONT ? nResponse : 0;
}

// Copies the members of one record into the like-named members of another.
void CopyLikeNamed(const CFieldDescriptor *pFrom, const char *pFromRecord,
                   const CFieldDescriptor *pTo, char *pToRecord) {
    // Members of the target without a match keep their contents, so callers clear the record
    // first.
    for (int i = 0; i < pTo->GetMemberCount(); i++) {
        const TFieldMember &to = pTo->GetMember(i);
        for (int j = 0; j < pFrom->GetMemberCount(); j++) {
            const TFieldMember &from = pFrom->GetMember(j);
            if (std::strcmp(to.szName, from.szName) == 0 && to.nType == from.nType) {
                // The smaller size keeps the copy inside both records: a 9-byte member copied into
                // a 13-byte one leaves the last 4 bytes as they were.
                std::memcpy(pToRecord + to.nStructOffset, pFromRecord + from.nStructOffset,
                            static_cast<size_t>(to.nSize < from.nSize ? to.nSize : from.nSize));
                break;
            }
        }
    }
}

// One response record of the type, filled from the request's first field.
std::vector<char> ResponseRecord(const CFieldDescriptor *pType, CFtdcPackage *pRequest) {
    std::vector<char> record(static_cast<size_t>(pType->GetStructSize()), 0);
    const unsigned int nTid = pRequest->GetTID();
    // Not null here: AnswerAsFront goes on only when ResponseTid has found this define.
    const TPackageDefine *pDefine = FindPackageDefine(nTid);
    if (pDefine->nFieldCount > 0) {
        const CFieldDescriptor *pRequestType = pDefine->pFieldUse[0].pDescriptor;
        std::vector<char> request(static_cast<size_t>(pRequestType->GetStructSize()), 0);
        if (pRequest->GetSingleField(pRequestType, request.data()) > 0) {
            CopyLikeNamed(pRequestType, request.data(), pType, record.data());
        }
    }
    // Set after the copy, so that a TradingDay member in the request can't replace the front's
    // day.
    if (pType == DescriptorOf<CFTDOvixRspUserLoginField>()) {
        std::strcpy(reinterpret_cast<CFTDOvixRspUserLoginField *>(record.data())->TradingDay,
                    FRONT_TRADING_DAY);
    }
    return record;
}

// Echoes the request's series, sequence number and request id, which lets the client match the
// response to its request.
void SendResponse(CFrontSimulator &front, CFtdcPackage *pRequest, unsigned int nResponseTid) {
    const TPackageDefine *pResponse = FindPackageDefine(nResponseTid);
    const uint16_t wSeries = pRequest->GetSequenceSeries();
    front.Send(nResponseTid, wSeries, pRequest->GetSequenceNumber(), pRequest->GetRequestId(),
               FTDC_CHAIN_LAST, [&](CFtdcPackage &package) {
                   for (int i = 0; i < pResponse->nFieldCount; i++) {
                       const CFieldDescriptor *pType = pResponse->pFieldUse[i].pDescriptor;
                       if (pType == DescriptorOf<CFTDOvixRspInfoField>()) {
                           CFTDOvixRspInfoField ok;
                           std::memset(&ok, 0, sizeof(ok));
                           package.AddField(pType, &ok);
                       } else {
                           package.AddField(pType, ResponseRecord(pType, pRequest).data());
                       }
                   }
               });
}

// The order and a trade of an inserted order, on the private topic.
void ReturnOrder(CFrontSimulator &front, CFtdcPackage *pRequest) {
    CFTDOvixInputOrderField input;
    std::memset(&input, 0, sizeof(input));
    pRequest->GetSingleField(DescriptorOf<CFTDOvixInputOrderField>(), &input);
    CFTDOvixOrderField order;
    std::memset(&order, 0, sizeof(order));
    // The copy comes first, so the values set below win over like-named members of the input.
    CopyLikeNamed(DescriptorOf<CFTDOvixInputOrderField>(), reinterpret_cast<char *>(&input),
                  DescriptorOf<CFTDOvixOrderField>(), reinterpret_cast<char *>(&order));
    std::strcpy(order.OrderSysID, "1");
    std::strcpy(order.TradingDay, FRONT_TRADING_DAY);
    order.OrderStatus = '0';
    // The order is filled whole at once: a Volume of 3 gives VolumeTraded 3 here and a single
    // trade of 3 below.
    order.VolumeTraded = input.Volume;
    front.Send(TID_RtnOrder, PRIVATE_SERIES, front.NextSeriesNumber(PRIVATE_SERIES), 0,
               FTDC_CHAIN_LAST, [&](CFtdcPackage &package) {
                   package.AddField(DescriptorOf<CFTDOvixOrderField>(), &order);
               });
    CFTDOvixTradeField trade;
    std::memset(&trade, 0, sizeof(trade));
    // Copied from the order, not the input, so that values set above, such as OrderSysID, reach
    // the trade too.
    CopyLikeNamed(DescriptorOf<CFTDOvixOrderField>(), reinterpret_cast<char *>(&order),
                  DescriptorOf<CFTDOvixTradeField>(), reinterpret_cast<char *>(&trade));
    std::strcpy(trade.TradeID, "1");
    trade.TradePrice = input.LimitPrice;
    trade.TradeVolume = input.Volume;
    front.Send(TID_RtnTrade, PRIVATE_SERIES, front.NextSeriesNumber(PRIVATE_SERIES), 0,
               FTDC_CHAIN_LAST, [&](CFtdcPackage &package) {
                   package.AddField(DescriptorOf<CFTDOvixTradeField>(), &trade);
               });
}

}  // namespace

void AnswerAsFront(CFrontSimulator &front, CFtdcSession * /*pSession*/, CFtdcPackage *pRequest) {
    const unsigned int nResponse = ResponseTid(pRequest->GetTID());
    if (nResponse == 0) {
        return;
    }
    // The response goes out before the returns, so the client sees its insertion answered first.
    SendResponse(front, pRequest, nResponse);
    if (pRequest->GetTID() == TID_ReqOrderInsert) {
        ReturnOrder(front, pRequest);
    }
}
