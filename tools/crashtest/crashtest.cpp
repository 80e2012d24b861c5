// The crash test of what the library persists: a front replays a private
// topic of PACKAGES packages while a client process, resuming (type 1),
// takes them; the client is killed with SIGKILL at a random moment, CRASHES
// times, and started again each time, then left to finish. After each kill
// the count file must parse and the next login must ask from the count it
// holds; over all runs every package must be delivered at least once and at
// most once more per crash. Prints the figures; exits 1 when one fails.
// Usage: crashtest [crashes [packages [seed]]]   (client mode is internal)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "OvixFtdcTraderApi.h"
#include "clientprocess.h"
#include "datastruct/cachedflow.h"
#include "frontscript.h"
#include "frontsim.h"
#include "ftdcprotocol/ftdcpackage.h"
#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const uint16_t PRIVATE_SERIES = 2;

// ---------------------------------------------------------------------------
// The client: logs in on every connection and appends the number of every
// private package to the deliveries file, one unbuffered write each, so
// that what it took survives its kill.

class CClient : public COvixFtdcTraderCallback {
public:
    CClient(COvixFtdcTraderApi *pApi, FILE *pDeliveries)
        : m_pApi(pApi), m_pDeliveries(pDeliveries) {}
    void OnConnectionUp() override { SendLogin(m_pApi); }
    void OnPackageStart(int nTopicID, int nSequenceNo) override {
        if (nTopicID == PRIVATE_SERIES) {
            const uint32_t nNumber = static_cast<uint32_t>(nSequenceNo);
            std::fwrite(&nNumber, sizeof(nNumber), 1, m_pDeliveries);
        }
    }

private:
    COvixFtdcTraderApi *m_pApi;
    FILE *m_pDeliveries;
};

// Runs until it is killed.
int RunClient(const char *pszPort, const char *pszFlowPath, const char *pszDeliveries) {
    FILE *pDeliveries = std::fopen(pszDeliveries, "ab");
    if (pDeliveries == nullptr) {
        return 2;
    }
    std::setvbuf(pDeliveries, nullptr, _IONBF, 0);
    COvixFtdcTraderApi *pApi = COvixFtdcTraderApi::CreateFtdcTraderApi(pszFlowPath);
    CClient client(pApi, pDeliveries);
    pApi->SetCallback(&client);
    std::string front = std::string("tcp://127.0.0.1:") + pszPort;
    pApi->AddFront(&front[0]);
    pApi->SubscribePrivate(1);
    pApi->Init();
    return pApi->Join();
}

// ---------------------------------------------------------------------------
// The driver: the front in this process, the client in child processes.

// The private series start of a login (its dissemination field), or -2.
int PrivateStart(const CFtdcPackage *pLogin) {
    const CFieldDescriptor *pDescriptor = DescriptorOf<CFTDOvixDisseminationField>();
    for (CFieldIterator it = pLogin->GetFieldIterator(pDescriptor); !it.IsEnd(); it.Next()) {
        CFTDOvixDisseminationField start;
        it.RetrieveField(pDescriptor, &start);
        if (start.SequenceSeries == PRIVATE_SERIES) {
            return start.SequenceNo;
        }
    }
    return -2;
}

// The topic, built once: package n (from 1) is an order return with one
// eight-byte field.
void BuildTopic(CCachedFlow *pFlow, unsigned int nPackages) {
    CFtdcPackage package;
    package.Allocate(4000, 1000);
    for (unsigned int i = 0; i < nPackages; i++) {
        package.PreparePackage(TID_RtnOrder, FTDC_CHAIN_LAST, 1);
        std::memset(package.AddField(0x3033, 8), 0, 8);
        package.MakePackage();
        pFlow->Append(package.Data(), package.Length());
    }
}

// The count in the count file: false when the file does not parse.
bool ReadCount(const std::string &path, int *pCount) {
    std::ifstream in(path, std::ios::binary);
    int nPhase = 0;
    char chComma = 0;
    return static_cast<bool>(in >> nPhase >> chComma >> *pCount) && chComma == ',';
}

