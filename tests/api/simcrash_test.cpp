// The ovix-frontsim program killed with SIGKILL while two applications trade
// through the library, and started again on its state file: whatever it had
// answered or published before is still there, and nothing it handed out is
// handed out again with other content.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "OvixFtdcTraderApi.h"
#include "frontsim/rawpeer.h"
#include "frontsim/simtestconfig.h"
#include "ovixuserapi/flowdir.h"
#include "simerrors.h"
#include "waitfor.h"

namespace {

using std::chrono::seconds;

// The program as a child process, its standard output read up to the line
// that says where it listens.
class CSimProcess {
public:
    // False when it does not start to listen.
    bool Start(const std::vector<std::string> &arguments) {
        // The pipe carries the child's output to this process: the child writes to output[1] and
        // the parent reads from output[0].
        int output[2];
        if (pipe(output) != 0) {
            return false;
        }
        m_child = fork();
        if (m_child == 0) {
            dup2(output[1], STDOUT_FILENO);
            // Standard error goes into the same pipe, so the line searched for below is found
            // whichever stream it is written to.
            dup2(output[1], STDERR_FILENO);
            close(output[0]);
            // The array holds bare pointers into the strings of arguments, which stay alive until
            // execv replaces the process image. The casts are needed because execv takes pointers
            // to non-const char.
            std::vector<char *> argv = {const_cast<char *>(OVIX_SIM_PROGRAM)};
            for (const std::string &argument : arguments) {
                argv.push_back(const_cast<char *>(argument.c_str()));
            }
            argv.push_back(nullptr);
            execv(OVIX_SIM_PROGRAM, argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and stdio buffers
            // copied from the test process, which exit would run and flush a second time.
            _exit(127);
        }
        // The parent has to drop its copy of the write end. Otherwise a child that dies early
        // would never give end of file, and the fgets loop below would block for good.
        close(output[1]);
        // Stays open after Start returns: with no reader left, a later write by the running child
        // would raise SIGPIPE in it.
        m_pOutput = fdopen(output[0], "r");
        char szLine[512];
        while (m_pOutput != nullptr && std::fgets(szLine, sizeof(szLine), m_pOutput) != nullptr) {
            const char *pszAt = std::strstr(szLine, "listening on tcp://127.0.0.1:");
            if (pszAt != nullptr) {
                m_nPort = std::atoi(pszAt + std::strlen("listening on tcp://127.0.0.1:"));
                return true;
            }
        }
        // End of output without the line. The child is not reaped here; that is left to Kill,
        // which the destructor calls.
        return false;
    }
    void Kill() {
        // The check matters beyond the first call: kill with a pid of -1 would signal every
        // process this user may signal. The reset to -1 below lets the destructor follow an
        // explicit Kill.
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            // Waits until the process is really gone, so that a second one started on the same
            // state file does not overlap with it.
            waitpid(m_child, nullptr, 0);
            m_child = -1;
        }
        if (m_pOutput != nullptr) {
            std::fclose(m_pOutput);
            m_pOutput = nullptr;
        }
    }
    ~CSimProcess() { Kill(); }
    int GetPort() const { return m_nPort; }

private:
    pid_t m_child = -1;
    FILE *m_pOutput = nullptr;
    int m_nPort = 0;
};

// What one application has been told: its answered orders, the trades
// returned to it, and every private-topic package by number.
class CTrader : public COvixFtdcTraderCallback {
public:
    CTrader(const std::string &sFlow, int nPort, const std::string &sUser)
        : m_sUser(sUser), m_sInvestor(sUser == "u1" ? "90001" : "90002") {
        m_pApi = COvixFtdcTraderApi::CreateFtdcTraderApi(sFlow.c_str());
        // The callback, the front and the subscription are set before Init. All members are
        // initialised before this body runs, so a callback on the worker thread finds them ready.
        m_pApi->SetCallback(this);
        char szFront[64];
        std::snprintf(szFront, sizeof(szFront), "tcp://127.0.0.1:%d", nPort);
        m_pApi->AddFront(szFront);
        m_pApi->SubscribePrivate(OVIX_RESUME_RESTART);
        m_pApi->Init();
    }
    ~CTrader() { Stop(); }
    // Ends the application; what it was told stays.
    void Stop() {
        // LogIn, Order and Query use the pointer without a check, so none of them may run during
        // or after Stop. A second call, such as the destructor's, does nothing.
        if (m_pApi != nullptr) {
            m_pApi->Release();
            m_pApi = nullptr;
        }
    }

