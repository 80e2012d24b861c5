// The trader API against ovix-frontsim's server, end to end on loopback: the
// road of an order, fills, cancels, refusals, query chains, resumption after
// a restart of the client or of the simulator, and the faults the admin
// commands cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OvixFtdcTraderApi.h"
#include "eventlines.h"
#include "frontserver.h"
#include "frontsim/simtestconfig.h"
#include "ovixuserapi/flowdir.h"
#include "platform/ossocket.h"
#include "simadmin.h"
#include "sslnetwork/tlstestkit.h"
#include "statestore.h"
#include "waitfor.h"

namespace {

// Lower-case digits without padding: 0xA001 becomes "0xa001". Lines are compared as whole texts,
// so an expected reason must be built with this function or spelled the same way.
std::string Hex(int n) {
    char szText[16];
    std::snprintf(szText, sizeof(szText), "0x%x", n);
    return szText;
}

// A callback may bring no info record; -1 then keeps that case apart from ErrorID 0, the success
// the tests look for.
int ErrorOf(const CFTDOvixRspInfoField *pInfo) {
    return pInfo != nullptr ? pInfo->ErrorID : -1;
}

// Every callback of interest as one line of words.
class CSimRecorder final : public COvixFtdcTraderCallback, public CEventLines {
public:
    // Recorded once per connection, so the count of "up" tells a reconnection from the first
    // connect.
    void OnConnectionUp() override { Add("up"); }
    void OnConnectionLost(int nReason) override { Add("lost " + Hex(nReason)); }
    void OnPackageStart(int nTopicID, int nSequenceNo) override {
        // Only the private (2) and public (3) topics are recorded; packages of any other topic
        // leave no line and cannot upset the counts.
        if (nTopicID == 2) {
            Add("private " + std::to_string(nSequenceNo));
        } else if (nTopicID == 3) {
            Add("public " + std::to_string(nSequenceNo));
        }
    }
    void OnPackageEnd(int nTopicID, int nSequenceNo) override {
        // Public packages alone get an end line: a start directly followed by its end shows that
        // no recorded callback ran in between.
        if (nTopicID == 3) {
            Add("public-end " + std::to_string(nSequenceNo));
        }
    }
    void OnRspUserLogin(CFTDOvixRspUserLoginField *pLogin, CFTDOvixRspInfoField *pInfo, int,
                        bool) override {
        // Before the login's line, which the tests wait for.
        if (pLogin != nullptr) {
            // With no order yet the id is empty and the line ends in the blank, which MaxLocalId
            // turns into an empty text.
            Add("max-local-id " + std::string(pLogin->MaxOrderLocalID));
        }
        // The trading day is empty when no login record comes, so the line then ends in a blank.
        Add("login " + std::to_string(ErrorOf(pInfo)) + " " +
            (pLogin != nullptr ? pLogin->TradingDay : ""));
    }
    void OnRspOrderInsert(CFTDOvixInputOrderField *pOrder, CFTDOvixRspInfoField *pInfo,
                          int nRequestID, bool) override {
        // Request number, error, system id. A refused order has no system id, so its line ends in
        // a blank, and the tests that expect a refusal must keep that blank: "rsp-order 2 " +
        // error + " ".
        Add("rsp-order " + std::to_string(nRequestID) + " " + std::to_string(ErrorOf(pInfo)) + " " +
            (pOrder != nullptr ? pOrder->OrderSysID : ""));
    }
    void OnRspOrderAction(CFTDOvixOrderActionField *, CFTDOvixRspInfoField *pInfo, int nRequestID,
                          bool) override {
        Add("rsp-action " + std::to_string(nRequestID) + " " + std::to_string(ErrorOf(pInfo)));
    }
    void OnRtnOrder(CFTDOvixOrderField *pOrder) override {
        // System id, status, volume traded so far. As the tests use them, status 3 is a resting
        // order, 1 a partly filled one, 0 a filled one and 5 a cancelled one: "order 1 1 2" is
        // order 1 with 2 lots traded and the rest still open.
        Add("order " + std::string(pOrder->OrderSysID) + " " + pOrder->OrderStatus + " " +
            std::to_string(pOrder->VolumeTraded));
    }
    void OnRtnTrade(CFTDOvixTradeField *pTrade) override {
        // The price is cut to a whole number, 5000.0 giving "5000"; a test with prices between
        // whole numbers could not tell them apart here.
        Add("trade " + std::string(pTrade->OrderSysID) + " " +
            std::to_string(static_cast<int>(pTrade->TradePrice)) + " " +
            std::to_string(pTrade->TradeVolume));
    }
    void OnErrRtnOrderInsert(CFTDOvixInputOrderField *, CFTDOvixRspInfoField *pInfo) override {
        Add("err-order " + std::to_string(ErrorOf(pInfo)));
    }
    void OnErrRtnOrderAction(CFTDOvixOrderActionField *, CFTDOvixRspInfoField *pInfo) override {
        Add("err-action " + std::to_string(ErrorOf(pInfo)));
    }
    void OnRspQryOrder(CFTDOvixOrderField *pOrder, CFTDOvixRspInfoField *pInfo, int nRequestID,
                       bool bIsLast) override {
        // One line per record. An answer without records still makes one line, with "none" for the
        // id, and " last" marks the end of the whole chain, so waiting for that line means that
        // every record before it has been counted.
        Add("qry-order " + std::to_string(nRequestID) + " " + std::to_string(ErrorOf(pInfo)) + " " +
            (pOrder != nullptr ? pOrder->OrderSysID : "none") + (bIsLast ? " last" : ""));
    }
    void OnRspQryTrade(CFTDOvixTradeField *pTrade, CFTDOvixRspInfoField *pInfo, int nRequestID,
                       bool bIsLast) override {
        Add("qry-trade " + std::to_string(nRequestID) + " " + std::to_string(ErrorOf(pInfo)) + " " +
            (pTrade != nullptr ? pTrade->TradeID : "none") + (bIsLast ? " last" : ""));
    }
    void OnRtnInstrumentStatus(CFTDOvixInstrumentStatusField *pStatus) override {
        Add("status " + std::string(pStatus->InstrumentID) + " " + pStatus->InstrumentStatus);
    }
    void OnRtnInvestorAccountDeposit(CFTDOvixInvestorAccountDepositResField *pDeposit) override {
        Add("deposit " + std::to_string(static_cast<int>(pDeposit->Amount)));
    }
};

// The terms that vary between the test orders; TClient::Order fills in the rest. Direction '0'
// buys and '1' sells; time '3' lets the order rest, '1' trades what it can at once and cancels the
// remainder.
struct TOrder {
    char chDirection;
    double dPrice;
    int nVolume;
    char chTime;
};

// One application: an API object with its own flow files and callbacks.
struct TClient {
    // Registered with the API by address, so it must stay in place and alive until the API is
    // released.
    CSimRecorder spi;
    COvixFtdcTraderApi *pApi = nullptr;
    std::string sUser;
    std::string sInvestor;
    // Shared by logins, orders and cancels: after one login as request 1 the first order is
    // request 2. The query tests pick 100 and 101 to stay clear of it.
    int nNextRequest = 1;
    int nLocalId = 0;  // the last UserOrderLocalID used: from the login on, one up per order

