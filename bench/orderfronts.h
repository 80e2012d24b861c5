// The fronts that the order round trip and the private-topic replay are
// measured against, shared by the C++ benchmark and the front program that
// the Python benchmark drives, so that both measure against the same front.
#pragma once

#include "frontsim.h"
#include "loopback.h"
#include "orderanswer.h"

// Answers every order at once with its response, nothing else.
inline void AnswerOrdersAtOnce(CFrontSimulator &front) {
    front.SetResponder([](CFrontSimulator &, CFtdcSession *pSession, CFtdcPackage *pRequest) {
        AnswerOrderInsert(pSession, pRequest);
    });
}

// A front that writes nCount order returns (a 379-byte order record each) as
// fast as the client reads, one on each of the series in turn.
inline void WriteOrderReturnsOnSeries(OsSocket server, int nCount,
                                      const std::vector<uint16_t> &series) {
    WriteSeriesBurst(server, nCount, 4 + 2 + 20 + 4 + 379, series, 0x5033, 0x3031);
}

// The same on the private topic alone.
inline void WriteOrderReturns(OsSocket server, int nCount) {
    WriteOrderReturnsOnSeries(server, nCount, {2});
}
