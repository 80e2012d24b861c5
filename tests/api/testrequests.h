// The application's requests that the end-to-end tests send again and again:
// a login of user u1 at broker 0001, and a limit order for 3 ab2701 at
// 71230.
#pragma once

#include <cstring>

#include "OvixFtdcTraderApi.h"

inline int ReqLogin(COvixFtdcTraderApi *pApi, int nRequestID) {
    CFTDOvixReqUserLoginField login;
    std::memset(&login, 0, sizeof(login));
    std::strcpy(login.BrokerID, "0001");
    std::strcpy(login.UserID, "u1");
    std::strcpy(login.Password, "secret");
    return pApi->ReqUserLogin(&login, nRequestID);
}

inline int InsertOrder(COvixFtdcTraderApi *pApi, int nRequestID) {
    CFTDOvixInputOrderField order;
    std::memset(&order, 0, sizeof(order));
    std::strcpy(order.BrokerID, "0001");
    std::strcpy(order.InstrumentID, "ab2701");
    order.Direction = '0';
    order.LimitPrice = 71230.0;
    order.Volume = 3;
    return pApi->ReqOrderInsert(&order, nRequestID);
}