    bool LogIn() {
        if (!WaitFor([this] { return m_bUp.load(); })) {
            return false;
        }
        CFTDOvixReqUserLoginField login;
        std::memset(&login, 0, sizeof(login));
        std::strcpy(login.BrokerID, "0001");
        std::snprintf(login.UserID, sizeof(login.UserID), "%s", m_sUser.c_str());
        std::snprintf(login.Password, sizeof(login.Password), "sample-%s", m_sUser.c_str());
        // A login answered with an error leaves m_bLoggedIn false, so it shows up as the wait
        // running out.
        return m_pApi->ReqUserLogin(&login, 0) == 0 &&
               WaitFor([this] { return m_bLoggedIn.load(); });
    }
    // An order of 1 lot at 5000 with the local id; the library's result.
    int Order(char chDirection, unsigned int nLocalId) {
        CFTDOvixInputOrderField input = TestOrder(m_sInvestor.c_str(), nLocalId, chDirection, 5000);
        return m_pApi->ReqOrderInsert(&input, static_cast<int>(nLocalId));
    }
    void Query() {
        CFTDOvixQryOrderField orders;
        std::memset(&orders, 0, sizeof(orders));
        CFTDOvixQryTradeField trades;
        std::memset(&trades, 0, sizeof(trades));
        // Queries go at a limited rate: each is tried until the library takes it.
        WaitFor([&] { return m_pApi->ReqQryOrder(&orders, 1) == 0; });
        WaitFor([this] { return m_bOrdersQueried.load(); });
        WaitFor([&] { return m_pApi->ReqQryTrade(&trades, 2) == 0; });
        WaitFor([this] { return m_bTradesQueried.load(); });
    }

    void OnConnectionUp() override { m_bUp = true; }
    void OnRspUserLogin(CFTDOvixRspUserLoginField *, CFTDOvixRspInfoField *pInfo, int,
                        bool) override {
        m_bLoggedIn = pInfo != nullptr && pInfo->ErrorID == 0;
    }
    void OnRspOrderInsert(CFTDOvixInputOrderField *pOrder, CFTDOvixRspInfoField *pInfo, int,
                          bool) override {
        std::lock_guard<std::mutex> guard(m_lock);
        const int nError = pInfo != nullptr ? pInfo->ErrorID : -1;
        if (pOrder != nullptr) {
            // Keyed by the text of the local id, which AnswerTo rebuilds with std::to_string: id
            // 12 is found under "12".
            m_answers[pOrder->UserOrderLocalID] = nError;
            if (nError == 0) {
                m_answeredSysIds.insert(pOrder->OrderSysID);
            }
        }
    }
    void OnPackageStart(int nTopic, int nNumber) override {
        // Only packages of the private topic move the number, and the returns that follow are
        // filed under it by Note.
        if (nTopic == 2) {
            m_nPackage = nNumber;
        }
    }
    void OnRtnOrder(CFTDOvixOrderField *pOrder) override {
        Note(std::string("order ") + pOrder->OrderSysID + " " + pOrder->OrderStatus + " " +
             std::to_string(pOrder->VolumeTraded));
    }
    void OnRtnTrade(CFTDOvixTradeField *pTrade) override {
        // Note takes m_lock itself and the mutex is not recursive, so it has to finish before the
        // guard below is taken.
        Note(std::string("trade ") + pTrade->TradeID + " " + pTrade->OrderSysID);
        std::lock_guard<std::mutex> guard(m_lock);
        m_returnedTrades.insert(std::string(pTrade->TradeID) + "/" + pTrade->OrderSysID);
    }
    void OnErrRtnOrderInsert(CFTDOvixInputOrderField *pOrder, CFTDOvixRspInfoField *) override {
        Note(std::string("refused ") + pOrder->UserOrderLocalID);
    }
    void OnRspQryOrder(CFTDOvixOrderField *pOrder, CFTDOvixRspInfoField *, int,
                       bool bIsLast) override {
        std::lock_guard<std::mutex> guard(m_lock);
        if (pOrder != nullptr) {
            m_queriedSysIds.insert(pOrder->OrderSysID);
        }
        m_bOrdersQueried = m_bOrdersQueried || bIsLast;
    }
    void OnRspQryTrade(CFTDOvixTradeField *pTrade, CFTDOvixRspInfoField *, int,
                       bool bIsLast) override {
        std::lock_guard<std::mutex> guard(m_lock);
        if (pTrade != nullptr) {
            // The same "trade id/order sys id" form as in OnRtnTrade, so that the test can look up
            // returned trades among the queried ones.
            m_queriedTrades.insert(std::string(pTrade->TradeID) + "/" + pTrade->OrderSysID);
        }
        m_bTradesQueried = m_bTradesQueried || bIsLast;
    }

