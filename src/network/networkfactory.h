// The network factory chain: one factory per channel kind, each creating the
// clients and servers of its kind and passing other names down the chain.
// The session connector connects to fronts through the head of the chain.
// A factory registers itself at the head when it is constructed (the TCP and
// TLS factories are static objects, so the chain is built at load) and
// unlinks itself when destroyed; the chain is not changed after load.
#pragma once

#include <atomic>
#include <string>

class CChannel;
class CClient;
class CServer;
class CServiceName;

class CNetworkFactory {
public:
    // Registers this factory at the head of the chain.
    CNetworkFactory();
    virtual ~CNetworkFactory();
    CNetworkFactory(const CNetworkFactory &) = delete;
    CNetworkFactory &operator=(const CNetworkFactory &) = delete;

    // A new listening server for the name, owned by the caller. This base
    // passes the name to the next factory; at the end of the chain an
    // unknown channel kind is fatal.
    virtual CServer *CreateServer(const CServiceName *pName);
    // Creates a client for the name, connects with it and destroys it: the
    // connected channel (owned by the caller) or null, with why in pFailure
    // when given. Blocks the calling thread for the whole attempt, which
    // gives up soon after *pAbandon (when given) is set by another thread.
    virtual CChannel *Connect(const CServiceName *pName, std::string *pFailure = nullptr,
                              const std::atomic<bool> *pAbandon = nullptr);
    // A new client for the name, owned by the caller; passed on like
    // CreateServer.
    virtual CClient *CreateClient(const CServiceName *pName);
    // Whether a factory from here down the chain makes channels of the kind.
    virtual bool KnowsChannel(const char *pszChannel) const;

    // The head of the chain; the chain always ends in a base factory.
    static CNetworkFactory *GetInstance();

    CNetworkFactory *GetNext() const { return m_pNext; }

private:
    struct TChainEnd {};
    explicit CNetworkFactory(TChainEnd);

    CNetworkFactory *m_pNext;
    bool m_bRegistered;  // false only for the base factory at the chain's end
};
