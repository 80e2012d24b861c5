// The trader API over a TLS front, through the public header and the shared
// library: a TLS-terminating proxy on loopback relays to the front simulator,
// and a session through it must carry the very packages that a session over
// TCP carries.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "OvixFtdcTraderApi.h"
#include "frontscript.h"
#include "frontsim.h"
#include "orderroadspi.h"
#include "platform/ossocket.h"
#include "sslnetwork/tlstestkit.h"
#include "testrequests.h"
#include "waitfor.h"

namespace {

// A TLS front on loopback: completes the handshake with the front
// certificate given, then relays the connection by plain TCP to the front
// simulator's port, both ways, until either side closes. One connection at a
// time, on the test server's thread.
class CTlsFrontProxy {
public:
    CTlsFrontProxy(const TServerOptions &options, int nFrontPort)
        : m_nFrontPort(nFrontPort), m_server(options, 100, [this](SSL *pSsl) { Relay(pSsl); }) {}
    ~CTlsFrontProxy() { Stop(); }

    std::string GetLocation() const { return m_server.GetLocation(); }
    // Ends the relay in progress and accepts no more connections.
    void Stop() {
        m_bStop = true;
        m_server.Stop();
    }
    int GetServedCount() const { return m_server.GetServedCount(); }
    // After Stop: what the TLS side saw of each connection.
    const std::vector<TServerSide> &GetSides() const { return m_server.GetSides(); }

private:
    void Relay(SSL *pSsl) {
        const OsSocket nFront = OsCreateTcpSocket();
        unsigned int nLoopback = 0;
        if (!OsParseIpv4("127.0.0.1", &nLoopback) ||
            OsConnect(nFront, nLoopback, static_cast<unsigned short>(m_nFrontPort)) != 0) {
            ADD_FAILURE() << "the proxy cannot reach the front simulator";
            OsCloseSocket(nFront);
            return;
        }
        // Non-blocking on the TLS side, so that a read never waits for a
        // record while the front has bytes for the client.
        const int nClient = SSL_get_fd(pSsl);
        OsSetNonBlocking(nClient);
        char buffer[16384];
        bool bOpen = true;
        while (bOpen && !m_bStop) {
            OsPollEntry entries[2] = {{nClient, OS_POLL_READ, 0}, {nFront, OS_POLL_READ, 0}};
            if (SSL_pending(pSsl) == 0 && OsPoll(entries, 2, 20) <= 0) {
                continue;
            }
            if (SSL_pending(pSsl) > 0 || entries[0].nReady != 0) {
                const int nRead = SSL_read(pSsl, buffer, sizeof(buffer));
                if (nRead > 0) {
                    bOpen = SendToFront(nFront, buffer, static_cast<size_t>(nRead));
                } else {
                    bOpen = SSL_get_error(pSsl, nRead) == SSL_ERROR_WANT_READ;
                }
            }
            if (bOpen && entries[1].nReady != 0) {
                const int nRead = OsRecv(nFront, buffer, sizeof(buffer));
                bOpen = nRead > 0 && SendToClient(pSsl, buffer, nRead);
            }
        }
        OsCloseSocket(nFront);
        ERR_clear_error();
    }

    static bool SendToFront(OsSocket nFront, const char *pData, size_t nSize) {
        while (nSize > 0) {
            const int nSent = OsSend(nFront, pData, static_cast<int>(nSize));
            if (nSent <= 0) {
                return false;
            }
            pData += nSent;
            nSize -= static_cast<size_t>(nSent);
        }
        return true;
    }

    // Without partial writes, SSL_write takes all the bytes or, when the
    // socket is full, none: then the same bytes are offered again.
    bool SendToClient(SSL *pSsl, const char *pData, int nSize) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const int nWritten = SSL_write(pSsl, pData, nSize);
            if (nWritten > 0) {
                return true;
            }
            const int nError = SSL_get_error(pSsl, nWritten);
            if ((nError != SSL_ERROR_WANT_WRITE && nError != SSL_ERROR_WANT_READ) || m_bStop ||
                std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            OsPollEntry entry = {SSL_get_fd(pSsl),
                                 nError == SSL_ERROR_WANT_WRITE ? OS_POLL_WRITE : OS_POLL_READ, 0};
            OsPoll(&entry, 1, 20);
        }
    }