    size_t AnswerCount() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_answers.size();
    }
    size_t PackageCount() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_packages.size();
    }
    int AnswerTo(unsigned int nLocalId) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_answers.find(std::to_string(nLocalId));
        // -100 means no answer yet, which keeps it apart from 0 for accepted and -1 for an answer
        // without error information.
        return it == m_answers.end() ? -100 : it->second;
    }
    // The highest local id answered without error.
    unsigned int LastAccepted() {
        std::lock_guard<std::mutex> guard(m_lock);
        unsigned int nLast = 0;
        // The map sorts its keys as text, where "10" comes before "9", so its last entry need not
        // be the highest id. Each key is turned into a number and compared.
        for (const auto &answer : m_answers) {
            if (answer.second == 0) {
                nLast = std::max(nLast, static_cast<unsigned int>(std::stoul(answer.first)));
            }
        }
        return nLast;
    }

    // Guards the containers below, which the worker thread fills while the test thread reads. The
    // test reads them without it only after Stop.
    std::mutex m_lock;
    std::map<std::string, int> m_answers;  // by local id: the error id answered
    std::set<std::string> m_answeredSysIds;
    std::set<std::string> m_returnedTrades;  // "trade id/order sys id"
    std::map<int, std::string> m_packages;   // private topic: number -> returns
    std::set<std::string> m_queriedSysIds;
    std::set<std::string> m_queriedTrades;

private:
    void Note(const std::string &sLine) {
        std::lock_guard<std::mutex> guard(m_lock);
        // Appends, so a package with several returns becomes one string in their order of arrival,
        // and comparing two strings compares content and order at once.
        m_packages[m_nPackage] += sLine + ";";
    }

    COvixFtdcTraderApi *m_pApi;
    std::string m_sUser;
    std::string m_sInvestor;
    std::atomic<bool> m_bUp{false};
    std::atomic<bool> m_bLoggedIn{false};
    std::atomic<bool> m_bOrdersQueried{false};
    std::atomic<bool> m_bTradesQueried{false};
    int m_nPackage = 0;  // the worker thread's
};

// Holds the directory with the configuration and the state file. Both simulators of a test are
// started on the same two files, which is what makes the second one a restart.
class SimCrashTest : public testing::Test {
protected:
    SimCrashTest() {
        // Funds enough for every order the test sends.
        std::string sConfig = SIM_TEST_CONFIG;
        for (size_t n = sConfig.find("funds = "); n != std::string::npos;
             n = sConfig.find("funds = ", n + 1)) {
            // Replaces from the key to the end of its line, so "funds = 500" becomes "funds =
            // 1e12". The search goes on from n + 1, past the start of the replaced text, so the
            // loop ends.
            sConfig.replace(n, sConfig.find('\n', n) - n, "funds = 1e12");
        }
        m_dir.Write("sim.toml", sConfig);
    }
    bool StartSimulator(CSimProcess *pProcess, int nPort) {
        return pProcess->Start({"--config", m_dir.File("sim.toml"), "--listen",
                                "127.0.0.1:" + std::to_string(nPort), "--state",
                                m_dir.File("state.db"), "--log", "/dev/null"});
    }

    CFlowDirectory m_dir;
};

}  // namespace

