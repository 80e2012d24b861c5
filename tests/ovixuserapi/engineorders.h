// An order insertion through the engine, as the engine-level tests make it:
// one lot of ab2701, everything else zero.
#pragma once

#include <cstring>

#include "ovixuserapi/traderapiengine.h"

inline int InsertOrder(CTraderApiEngine *pEngine, int nRequestId) {
    CFTDOvixInputOrderField order;
    std::memset(&order, 0, sizeof(order));
    std::strcpy(order.InstrumentID, "ab2701");
    order.Volume = 1;
    return pEngine->ReqOrderInsert(&order, nRequestId);
}
