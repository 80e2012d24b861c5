/*
 * Plays a front on a loopback port. The reactor's thread accepts connections, gives each a
 * recording channel and a pausable session, stores the packages that arrive and passes them to the
 * responder. Calls that act on sessions or settings go through Execute, which moves them to that
 * thread while the simulator runs, so the session list needs no lock. The records and counts that
 * other threads read directly are guarded by m_lock. Start sets up the server and acceptor before
 * the thread begins, and Stop joins the thread before taking them down.
 */
#include "frontsim.h"

#include <cstdio>
#include <cstring>

#include "datastruct/cachedflow.h"
#include "event/callhandler.h"
#include "network/servicename.h"
#include "tcpnetwork/tcpchannel.h"
#include "tcpnetwork/tcpserver.h"

namespace {

// A TCP channel that keeps a copy of every byte it reads.
class CRecordingChannel : public CTcpChannel {
public:
    // The lock and the buffer are borrowed from the simulator and must outlive the channel.
    CRecordingChannel(int nSocket, std::mutex *pLock, std::vector<unsigned char> *pRaw)
        : CTcpChannel(nSocket), m_pLock(pLock), m_pRaw(pRaw) {}

protected:
    // Records bytes as they leave the socket, before any protocol layer handles them. The lock is
    // needed because GetRawReceived copies the buffer from other threads.
    int ReadImp(int nSize, char *pBuffer) override {
        const int nRead = CTcpChannel::ReadImp(nSize, pBuffer);
        if (nRead > 0) {
            std::lock_guard<std::mutex> guard(*m_pLock);
            m_pRaw->insert(m_pRaw->end(), pBuffer, pBuffer + nRead);
        }
        return nRead;
    }

private:
    std::mutex *m_pLock;
    std::vector<unsigned char> *m_pRaw;
};

// Overrides CreateChannel so that accepted connections get a channel that records; the pointers
// are only passed through.
class CRecordingServer : public CTcpServer {
public:
    CRecordingServer(const CServiceName *pName, std::mutex *pLock, std::vector<unsigned char> *pRaw)
        : CTcpServer(pName, false), m_pLock(pLock), m_pRaw(pRaw) {}
    CChannel *CreateChannel(int nSocket) override {
        return new CRecordingChannel(nSocket, m_pLock, m_pRaw);
    }

private:
    std::mutex *m_pLock;
    std::vector<unsigned char> *m_pRaw;
};

}  // namespace

// A front-side session that reads nothing while its simulator pauses reading.
class CFrontSimulator::CPausableSession : public CFtdcSession {
public:
    CPausableSession(CReactor *pReactor, CChannel *pChannel, CFrontSimulator *pSimulator)
        : CFtdcSession(pReactor, pChannel), m_pSimulator(pSimulator) {}
    void GetIds(int *pReadId, int *pWriteId) override {
        CFtdcSession::GetIds(pReadId, pWriteId);
        // Id 0 tells the reactor there is nothing to read for, so the client's bytes pile up in
        // the socket buffers. The write id stays as it was, and the session can still send during
        // a pause.
        if (m_pSimulator->IsReadingPaused()) {
            *pReadId = 0;
        }
    }

private:
    CFrontSimulator *m_pSimulator;
};

// Accepts connections and gives each a front-side session.
class CFrontSimulator::CAcceptor : public CEventHandler {
public:
    CAcceptor(CReactor *pReactor, CFrontSimulator *pSimulator)
        : CEventHandler(pReactor), m_pSimulator(pSimulator) {}
    void GetIds(int *pReadId, int *pWriteId) override {
        *pReadId = m_pSimulator->m_pServer->GetId();
        *pWriteId = 0;
    }
    int HandleInput() override {
        CChannel *pChannel = m_pSimulator->m_pServer->Accept();
        // Accept gives null when no connection is pending, which is no error here.
        if (pChannel != nullptr) {
            m_pSimulator->AddSession(new CPausableSession(GetReactor(), pChannel, m_pSimulator));
        }
        return 0;
    }
    // Lives in the acceptor, so it exists just as long as Execute finds m_pAcceptor set.
    CCallHandler m_caller{GetReactor()};

private:
    CFrontSimulator *m_pSimulator;
};

CFrontSimulator::CFrontSimulator()
    : m_nPort(0),
      m_bSilent(false),
      m_bCompressed(false),
      m_bReadingPaused(false),
      m_nReadingResumesAt(0),
      m_nConnections(0),
      m_nLiveSessions(0) {}

CFrontSimulator::~CFrontSimulator() {
    Stop();
}

bool CFrontSimulator::Start(int nPort) {
    char szLocation[64];
    std::snprintf(szLocation, sizeof(szLocation), "tcp://127.0.0.1:%d", nPort);
    m_pServiceName.reset(new CServiceName(szLocation));
    m_pServer.reset(new CRecordingServer(m_pServiceName.get(), &m_lock, &m_raw));
    // A failed start leaves m_pAcceptor null, so Stop and Execute behave as if Start had not been
    // called.
    if (!m_pServer->IsListening()) {
        m_pServer.reset();
        return false;
    }
    // With nPort 0 the system picks the port, so the real one is read back from the server.
    m_nPort = m_pServer->GetPort();
    m_pAcceptor.reset(new CAcceptor(&m_reactor, this));
    // Registered before Create, while no reactor thread exists that could be walking its handlers.
    m_reactor.RegisterIO(m_pAcceptor.get());
    return m_reactor.Create();
}

