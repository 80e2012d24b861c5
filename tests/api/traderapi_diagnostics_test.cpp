// The diagnostic log, through the exported class: each connection attempt
// with its outcome in words, and each connection lost with its reason, one
// line per event with the front's address as registered.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#ifdef __linux__
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "channeltestkit.h"
#include "network/servicename.h"
#include "platform/ossocket.h"
#include "silentlistener.h"
#include "tcpnetwork/tcpserver.h"
#include "traderapi_fixture.h"

namespace {

// A name server on a loopback port the system chose: answers the first
// connection with the text, then keeps it open until destroyed.
class CNameServerStub {
public:
    explicit CNameServerStub(const std::string &answer) {
        testing::internal::CaptureStdout();  // a name with port 0 prints a line
        m_name.reset(new CServiceName("tcp://127.0.0.1:0"));
        testing::internal::GetCapturedStdout();
        m_server.reset(new CTcpServer(m_name.get()));
        m_thread = std::thread([this, answer] {
            WaitFor(
                [this] {
                    m_peer.reset(m_server->Accept());
                    return m_peer != nullptr || m_bStop;
                },
                std::chrono::seconds(20));
            if (m_peer != nullptr) {
                m_peer->Write(static_cast<int>(answer.size()), answer.data());
            }
        });
    }
    ~CNameServerStub() {
        m_bStop = true;
        m_thread.join();
    }
    std::string GetLocation() const {
        return "tcp://127.0.0.1:" + std::to_string(m_server->GetPort());
    }

private:
    std::unique_ptr<CServiceName> m_name;  // the server keeps it
    std::unique_ptr<CTcpServer> m_server;
    std::unique_ptr<CChannel> m_peer;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

class TraderApiDiagnosticsTest : public TraderApiFixture {
protected:
    // A started object on the one front (or name server), with the
    // diagnostic log open.
    COvixFtdcTraderApi *Start(const std::string &front, bool bNameServer = false) {
        COvixFtdcTraderApi *pApi = COvixFtdcTraderApi::CreateFtdcTraderApi(m_flowDir.Path());
        m_apis.push_back(pApi);
        pApi->SetCallback(&m_spi);
        EXPECT_EQ(-1,
                  pApi->OpenDiagnosticLog(m_flowDir.File("no/such/dir/diagnostic.log").c_str()));
        EXPECT_EQ(0, pApi->OpenDiagnosticLog(LogFile().c_str()));
        std::string address = front;
        if (bNameServer) {
            pApi->AddNameServer(&address[0]);
        } else {
            pApi->AddFront(&address[0]);
        }
        pApi->Init();
        return pApi;
    }
    std::string LogFile() const { return m_flowDir.File("diagnostic.log"); }
    // Whether a line of the log is the time text, a comma and then the text.
    bool HasLine(const std::string &text) const {
        const std::string log = m_flowDir.Read("diagnostic.log");
        size_t nStart = 0;
        while (nStart < log.size()) {
            size_t nEnd = log.find('\n', nStart);
            nEnd = nEnd == std::string::npos ? log.size() : nEnd;
            // "YYYYMMDD HH:MM:SS," is 18 characters.
            if (nEnd - nStart > 18 && log[nStart + 8] == ' ' && log[nStart + 17] == ',' &&
                log.compare(nStart + 18, nEnd - nStart - 18, text) == 0) {
                return true;
            }
            nStart = nEnd + 1;
        }
        return false;
    }
};

TEST_F(TraderApiDiagnosticsTest, ARefusedAttemptIsLoggedWithTheSystemsText) {
    const CRefusedPort refused;
    ASSERT_GT(refused.Port(), 0);
    const std::string front = "tcp://127.0.0.1:" + std::to_string(refused.Port());
    Start(front);
    EXPECT_TRUE(WaitFor([&] {
        return HasLine(front + ",not connected: connecting to 127.0.0.1: " +
                       OsSocketErrorText(OsConnectionRefusedError()));
    }));
    EXPECT_FALSE(m_spi.Has("up"));
}

// An attempt that hangs, cut short by Release, is logged as given up.
TEST_F(TraderApiDiagnosticsTest, AnAttemptCutShortByReleaseIsLoggedAsGivenUp) {
    CSilentListener listener(0);
    listener.FillQueue();
    const int nHanging = listener.CountHangingAttempts();
    const std::string front = "tcp://127.0.0.1:" + std::to_string(listener.GetPort());
    COvixFtdcTraderApi *pApi = Start(front);
    ASSERT_TRUE(WaitFor([&] { return listener.CountHangingAttempts() == nHanging + 1; }));
    Release(pApi);
    EXPECT_TRUE(HasLine(front +
                        ",not connected: connecting to 127.0.0.1: given up, the connecting was "
                        "stopped"));
}

TEST_F(TraderApiDiagnosticsTest, AFrontNamedByHostNameIsReachedAndItsLossLogged) {
    const std::string front = "tcp://localhost:" + std::to_string(m_front.GetPort());
    Start(front);
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("up"); }));
    EXPECT_TRUE(HasLine(front + ",connected"));
    m_front.CloseConnections();
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("lost 4097"); }));
    EXPECT_TRUE(WaitFor([&] {
        return HasLine(front +
                       ",connection lost: 0x1001, the front closed the connection, or reading "
                       "from it failed");
    }));
}

