// frontsim: runs a front simulator on a loopback port until it is stopped
// (Ctrl-C), printing every package a client sends and answering each request
// with its response: the request's fields echoed and a response information
// field with error id 0.
//   frontsim [port]      (default 17001)
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontsim.h"
#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"

static volatile std::sig_atomic_t g_bStop = 0;

static void OnSignal(int) {
    g_bStop = 1;
}

// The response TID of a request TID, 0 when the package is no request or
// has no response.
static unsigned int ResponseTid(unsigned int nTid) {
    const TPackageDefine *pRequest = FindPackageDefine(nTid);
    if (pRequest == nullptr || pRequest->nSeries == FROM_FRONT) {
        return 0;
    }
    const unsigned int nResponse = nTid == TID_ReqQryInvestorFee ? TID_RspQryInvestorFee : nTid + 1;
    const TPackageDefine *pResponse = FindPackageDefine(nResponse);
    return pResponse != nullptr && pResponse->nSeries == FROM_FRONT ? nResponse : 0;
}

static void Answer(CFrontSimulator & /*front*/, CFtdcSession *pSession, CFtdcPackage *pRequest) {
    std::printf("received TID 0x%04X series %u number %u request %u, %d bytes\n",
                pRequest->GetTID(), pRequest->GetSequenceSeries(), pRequest->GetSequenceNumber(),
                pRequest->GetRequestId(), pRequest->Length());
    std::fflush(stdout);
    const unsigned int nResponse = ResponseTid(pRequest->GetTID());
    if (nResponse == 0) {
        return;
    }
    CFtdcPackage response;
    response.Allocate(4000, 1000);
    response.PreparePackage(nResponse, FTDC_CHAIN_LAST, 1);
    response.SetRequestId(pRequest->GetRequestId());
    response.SetSequenceSeries(pRequest->GetSequenceSeries());
    for (CFieldIterator it = pRequest->GetFieldIterator(); !it.IsEnd(); it.Next()) {
        char *pField = response.AddField(it.GetFid(), it.GetLength());
        if (pField != nullptr) {
            std::memcpy(pField, it.GetFieldData(), it.GetLength());
        }
    }
    CFTDOvixRspInfoField info;
    std::memset(&info, 0, sizeof(info));
    response.AddField(DescriptorOf<CFTDOvixRspInfoField>(), &info);
    pSession->SendPackage(&response);
}

int main(int argc, char **argv) {
    const int nPort = argc > 1 ? std::atoi(argv[1]) : 17001;
    CFrontSimulator front;
    if (!front.Start(nPort)) {
        std::fprintf(stderr, "frontsim: cannot listen on port %d\n", nPort);
        return 1;
    }
    front.SetResponder(Answer);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("frontsim listening on tcp://127.0.0.1:%d\n", front.GetPort());
    std::fflush(stdout);
    while (!g_bStop) {
        CSelectReactor::Sleep(100);
    }
    front.Stop();
    return 0;
}