void CFrontSimulator::Stop() {
    // Makes a second Stop harmless, such as the destructor's after an explicit one.
    if (m_pAcceptor == nullptr) {
        return;
    }
    m_reactor.Stop();
    m_reactor.Join();
    // The thread has ended: the sessions can be closed from here.
    while (!m_sessions.empty()) {
        // Disconnect leads to OnSessionDisconnected, which erases the session from m_sessions.
        // That is what ends this loop, and why it takes the last entry each time instead of
        // iterating.
        m_sessions.back()->Disconnect(SESSION_REASON_ORDERLY);
    }
    // The bursts go after the sessions, which publish from these flows, and the acceptor goes
    // before the server whose id it reports.
    m_bursts.clear();
    m_pAcceptor.reset();
    m_pServer.reset();
}

void CFrontSimulator::Execute(std::function<void()> call) {
    // Before Start and after Stop there is no simulator thread to race with:
    // settings made then are made at once, on the caller's thread.
    if (m_pAcceptor == nullptr) {
        call();
        return;
    }
    // The calls capture their callers' locals by reference, so this relies on Run returning only
    // after the call has run.
    m_pAcceptor->m_caller.Run(call);
}

void CFrontSimulator::SetResponder(Responder responder) {
    Execute([&] { m_responder = responder; });
}

// Returns a copy made under the lock, so the caller can examine it while more packages arrive.
std::vector<TFrontReceived> CFrontSimulator::GetReceived() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_received;
}

size_t CFrontSimulator::GetReceivedCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_received.size();
}

// The bytes of all connections share one buffer, in the order they were read.
std::vector<unsigned char> CFrontSimulator::GetRawReceived() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_raw;
}

// Counts connections ever accepted and never falls: after a client connects, drops and connects
// again this is 2, while GetSessionCount gives 1.
int CFrontSimulator::GetConnectionCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nConnections;
}

int CFrontSimulator::GetSessionCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nLiveSessions;
}

// Gives the session added last, or null. It reads m_sessions without the lock, so while the
// simulator runs it belongs on the simulator's thread, as in Send.
CFtdcSession *CFrontSimulator::GetSession() const {
    return m_sessions.empty() ? nullptr : m_sessions.back();
}

void CFrontSimulator::AddSession(CFtdcSession *pSession) {
    m_reactor.RegisterIO(pSession);
    pSession->SetCallback(this);
    pSession->SetPackageHandler(this);
    // The silent and compressed settings are applied here as well as in their setters, which reach
    // only the sessions open at the time.
    if (m_bSilent) {
        pSession->GetFramingProtocol()->KillTimer(CFramingProtocol::TIMER_HEARTBEAT);
    }
    if (m_bCompressed) {
        pSession->GetCompressProtocol()->AddCompressMethod(COMPRESS_METHOD_ZERO_RUN, 1);
    }
    OnSessionConnected(pSession);
}

void CFrontSimulator::OnSessionConnected(CSession *pSession) {
    m_sessions.push_back(static_cast<CFtdcSession *>(pSession));
    // Only the counts need the lock, for the getters on other threads; the list stays with the
    // simulator's thread.
    std::lock_guard<std::mutex> guard(m_lock);
    m_nConnections++;
    m_nLiveSessions++;
}

void CFrontSimulator::OnSessionDisconnected(CSession *pSession, int /*nReason*/) {
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
        if (*it == pSession) {
            m_sessions.erase(it);
            // The erase has invalidated the iterator, so the loop must end here.
            break;
        }
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_nLiveSessions--;
}

int CFrontSimulator::HandlePackage(CFtdcPackage *pPackage, CFtdcSession *pSession) {
    {
        // The inner scope frees the lock before the responder runs; a responder calling
        // GetReceived would otherwise block on a mutex its own thread holds.
        std::lock_guard<std::mutex> guard(m_lock);
        const unsigned char *p = reinterpret_cast<const unsigned char *>(pPackage->Data());
        m_received.push_back(
            {pPackage->GetHeader(), std::vector<unsigned char>(p, p + pPackage->Length())});
    }
    // A silent front still records what it receives; it just doesn't answer.
    if (m_responder && !m_bSilent) {
        m_responder(*this, pSession, pPackage);
        // The answer goes out in the same turn, before the next read, as a
        // front that answers at once would send it.
        pSession->GetChannelProtocol()->Flush();
    }
    return 0;
}

