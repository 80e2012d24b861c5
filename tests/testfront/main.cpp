// frontsim: runs a front simulator on a loopback port until it is stopped
// (Ctrl-C or SIGTERM), printing every package a client sends and answering
// like a front: every request gets its response, a login the trading day, an
// order insertion its order and trade on the private topic.
//   frontsim [port]      (default 17001)
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "frontscript.h"
#include "frontsim.h"

static volatile std::sig_atomic_t g_bStop = 0;

static void OnSignal(int) {
    g_bStop = 1;
}

int main(int argc, char **argv) {
    const int nPort = argc > 1 ? std::atoi(argv[1]) : 17001;
    CFrontSimulator front;
    if (!front.Start(nPort)) {
        std::fprintf(stderr, "frontsim: cannot listen on port %d\n", nPort);
        return 1;
    }
    front.SetResponder(
        [](CFrontSimulator &simulator, CFtdcSession *pSession, CFtdcPackage *pRequest) {
            std::printf("received TID 0x%04X series %u number %u request %u\n", pRequest->GetTID(),
                        pRequest->GetSequenceSeries(), pRequest->GetSequenceNumber(),
                        pRequest->GetRequestId());
            std::fflush(stdout);
            AnswerAsFront(simulator, pSession, pRequest);
        });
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