    const int m_nFrontPort;
    std::atomic<bool> m_bStop{false};
    CTlsTestServer m_server;  // last: its thread uses the members above
};

struct CApiReleaser {
    void operator()(COvixFtdcTraderApi *pApi) const { pApi->Release(); }
};
typedef std::unique_ptr<COvixFtdcTraderApi, CApiReleaser> ApiPtr;

// A received package as text (header, then the field frames in hex), so that
// a difference shows where it is.
std::string Describe(const TFrontReceived &received) {
    std::ostringstream text;
    text << std::hex << "tid " << received.header.TransactionId << " version "
         << int(received.header.Version) << " chain " << received.header.Chain << " series "
         << received.header.SequenceSeries << " number " << received.header.SequenceNumber
         << " request " << received.header.RequestId << " fields " << received.header.FieldCount
         << " length " << received.header.FTDCContentLength << " content";
    for (const unsigned char byte : received.content) {
        text << ' ' << int(byte);
    }
    return text.str();
}

const unsigned int TID_LOGIN = 0x5001;
const unsigned int TID_ORDER_INSERT = 0x5020;

// What one session showed: the callbacks, and the login and the order as
// the front received them.
struct TRoad {
    std::vector<std::string> events;
    std::vector<TFrontReceived> logins;
    std::vector<TFrontReceived> orders;
};

class TraderApiTlsTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_pki.IsReady()) << m_pki.GetError(); }

    std::string Path(const char *pszFile) const { return m_pki.Path(pszFile); }

    // A front certificate signed by the CA; the client must show its own.
    TServerOptions FrontOptions() const {
        TServerOptions options;
        options.certificateFile = Path("front.pem");
        options.keyFile = Path("front.key");
        options.clientCaFile = Path("ca.pem");
        return options;
    }

    // An API object with the client certificates registered and private
    // topic resumption 0, started on the one front at the location.
    // With a diagnostic log when pszDiagnosticLog is given.
    ApiPtr StartApi(const std::string &location, const char *pszFlowName, CRecordingSpi *pSpi,
                    const char *pszDiagnosticLog = nullptr) {
        const std::string flowPath = testing::TempDir() + "traderapi_tls_" + pszFlowName + "_";
        std::remove((flowPath + "Private.con").c_str());
        std::remove((flowPath + "TraderApiresume.con").c_str());
        ApiPtr api(COvixFtdcTraderApi::CreateFtdcTraderApi(flowPath.c_str()));
        api->SetCallback(pSpi);
        EXPECT_EQ(0,
                  api->SetCertificateFiles(Path("client.pem").c_str(), Path("client.key").c_str(),
                                           Path("ca.pem").c_str(), KEY_PHRASE));
        if (pszDiagnosticLog != nullptr) {
            EXPECT_EQ(0, api->OpenDiagnosticLog(pszDiagnosticLog));
        }
        std::string front = location;
        api->AddFront(&front[0]);
        api->SubscribePrivate(0);
        api->Init();
        return api;
    }

    // The login and one order with its order and trade on the private topic.
    void RunTheRoadOfOneOrder(CFrontSimulator &front, const std::string &location,
                              const char *pszFlowName, TRoad *pRoad) {
        CRecordingSpi spi;
        ApiPtr api = StartApi(location, pszFlowName, &spi);
        ASSERT_TRUE(WaitFor([&] { return spi.Has("up"); }));

        ASSERT_EQ(0, ReqLogin(api.get(), 1));
        ASSERT_TRUE(WaitFor(
            [&] { return spi.Has(std::string("login ") + FRONT_TRADING_DAY + " 0 1 last"); }));

        ASSERT_EQ(0, InsertOrder(api.get(), 7));
        ASSERT_TRUE(WaitFor([&] { return spi.Has("end 2 2"); }));  // the order, then its trade

        pRoad->events = spi.Events();
        for (const TFrontReceived &received : front.GetReceived()) {
            if (received.header.TransactionId == TID_LOGIN) {
                pRoad->logins.push_back(received);
            } else if (received.header.TransactionId == TID_ORDER_INSERT) {
                pRoad->orders.push_back(received);
            }
        }
    }

    const CTestPki &m_pki = CTestPki::Get();
};

}  // namespace

