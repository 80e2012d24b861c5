// The soak: a client process sends orders (20 a second) and order queries
// (one a second) to the front simulator in this process for the given
// minutes, while the front closes the connection every few seconds so that
// the client keeps reconnecting and logging in again. Each minute it prints
// the client's resident memory, open descriptors and threads, with the
// answers and connections so far; at the end it fails when the descriptors
// or threads grew, or the resident memory grew by more than a tenth over the
// last half of the run.
// Usage: soak [minutes]   (client mode is internal)
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "OvixFtdcTraderApi.h"
#include "clientprocess.h"
#include "frontscript.h"
#include "frontsim.h"

namespace {

using Clock = std::chrono::steady_clock;

// Logs in on every connection; counts nothing (the front counts).
class CClient : public COvixFtdcTraderCallback {
public:
    explicit CClient(COvixFtdcTraderApi *pApi) : m_pApi(pApi) {}
    void OnConnectionUp() override { SendLogin(m_pApi); }

private:
    COvixFtdcTraderApi *m_pApi;
};

// Orders and queries until it is killed.
int RunClient(const char *pszPort, const char *pszFlowPath) {
    COvixFtdcTraderApi *pApi = COvixFtdcTraderApi::CreateFtdcTraderApi(pszFlowPath);
    CClient client(pApi);
    pApi->SetCallback(&client);
    std::string front = std::string("tcp://127.0.0.1:") + pszPort;
    pApi->AddFront(&front[0]);
    pApi->SubscribePrivate(2);
    pApi->Init();
    CFTDOvixInputOrderField order;
    std::memset(&order, 0, sizeof(order));
    std::snprintf(order.BrokerID, sizeof(order.BrokerID), "0001");
    std::snprintf(order.InstrumentID, sizeof(order.InstrumentID), "ab2701");
    order.Direction = '0';
    order.LimitPrice = 5120.0;
    order.Volume = 1;
    CFTDOvixQryOrderField query;
    std::memset(&query, 0, sizeof(query));
    for (int nRequest = 1;; nRequest++) {
        pApi->ReqOrderInsert(&order, nRequest);
        if (nRequest % 20 == 0) {
            pApi->ReqQryOrder(&query, nRequest);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

int RunDriver(const char *pszSelf, int nMinutes) {
    CFrontSimulator front;
    if (!front.Start()) {
        std::printf("soak: the front cannot listen\n");
        return 1;
    }
    std::atomic<long> nAnswered(0);
    front.SetResponder([&](CFrontSimulator &sim, CFtdcSession *pSession, CFtdcPackage *pRequest) {
        AnswerAsFront(sim, pSession, pRequest);
        nAnswered++;
    });
    const std::string flowPath = "/tmp/ovix_soak." + std::to_string(getpid()) + "/";
    const pid_t pid = StartChild(pszSelf, {"client", std::to_string(front.GetPort()), flowPath});
    std::vector<TProcessFigures> minutes;
    const Clock::time_point start = Clock::now();
    for (int nMinute = 1; nMinute <= nMinutes; nMinute++) {
        // A close every 3 s; the client is back 5 s after each.
        while (Clock::now() - start < std::chrono::minutes(nMinute)) {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            front.CloseConnections();
        }
        const TProcessFigures figures = ReadProcessFigures(pid);
        minutes.push_back(figures);
        std::printf(
            "soak: minute %d: resident %ld kB, %d descriptors, %d threads; %ld requests "
            "answered, %d connections\n",
            nMinute, figures.nResidentKb, figures.nDescriptors, figures.nThreads, nAnswered.load(),
            front.GetConnectionCount());
        std::fflush(stdout);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    front.Stop();
    std::error_code error;
    std::filesystem::remove_all(flowPath, error);

    const TProcessFigures &middle = minutes[minutes.size() / 2];
    const TProcessFigures &last = minutes.back();
    const bool bFlat = last.nDescriptors <= middle.nDescriptors &&
                       last.nThreads <= middle.nThreads &&
                       last.nResidentKb <= middle.nResidentKb + middle.nResidentKb / 10;
    std::printf("soak: %s\n", bFlat ? "flat" : "GROWING");
    return bFlat ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "client") == 0) {
        return RunClient(argv[2], argv[3]);
    }
    return RunDriver(argv[0], argc > 1 ? std::max(1, std::stoi(argv[1])) : 10);
}
