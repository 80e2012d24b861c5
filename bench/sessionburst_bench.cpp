// A burst of 1,000,000 series packages of 400 bytes from a front, received by
// an FTDC session and delivered to its subscriber, beside a bare loopback read
// loop over the same bytes measured in the same run (x_bare: the session's
// rate over the bare one). Also the peak resident memory of the process.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "event/callhandler.h"
#include "event/selectreactor.h"
#include "ftdcprotocol/ftdcsession.h"
#include "loopback.h"
#include "network/networkfactory.h"
#include "network/servicename.h"
#include "processmemory.h"

namespace {

typedef std::chrono::steady_clock Clock;

const int PACKAGES = 1000000;
const int PACKAGE_SIZE = 400;  // framing 4, compression 2, FTDC 20, frame 4, data 370

// The burst of the front: PACKAGES order returns on series 2.
void WriteBurst(OsSocket server) {
    WriteSeriesBurst(server, PACKAGES, PACKAGE_SIZE, {2}, 0x5033, 0x3031);
}

double BareReadLoopRate() {
    const TLoopbackListener listener = ListenOnLoopback();
    std::thread writer(WriteBurst, listener.server);
    const OsSocket client = ConnectToLoopback(listener.nPort);
    std::vector<char> buffer(65536);
    const long long nTotal = static_cast<long long>(PACKAGES) * PACKAGE_SIZE;
    long long nRead = 0;
    const auto start = Clock::now();
    while (nRead < nTotal) {
        const int n = OsRecv(client, buffer.data(), static_cast<int>(buffer.size()));
        if (n <= 0) {
            break;
        }
        nRead += n;
    }
    const double dSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    OsCloseSocket(client);
    writer.join();
    OsCloseSocket(listener.server);
    return PACKAGES / dSeconds;
}

class CCounter : public CFtdcSubscriber {
public:
    uint16_t GetSequenceSeries() override { return 2; }
    int GetReceivedCount() override { return m_nCount; }
    void HandlePackage(CFtdcPackage *) override { m_nCount.store(m_nCount + 1); }
    std::atomic<int> m_nCount{0};
};

void BM_SessionBurst(benchmark::State &state) {
    const double dBare = BareReadLoopRate();
    const double dRssBefore = PeakResidentMegabytes();
    double dRate = 0;
    for (auto _ : state) {
        const TLoopbackListener listener = ListenOnLoopback();
        std::thread writer(WriteBurst, listener.server);
        CSelectReactor reactor;
        CCallHandler caller(&reactor);
        CCounter counter;
        reactor.Create();
        const std::string location = "tcp://127.0.0.1:" + std::to_string(listener.nPort);
        CServiceName name(location.c_str());
        CChannel *pChannel = CNetworkFactory::GetInstance()->Connect(&name);
        CFtdcSession *pSession = nullptr;
        const auto start = Clock::now();
        caller.Run([&] {
            pSession = new CFtdcSession(&reactor, pChannel);
            pSession->RegisterSubscriber(&counter);
            reactor.RegisterIO(pSession);
        });
        while (counter.m_nCount < PACKAGES) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        dRate = PACKAGES / std::chrono::duration<double>(Clock::now() - start).count();
        caller.Run([&] { pSession->Disconnect(0); });
        reactor.Stop();
        reactor.Join();
        writer.join();
        OsCloseSocket(listener.server);
    }
    state.counters["pkgs_per_s"] = dRate;
    state.counters["bare_pkgs_per_s"] = dBare;
    state.counters["x_bare"] = dRate / dBare;
    state.counters["peak_rss_mb"] = PeakResidentMegabytes();
    state.counters["rss_growth_mb"] = PeakResidentMegabytes() - dRssBefore;
}

}  // namespace

BENCHMARK(BM_SessionBurst)->Iterations(1)->Unit(benchmark::kMillisecond);
