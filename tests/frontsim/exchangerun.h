// One run of the simulator's exchange on a state store, for the tests of what
// a restart finds: its topics and exchange on the store (not owned), started
// on a trading day; the run commits at its end, so that the next run on the
// same store finds its state. Orders are of ab2701 at 4990 unless said.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "exchange.h"
#include "frontsim/simtestconfig.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "simstore.h"
#include "topicbook.h"

const TSimLogin RUN_U1 = {"0001", "u1"};
const TSimLogin RUN_U2 = {"0001", "u2"};

struct TExchangeRun {
    TExchangeRun(CSimStore *pStore, const std::string &sDay,
                 const TSimConfig &config = SimTestConfig())
        : topics(pStore), exchange(config, pStore, &topics) {
        bStarted = exchange.Start(sDay, &sError);
    }
    ~TExchangeRun() {
        if (bStarted) {
            exchange.Commit();
        }
    }

    // The error id of an order of the user's next UserOrderLocalID.
    int Order(const TSimLogin &who, const char *pszInvestor, char chDirection, int nVolume,
              char chOffset = SIM_OFFSET_OPEN, const char *pszInstrument = "ab2701") {
        CFTDOvixInputOrderField input;
        std::memset(&input, 0, sizeof(input));
        std::strcpy(input.BrokerID, "0001");
        std::strcpy(input.InvestorID, pszInvestor);
        std::snprintf(input.InstrumentID, sizeof(input.InstrumentID), "%s", pszInstrument);
        // The user's next id, as an application takes it from its login.
        CFTDOvixRspUserLoginField login;
        exchange.FillLogin(who, &login);
        std::snprintf(input.UserOrderLocalID, sizeof(input.UserOrderLocalID), "%d",
                      std::atoi(login.MaxOrderLocalID) + 1);
        input.OrderPriceType = SIM_PRICE_LIMIT;
        input.Direction = chDirection;
        input.OffsetFlag = chOffset;
        input.HedgeFlag = '1';
        input.LimitPrice = 4990;
        input.Volume = nVolume;
        input.TimeCondition = SIM_TIME_GFD;
        input.VolumeCondition = SIM_VOLUME_ANY;
        exchange.InsertOrder(who, input, &answer);
        return answer.info.ErrorID;
    }
    // The error id of a cancel of the order of this OrderSysID by the user.
    int Cancel(const TSimLogin &who, const std::string &sSysId) {
        CFTDOvixOrderActionField action;
        std::memset(&action, 0, sizeof(action));
        std::strcpy(action.BrokerID, "0001");
        std::snprintf(action.OrderSysID, sizeof(action.OrderSysID), "%s", sSysId.c_str());
        action.ActionFlag = SIM_ACTION_DELETE;
        exchange.ActOnOrder(who, action, &answer);
        return answer.info.ErrorID;
    }
    // The OrderSysID the last order got.
    std::string LastSysId() const {
        return reinterpret_cast<const CFTDOvixInputOrderField *>(answer.records.data())->OrderSysID;
    }
    // The number of records U1 sees to a query of everything.
    template <class TQuery>
    int Count(unsigned int nQueryTid) {
        TQuery query;
        std::memset(&query, 0, sizeof(query));
        exchange.Query(RUN_U1, nQueryTid, &query, &answer);
        return answer.GetCount();
    }
    int PrivateCount(const TSimLogin &who) { return topics.GetCount(SERIES_PRIVATE, who.Key()); }

    CTopicBook topics;
    CExchange exchange;
    bool bStarted = false;
    std::string sError;  // why it did not start
    TSimAnswer answer;
};