    // The release stands in the destructor's body because members are destroyed only after it: the
    // recorder is still whole if a callback arrives during the release.
    ~TClient() {
        if (pApi != nullptr) {
            pApi->Release();
        }
    }
    // Returns the request number, from which the test builds the answer line it waits for. A zero
    // result means only that the request was taken for sending; whether the order is accepted
    // comes later through the callbacks.
    int Order(const TOrder &order) {
        CFTDOvixInputOrderField input;
        std::memset(&input, 0, sizeof(input));
        std::strcpy(input.BrokerID, "0001");
        std::snprintf(input.InvestorID, sizeof(input.InvestorID), "%s", sInvestor.c_str());
        std::strcpy(input.InstrumentID, "ab2701");
        // Counted up before use: nLocalId 120 after a login sends "121", and a test that sets it
        // to 119 sends "120" once more.
        std::snprintf(input.UserOrderLocalID, sizeof(input.UserOrderLocalID), "%d", ++nLocalId);
        input.OrderPriceType = '2';
        input.Direction = order.chDirection;
        input.OffsetFlag = '0';
        input.HedgeFlag = '1';
        input.LimitPrice = order.dPrice;
        input.Volume = order.nVolume;
        input.TimeCondition = order.chTime;
        input.VolumeCondition = '1';
        const int nRequest = nNextRequest++;
        EXPECT_EQ(0, pApi->ReqOrderInsert(&input, nRequest));
        return nRequest;
    }
    // Names the order by its system id alone, the number shown second in an "order" line, and
    // returns the request number as Order does.
    int Cancel(const std::string &sSysId) {
        CFTDOvixOrderActionField action;
        std::memset(&action, 0, sizeof(action));
        std::strcpy(action.BrokerID, "0001");
        std::snprintf(action.OrderSysID, sizeof(action.OrderSysID), "%s", sSysId.c_str());
        action.ActionFlag = '0';
        const int nRequest = nNextRequest++;
        EXPECT_EQ(0, pApi->ReqOrderAction(&action, nRequest));
        return nRequest;
    }
    // Matches a whole line anywhere in the record, also one from long before the call. A second
    // occurrence of the same line cannot be awaited this way; tests then wait on Count.
    bool Wait(const std::string &sLine, int nMilliseconds = 5000) {
        return WaitFor([&] { return spi.Has(sLine); }, std::chrono::milliseconds(nMilliseconds));
    }
    // The MaxOrderLocalID of the last login answered.
    std::string MaxLocalId() {
        const std::string sWord = "max-local-id ";
        std::string sMax;
        for (const std::string &sEvent : spi.Events()) {
            if (sEvent.compare(0, sWord.size(), sWord) == 0) {
                // No break on a match: a later login overwrites the earlier value, so the last one
                // stands.
                sMax = sEvent.substr(sWord.size());
            }
        }
        return sMax;
    }
};

// Rests in an empty book as "order N 3 0", since it needs a sell at 5000 or less to trade.
const TOrder BUY_2 = {'0', 5000, 2, '3'};

// Runs a real server inside the test process on a loopback port and real API objects against it.
// Requests go through the sockets, answers end as text lines in each client's recorder, and the
// tests wait for those lines; admin commands act on the server object directly. The state file,
// log and flow files share one directory that outlives server and client restarts within a test,
// which is what the resumption tests rest on.
class FrontSimTest : public testing::Test {
protected:
    // m_tls is still empty here, so the first server of every test speaks plain TCP, also in the
    // TLS fixture.
    FrontSimTest() : m_sState(m_dir.File("state.db")) { StartServer(); }
    ~FrontSimTest() override {
        // The applications go first, while their server still runs, so that none of them sees a
        // lost connection and starts trying again during the teardown.
        m_clients.clear();
        StopServer();
    }

