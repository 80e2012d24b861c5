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

// A front that writes nCount private-topic order returns (a 379-byte order
// record each) as fast as the client reads.
inline void WriteOrderReturns(OsSocket server, int nCount) {
    WriteSeriesBurst(server, nCount, 4 + 2 + 20 + 4 + 379, 2, 0x5033, 0x3031);
}