// Waits, polling every 100 microseconds, until the condition holds or the
// deadline passes; whether it holds.
template <class TCondition>
bool PollFor(TCondition condition, std::chrono::seconds deadline) {
    const Clock::time_point end = Clock::now() + deadline;
    while (!condition()) {
        if (Clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

size_t FileSize(const std::string &path) {
    std::error_code error;
    const uintmax_t nSize = fs::file_size(path, error);
    return error ? 0 : static_cast<size_t>(nSize);
}

std::vector<uint32_t> ReadDeliveries(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint32_t> numbers;
    uint32_t n;
    while (in.read(reinterpret_cast<char *>(&n), sizeof(n))) {
        numbers.push_back(n);
    }
    return numbers;
}

int RunDriver(const char *pszSelf, int nCrashes, unsigned int nPackages, unsigned int nSeed) {
    const fs::path dir = fs::temp_directory_path() / ("ovix_crashtest." + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "flow");
    const std::string flowPath = (dir / "flow").string() + "/";
    const std::string countFile = flowPath + "Private.con";
    const std::string deliveries = (dir / "deliveries").string();

    CCachedFlow topic(false, 0, 1 << 20);
    BuildTopic(&topic, nPackages);
    std::mutex lock;
    std::vector<int> logins;  // the private start of every login
    CFrontSimulator front;
    if (!front.Start()) {
        std::printf("crashtest: the front cannot listen\n");
        return 1;
    }
    front.SetResponder([&](CFrontSimulator &sim, CFtdcSession *pSession, CFtdcPackage *pRequest) {
        AnswerAsFront(sim, pSession, pRequest);
        if (pRequest->GetTID() == TID_ReqUserLogin) {
            const int nStart = PrivateStart(pRequest);
            {
                std::lock_guard<std::mutex> guard(lock);
                logins.push_back(nStart);
            }
            pSession->Publish(&topic, PRIVATE_SERIES, std::max(nStart, 0));
        }
    });

    // Each crash comes after a random number of packages taken in its run,
    // so that the kills fall across the whole replay.
    std::mt19937 random(nSeed);
    std::uniform_int_distribution<unsigned int> taken(
        1, std::max(1u, 2 * nPackages / std::max(nCrashes, 1)));
    int nBadCountFiles = 0;
    int nWrongLogins = 0;
    int nStalls = 0;
    std::vector<size_t> runStarts;
    const Clock::time_point start = Clock::now();
    for (int nRun = 0; nRun <= nCrashes; nRun++) {
        int nStored = 0;
        if (fs::exists(countFile) && !ReadCount(countFile, &nStored)) {
            nBadCountFiles++;
        }
        size_t nLoginsBefore;
        {
            std::lock_guard<std::mutex> guard(lock);
            nLoginsBefore = logins.size();
        }
        const size_t nRunStart = FileSize(deliveries) / sizeof(uint32_t);
        runStarts.push_back(nRunStart);
        const pid_t pid =
            StartChild(pszSelf, {"client", std::to_string(front.GetPort()), flowPath, deliveries});
        // The last run is left to take the rest of the topic.
        const bool bCrash = nRun < nCrashes;
        const size_t nWanted = bCrash ? taken(random) : nPackages;
        // A run also ends once the whole topic is counted: a fast replay may
        // finish it before the last crash, and that run would wait for
        // packages that no longer come.
        const bool bReached = PollFor(
            [&] {
                int nCount = 0;
                return (bCrash && FileSize(deliveries) / sizeof(uint32_t) >= nRunStart + nWanted) ||
                       (ReadCount(countFile, &nCount) && nCount >= static_cast<int>(nPackages));
            },
            std::chrono::seconds(120));
        if (!bReached && (!bCrash || nStored < static_cast<int>(nPackages))) {
            std::printf("crashtest: run %d stalled\n", nRun);
            nStalls++;
        }
        kill(pid, SIGKILL);
        int nStatus = 0;
        waitpid(pid, &nStatus, 0);
        std::lock_guard<std::mutex> guard(lock);
        for (size_t i = nLoginsBefore; i < logins.size(); i++) {
            if (logins[i] != nStored) {
                std::printf("crashtest: run %d logged in from %d, the count file held %d\n", nRun,
                            logins[i], nStored);
                nWrongLogins++;
            }
        }
    }
    const double dSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    front.Stop();

    // Every package at least once; in each run after a kill, at most one
    // package that an earlier run had already taken.
    const std::vector<uint32_t> numbers = ReadDeliveries(deliveries);
    std::vector<int> times(nPackages + 1, 0);
    unsigned int nTakenBefore = 0;
    int nRedelivered = 0;
    int nMostInOneRun = 0;
    runStarts.push_back(numbers.size());
    for (size_t nRun = 0; nRun + 1 < runStarts.size(); nRun++) {
        int nAgain = 0;
        unsigned int nMax = nTakenBefore;
        for (size_t i = runStarts[nRun]; i < runStarts[nRun + 1]; i++) {
            const uint32_t n = numbers[i];
            if (n >= 1 && n <= nPackages) {
                times[n]++;
            }
            nAgain += n <= nTakenBefore ? 1 : 0;
            nMax = std::max(nMax, n);
        }
        nRedelivered += nAgain;
        nMostInOneRun = std::max(nMostInOneRun, nAgain);
        nTakenBefore = nMax;
    }
    int nLost = 0;
    for (unsigned int n = 1; n <= nPackages; n++) {
        nLost += times[n] == 0 ? 1 : 0;
    }
    std::printf(
        "crashtest: %d crashes (seed %u), %u packages, %zu deliveries, %d lost, "
        "%d delivered again (at most %d after one crash), %d count files unreadable, "
        "%zu logins, %d not from the stored count, %.1f s\n",
        nCrashes, nSeed, nPackages, numbers.size(), nLost, nRedelivered, nMostInOneRun,
        nBadCountFiles, logins.size(), nWrongLogins, dSeconds);
    fs::remove_all(dir);
    const bool bGood = nStalls == 0 && nLost == 0 && nMostInOneRun <= 1 && nBadCountFiles == 0 &&
                       nWrongLogins == 0;
    return bGood ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 5 && std::strcmp(argv[1], "client") == 0) {
        return RunClient(argv[2], argv[3], argv[4]);
    }
    const int nCrashes = argc > 1 ? std::stoi(argv[1]) : 100;
    const unsigned int nPackages =
        argc > 2 ? static_cast<unsigned int>(std::stoul(argv[2])) : 1000000;
    const unsigned int nSeed = argc > 3 ? static_cast<unsigned int>(std::stoul(argv[3])) : 1;
    return RunDriver(argv[0], nCrashes, nPackages, nSeed);
}
