// The whole receive path as one fuzz target: the input, after its first byte
// (the seed of how reads split it), is what a front sends over TCP. It goes
// through a scripted channel into the engine's own session (framing,
// compression, FTDC packages, sequence checks, the topic receivers with
// their count files, the login bookkeeping with the resume file, dispatch
// with its response log) and on to a callback object that checks every
// record. The engine's reactor never runs: the target makes the connection
// and reads the input on its own thread. When the input makes the engine
// drop the connection, the next connection reads on, up to four. A
// connection that stops taking bytes while some are left is a hang and
// breaks a property.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "channelprotocol/sessionfactory.h"
#include "checkingcallback.h"
#include "fuzzdirectory.h"
#include "fuzztarget.h"
#include "ovixuserapi/traderapiengine.h"
#include "ovixuserapi/userflow.h"
#include "scriptedchannel.h"
#include "utility/monitor.h"

namespace {

const char *const TOPICS[] = {"Private", "Public", "User", "ForQuote"};
const int MAX_CONNECTIONS = 4;

// Learns the id of each new session from the factory's "Connect" report.
class CSessionIdSink : public CMonitorSink {
public:
    CSessionIdSink() : CMonitorSink(0, 0) {}
    void Report(int, int, const char *, const char *pszText) override {
        const char *pszSession = std::strstr(pszText, "Session 0x");
        if (pszSession != nullptr && std::strstr(pszText, " Connected") != nullptr) {
            m_nLastId = static_cast<unsigned int>(std::strtoul(pszSession + 10, nullptr, 16));
        }
    }
    unsigned int m_nLastId = 0;
};

// The files every input starts from: a known day and counts of 0.
void ResetFiles(const CFuzzDirectory &dir) {
    dir.Write("TraderApiresume.con", "1,20270104,7\n");
    for (const char *pszTopic : TOPICS) {
        dir.Write(std::string(pszTopic) + ".con", "    0,         0\n");
    }
}

CSessionIdSink *InstallSink() {
    CSessionIdSink *pSink = new CSessionIdSink;
    SetMonitorSink(pSink);
    SetMonitorLevel(5);
    return pSink;
}

// Requests that await an answer, so that answers release them.
void SendRequests(CTraderApiEngine *pEngine) {
    CFTDOvixInputOrderField order;
    std::memset(&order, 0, sizeof(order));
    std::snprintf(order.InstrumentID, sizeof(order.InstrumentID), "ab2701");
    for (int i = 1; i <= 3; i++) {
        pEngine->ReqOrderInsert(&order, i);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize) {
    static const CFuzzDirectory flowPath("receivepath_fuzz");
    static CSessionIdSink *pSink = InstallSink();
    if (nSize < 1) {
        return 0;
    }
    ResetFiles(flowPath);
    CByteStream stream(pData + 1, nSize - 1, pData[0]);
    CCheckingCallback callback;
    CTraderApiEngine *pEngine = CTraderApiEngine::Create(flowPath.Path(), "TraderApi");
    FUZZ_CHECK(pEngine != nullptr);
    pEngine->SetCallback(&callback);
    pEngine->SubscribePrivate(1);
    pEngine->SubscribePublic(0);
    pEngine->SubscribeUser(2);
    pEngine->SubscribeForQuote(1);
    pEngine->OpenResponseLog("/dev/null");

    // One connection after the other, until the input is used up or the
    // last connection has gone (each costs the request flows' indexes).
    int nConnections = 0;
    do {
        pEngine->HandleEvent(EVENT_CONNECT_RESULT, 0, new CScriptedChannel(&stream));
        FUZZ_CHECK(callback.IsConnected());
        CSession *pSession = pEngine->GetSession(pSink->m_nLastId);
        FUZZ_CHECK(pSession != nullptr);
        if (nConnections == 0) {
            SendRequests(pEngine);
        }
        while (callback.IsConnected() && stream.Remaining() > 0) {
            const size_t nBefore = stream.Remaining();
            pSession->HandleInput();
            if (!callback.IsConnected()) {
                break;
            }
            int nReadId = 0;
            int nWriteId = 0;
            pSession->GetIds(&nReadId, &nWriteId);
            pSession->HandleOutput();
            FUZZ_CHECK(stream.Remaining() < nBefore);
        }
    } while (stream.Remaining() > 0 && ++nConnections < MAX_CONNECTIONS);
    pEngine->Release();

    // What the count files hold reads back.
    for (const char *pszTopic : TOPICS) {
        std::ifstream in(flowPath.File(std::string(pszTopic) + ".con"), std::ios::binary);
        int nPhaseNo = -1;
        int nCount = 0;
        char chComma = 0;
        FUZZ_CHECK(static_cast<bool>(in >> nPhaseNo >> chComma >> nCount));
        FUZZ_CHECK(chComma == ',');
        const CUserFlow flow(pszTopic, flowPath.Path(), true);
        FUZZ_CHECK(flow.GetCount() == nCount);
        FUZZ_CHECK(flow.GetCommPhaseNo() == static_cast<uint16_t>(nPhaseNo));
    }
    return 0;
}
