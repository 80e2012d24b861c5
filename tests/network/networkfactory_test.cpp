/*
 * Checks how the channel kind in a service name selects the factory that builds the client or
 * server. Factories form a chain that starts at GetInstance(); one that does not know a kind
 * passes the name on through CNetworkFactory::CreateClient, and a kind that none of them knows is
 * fatal. The fake factory, client and channel stand at the head of that chain for one test's
 * scope, so Connect runs without a socket and the clients it destroys can be counted.
 */
#include "network/networkfactory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <typeinfo>

#include "network/channel.h"
#include "network/client.h"
#include "network/server.h"
#include "network/servicename.h"
#include "platform/osprobe.h"
#include "tcpnetwork/tcpclient.h"
#include "tcpnetwork/tcpnetworkfactory.h"
#include "tcpnetwork/tcpserver.h"

namespace {
// A channel with no descriptor behind it (-1) and fixed answers. The tests look only at its
// dynamic type, to see that Connect handed back what the fake client created.
class CFakeChannel : public CChannel {
public:
    CFakeChannel() : CChannel(-1) {}

protected:
    int ReadImp(int, char *) override { return 0; }
    int WriteImp(int, const char *) override { return 0; }
    bool AvailableImp() override { return true; }
    bool DisconnectImp() override { return false; }
    bool CheckConnectionImp() override { return true; }
};

// A client of the kind "fake" that connects when the host is "up".
class CFakeClient : public CClient {
public:
    explicit CFakeClient(int *pDestroyed) : m_pDestroyed(pDestroyed) {}
    // Counts through a pointer into the factory, because the client is gone by the time the test
    // looks. The factory must therefore outlive its clients.
    ~CFakeClient() override { (*m_pDestroyed)++; }
    CChannel *Connect(const CServiceName *pName) override {
        return std::strcmp(pName->GetHost(), "up") == 0 ? CreateChannel(0) : nullptr;
    }
    CChannel *CreateChannel(int) override { return new CFakeChannel; }

private:
    int *m_pDestroyed;
};

// Registers itself at the head of the chain for the life of the object; the
// host "none" makes it create no client.
class CFakeFactory : public CNetworkFactory {
public:
    CClient *CreateClient(const CServiceName *pName) override {
        if (std::strcmp(pName->GetChannel(), "fake") != 0) {
            // Passing the name to the base class hands it to the next factory; returning null here
            // instead would end the search for a tcp name at the fake.
            return CNetworkFactory::CreateClient(pName);
        }
        if (std::strcmp(pName->GetHost(), "none") == 0) {
            return nullptr;
        }
        return new CFakeClient(&m_nClientsDestroyed);
    }
    int m_nClientsDestroyed = 0;
};

// Names with port 0 print a line when parsed; keep it out of the output.
std::unique_ptr<CServiceName> Quietly(const char *pszLocation) {
    // The capture lasts just for the constructor, which does the parsing. CServiceName is returned
    // through a pointer, so callers can hand its address to a factory.
    testing::internal::CaptureStdout();
    std::unique_ptr<CServiceName> name(new CServiceName(pszLocation));
    testing::internal::GetCapturedStdout();
    return name;
}
}  // namespace

TEST(NetworkFactory, ChainHoldsOneTcpFactoryAndEndsInTheBaseFactory) {
    int nTcpFactories = 0;
    CNetworkFactory *pLast = nullptr;
    for (CNetworkFactory *pFactory = CNetworkFactory::GetInstance(); pFactory != nullptr;
         pFactory = pFactory->GetNext()) {
        if (dynamic_cast<CTcpNetworkFactory *>(pFactory) != nullptr) {
            nTcpFactories++;
        }
        // After the loop this is the final factory, the one whose GetNext() is null.
        pLast = pFactory;
    }
    EXPECT_EQ(1, nTcpFactories);
    ASSERT_NE(nullptr, pLast);
    // Compares exact types: a dynamic_cast to the base would succeed for a derived factory too.
    EXPECT_EQ(typeid(CNetworkFactory), typeid(*pLast));
}