TEST_F(TraderApiTlsTest, SessionOverTlsCarriesTheSameTrafficAsOverTcp) {
    TRoad tcp;
    {
        CFrontSimulator front;
        ASSERT_TRUE(front.Start());
        front.SetResponder(AnswerAsFront);
        RunTheRoadOfOneOrder(front, "tcp://127.0.0.1:" + std::to_string(front.GetPort()), "tcp",
                             &tcp);
        ASSERT_FALSE(HasFatalFailure());
        front.Stop();
    }

    TRoad tls;
    CFrontSimulator front;
    ASSERT_TRUE(front.Start());
    front.SetResponder(AnswerAsFront);
    CTlsFrontProxy proxy(FrontOptions(), front.GetPort());
    RunTheRoadOfOneOrder(front, proxy.GetLocation(), "tls", &tls);
    ASSERT_FALSE(HasFatalFailure());
    proxy.Stop();

    // One TLS connection, on which the client showed its certificate.
    ASSERT_EQ(1u, proxy.GetSides().size());
    EXPECT_TRUE(proxy.GetSides()[0].bHandshakeDone);
    EXPECT_EQ("client.test", proxy.GetSides()[0].clientCommonName);
    EXPECT_EQ(1, front.GetConnectionCount());

    const std::vector<std::string> expected = {"up",
                                               "login 20261222 0 1 last",
                                               "rsp order ab2701 0 7 last",
                                               "start 2 1",
                                               "rtn order 1",
                                               "end 2 1",
                                               "start 2 2",
                                               "rtn trade 1 3",
                                               "end 2 2"};
    EXPECT_EQ(expected, tls.events);
    EXPECT_EQ(tcp.events, tls.events);

    // The login sent directly (series 0), the order on the request series as
    // its first package; byte for byte what the TCP front received.
    ASSERT_EQ(1u, tls.logins.size());
    ASSERT_EQ(1u, tls.orders.size());
    ASSERT_EQ(1u, tcp.logins.size());
    ASSERT_EQ(1u, tcp.orders.size());
    EXPECT_EQ(0, tls.logins[0].header.SequenceSeries);
    EXPECT_EQ(1u, tls.logins[0].header.RequestId);
    EXPECT_EQ(1, tls.orders[0].header.SequenceSeries);
    EXPECT_EQ(1u, tls.orders[0].header.SequenceNumber);
    EXPECT_EQ(7u, tls.orders[0].header.RequestId);
    EXPECT_EQ(Describe(tcp.logins[0]), Describe(tls.logins[0]));
    EXPECT_EQ(Describe(tcp.orders[0]), Describe(tls.orders[0]));
}

TEST_F(TraderApiTlsTest, FrontNotChainingToTheCaIsNeverConnected) {
    CFrontSimulator front;
    ASSERT_TRUE(front.Start());
    front.SetResponder(AnswerAsFront);
    TServerOptions options;
    options.certificateFile = Path("rogue.pem");
    options.keyFile = Path("rogue.key");
    CTlsFrontProxy proxy(options, front.GetPort());

    CRecordingSpi spi;
    const std::string log = testing::TempDir() + "traderapi_tls_rogue_diagnostic.log";
    std::remove(log.c_str());
    {
        ApiPtr api = StartApi(proxy.GetLocation(), "rogue", &spi, log.c_str());
        // The first attempt ends with the handshake refused (the next one is
        // seconds away); a connection wrongly accepted would come up instead.
        ASSERT_TRUE(WaitFor([&] { return proxy.GetServedCount() >= 1 || spi.Has("up"); }));
        EXPECT_FALSE(WaitFor([&] { return spi.Has("up"); }, std::chrono::seconds(1)));
    }
    // The diagnostic log says why, with the certificate check's verdict.
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos,
              text.find("," + proxy.GetLocation() +
                        ",not connected: TLS handshake failed: the front's certificate was refused: "))
        << text;
    std::remove(log.c_str());
    proxy.Stop();

    ASSERT_FALSE(proxy.GetSides().empty());
    for (const TServerSide &side : proxy.GetSides()) {
        EXPECT_FALSE(side.bHandshakeDone);
    }
    EXPECT_EQ(0, front.GetConnectionCount());
    EXPECT_TRUE(front.GetReceived().empty());
}