    // Also the second half of a restart: the state file is opened again under the same name, so
    // orders, ids and topics of the earlier run are found again.
    void StartServer() {
        m_pStore.reset(new CStateStore);
        ASSERT_TRUE(m_pStore->Open(m_sState, &m_sError)) << m_sError;
        // Appended to, so the log keeps the lines of the servers before a restart and CountInLog
        // counts over all of them.
        m_pLog = std::fopen(m_dir.File("sim.log").c_str(), "a");
        m_pServer.reset(new CFrontServer(SimTestConfig(), m_pStore.get(), m_pLog));
        if (!m_tls.sCertificate.empty()) {
            ASSERT_TRUE(m_pServer->SetTls(m_tls.sCertificate, m_tls.sKey, m_tls.sCa, &m_sError))
                << m_sError;
        }
        // Port 0 lets the system choose, so tests do not collide over a port. A restarted server
        // may get another one: a client keeps the address given in Prepare, and the tests
        // therefore clear their clients before a restart. The trading day is the same at each
        // start.
        ASSERT_TRUE(m_pServer->Start("127.0.0.1", 0, "20270104", &m_sError)) << m_sError;
    }
    void StopServer() {
        // The server holds plain pointers to the store and the log, so it must be gone before
        // either is closed.
        m_pServer.reset();
        m_pStore.reset();
        if (m_pLog != nullptr) {
            std::fclose(m_pLog);
            m_pLog = nullptr;
        }
    }
    void RestartServer() {
        StopServer();
        StartServer();
    }
    // An application before Init; its flow files start with the name (the
    // user's by default).
    TClient &Prepare(const std::string &sUser, int nResumeType, bool bPublic,
                     unsigned int nHeartbeatTimeout, const std::string &sName) {
        // Held by pointer, so the TClient references handed to the tests, and the recorder address
        // given to the API, stay valid when the vector grows. They end with m_clients.clear().
        m_clients.emplace_back(new TClient);
        TClient &client = *m_clients.back();
        client.sUser = sUser;
        client.sInvestor = sUser == "u1" ? "90001" : "90002";
        // The name decides which flow files are used: a later client of "u1" finds the files
        // "u1-..." of the earlier one and can resume from them, while a name such as "replay"
        // starts with none.
        const std::string sFlow = m_dir.File((sName.empty() ? sUser : sName) + "-");
        client.pApi = COvixFtdcTraderApi::CreateFtdcTraderApi(sFlow.c_str());
        client.pApi->SetCallback(&client.spi);
        char szFront[64];
        std::snprintf(szFront, sizeof(szFront), "%s://127.0.0.1:%d",
                      m_pServer->IsTls() ? "ssl" : "tcp", m_pServer->GetPort());
        client.pApi->AddFront(szFront);
        // As the tests use it, 0 asks for the topic from its start and 1 for what follows the last
        // package kept in the flow files.
        client.pApi->SubscribePrivate(nResumeType);
        if (bPublic) {
            client.pApi->SubscribePublic(0);
        }
        // 0 leaves the library's own timeout in force.
        if (nHeartbeatTimeout != 0) {
            client.pApi->SetHeartbeatTimeout(nHeartbeatTimeout);
        }
        return client;
    }
    // A connected application, not yet logged in.
    TClient &Connect(const std::string &sUser, int nResumeType, bool bPublic = false,
                     unsigned int nHeartbeatTimeout = 0, const std::string &sName = "") {
        TClient &client = Prepare(sUser, nResumeType, bPublic, nHeartbeatTimeout, sName);
        client.pApi->Init();
        // An EXPECT, because an ASSERT cannot leave a function that returns a value: on failure
        // the test goes on and reports its later waits as well.
        EXPECT_TRUE(client.Wait("up"));
        return client;
    }
    // Only sends. The test waits for the "login" line itself, as some logins are meant to fail and
    // others fall on another trading day.
    int SendLogin(TClient &client, const char *pszPassword) {
        CFTDOvixReqUserLoginField login;
        std::memset(&login, 0, sizeof(login));
        std::strcpy(login.BrokerID, "0001");
        std::snprintf(login.UserID, sizeof(login.UserID), "%s", client.sUser.c_str());
        std::snprintf(login.Password, sizeof(login.Password), "%s", pszPassword);
        return client.pApi->ReqUserLogin(&login, client.nNextRequest++);
    }
    TClient &LoggedIn(const std::string &sUser, int nResumeType = 0, bool bPublic = false,
                      unsigned int nHeartbeatTimeout = 0, const std::string &sName = "") {
        TClient &client = Connect(sUser, nResumeType, bPublic, nHeartbeatTimeout, sName);
        EXPECT_EQ(0, SendLogin(client, sUser == "u1" ? "sample-u1" : "sample-u2"));
        // The day is fixed to the one StartServer gives, so this helper does not fit a login after
        // the trading-day command.
        EXPECT_TRUE(client.Wait("login 0 20270104"));
        // The application numbers its orders on from the day's highest.
        client.nLocalId = std::atoi(client.MaxLocalId().c_str());
        return client;
    }
    // Runs the command on the server object without an admin connection. The reply's "ok" tells
    // whether it was carried out.
    nlohmann::json Admin(const std::string &sLine) {
        return RunAdminCommand(*m_pServer, SplitCommand(sLine));
    }
    // The id of the only session of the user.
    std::string SessionOf(const std::string &sUser) {
        const nlohmann::json sessions = Admin("sessions");
        for (const nlohmann::json &session : sessions["sessions"]) {
            if (session["user"] == "0001/" + sUser) {
                return std::to_string(session["id"].get<unsigned int>());
            }
        }
        // Fails the test but returns an empty id; the admin command built from it then names no
        // session.
        ADD_FAILURE() << "no session of " << sUser << " in " << sessions.dump();
        return "";
    }
    int CountInLog(const std::string &sText) {
        // The server writes through this same buffered stream; without the flush its latest lines
        // might not be in the file read next.
        std::fflush(m_pLog);
        const std::string sLog = m_dir.Read("sim.log");
        int nCount = 0;
        // Searches on from the next character, not from behind the match, so overlapping matches
        // would count too. The texts searched for here cannot overlap themselves.
        for (size_t n = sLog.find(sText); n != std::string::npos; n = sLog.find(sText, n + 1)) {
            nCount++;
        }
        return nCount;
    }