TEST(NetworkFactory, TcpNamesGetTcpClientsAndServers) {
    const CServiceName clientName("tcp://127.0.0.1:39901");
    std::unique_ptr<CClient> client(CNetworkFactory::GetInstance()->CreateClient(&clientName));
    EXPECT_NE(nullptr, dynamic_cast<CTcpClient *>(client.get()));

    std::unique_ptr<CServiceName> serverName = Quietly("tcp://127.0.0.1:0");
    std::unique_ptr<CServer> server(CNetworkFactory::GetInstance()->CreateServer(serverName.get()));
    ASSERT_NE(nullptr, dynamic_cast<CTcpServer *>(server.get()));
    // The server refers to the very name object it was given, so serverName has to live as long as
    // the server. Being declared first, it is destroyed last.
    EXPECT_EQ(serverName.get(), server->GetServiceName());
}

TEST(NetworkFactory, RegisteredFactoryBecomesHeadAndPassesOtherKindsOn) {
    CNetworkFactory *pOldHead = CNetworkFactory::GetInstance();
    {
        // The constructor alone puts the fake at the head, and leaving this block takes it out
        // again, which the last check of the test confirms.
        CFakeFactory fake;
        ASSERT_EQ(&fake, CNetworkFactory::GetInstance());
        EXPECT_EQ(pOldHead, fake.GetNext());
        const CServiceName tcpName("tcp://127.0.0.1:39901");
        std::unique_ptr<CClient> client(fake.CreateClient(&tcpName));
        EXPECT_NE(nullptr, dynamic_cast<CTcpClient *>(client.get()));
    }
    EXPECT_EQ(pOldHead, CNetworkFactory::GetInstance());
}

TEST(NetworkFactory, ConnectReturnsTheChannelAndDestroysTheClient) {
    CFakeFactory fake;
    const CServiceName up("fake://up:1");
    // Connect creates a client, connects it, deletes it and returns the channel, which then
    // belongs to the caller.
    std::unique_ptr<CChannel> channel(CNetworkFactory::GetInstance()->Connect(&up));
    EXPECT_NE(nullptr, dynamic_cast<CFakeChannel *>(channel.get()));
    EXPECT_EQ(1, fake.m_nClientsDestroyed);

    const CServiceName down("fake://down:1");
    EXPECT_EQ(nullptr, CNetworkFactory::GetInstance()->Connect(&down));
    // The failed connection destroys its client as well, so the count goes from 1 to 2.
    EXPECT_EQ(2, fake.m_nClientsDestroyed);

    const CServiceName none("fake://none:1");
    EXPECT_EQ(nullptr, CNetworkFactory::GetInstance()->Connect(&none));
    // Still 2: the factory returned no client, so there was none to connect or destroy.
    EXPECT_EQ(2, fake.m_nClientsDestroyed);
}

// The reports go to standard output; a death test watches standard error.
static void StdoutToStderr() {
    OsStandardOutputToError();
}

TEST(NetworkFactoryDeathTest, UnknownOrCapitalisedKindIsFatal) {
    for (const char *pszLocation : {"TCP://127.0.0.1:39901", "xyz://127.0.0.1:39901", "tcpx"}) {
        SCOPED_TRACE(pszLocation);
        std::unique_ptr<CServiceName> name = Quietly(pszLocation);
        // The comma expression runs in the death test's child process, so the redirection does not
        // touch the output of the test program itself.
        EXPECT_DEATH((StdoutToStderr(), CNetworkFactory::GetInstance()->Connect(name.get())),
                     "RuntimeError:Unknown channel in CServiceName in line");
        EXPECT_DEATH((StdoutToStderr(), CNetworkFactory::GetInstance()->CreateServer(name.get())),
                     "RuntimeError:Unknown channel in CServiceName in line");
    }
}