// Runs in three steps: trade and kill, compare what each application was told with what the
// restarted simulator replays and answers to queries, then send one used and one unused local id.
TEST_F(SimCrashTest, AKilledSimulatorKeepsWhatItAnsweredAndGivesNoIdOrNumberTwice) {
    CSimProcess first;
    ASSERT_TRUE(StartSimulator(&first, 0));
    std::unique_ptr<CTrader> pBuyer(new CTrader(m_dir.File("u1-"), first.GetPort(), "u1"));
    std::unique_ptr<CTrader> pSeller(new CTrader(m_dir.File("u2-"), first.GetPort(), "u2"));
    ASSERT_TRUE(pBuyer->LogIn());
    ASSERT_TRUE(pSeller->LogIn());
    // Both trade as fast as the library lets them until the kill.
    std::atomic<bool> bTrading{true};
    std::atomic<unsigned int> nLastLocal[2] = {{0}, {0}};
    std::vector<std::thread> traders;
    for (int i = 0; i < 2; i++) {
        traders.emplace_back([&, i] {
            CTrader &trader = i == 0 ? *pBuyer : *pSeller;
            for (unsigned int nLocal = 1; bTrading; std::this_thread::yield()) {
                // The local id advances only when the library takes the order. A refused call is
                // tried again with the same id, so the ids sent have no gaps.
                if (trader.Order(i == 0 ? '0' : '1', nLocal) == 0) {
                    nLastLocal[i] = nLocal++;
                }
            }
        });
    }
    ASSERT_TRUE(WaitFor([&] { return pBuyer->AnswerCount() > 300 && pSeller->AnswerCount() > 300; },
                        seconds(20)));
    // The kill comes before bTrading is cleared, so it strikes while orders are still being sent.
    first.Kill();
    bTrading = false;
    // The threads call Order, so they have to end before Stop releases the library object.
    for (std::thread &trader : traders) {
        trader.join();
    }
    // What they were told is complete once their worker threads have ended.
    pBuyer->Stop();
    pSeller->Stop();

    CSimProcess second;
    ASSERT_TRUE(StartSimulator(&second, 0));
    for (int i = 0; i < 2; i++) {
        CTrader &before = i == 0 ? *pBuyer : *pSeller;
        SCOPED_TRACE(i == 0 ? "u1" : "u2");
        CTrader after(m_dir.File(i == 0 ? "u1-again-" : "u2-again-"), second.GetPort(),
                      i == 0 ? "u1" : "u2");
        ASSERT_TRUE(after.LogIn());
        // The private topic from number 1: every package seen before the
        // kill comes again with the same returns.
        const int nSeen = before.m_packages.empty() ? 0 : before.m_packages.rbegin()->first;
        // Numbers start at 1, so having seen number 40 before the kill means at least 40 packages
        // must come again.
        EXPECT_TRUE(WaitFor([&] { return after.PackageCount() >= static_cast<size_t>(nSeen); }))
            << nSeen;
        {
            // The inner scope releases the lock before Query, whose answers arrive in callbacks
            // that need it.
            std::lock_guard<std::mutex> afterGuard(after.m_lock);
            for (const auto &package : before.m_packages) {
                // For a number that did not come again, operator[] gives an empty string, which is
                // reported as a difference.
                EXPECT_EQ(package.second, after.m_packages[package.first]) << package.first;
            }
        }
        after.Query();
        std::lock_guard<std::mutex> afterGuard(after.m_lock);
        // Checked in one direction only: the simulator may also know orders whose answer had not
        // arrived when it was killed.
        for (const std::string &sSysId : before.m_answeredSysIds) {
            EXPECT_EQ(1u, after.m_queriedSysIds.count(sSysId)) << sSysId;
        }
        for (const std::string &sTrade : before.m_returnedTrades) {
            EXPECT_EQ(1u, after.m_queriedTrades.count(sTrade)) << sTrade;
        }
        // Without these two checks the loops above would pass on empty sets.
        EXPECT_FALSE(before.m_answeredSysIds.empty());
        EXPECT_FALSE(before.m_returnedTrades.empty());
    }
    // The last local id accepted before the kill is taken; a new order gets
    // an OrderSysID no one was given before.
    CTrader buyer(m_dir.File("u1-late-"), second.GetPort(), "u1");
    ASSERT_TRUE(buyer.LogIn());
    const unsigned int nRepeated = pBuyer->LastAccepted();
    // Counted from the last id sent, not the last answered. With 325 sent and 310 the highest
    // accepted, 310 is repeated and 326 is new; 311 might already be taken.
    const unsigned int nNew = nLastLocal[0] + 1;
    ASSERT_EQ(0, buyer.Order('0', nRepeated));
    ASSERT_EQ(0, buyer.Order('0', nNew));
    ASSERT_TRUE(WaitFor([&] { return buyer.AnswerTo(nNew) != -100; }));
    EXPECT_EQ(SIM_ERR_DUPLICATE_LOCAL_ID, buyer.AnswerTo(nRepeated)) << nRepeated;
    EXPECT_EQ(0, buyer.AnswerTo(nNew));
    // Ends the worker thread, so the set can be read below without the lock.
    buyer.Stop();
    for (const std::string &sSysId : buyer.m_answeredSysIds) {
        EXPECT_EQ(0u, pBuyer->m_answeredSysIds.count(sSysId)) << sSysId;
        EXPECT_EQ(0u, pSeller->m_answeredSysIds.count(sSysId)) << sSysId;
    }
}
