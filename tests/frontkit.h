// What the tests share about the scripted test front: its answer to a login
// on a trading day of the test's choice, and what it received read the way
// the tests check it (the resume positions a login asks for, the last
// package or the count of packages of a TID), with the line a topic's count
// file holds.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "frontscript.h"
#include "frontsim.h"
#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"

// The phase of the private topic after a login on the scripted trading day
// (its day number since 1980).
const int FRONT_TRADING_DAY_PHASE = 17158;

// The front's answer to a login on the given trading day; every other request
// goes to others (unanswered when it is empty).
inline CFrontSimulator::Responder AnswerLoginWith(const std::string &tradingDay,
                                                  CFrontSimulator::Responder others) {
    return [tradingDay, others](CFrontSimulator &front, CFtdcSession *pSession,
                                CFtdcPackage *pRequest) {
        if (pRequest->GetTID() != TID_ReqUserLogin) {
            if (others) {
                others(front, pSession, pRequest);
            }
            return;
        }
        CFTDOvixRspUserLoginField login;
        std::memset(&login, 0, sizeof(login));
        std::snprintf(login.TradingDay, sizeof(login.TradingDay), "%s", tradingDay.c_str());
        CFTDOvixRspInfoField ok;
        std::memset(&ok, 0, sizeof(ok));
        front.Send(TID_RspUserLogin, pRequest->GetSequenceSeries(), pRequest->GetSequenceNumber(),
                   pRequest->GetRequestId(), FTDC_CHAIN_LAST, [&](CFtdcPackage &package) {
                       package.AddField(DescriptorOf<CFTDOvixRspUserLoginField>(), &login);
                       package.AddField(DescriptorOf<CFTDOvixRspInfoField>(), &ok);
                   });
    };
}

// Reads a big-endian number of nBytes bytes.
inline unsigned int LoadBigEndian(const unsigned char *p, int nBytes) {
    unsigned int n = 0;
    for (int i = 0; i < nBytes; i++) {
        n = (n << 8) | p[i];
    }
    return n;
}

// The (series, first number) pairs of a login's dissemination fields, in the
// order they travel, read off the field frames (id, length, then the two
// big-endian ints).
inline std::vector<std::pair<int, int>> LoginStarts(const TFrontReceived &login) {
    std::vector<std::pair<int, int>> starts;
    const std::vector<unsigned char> &content = login.content;
    for (size_t i = 0; i + 4 <= content.size();) {
        const unsigned int nFieldId = LoadBigEndian(&content[i], 2);
        const unsigned int nLength = LoadBigEndian(&content[i + 2], 2);
        if (nFieldId == 0x3033 && nLength == 8 && i + 12 <= content.size()) {
            starts.emplace_back(static_cast<int>(LoadBigEndian(&content[i + 4], 4)),
                                static_cast<int>(LoadBigEndian(&content[i + 8], 4)));
        }
        i += 4 + nLength;
    }
    return starts;
}

inline TFrontReceived LastReceived(const CFrontSimulator &front, unsigned int nTid) {
    TFrontReceived last = {};
    for (const TFrontReceived &received : front.GetReceived()) {
        if (received.header.TransactionId == nTid) {
            last = received;
        }
    }
    return last;
}

inline int CountReceived(const CFrontSimulator &front, unsigned int nTid) {
    int nCount = 0;
    for (const TFrontReceived &received : front.GetReceived()) {
        nCount += received.header.TransactionId == nTid ? 1 : 0;
    }
    return nCount;
}

// A count file's line.
inline std::string CountLine(int nPhase, int nCount) {
    char szLine[32];
    std::snprintf(szLine, sizeof(szLine), "%5d,%10d\n", nPhase, nCount);
    return szLine;
}