    // The certificate files the server serves TLS with; none: TCP.
    struct TTlsFiles {
        // Empty means TCP: StartServer sets up TLS only when this has a name.
        std::string sCertificate;
        std::string sKey;
        // Empty means that clients are not asked to prove themselves.
        std::string sCa;
    };
    TTlsFiles m_tls;
    // Must stay declared ahead of m_sState, whose initial value is a path inside this directory.
    CFlowDirectory m_dir;
    std::string m_sState;
    std::string m_sError;
    std::unique_ptr<CStateStore> m_pStore;
    FILE *m_pLog = nullptr;
    std::unique_ptr<CFrontServer> m_pServer;
    std::vector<std::unique_ptr<TClient>> m_clients;
};

// The simulator serving TLS with the test certificate authority's files.
class FrontSimTlsTest : public FrontSimTest {
protected:
    // Runs after the base constructor, so a TCP server is already up; ServeTls replaces it once
    // the certificate files are known to exist.
    void SetUp() override { ASSERT_TRUE(m_pki.IsReady()) << m_pki.GetError(); }

    void ServeTls(const char *pszCertificate, const char *pszKey, const char *pszCa) {
        m_tls = {m_pki.Path(pszCertificate), m_pki.Path(pszKey),
                 pszCa != nullptr ? m_pki.Path(pszCa) : std::string()};
        // The files are read only while a server starts, so the running one has to be replaced. To
        // be called before any client is prepared, since the scheme and the port change with it.
        RestartServer();
    }
    // Starts an application that trusts the test CA and shows the client
    // certificate, with a diagnostic log.
    TClient &StartWithClientCertificate(const std::string &sUser) {
        TClient &client = Prepare(sUser, 0, false, 0, "");
        EXPECT_EQ(0, client.pApi->SetCertificateFiles(m_pki.Path("client.pem").c_str(),
                                                      m_pki.Path("client.key").c_str(),
                                                      m_pki.Path("ca.pem").c_str(), KEY_PHRASE));
        // Opened ahead of Init so that the first connection attempt is already in the log. Unlike
        // Connect, this helper does not wait for "up", which a refused client never reports.
        EXPECT_EQ(0, client.pApi->OpenDiagnosticLog(m_dir.File("diagnostic.log").c_str()));
        client.pApi->Init();
        return client;
    }
    // Looks at the whole log each time, so a line written before the call satisfies it as well.
    bool WaitForInLog(const std::string &sText) {
        return WaitFor([&] { return CountInLog(sText) > 0; });
    }

    const CTestPki &m_pki = CTestPki::Get();
};

}  // namespace

TEST_F(FrontSimTest, AnOrderIsAnsweredAndReturnedOnThePrivateTopic) {
    TClient &client = LoggedIn("u1");
    const int nRequest = client.Order(BUY_2);
    // The login was request 1, so this waits for "rsp-order 2 0 1": request 2, no error, and
    // system id 1 as the first order of an empty state file.
    EXPECT_TRUE(client.Wait("rsp-order " + std::to_string(nRequest) + " 0 1"));
    EXPECT_TRUE(client.Wait("order 1 3 0"));
    EXPECT_TRUE(client.Wait("private 1"));
}

TEST_F(FrontSimTest, ASessionCountsItsAnswersAndTopicPackagesSent) {
    TClient &client = LoggedIn("u1");
    const int nRequest = client.Order(BUY_2);
    ASSERT_TRUE(client.Wait("rsp-order " + std::to_string(nRequest) + " 0 1"));
    // Both lines must be in before the counters are read; otherwise the order's return might not
    // have been sent yet.
    ASSERT_TRUE(client.Wait("private 1"));
    std::vector<TFrontSessionInfo> sessions;
    // The session list is read inside Execute and not straight from the test's thread; the check
    // after it relies on the list being filled when Execute returns.
    m_pServer->Execute([&] { sessions = m_pServer->GetSessions(); });
    ASSERT_EQ(1u, sessions.size());
    // The login's answer and the order's; the order's return on the private
    // topic. Nothing waits once the client has it all.
    EXPECT_EQ(2u, sessions[0].nAnswers);
    // The 2 answers plus the 1 topic package.
    EXPECT_EQ(3u, sessions[0].nPackagesSent);
    EXPECT_EQ(0u, sessions[0].nQueuedBytes);
}

