// The simulator's configuration: trading day, exchanges, instruments,
// brokers, users with their passwords and investors, investors' accounts and
// starting positions, read from one TOML file. The program reads it once at
// start; nothing in it is built into the code, and a password is never shown.
#pragma once

#include <string>
#include <vector>

struct TSimExchange {
    std::string sId;
    std::string sName;
};

struct TSimInstrument {
    std::string sId;
    std::string sExchange;
    std::string sProduct;
    double dTick = 1.0;
    int nMultiplier = 1;
    double dMarginRatio = 0.1;
    double dLowerLimit = 0.0;
    double dUpperLimit = 0.0;
    double dReferencePrice = 0.0;
    bool bTrading = true;  // false: halted, orders refused
};

struct TSimUser {
    std::string sBroker;
    std::string sId;
    std::string sPassword;
    std::vector<std::string> investors;  // of the same broker
};

struct TSimInvestor {
    std::string sBroker;
    std::string sId;
    std::string sAccount;
    double dFunds = 0.0;
};

struct TSimStartPosition {
    std::string sBroker;
    std::string sInvestor;
    std::string sInstrument;
    char chDirection = '0';  // '0' long, '1' short
    char chHedge = '1';
    int nVolume = 0;      // held from earlier days
    double dPrice = 0.0;  // average cost price
};

struct TSimConfig {
    std::string sTradingDay;  // eight digits
    int nDataCenter = 1;
    std::string sSystemName = "ovix-frontsim";
    std::vector<TSimExchange> exchanges;
    std::vector<TSimInstrument> instruments;
    std::vector<std::string> brokers;
    std::vector<TSimUser> users;
    std::vector<TSimInvestor> investors;
    std::vector<TSimStartPosition> positions;
};

// Reads and checks the file; false with a message naming the file and the
// entry at fault.
bool LoadSimConfig(const std::string &sPath, TSimConfig *pConfig, std::string *pError);
// The same from TOML text (sName names it in messages).
bool ParseSimConfig(const std::string &sText, const std::string &sName, TSimConfig *pConfig,
                    std::string *pError);
// Eight digits forming a real calendar date.
bool IsTradingDay(const std::string &sDay);
