/*
 * Keeps a singly linked chain of factories behind one atomic head and answers a request by handing
 * it from factory to factory until an override takes it. Constructors prepend, the destructor
 * unlinks, and a tagged base object ends the chain, so a request that nobody takes arrives there
 * and fails. Connect instead builds on CreateClient and runs the attempt itself.
 */
#include "network/networkfactory.h"

#include <atomic>
#include <memory>

#include "network/channel.h"
#include "network/client.h"
#include "network/server.h"
#include "network/servicename.h"
#include "utility/fatalerror.h"

// Process-wide: the head of the factory chain. Constant-initialised, so the
// static factories of other files may register during load in any order.
static std::atomic<CNetworkFactory *> s_pHead{nullptr};

// GetInstance puts the chain end in place before the old head is read, so even the first
// registered factory has a successor.
CNetworkFactory::CNetworkFactory() : m_pNext(GetInstance()), m_bRegistered(true) {
    s_pHead.store(this);
}

CNetworkFactory::CNetworkFactory(TChainEnd) : m_pNext(nullptr), m_bRegistered(false) {}

CNetworkFactory::~CNetworkFactory() {
    // The chain end never linked itself in through its constructor, so it has no predecessor to
    // repair.
    if (!m_bRegistered) {
        return;
    }
    // Unlink, so that the chain never points at a destroyed factory.
    CNetworkFactory *pHead = s_pHead.load();
    if (pHead == this) {
        s_pHead.store(m_pNext);
        return;
    }
    for (CNetworkFactory *pFactory = pHead; pFactory != nullptr; pFactory = pFactory->m_pNext) {
        if (pFactory->m_pNext == this) {
            pFactory->m_pNext = m_pNext;
            return;
        }
    }
}

CNetworkFactory *CNetworkFactory::GetInstance() {
    // Process-wide: the base factory that ends the chain.
    static CNetworkFactory s_chainEnd{TChainEnd()};
    CNetworkFactory *pExpected = nullptr;
    // Takes effect only while the head is still null; a factory that registered earlier is not
    // displaced.
    s_pHead.compare_exchange_strong(pExpected, &s_chainEnd);
    return s_pHead.load();
}

CServer *CNetworkFactory::CreateServer(const CServiceName *pName) {
    if (m_pNext == nullptr) {
        RUNTIME_ERROR("Unknown channel in CServiceName");
    }
    return m_pNext->CreateServer(pName);
}

CChannel *CNetworkFactory::Connect(const CServiceName *pName, std::string *pFailure,
                                   const std::atomic<bool> *pAbandon) {
    // The client is destroyed on return, so the failure text must be copied out before then.
    std::unique_ptr<CClient> client(CreateClient(pName));
    if (client == nullptr) {
        if (pFailure != nullptr) {
            *pFailure = std::string("no ") + pName->GetChannel() + " client could be made";
        }
        return nullptr;
    }
    client->SetAbandonFlag(pAbandon);
    CChannel *pChannel = client->Connect(pName);
    if (pChannel == nullptr && pFailure != nullptr) {
        *pFailure = client->GetFailure();
    }
    return pChannel;
}

bool CNetworkFactory::KnowsChannel(const char *pszChannel) const {
    // The chain end answers false here, whereas the Create calls are fatal there.
    return m_pNext != nullptr && m_pNext->KnowsChannel(pszChannel);
}

CClient *CNetworkFactory::CreateClient(const CServiceName *pName) {
    if (m_pNext == nullptr) {
        RUNTIME_ERROR("Unknown channel in CServiceName");
    }
    return m_pNext->CreateClient(pName);
}