TEST_F(FrontSimTest, OrdersOfTwoClientsFillEachOtherPartly) {
    TClient &buyer = LoggedIn("u1");
    TClient &seller = LoggedIn("u2");
    buyer.Order({'0', 5000, 3, '3'});
    // The two clients use separate connections, so their orders could arrive either way round. The
    // wait makes the buy order 1, resting, before the sell is sent.
    ASSERT_TRUE(buyer.Wait("order 1 3 0"));
    seller.Order({'1', 4990, 2, '3'});
    EXPECT_TRUE(buyer.Wait("order 1 1 2"));
    // The sell at 4990 meets the buy at 5000 and trades at the resting order's price. 2 of the
    // buyer's 3 lots are filled (status 1), and the sell is filled whole (status 0).
    EXPECT_TRUE(buyer.Wait("trade 1 5000 2"));
    EXPECT_TRUE(seller.Wait("order 2 0 2"));
    EXPECT_TRUE(seller.Wait("trade 2 5000 2"));
    // Each client hears only of its own orders.
    EXPECT_FALSE(seller.spi.Has("trade 1 5000 2"));
}

TEST_F(FrontSimTest, ACancelAndAnImmediateRemainderEndTheOrders) {
    TClient &client = LoggedIn("u1");
    TClient &other = LoggedIn("u2");
    client.Order(BUY_2);
    ASSERT_TRUE(client.Wait("order 1 3 0"));
    const int nCancel = client.Cancel("1");
    EXPECT_TRUE(client.Wait("rsp-action " + std::to_string(nCancel) + " 0"));
    EXPECT_TRUE(client.Wait("order 1 5 0"));
    // A second cancel of the same order is refused.
    const int nAgain = client.Cancel("1");
    EXPECT_TRUE(client.Wait("rsp-action " + std::to_string(nAgain) + " " +
                            std::to_string(SIM_ERR_ORDER_CLOSED)));
    EXPECT_TRUE(client.Wait("err-action " + std::to_string(SIM_ERR_ORDER_CLOSED)));

    other.Order({'1', 5000, 1, '3'});
    // The resting sell of 1 lot must be in the book before the immediate buy of 3 arrives: 1 lot
    // then trades and the other 2 are cancelled, giving "order 3 5 1".
    ASSERT_TRUE(other.Wait("order 2 3 0"));
    // An immediate order never rests: its trade, then its cancel, and no
    // status of a resting order before.
    client.Order({'0', 5000, 3, '1'});
    ASSERT_TRUE(client.Wait("order 3 5 1"));
    std::vector<std::string> returns;
    for (const std::string &sEvent : client.spi.Events()) {
        // 8 is the length of both prefixes. The blank at their end keeps ids such as 30 out.
        if (sEvent.compare(0, 8, "order 3 ") == 0 || sEvent.compare(0, 8, "trade 3 ") == 0) {
            returns.push_back(sEvent);
        }
    }
    EXPECT_EQ((std::vector<std::string>{"trade 3 5000 1", "order 3 5 1"}), returns);
}

TEST_F(FrontSimTest, TheLoginReportsTheHighestLocalIdAsANumberAlsoAfterARestart) {
    TClient &client = LoggedIn("u1");
    EXPECT_EQ("", client.MaxLocalId());
    int nLast = 0;
    // 120 orders take the ids past two digits: compared as text "99" would beat "120", so only a
    // comparison as numbers reports 120. They are all buys at one price and never trade.
    for (int i = 0; i < 120; i++) {
        nLast = client.Order({'0', 4500, 1, '3'});
    }
    // The last answer shows that all 120 orders have reached the simulator before the client is
    // released.
    ASSERT_TRUE(client.Wait("rsp-order " + std::to_string(nLast) + " 0 120"));
    m_clients.clear();
    EXPECT_EQ("120", LoggedIn("u1").MaxLocalId());
    m_clients.clear();
    RestartServer();
    // Going on from the reported id is accepted; the id before is a duplicate.
    TClient &resumed = LoggedIn("u1");
    EXPECT_EQ("120", resumed.MaxLocalId());
    const int nNext = resumed.Order({'0', 4500, 1, '3'});
    // Local id and system id are both 121 here, so the system ids go on across the restart too.
    EXPECT_TRUE(resumed.Wait("rsp-order " + std::to_string(nNext) + " 0 121"));
    // Order counts up first, so this sends local id 120 again.
    resumed.nLocalId = 119;
    const int nAgain = resumed.Order({'0', 4500, 1, '3'});
    EXPECT_TRUE(resumed.Wait("rsp-order " + std::to_string(nAgain) + " " +
                             std::to_string(SIM_ERR_DUPLICATE_LOCAL_ID) + " "));
}

TEST_F(FrontSimTest, RefusalsComeAsErrorsAndErrorReturns) {
    TClient &client = Connect("u1", 0);
    // Before the login: an error response, nothing else.
    const int nEarly = client.Order(BUY_2);
    EXPECT_TRUE(client.Wait("rsp-order " + std::to_string(nEarly) + " " +
                            std::to_string(SIM_ERR_NOT_LOGGED_IN) + " "));
    SendLogin(client, "not-the-password");
    // A refused login still carries the trading day, so this line does not end in a blank.
    EXPECT_TRUE(client.Wait("login " + std::to_string(SIM_ERR_LOGIN) + " 20270104"));
    SendLogin(client, "sample-u1");
    ASSERT_TRUE(client.Wait("login 0 20270104"));
    // Half a point is off the instrument's price step. This refusal comes after a login, so it
    // arrives twice: as the answer and as an error return.
    const int nBad = client.Order({'0', 5000.5, 1, '3'});
    EXPECT_TRUE(client.Wait("rsp-order " + std::to_string(nBad) + " " +
                            std::to_string(SIM_ERR_PRICE_TICK) + " "));
    EXPECT_TRUE(client.Wait("err-order " + std::to_string(SIM_ERR_PRICE_TICK)));
}