// Every line of the answer is logged under the name server: the fronts it
// gave, and the lines skipped with their fault (control bytes escaped).
TEST_F(TraderApiDiagnosticsTest, TheNameServersAnswerIsLoggedLineByLine) {
    const std::string front = "tcp://127.0.0.1:" + std::to_string(m_front.GetPort());
    CNameServerStub nameServer(front +
                               "\r\ntcp://no\x01"
                               "front:1\n" +
                               std::string(1, '\0'));
    Start(nameServer.GetLocation(), true);
    // The first pass, over the fronts (none), ends at once; the name-server
    // pass follows 5 s later.
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("up"); }, std::chrono::seconds(15)))
        << m_flowDir.Read("diagnostic.log");
    EXPECT_TRUE(HasLine(nameServer.GetLocation() + ",connected"));
    EXPECT_TRUE(HasLine(nameServer.GetLocation() + ",name server gave the front " + front));
    EXPECT_TRUE(HasLine(nameServer.GetLocation() +
                        ",name server line skipped (the host is neither a dotted-decimal IPv4 "
                        "address nor a host name): tcp://no\\x01front:1"));
    EXPECT_TRUE(HasLine(front + ",connected"));
}

}  // namespace

#ifdef __linux__
namespace {

// Whether the thread waits in the open of a FIFO for its other end.
bool WaitsForFifoPartner(long nThread) {
    std::ifstream wchan("/proc/self/task/" + std::to_string(nThread) + "/wchan");
    std::string sWhere;
    return std::getline(wchan, sWhere) && sWhere == "wait_for_partner";
}

}  // namespace

// An open that waits for a FIFO's reader holds up neither the attempt nor
// its line: the object connects meanwhile, logging to the file open before.
TEST_F(TraderApiDiagnosticsTest, AnOpenWaitingForAFifosReaderHoldsUpNoConnection) {
    const std::string fifo = m_flowDir.File("diagnostic.fifo");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    COvixFtdcTraderApi *pApi = COvixFtdcTraderApi::CreateFtdcTraderApi(m_flowDir.Path());
    m_apis.push_back(pApi);
    pApi->SetCallback(&m_spi);
    ASSERT_EQ(0, pApi->OpenDiagnosticLog(LogFile().c_str()));
    std::string front = "tcp://127.0.0.1:" + std::to_string(m_front.GetPort());
    pApi->AddFront(&front[0]);
    std::atomic<long> nOpener{0};
    std::atomic<int> nOpened{1};
    std::thread opener([&] {
        nOpener = syscall(SYS_gettid);
        nOpened = pApi->OpenDiagnosticLog(fifo.c_str());
    });
    ASSERT_TRUE(WaitFor([&] { return nOpener != 0 && WaitsForFifoPartner(nOpener); }));
    pApi->Init();
    EXPECT_TRUE(WaitFor([&] { return m_spi.Has("up"); }));
    EXPECT_TRUE(HasLine(front + ",connected"));
    const int nReader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    opener.join();
    EXPECT_EQ(0, nOpened.load());
    // Back to the file before the reader goes, so that no line meets a FIFO
    // without a reader.
    EXPECT_EQ(0, pApi->OpenDiagnosticLog(LogFile().c_str()));
    close(nReader);
}

// A child process the application starts inherits no file of the object:
// neither its logs nor its flow files.
TEST_F(TraderApiDiagnosticsTest, AChildProcessInheritsNoFileOfTheObject) {
    COvixFtdcTraderApi *pApi = Start("tcp://127.0.0.1:" + std::to_string(m_front.GetPort()));
    ASSERT_EQ(0, pApi->OpenRequestLog(m_flowDir.File("request.log").c_str()));
    ASSERT_EQ(0, pApi->OpenResponseLog(m_flowDir.File("response.log").c_str()));
    pApi->SubscribePrivate(0);
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("up"); }));
    const std::string listing = m_flowDir.File("descriptors.txt");
    ASSERT_EQ(0, std::system(("ls -l /proc/self/fd/ > " + listing).c_str()));
    const std::string descriptors = m_flowDir.Read("descriptors.txt");
    ASSERT_NE(std::string::npos, descriptors.find("descriptors.txt")) << descriptors;
    for (const char *pszFile :
         {"request.log", "response.log", "diagnostic.log", "Private.con", "TraderApiresume.con"}) {
        EXPECT_EQ(std::string::npos, descriptors.find(pszFile)) << pszFile << "\n" << descriptors;
    }
}
#endif
