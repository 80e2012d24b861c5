// The front's side of the order benchmarks: the response to an order
// insertion (TID 0x5020) with the order and an empty response information,
// and the response to a login (TID 0x5001) with a trading day, each sent at
// once on the session the request came on. Runs on the front's thread.
#pragma once

#include <cstring>

#include "ftdcprotocol/ftdcsession.h"
#include "ftdcprotocol/ftdfields.h"

// True when the request was an order insertion and was answered.
inline bool AnswerOrderInsert(CFtdcSession *pSession, CFtdcPackage *pRequest) {
    if (pRequest->GetTID() != 0x5020) {
        return false;
    }
    CFTDOvixInputOrderField order;
    pRequest->GetSingleField(DescriptorOf<CFTDOvixInputOrderField>(), &order);
    CFTDOvixRspInfoField info;
    std::memset(&info, 0, sizeof(info));
    CFtdcPackage response;
    response.Allocate(4000, 1000);
    response.PreparePackage(0x5021, 'L', 1);
    response.SetSequenceSeries(1);
    response.SetSequenceNumber(pRequest->GetSequenceNumber());
    response.SetRequestId(pRequest->GetRequestId());
    response.AddField(DescriptorOf<CFTDOvixInputOrderField>(), &order);
    response.AddField(DescriptorOf<CFTDOvixRspInfoField>(), &info);
    pSession->SendPackage(&response);
    return true;
}

// True when the request was a login and was answered.
inline bool AnswerUserLogin(CFtdcSession *pSession, CFtdcPackage *pRequest) {
    if (pRequest->GetTID() != 0x5001) {
        return false;
    }
    CFTDOvixRspUserLoginField login;
    std::memset(&login, 0, sizeof(login));
    std::strcpy(login.TradingDay, "20270103");
    CFTDOvixRspInfoField info;
    std::memset(&info, 0, sizeof(info));
    CFtdcPackage response;
    response.Allocate(4000, 1000);
    response.PreparePackage(0x5002, 'L', 1);
    response.SetRequestId(pRequest->GetRequestId());
    response.AddField(DescriptorOf<CFTDOvixRspUserLoginField>(), &login);
    response.AddField(DescriptorOf<CFTDOvixRspInfoField>(), &info);
    pSession->SendPackage(&response);
    return true;
}