TEST_F(FrontSimTest, ALongQueryAnswerComesAsAChainAndAnEmptyOneSaysSo) {
    TClient &client = LoggedIn("u1");
    const int ORDERS = 25;
    for (int i = 0; i < ORDERS; i++) {
        // Buys at 4900 to 4924 and no sell, so all 25 keep resting and get ids 1 to 25.
        client.Order({'0', 4900.0 + i, 1, '3'});
    }
    ASSERT_TRUE(client.Wait("order 25 3 0"));
    CFTDOvixQryOrderField query;
    std::memset(&query, 0, sizeof(query));
    std::strcpy(query.BrokerID, "0001");
    ASSERT_EQ(0, client.pApi->ReqQryOrder(&query, 100));
    // The records come in the order of their ids, so the last line carries order 25 and the count
    // below is complete.
    ASSERT_TRUE(client.Wait("qry-order 100 0 25 last"));
    EXPECT_EQ(ORDERS, client.spi.Count("qry-order"));
    // Ten order records fill a package: the answer took three.
    EXPECT_EQ(2, CountInLog("RspQryOrder(0x5042) series 4 number 1 request 100 chain C") +
                     CountInLog("RspQryOrder(0x5042) series 4 number 2 request 100 chain C"));
    // 25 records are 10 + 10 + 5: packages 1 and 2 are marked C for more to come, package 3 L for
    // the last.
    EXPECT_EQ(1, CountInLog("RspQryOrder(0x5042) series 4 number 3 request 100 chain L"));

    CFTDOvixQryTradeField trades;
    std::memset(&trades, 0, sizeof(trades));
    // A nonzero result means that the library did not take the query, so it is sent again until
    // one is accepted.
    ASSERT_TRUE(WaitFor([&] { return client.pApi->ReqQryTrade(&trades, 101) == 0; }));
    EXPECT_TRUE(client.Wait("qry-trade 101 0 none last"));
}

TEST_F(FrontSimTest, AClientResumesAfterItsOwnRestartAndTheSimulators) {
    {
        TClient &first = LoggedIn("u1", 1);
        first.Order(BUY_2);
        // Order 1's package must have reached this client, or the next one would rightly be sent
        // it.
        ASSERT_TRUE(first.Wait("private 1"));
        // Ends the reference "first" as well; the block keeps it from being used afterwards.
        m_clients.clear();
    }
    {
        // Resume: only what came after the last package this client kept.
        TClient &second = LoggedIn("u1", 1);
        second.Order(BUY_2);
        ASSERT_TRUE(second.Wait("order 2 3 0"));
        EXPECT_TRUE(second.Wait("private 2"));
        // Checked only after package 2 has come: a replayed package 1 would have arrived ahead of
        // it.
        EXPECT_FALSE(second.spi.Has("private 1"));
        m_clients.clear();
    }
    RestartServer();
    TClient &third = LoggedIn("u1", 1);
    third.Order(BUY_2);
    EXPECT_TRUE(third.Wait("order 3 3 0"));
    EXPECT_TRUE(third.Wait("private 3"));
    EXPECT_FALSE(third.spi.Has("private 2"));
    // Another application of the user that restarts the topic gets all three.
    TClient &replay = LoggedIn("u1", 0, false, 0, "replay");
    EXPECT_TRUE(replay.Wait("private 3"));
    EXPECT_TRUE(replay.spi.Has("private 1"));
}

// The simulator sends no start number to a login that asks a topic from 0:
// a client whose count file holds its earlier run still gets the whole topic.
TEST_F(FrontSimTest, AClientRestartedFromZeroGetsTheWholeTopicAgain) {
    {
        TClient &first = LoggedIn("u1", 1);
        first.Order(BUY_2);
        first.Order(BUY_2);
        ASSERT_TRUE(first.Wait("private 2"));
        m_clients.clear();
    }
    // The same name as before, so the flow files already count 2 packages; type 0 has to override
    // them.
    TClient &again = LoggedIn("u1", 0);
    EXPECT_TRUE(again.Wait("private 2"));
    EXPECT_TRUE(again.spi.Has("private 1"));
    // A topic number the client does not expect would end the connection, so no "lost" means that
    // the replay fitted its count.
    EXPECT_EQ(0, again.spi.Count("lost"));
}

TEST_F(FrontSimTest, FaultsThatEndTheConnectionGiveTheClientTheirReason) {
    // The reasons go through Hex, so 0xA001 is looked for as "lost 0xa001".
    const struct {
        const char *pszCommand;
        int nReason;
    } cases[] = {
        {"close", 0x1001},
        {"bad-framing", 0x2003},
        {"bad-length", 0xA001},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszCommand);
        TClient &client = LoggedIn("u1", 0, false, 0, c.pszCommand);
        EXPECT_TRUE(Admin(std::string(c.pszCommand) + " " + SessionOf("u1"))["ok"].get<bool>());
        EXPECT_TRUE(client.Wait("lost " + Hex(c.nReason)));
        // Ends this round's application, which would otherwise connect again beside the next one.
        m_clients.clear();
    }
}

TEST_F(FrontSimTest, WithoutHeartbeatsTheClientGivesUpAfterItsTimeout) {
    TClient &client = LoggedIn("u1", 0, false, 4);
    ASSERT_TRUE(Admin("heartbeats off")["ok"].get<bool>());
    // Longer than the usual 5 s, because the client's heartbeat timeout must run out first.
    EXPECT_TRUE(client.Wait("lost 0x2001", 10000));
}

