// A realistic record for the benchmarks: an order as a trading application
// fills it.
#pragma once

#include <cstring>

#include "OvixFtdcUserApiStruct.h"

// Builds the order from constants alone and returns it by value, so repeated runs encode the same
// field values.
inline CFTDOvixInputOrderField MakeOrder() {
    CFTDOvixInputOrderField order;
    // Must come first: strcpy writes only the text and its terminator, so the array tails and the
    // members not set below would stay indeterminate.
    std::memset(&order, 0, sizeof(order));
    std::strcpy(order.BrokerID, "0001");
    std::strcpy(order.ExchangeID, "EXA");
    std::strcpy(order.InvestorID, "00012345");
    std::strcpy(order.UserID, "trader01");
    std::strcpy(order.InstrumentID, "ab2701");
    // strcpy checks no length: these 12 digits need a member of at least 13 bytes.
    std::strcpy(order.UserOrderLocalID, "000000000042");
    order.OrderPriceType = '2';
    order.Direction = '0';
    order.OffsetFlag = '0';
    order.HedgeFlag = '1';
    order.LimitPrice = 71230.0;
    order.Volume = 3;
    order.TimeCondition = '3';
    order.VolumeCondition = '1';
    order.MinVolume = 1;
    order.StopPrice = 0.0;
    order.ForceCloseReason = '0';
    return order;
}