void CFrontSimulator::Send(unsigned int nTid, uint16_t wSeries, unsigned int nSequenceNumber,
                           unsigned int nRequestId, char chChain,
                           const std::function<void(CFtdcPackage &)> &addFields) {
    Execute([&] {
        CFtdcSession *pSession = GetSession();
        // Without a session the package is dropped and the caller isn't told.
        if (pSession == nullptr) {
            return;
        }
        CFtdcPackage package;
        package.Allocate(4000, 1000);
        package.PreparePackage(nTid, chChain, 1);
        package.SetSequenceSeries(wSeries);
        package.SetSequenceNumber(nSequenceNumber);
        package.SetRequestId(nRequestId);
        addFields(package);
        pSession->SendPackage(&package);
    });
}

void CFrontSimulator::SetSilent(bool bSilent) {
    Execute([&] {
        m_bSilent = bSilent;
        for (CFtdcSession *pSession : m_sessions) {
            if (bSilent) {
                pSession->GetFramingProtocol()->KillTimer(CFramingProtocol::TIMER_HEARTBEAT);
            } else {
                // Restarts the timer that silence had killed, so that open sessions send
                // heartbeats again.
                pSession->GetFramingProtocol()->SetTimer(CFramingProtocol::TIMER_HEARTBEAT, 1000);
            }
        }
    });
}

void CFrontSimulator::PauseReading(unsigned int nMilliseconds) {
    Execute([&] {
        m_bReadingPaused = true;
        m_nReadingResumesAt =
            m_reactor.GetClockSource()->GetMonotonicMilliseconds() + nMilliseconds;
    });
}

bool CFrontSimulator::IsReadingPaused() {
    if (m_bReadingPaused) {
        const unsigned int nNow = m_reactor.GetClockSource()->GetMonotonicMilliseconds();
        // The signed difference survives the clock's wrap at 2^32. A pause of 500 ms begun at
        // 4294967200 resumes at 404; at 4294967290 the difference is -410, still paused, and at
        // 404 it is 0 and the pause ends. This holds for pauses below 2^31 ms. Storing the result
        // keeps an ended pause ended.
        m_bReadingPaused = static_cast<int>(nNow - m_nReadingResumesAt) < 0;
    }
    return m_bReadingPaused;
}

// The listening socket stays open, so clients can connect again.
void CFrontSimulator::CloseConnections() {
    Execute([&] {
        while (!m_sessions.empty()) {
            m_sessions.back()->Disconnect(SESSION_REASON_ORDERLY);
        }
    });
}

void CFrontSimulator::SendRaw(const std::vector<unsigned char> &bytes) {
    Execute([&] {
        CFtdcSession *pSession = GetSession();
        if (pSession == nullptr) {
            return;
        }
        // Sends what the session has queued first, so the raw bytes, which bypass its protocol
        // layers, follow it on the wire.
        pSession->GetChannelProtocol()->Flush();
        pSession->GetChannel()->Write(static_cast<int>(bytes.size()),
                                      reinterpret_cast<const char *>(bytes.data()));
    });
}

void CFrontSimulator::SetCompressed(bool bCompressed) {
    Execute([&] {
        m_bCompressed = bCompressed;
        // Turning compression off affects only sessions added later; open ones keep the method
        // they were given.
        if (bCompressed) {
            for (CFtdcSession *pSession : m_sessions) {
                pSession->GetCompressProtocol()->AddCompressMethod(COMPRESS_METHOD_ZERO_RUN, 1);
            }
        }
    });
}

// Reaches only the sessions open now; AddSession doesn't carry the value over to later ones.
void CFrontSimulator::SetReadTimeout(unsigned int nSeconds) {
    Execute([&] {
        for (CFtdcSession *pSession : m_sessions) {
            pSession->SetReadTimeout(nSeconds);
        }
    });
}

void CFrontSimulator::Burst(uint16_t wSeries, unsigned int nFirst, int nCount, unsigned int nTid,
                            int nFieldLength) {
    Execute([&] {
        CFtdcSession *pSession = GetSession();
        if (pSession == nullptr || nFirst < 1) {
            return;
        }
        // The publisher numbers a package by its position in the flow, so the
        // flow starts with placeholders up to the first number.
        std::unique_ptr<CCachedFlow> pFlow(new CCachedFlow(false, 0, 10000));
        // With nFirst 5 this appends 4 empty entries, so the first real package takes position 5
        // and Publish below starts after position 4.
        for (unsigned int i = 1; i < nFirst; i++) {
            pFlow->Append("", 0);
        }
        CFtdcPackage package;
        package.Allocate(4000, 1000);
        for (int i = 0; i < nCount; i++) {
            package.PreparePackage(nTid, FTDC_CHAIN_LAST, 1);
            char *pField = package.AddField(0x3033, static_cast<unsigned short>(nFieldLength));
            // No room for a field of this length: the whole burst is given up before anything is
            // published.
            if (pField == nullptr) {
                return;
            }
            std::memset(pField, 0, static_cast<size_t>(nFieldLength));
            package.MakePackage();
            pFlow->Append(package.Data(), package.Length());
        }
        pSession->Publish(pFlow.get(), wSeries, static_cast<int>(nFirst) - 1);
        // Keeps the flow alive for the session, which may still be reading from it after this
        // call. Moving the pointer doesn't move the flow, so the address given to Publish stays
        // valid.
        m_bursts.push_back(std::move(pFlow));
    });
}