TEST_F(FrontSimTest, SilenceDelayAndCompressionChangeOnlyTheAnswers) {
    TClient &client = LoggedIn("u1");
    ASSERT_TRUE(Admin("silence on")["ok"].get<bool>());
    const int nUnanswered = client.Order(BUY_2);
    // The front reads the order while it is silent: one still on its way when
    // the silence ends would be answered.
    ASSERT_TRUE(WaitFor([&] { return CountInLog("ReqOrderInsert(") == 1; }));
    ASSERT_TRUE(Admin("silence off")["ok"].get<bool>());
    const int nAnswered = client.Order(BUY_2);
    // System id 1 goes to this second order: the one sent during the silence was read but never
    // entered.
    ASSERT_TRUE(client.Wait("rsp-order " + std::to_string(nAnswered) + " 0 1"));
    EXPECT_FALSE(client.spi.Has("rsp-order " + std::to_string(nUnanswered) + " 0 1"));

    ASSERT_TRUE(Admin("delay 1500")["ok"].get<bool>());
    const int nDelayed = client.Order(BUY_2);
    const std::string sDelayed = "rsp-order " + std::to_string(nDelayed) + " 0 2";
    // Too early for an answer held back by the delay; the next wait, with its full 5 s, must then
    // see it.
    EXPECT_FALSE(client.Wait(sDelayed, 300));
    EXPECT_TRUE(client.Wait(sDelayed));
    ASSERT_TRUE(Admin("delay 0")["ok"].get<bool>());

    ASSERT_TRUE(Admin("compress on")["ok"].get<bool>());
    const int nCompressed = client.Order(BUY_2);
    // The client has to unpack the answer, and its line must look just like an uncompressed one.
    EXPECT_TRUE(client.Wait("rsp-order " + std::to_string(nCompressed) + " 0 3"));
    EXPECT_TRUE(client.Wait("order 3 3 0"));
}

TEST_F(FrontSimTest, RefusedConnectionsAreAcceptedAgainOnCommand) {
    ASSERT_TRUE(Admin("accept off")["ok"].get<bool>());
    // The port stays the simulator's while it refuses, so nothing else can
    // take it before connections are accepted again.
    unsigned int nLoopback = 0;
    ASSERT_TRUE(OsParseIpv4("127.0.0.1", &nLoopback));
    const OsSocket other = OsCreateTcpSocket();
    ASSERT_NE(OS_INVALID_SOCKET, other);
    // The bind must fail: it proves that the port is still held.
    EXPECT_FALSE(OsBind(other, nLoopback, static_cast<unsigned short>(m_pServer->GetPort())));
    OsCloseSocket(other);
    // Built by hand, since Connect would fail the test when "up" does not come. User and investor
    // stay empty because this client never logs in.
    m_clients.emplace_back(new TClient);
    TClient &client = *m_clients.back();
    client.pApi = COvixFtdcTraderApi::CreateFtdcTraderApi(m_dir.File("late-").c_str());
    client.pApi->SetCallback(&client.spi);
    char szFront[64];
    std::snprintf(szFront, sizeof(szFront), "tcp://127.0.0.1:%d", m_pServer->GetPort());
    client.pApi->AddFront(szFront);
    client.pApi->Init();
    EXPECT_FALSE(client.Wait("up", 1000));
    ASSERT_TRUE(Admin("accept on")["ok"].get<bool>());
    // The library tries the fronts again 5 s after a failed pass.
    EXPECT_TRUE(client.Wait("up", 10000));
}

TEST_F(FrontSimTest, ANewTradingDayClosesClientsAndRestartsTheTopics) {
    TClient &client = LoggedIn("u1", 1);
    client.Order(BUY_2);
    ASSERT_TRUE(client.Wait("private 1"));
    ASSERT_TRUE(Admin("trading-day 20270105")["ok"].get<bool>());
    ASSERT_TRUE(client.Wait("lost 0x1001"));
    // "up" is already recorded from the first connection, so only the count shows the second.
    ASSERT_TRUE(WaitFor([&] { return client.spi.Count("up") == 2; }, std::chrono::seconds(10)));
    // Logs in again on the same API object; LoggedIn would make a new one and wait for the old
    // day.
    SendLogin(client, "sample-u1");
    ASSERT_TRUE(client.Wait("login 0 20270105"));
    const int nRequest = client.Order(BUY_2);
    // Ids and topic numbers start again with the day.
    EXPECT_TRUE(client.Wait("rsp-order " + std::to_string(nRequest) + " 0 1"));
    // The new day's package is number 1 again and gives the same line as the old day's, so the
    // lines are counted instead.
    EXPECT_TRUE(WaitFor([&] { return client.spi.Count("private") == 2; }));
}

TEST_F(FrontSimTest, HaltsAndDepositsReachTheTopics) {
    TClient &client = LoggedIn("u1", 0, true);
    EXPECT_TRUE(client.Wait("status ab2701 2"));
    EXPECT_TRUE(client.Wait("status cd2702 1"));
    ASSERT_TRUE(Admin("halt ab2701")["ok"].get<bool>());
    // The status goes from 2 to 1, the value that the instrument not open for trading, cd2702, has
    // from the start.
    EXPECT_TRUE(client.Wait("status ab2701 1"));
    const int nRequest = client.Order(BUY_2);
    EXPECT_TRUE(client.Wait("rsp-order " + std::to_string(nRequest) + " " +
                            std::to_string(SIM_ERR_HALTED) + " "));
    ASSERT_TRUE(Admin("deposit 0001 90001 500")["ok"].get<bool>());
    EXPECT_TRUE(client.Wait("deposit 500"));
    // Four commands that must be answered with "ok" false: an amount the account does not hold, an
    // unknown instrument, a session id that is not in use (the largest 32-bit number) and an
    // unknown command.
    EXPECT_FALSE(Admin("withdraw 0001 90001 1e12")["ok"].get<bool>());
    EXPECT_FALSE(Admin("halt zz9999")["ok"].get<bool>());
    EXPECT_FALSE(Admin("close 4294967295")["ok"].get<bool>());
    EXPECT_FALSE(Admin("no-such-command")["ok"].get<bool>());
}

TEST_F(FrontSimTest, ARepeatedTopicNumberIsDroppedAndAGapEndsTheConnection) {
    TClient &client = LoggedIn("u1");
    client.Order(BUY_2);
    ASSERT_TRUE(client.Wait("private 1"));
    ASSERT_TRUE(Admin("repeat " + SessionOf("u1"))["ok"].get<bool>());
    // The next package in sequence still comes through, the repeat did not.
    client.Order(BUY_2);
    EXPECT_TRUE(client.Wait("private 2"));
    // Packages 1 and 2 once each; a repeat let through would make it 3.
    EXPECT_EQ(2, client.spi.Count("private"));
    ASSERT_TRUE(Admin("gap " + SessionOf("u1"))["ok"].get<bool>());
    EXPECT_TRUE(client.Wait("lost 0xa001"));
    // The package behind the gap was not handed over either: the connection ended in its place.
    EXPECT_EQ(2, client.spi.Count("private"));
}

TEST_F(FrontSimTest, MarketDataReachesAnApplicationAsPublicPackagesWithoutACallback) {
    TClient &client = LoggedIn("u1", 0, true);
    // Public packages 1 and 2: the status of each instrument at the start of the day.
    ASSERT_TRUE(client.Wait("status cd2702 1"));
    // 3 and 4: each instrument's market data when it is turned on; 5: the new bid.
    ASSERT_TRUE(Admin("market-data on")["ok"].get<bool>());
    client.Order(BUY_2);
    ASSERT_TRUE(client.Wait("public-end 5"));
    // One copy for the whole loop: each call of Events returns a new vector, and iterators of two
    // copies must not be mixed.
    const std::vector<std::string> events = client.spi.Events();
    for (int nNumber = 3; nNumber <= 5; nNumber++) {
        SCOPED_TRACE(nNumber);
        const std::string sStart = "public " + std::to_string(nNumber);
        auto it = std::find(events.begin(), events.end(), sStart);
        ASSERT_NE(events.end(), it);
        ASSERT_NE(events.end(), it + 1);
        // The end directly follows the start, so none of the recorded callbacks ran for this
        // package. The check before it keeps the step to the next line inside the vector.
        EXPECT_EQ("public-end " + std::to_string(nNumber), *(it + 1));
    }
}

TEST_F(FrontSimTlsTest, AVerifiedClientLogsInAndItsOrderGoesRoundTrip) {
    ServeTls("front.pem", "front.key", "ca.pem");
    TClient &client = StartWithClientCertificate("u1");
    ASSERT_TRUE(client.Wait("up"));
    ASSERT_EQ(0, SendLogin(client, "sample-u1"));
    ASSERT_TRUE(client.Wait("login 0 20270104"));
    const int nRequest = client.Order(BUY_2);
    EXPECT_TRUE(client.Wait("rsp-order " + std::to_string(nRequest) + " 0 1"));
    EXPECT_TRUE(client.Wait("order 1 3 0"));
    // Counted over the whole log, so not even a first attempt that was later repeated may have
    // been refused.
    EXPECT_EQ(0, CountInLog("refused"));
    // The simulator names the session by the client's verified certificate.
    EXPECT_EQ(1, CountInLog("connected from 127.0.0.1, certificate client.test"));
}

TEST_F(FrontSimTlsTest, AClientThatDoesNotTrustTheCertificateIsNeverConnected) {
    // Self-signed: it chains to no CA the client trusts.
    ServeTls("rogue.pem", "rogue.key", nullptr);
    TClient &client = StartWithClientCertificate("u1");
    const std::string sRefused =
        "not connected: TLS handshake failed: the front's certificate was refused: ";
    // The refusal is seen only in the client's diagnostic log, since no callback reports a
    // connection that never came up. The log's text is printed if the wait fails.
    ASSERT_TRUE(WaitFor([&] {
        return m_dir.Read("diagnostic.log").find(sRefused) != std::string::npos;
    })) << m_dir.Read("diagnostic.log");
    // The simulator hears the client's alert and takes no session.
    EXPECT_TRUE(WaitForInLog("refused: TLS handshake failed: "));
    EXPECT_EQ(0, CountInLog("connected from"));
    EXPECT_FALSE(client.spi.Has("up"));
}

TEST_F(FrontSimTlsTest, WithAClientCaAClientWithoutACertificateIsRefused) {
    ServeTls("front.pem", "front.key", "ca.pem");
    // Trusts the CA but has no certificate to show (the registration says
    // so), whatever an earlier registration in this process offered.
    TClient &client = Prepare("u1", 0, false, 0, "");
    EXPECT_EQ(-2, client.pApi->SetCertificateFiles("", "", m_pki.Path("ca.pem").c_str(), ""));
    client.pApi->Init();
    // The client finishes its side of the handshake before the simulator
    // checks it, so the refusal is a connection lost on reading.
    EXPECT_TRUE(client.Wait("lost 0x1001"));
    EXPECT_TRUE(WaitForInLog("refused: TLS handshake failed: "));
    EXPECT_EQ(0, CountInLog("connected from"));
    EXPECT_FALSE(client.spi.Has("login"));
}
