/*
 * Runs the simulator's front: takes client sessions, checks and answers their requests through the
 * exchange, and publishes topics to them. A request goes from HandlePackage, perhaps by way of the
 * delay queue, to Handle and then to Login or Dispatch, which fill m_result and pass it to
 * SendAnswer. With a store, answers and topic packages are held until the changes behind them are
 * committed, and Release then lets them go in order; without one, answers leave at once. The state
 * per connection is in m_clients, keyed by session ID, and a session may vanish between two steps,
 * so it is looked up again by that ID. Settings that Start reads, such as TLS, must be made before
 * it.
 */
#include "frontserver.h"

#include <cstring>
#include <ctime>

#include "event/pipeeventhandler.h"
#include "frontlistener.h"
#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "network/channel.h"
#include "packagelog.h"
#include "platform/ossocket.h"
#include "simstore.h"
#include "sslnetwork/sslservercontext.h"
#include "topicbook.h"

namespace {

const int TICK_MS = 5;       // delayed answers and overdue connections are looked at this often
const int MAKER_TICKS = 40;  // the market maker renews its book every 200 ms
const int MAKER_VOLUME = 10;
const int MAKER_LEVELS = 3;
const int PACKAGE_ROOM = 4000;  // content bytes of one answer package
const unsigned int LOGIN_SECONDS = 10;
// 16 MiB, or 16777216 bytes, of output that may wait for one client before its requests are no
// longer read.
const size_t QUEUED_BYTES = 16 << 20;

}  // namespace

// The wake-up pair, registered before every other handler of the reactor:
// each turn, when the reactor asks its handlers for their sockets, this one
// first hands the turn's changes to the store and lets go what the store has
// committed, so that the sessions asked after it write the answers let go in
// the same turn. The store's writer notifies it after each commit, which ends
// the reactor's wait.
class CFrontServer::CCommitWaker : public CPipeEventHandler {
public:
    CCommitWaker(CReactor *pReactor, CFrontServer *pServer)
        : CPipeEventHandler(pReactor), m_pServer(pServer) {}
    void GetIds(int *pReadId, int *pWriteId) override {
        m_pServer->CommitAndRelease();
        CPipeEventHandler::GetIds(pReadId, pWriteId);
    }

private:
    CFrontServer *m_pServer;
};

// A client's session, whose requests are not read while its output is past
// the bound.
class CFrontServer::CFrontSession : public CFtdcSession {
public:
    CFrontSession(CReactor *pReactor, CChannel *pChannel, CFrontServer *pServer)
        : CFtdcSession(pReactor, pChannel), m_pServer(pServer) {}
    void GetIds(int *pReadId, int *pWriteId) override {
        CFtdcSession::GetIds(pReadId, pWriteId);
        // Only the read side is withheld. The write side stays as the base class set it, so the
        // waiting output can still drain and reading can start again.
        if (!m_pServer->MayRead(GetSessionID())) {
            *pReadId = 0;
        }
    }

private:
    CFrontServer *m_pServer;
};

// The server's timer: delayed answers, the market maker and overdue connections.
class CFrontServer::CTicker : public CEventHandler {
public:
    CTicker(CReactor *pReactor, CFrontServer *pServer)
        : CEventHandler(pReactor), m_pServer(pServer) {}
    void OnTimer(int) override { m_pServer->OnTick(); }

private:
    CFrontServer *m_pServer;
};

// Both pStore and pLog may be null: without a store answers are sent without being held, and
// without a log nothing is recorded. The limits begin at their defaults and can be changed with
// SetLimits.
CFrontServer::CFrontServer(const TSimConfig &config, CSimStore *pStore, FILE *pLog)
    : m_config(config),
      m_pStore(pStore),
      m_pTopics(new CTopicBook(pStore)),
      m_pExchange(new CExchange(config, pStore, m_pTopics.get())),
      m_pLog(pLog != nullptr ? new CPackageLog(pLog) : nullptr),
      m_nPort(0),
      m_bStarted(false),
      m_bSilent(false),
      m_bHeartbeats(true),
      m_bCompressed(false),
      m_nDelay(0),
      m_bMarketMaker(false),
      m_nMakerSeed(0),
      m_nTicks(0),
      m_nLoginSeconds(LOGIN_SECONDS),
      m_nQueuedBytes(QUEUED_BYTES) {
    // These packages are allocated once and filled anew for each use. They are separate because
    // their uses overlap: m_replay still holds a delayed request while its answer is built in
    // m_answer.
    m_answer.Allocate(PACKAGE_ROOM, 1000);
    m_replay.Allocate(8192, 1000);
    m_released.Allocate(8192, 1000);
    m_starts.Allocate(PACKAGE_ROOM, 1000);
    if (m_pLog != nullptr) {
        m_pTopics->SetObserver([this](uint16_t wSeries, const std::string &sKey, int nNumber,
                                      const CFtdcPackage &package) {
            m_pLog->Package(
                "publish",
                "topic " + std::to_string(wSeries) + " " + sKey + " #" + std::to_string(nNumber),
                package);
        });
    }
}

CFrontServer::~CFrontServer() {
    Stop();
}

bool CFrontServer::Start(const std::string &sHost, int nPort, const std::string &sTradingDay,
                         std::string *pError) {
    // The listener is made and bound first, so that a busy port is reported before the exchange
    // starts. It takes no connection until it is registered with the reactor further down.
    m_pListener.reset(new CFrontListener(
        &m_reactor, [this](CChannel *pChannel) { Accept(pChannel); },
        [this](const std::string &sPeer, const std::string &sReason) {
            if (m_pLog != nullptr) {
                m_pLog->Note("connection from " + sPeer + " refused: " + sReason);
            }
        },
        m_pTls.get()));
    if (!m_pListener->Listen(sHost, nPort, pError)) {
        m_pListener.reset();
        return false;
    }
    // Read back from the listener, since nPort may have been 0.
    m_nPort = m_pListener->GetPort();
    if (!m_pExchange->Start(sTradingDay, pError)) {
        m_pListener.reset();
        return false;
    }
    if (m_bMarketMaker) {
        m_pExchange->EnableMarketMaker(m_nMakerSeed, MAKER_VOLUME, MAKER_LEVELS);
        m_pExchange->MakeMarket();
    }
    m_pExchange->Commit();
    if (m_pStore != nullptr) {
        // Before the listener: asked for its sockets before any session.
        m_pWaker.reset(new CCommitWaker(&m_reactor, this));
        // The callback keeps a bare pointer to the waker, so Stop must take the callback out of
        // the store before it destroys the waker.
        CCommitWaker *pWaker = m_pWaker.get();
        m_pStore->SetCommitListener([pWaker] { pWaker->Notify(); });
    }
    m_pCaller.reset(new CCallHandler(&m_reactor));
    m_pTicker.reset(new CTicker(&m_reactor, this));
    m_pTicker->SetTimer(1, TICK_MS);
    // All handlers are in place before the reactor's thread is created, so this set-up does not
    // compete with a running loop.
    m_reactor.RegisterIO(m_pListener.get());
    m_bStarted = m_reactor.Create();
    if (!m_bStarted) {
        *pError = "cannot start the server's thread";
    }
    return m_bStarted;
}

bool CFrontServer::SetTls(const std::string &sCertificateFile, const std::string &sKeyFile,
                          const std::string &sCaFile, std::string *pError) {
    // Must come before Start, which hands the context's pointer to the listener. The context
    // belongs to the server and the listener only borrows it.
    m_pTls.reset(new CSslServerContext);
    return m_pTls->Load(sCertificateFile, sKeyFile, sCaFile, pError);
}

// Only notes the wish and the seed; Start acts on them. Once the server runs, SwitchMarketMaker is
// the call that takes effect at once.
void CFrontServer::SetMarketMaker(unsigned int nSeed) {
    m_bMarketMaker = true;
    m_nMakerSeed = nSeed;
}

void CFrontServer::SwitchMarketMaker(bool bOn) {
    // Asking for the present state does nothing, so switching on twice neither enables the market
    // maker again nor makes an extra market.
    if (bOn == m_bMarketMaker) {
        return;
    }
    m_bMarketMaker = bOn;
    if (bOn) {
        m_pExchange->EnableMarketMaker(m_nMakerSeed, MAKER_VOLUME, MAKER_LEVELS);
        m_pExchange->MakeMarket();
    } else {
        m_pExchange->DisableMarketMaker();
    }
}

// Zero does not switch a limit off. With nLoginSeconds 0 a client is overdue as soon as the
// seconds counter has moved on by one, and with nQueuedBytes 0 a single waiting byte stops the
// reading of requests.
void CFrontServer::SetLimits(unsigned int nLoginSeconds, size_t nQueuedBytes) {
    m_nLoginSeconds = nLoginSeconds;
    m_nQueuedBytes = nQueuedBytes;
}

void CFrontServer::Stop() {
    // Makes a second call harmless, including the destructor's after an explicit Stop, and keeps
    // Execute from being used before Start has made m_pCaller.
    if (!m_bStarted) {
        return;
    }
    // Goes through the caller while the reactor still runs. The held answers are released before
    // the sessions are closed, as an answer whose client is gone is dropped.
    Execute([this] {
        // No connection is taken after the last one is closed.
        m_pListener->Close();
        ReleaseAll();
        CloseAll();
    });
    m_reactor.Stop();
    m_reactor.Join();
    m_bStarted = false;
    // From here the reactor's thread has ended, so the exchange and the handlers can be used and
    // taken down from this thread.
    m_pTicker.reset();
    m_pExchange->Commit();
    if (m_pStore != nullptr) {
        // Comes before the waker is destroyed, because the store's callback holds a bare pointer
        // to it.
        m_pStore->SetCommitListener(nullptr);
    }
    m_pWaker.reset();
    m_pListener.reset();
}

// Needs a Start before it, which creates m_pCaller.
void CFrontServer::Execute(std::function<void()> call) {
    m_pCaller->Run(call);
}

// Turns a channel into a registered session and sets its options before the client is entered in
// m_clients. OnSessionConnected is called by hand at the end, when callback, package handler,
// heartbeat and compression are settled.
void CFrontServer::Accept(CChannel *pChannel) {
    CFtdcSession *pSession = new CFrontSession(&m_reactor, pChannel, this);
    // As a front: the client's heartbeat interval sets how long its silence
    // is borne (three intervals and 4 s), and the client is asked to send
    // within that.
    pSession->GetFramingProtocol()->SetFlags(CFramingProtocol::FLAG_ADAPT_READ_TIMEOUT);
    m_reactor.RegisterIO(pSession);
    pSession->SetCallback(this);
    pSession->SetPackageHandler(this);
    if (!m_bHeartbeats) {
        pSession->GetFramingProtocol()->KillTimer(CFramingProtocol::TIMER_HEARTBEAT);
    }
    if (m_bCompressed) {
        pSession->GetCompressProtocol()->AddCompressMethod(COMPRESS_METHOD_ZERO_RUN, 1);
    }
    OnSessionConnected(pSession);
}

void CFrontServer::OnSessionConnected(CSession *pSession) {
    // The lookup creates the client's entry. From now on FindClient knows the session, and its
    // packages are no longer ignored.
    TClient &client = m_clients[pSession->GetSessionID()];
    client.pSession = static_cast<CFtdcSession *>(pSession);
    client.nSince = static_cast<long long>(std::time(nullptr));
    // The login limit runs from the connection on. It is measured on the monotonic clock, so that
    // setting the system's time neither closes a client early nor keeps it longer; nSince is
    // wall-clock time.
    client.nLoggedOutSince = m_reactor.GetMonotonicSeconds();
    if (m_pLog != nullptr) {
        // A TLS client verified against the client CA is named by its certificate.
        const char *pszCertificateName = pSession->GetChannel()->GetRemoteCommonName();
        m_pLog->Note("session " + std::to_string(pSession->GetSessionID()) + " connected from " +
                     pSession->GetChannel()->GetRemoteName() +
                     (pszCertificateName != nullptr
                          ? std::string(", certificate ") + pszCertificateName
                          : std::string()));
    }
}

void CFrontServer::OnSessionDisconnected(CSession *pSession, int nReason) {
    // Nothing else has to be cleaned up here: delayed requests and held answers carry only the
    // session ID, and are skipped when FindClient no longer finds it.
    m_clients.erase(pSession->GetSessionID());
    if (m_pLog != nullptr) {
        char szReason[16];
        // At most "0x", eight digits and the closing zero, 11 characters for a 32-bit reason.
        std::snprintf(szReason, sizeof(szReason), "0x%X", nReason);
        m_pLog->Note("session " + std::to_string(pSession->GetSessionID()) +
                     " disconnected, reason " + szReason);
    }
}

void CFrontServer::OnSessionWarning(CSession *pSession, int /*nEventId*/, int nParam) {
    if (m_pLog != nullptr) {
        m_pLog->Note("session " + std::to_string(pSession->GetSessionID()) +
                     ": nothing received for " + std::to_string(nParam) + " s");
    }
}

// Null for a session that has gone. The pointer is good only until the client's entry is erased,
// so code that may have closed a session must look it up again.
CFrontServer::TClient *CFrontServer::FindClient(unsigned int nSessionId) {
    auto it = m_clients.find(nSessionId);
    return it == m_clients.end() ? nullptr : &it->second;
}

int CFrontServer::HandlePackage(CFtdcPackage *pPackage, CFtdcSession *pSession) {
    TClient *pClient = FindClient(pSession->GetSessionID());
    if (pClient == nullptr) {
        return 0;
    }
    if (m_pLog != nullptr) {
        m_pLog->Package("in ", "session " + std::to_string(pSession->GetSessionID()), *pPackage);
    }
    // Counts what arrives, including requests that are then dropped as repeated or left unanswered
    // in silent mode.
    pClient->nRequests++;
    // The sequence check stands first, so that the expected number moves on in silent mode too.
    // Otherwise the first request after the silence would be logged as following a gap.
    if (!CheckSequence(*pClient, pPackage) || m_bSilent) {
        return 0;
    }
    // The clock is read only when someone wants the time. The zero value marks a request as not
    // timed, which HandleAndTime tests for.
    const auto received = m_answerObserver ? std::chrono::steady_clock::now()
                                           : std::chrono::steady_clock::time_point();
    if (m_nDelay > 0) {
        TDelayed delayed;
        delayed.nSessionId = pSession->GetSessionID();
        // The sum may wrap around; OnTick compares by difference and so copes with that.
        delayed.nDue = m_reactor.GetClock() + static_cast<unsigned int>(m_nDelay);
        // Kept with its header, so that it can be read again when due.
        pPackage->MakePackage();
        delayed.package.assign(pPackage->Data(), pPackage->Data() + pPackage->Length());
        delayed.received = received;
        // Requests stay in order of arrival. OnTick looks only at the front, so one with a shorter
        // delay still waits for those before it and cannot overtake them.
        m_delayed.push_back(std::move(delayed));
        return 0;
    }
    HandleAndTime(*pClient, pPackage, received);
    return 0;
}

// Handles a request and reports the microseconds since it was received. A delay set on the server
// is part of that time, but the wait for the store is not: with a store, Handle returns once the
// answer is held.
void CFrontServer::HandleAndTime(TClient &client, CFtdcPackage *pPackage,
                                 std::chrono::steady_clock::time_point received) {
    Handle(client, pPackage);
    // A request read before the observer came has no time.
    if (m_answerObserver && received.time_since_epoch().count() != 0) {
        m_answerObserver(
            static_cast<unsigned int>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - received)
                                          .count()));
    }
}

// Says whether a request is to be handled. Repeats are dropped, while gaps are logged and
// accepted. With 5 expected, number 4 is dropped; number 7 is accepted, 5 to 6 are logged as
// missing and 8 is expected next. A 5 arriving after that counts as repeated.
bool CFrontServer::CheckSequence(TClient &client, CFtdcPackage *pPackage) {
    const uint16_t wSeries = pPackage->GetSequenceSeries();
    // Only the dialog and query series are checked; requests on other series pass whatever their
    // number.
    if (wSeries != SERIES_DIALOG && wSeries != SERIES_QUERY) {
        return true;
    }
    const unsigned int nNumber = pPackage->GetSequenceNumber();
    // A reference, so that the assignment at the end moves the client's own counter. Each series
    // has its own.
    unsigned int &nExpected = client.nNextRequest[wSeries];
    if (nNumber < nExpected) {
        if (m_pLog != nullptr) {
            m_pLog->Note("session " + std::to_string(client.pSession->GetSessionID()) +
                         ": request number " + std::to_string(nNumber) + " on series " +
                         std::to_string(wSeries) + " repeated, dropped");
        }
        return false;
    }
    if (nNumber > nExpected && m_pLog != nullptr) {
        m_pLog->Note("session " + std::to_string(client.pSession->GetSessionID()) + ": requests " +
                     std::to_string(nExpected) + " to " + std::to_string(nNumber - 1) +
                     " on series " + std::to_string(wSeries) + " never arrived");
    }
    nExpected = nNumber + 1;
    return true;
}

// Reads the record of the request's first field type into m_request, where Dispatch and the
// answerers find it until the next request is decoded. False for an unknown package, one that only
// a front sends, one without fields, or one whose required record is missing.
bool CFrontServer::DecodeRequest(CFtdcPackage *pPackage) {
    const TPackageDefine *pDefine = FindPackageDefine(pPackage->GetTID());
    if (pDefine == nullptr || pDefine->nSeries == FROM_FRONT || pDefine->nFieldCount == 0) {
        return false;
    }
    const CFieldDescriptor *pType = pDefine->pFieldUse[0].pDescriptor;
    // Filled with zeros first, so that a request whose record is optional and absent still gives a
    // defined, all-zero record.
    m_request.assign(static_cast<size_t>(pType->GetStructSize()), 0);
    return pPackage->GetSingleField(pType, m_request.data()) > 0 ||
           pDefine->pFieldUse[0].nMinOccur == 0;
}

void CFrontServer::Handle(TClient &client, CFtdcPackage *pPackage) {
    const unsigned int nTid = pPackage->GetTID();
    // The answers join the connection's send cache, which the reactor writes
    // out in this turn of its loop, many answers in one write.
    if (nTid == TID_ReqUserLogin) {
        Login(client, pPackage);
    } else {
        Dispatch(client, pPackage);
    }
    // The returns the request caused on this connection's topics go in the
    // same write as its answer, right behind it.
    if (FindClient(client.pSession->GetSessionID()) != nullptr) {
        client.pSession->GetFtdcProtocol()->PublishAll();
    }
}

void CFrontServer::Login(TClient &client, CFtdcPackage *pPackage) {
    CFTDOvixReqUserLoginField login;
    // The result of reading the field is not looked at, so a package without it goes on to the
    // login check as an all-zero record.
    std::memset(&login, 0, sizeof(login));
    pPackage->GetSingleField(DescriptorOf<CFTDOvixReqUserLoginField>(), &login);
    TSimLogin who;
    who.sBroker = login.BrokerID;
    who.sUser = login.UserID;
    // A second login on the same session fails without asking the exchange, and the client stays
    // logged in as before.
    int nError = client.bLoggedIn ? SIM_ERR_ALREADY_LOGGED_IN : m_pExchange->CheckLogin(login);
    CFTDOvixRspUserLoginField answer;
    if (nError == SIM_OK) {
        m_pExchange->FillLogin(who, &answer);
    } else {
        // A failed login still names the broker and user asked for and the trading day; the other
        // members are zero.
        std::memset(&answer, 0, sizeof(answer));
        std::snprintf(answer.BrokerID, sizeof(answer.BrokerID), "%s", login.BrokerID);
        std::snprintf(answer.UserID, sizeof(answer.UserID), "%s", login.UserID);
        std::snprintf(answer.TradingDay, sizeof(answer.TradingDay), "%s",
                      m_pExchange->GetTradingDay().c_str());
    }
    m_result.Start(DescriptorOf<CFTDOvixRspUserLoginField>());
    m_result.Add(&answer);
    if (nError != SIM_OK) {
        m_result.Fail(nError);
    }
    // Outside every series: the client reads it before its topics.
    SendAnswer(client, pPackage, TID_RspUserLogin, 0, m_result);
    if (nError != SIM_OK) {
        return;
    }
    // The identity must be set before PublishTopics, which finds the private and user topics by
    // the client's key. That call comes after SendAnswer, so that the topics queue up behind the
    // login's answer.
    client.bLoggedIn = true;
    client.who = who;
    PublishTopics(client, pPackage);
}

// Works out where each requested topic starts and queues the set as one subscription. For a topic
// of 120 packages, a request for 100 starts at 100 and needs no notice; -1 or 300 starts at 120,
// and the client is told so in a dissemination start package.
void CFrontServer::PublishTopics(TClient &client, CFtdcPackage *pPackage) {
    CFtdcPackage &starts = m_starts;
    starts.PreparePackage(TID_RtnDisseminationStart, FTDC_CHAIN_LAST, 1);
    bool bAnyStart = false;
    TSubscription subscription;
    for (CFieldIterator it = pPackage->GetFieldIterator(DescriptorOf<CFTDOvixDisseminationField>());
         !it.IsEnd(); it.Next()) {
        CFTDOvixDisseminationField asked;
        it.RetrieveField(DescriptorOf<CFTDOvixDisseminationField>(), &asked);
        const uint16_t wSeries = static_cast<uint16_t>(asked.SequenceSeries);
        if (wSeries != SERIES_PRIVATE && wSeries != SERIES_PUBLIC && wSeries != SERIES_USER &&
            wSeries != SERIES_FOR_QUOTE) {
            // Other series are passed over without an error, and the rest of the request still
            // counts.
            continue;
        }
        const bool bPerUser = wSeries == SERIES_PRIVATE || wSeries == SERIES_USER;
        // Held packages count: they reach the flow before the topic starts.
        const int nCount = m_pTopics->GetCount(wSeries, bPerUser ? client.who.Key() : "");
        int nStart = asked.SequenceNo;
        // "Only new" asks for -1; a client ahead of the topic (its count file
        // outlived the simulator's state) is told where the topic stands.
        if (nStart < 0 || nStart > nCount) {
            nStart = nCount;
            CFTDOvixDisseminationField start = asked;
            start.SequenceNo = nStart;
            starts.AddField(DescriptorOf<CFTDOvixDisseminationField>(), &start);
            bAnyStart = true;
        }
        subscription.starts.emplace_back(wSeries, nStart);
    }
    // Sent outside the series and before the subscription is queued, so that the client learns the
    // corrected starting points ahead of the topics themselves.
    if (bAnyStart) {
        starts.SetSequenceSeries(0);
        starts.SetSequenceNumber(0);
        SendPackage(client, starts);
    }
    // The topics follow the answers before them, which may still be held.
    subscription.nAfter = client.nHeld;
    // Queued even when it could start now; StartTopics decides. Without a store nHeld and
    // nReleased do not move, so the topics start right away.
    client.subscriptions.push_back(std::move(subscription));
    StartTopics(client);
}

// Starts the subscriptions whose preceding answers have all left. With nAfter 7 and nReleased 5,
// two more answers must go first. nHeld only grows, so later subscriptions never have a smaller
// nAfter and looking at the front is enough. Called for a new subscription and after each released
// answer.
void CFrontServer::StartTopics(TClient &client) {
    while (!client.subscriptions.empty() &&
           client.subscriptions.front().nAfter <= client.nReleased) {
        for (const auto &start : client.subscriptions.front().starts) {
            const bool bPerUser = start.first == SERIES_PRIVATE || start.first == SERIES_USER;
            client.pSession->Publish(
                m_pTopics->GetFlow(start.first, bPerUser ? client.who.Key() : ""), start.first,
                start.second);
        }
        client.subscriptions.pop_front();
    }
}

// The one way out for answers: sent at once without a store, else held until their commit. The
// header made for holding is popped off again at the end, so the caller's package keeps its
// content form. Release takes the same length off nHeldBytes that is added here.
void CFrontServer::SendPackage(TClient &client, CFtdcPackage &package) {
    if (m_pStore == nullptr) {
        Transmit(client, package);
        return;
    }
    // Held with its header, so that it can be read again when it may leave.
    package.MakePackage();
    m_heldAnswers.Hold(client.pSession->GetSessionID(), package.Data(), package.Length());
    client.nHeldBytes += static_cast<size_t>(package.Length());
    client.nHeld++;
    package.Pop(FTDC_HEADER_LENGTH);
}

// Logs a package when it is handed to the session, not when it was held, so the log shows the
// order of leaving. nAnswers counts packages, so an answer split in three counts as three.
void CFrontServer::Transmit(TClient &client, CFtdcPackage &package) {
    if (m_pLog != nullptr) {
        m_pLog->Package("out", "session " + std::to_string(client.pSession->GetSessionID()),
                        package);
    }
    client.pSession->SendPackage(&package);
    client.nAnswers++;
}

// Writes an answer as one or more packages, each closed by the info record. An answer without
// records still gives one package, holding the info alone.
void CFrontServer::SendAnswer(TClient &client, CFtdcPackage *pRequest, unsigned int nTid,
                              uint16_t wSeries, const TSimAnswer &answer) {
    const CFieldDescriptor *pInfoType = DescriptorOf<CFTDOvixRspInfoField>();
    const int nInfoRoom = FTDC_FIELD_HEADER_LENGTH + pInfoType->GetStreamSize();
    const int nCount = answer.GetCount();
    const unsigned int nRequestId = pRequest->GetRequestId();
    // Finishes the package in m_answer. Each package takes the next number of its series, also
    // within one answer; series 0 has no numbering and carries 0.
    auto send = [&](char chChain) {
        m_answer.AddField(pInfoType, &answer.info);
        m_answer.SetChain(chChain);
        m_answer.SetSequenceSeries(wSeries);
        m_answer.SetSequenceNumber(wSeries != 0 ? ++client.nSent[wSeries] : 0);
        m_answer.SetRequestId(nRequestId);
        SendPackage(client, m_answer);
    };
    m_answer.PreparePackage(nTid, FTDC_CHAIN_LAST, 1);
    for (int i = 0; i < nCount; i++) {
        // The type is read only inside the loop, as an answer started with a null type has no
        // records. Room for the closing info is kept free: if record and info need 300 bytes
        // together, a record still fits at a length of 3699, but at 3700 the package is sent
        // first.
        const int nRecordRoom = FTDC_FIELD_HEADER_LENGTH + answer.pType->GetStreamSize();
        if (m_answer.Length() + nRecordRoom + nInfoRoom >= PACKAGE_ROOM) {
            // The rest follows in further packages of the same answer.
            send(FTDC_CHAIN_CONTINUE);
            m_answer.PreparePackage(nTid, FTDC_CHAIN_LAST, 1);
        }
        // Records lie one after another at their size in memory, which is what the offset uses;
        // the room check above uses their size in the package.
        m_answer.AddField(answer.pType, answer.records.data() +
                                            static_cast<size_t>(i) * answer.pType->GetStructSize());
    }
    send(FTDC_CHAIN_LAST);
}

// Finds the answer's package type, has m_result filled by an answerer, the exchange's query or a
// failure, and sends it. Each branch below must start m_result afresh, since it still holds the
// previous answer.
void CFrontServer::Dispatch(TClient &client, CFtdcPackage *pPackage) {
    const unsigned int nTid = pPackage->GetTID();
    const TPackageDefine *pDefine = FindPackageDefine(nTid);
    // The answer goes on the request's series if that is the query series, and on the dialog
    // series in every other case.
    const uint16_t wSeries =
        pPackage->GetSequenceSeries() == SERIES_QUERY ? SERIES_QUERY : SERIES_DIALOG;
    // An answer's ID is the request's plus one, except for the investor fee query. The check that
    // follows confirms that the resulting ID is known and is one a front sends.
    const unsigned int nResponse = nTid == TID_ReqQryInvestorFee ? TID_RspQryInvestorFee : nTid + 1;
    const TPackageDefine *pResponse = FindPackageDefine(nResponse);
    if (pDefine == nullptr || pDefine->nSeries == FROM_FRONT || pResponse == nullptr ||
        pResponse->nSeries != FROM_FRONT) {
        // Not a request the simulator answers (or one without an answer).
        if (nTid != TID_ReqDumpMemDb) {
            m_result.Start(nullptr);
            m_result.Fail(SIM_ERR_UNSUPPORTED);
            SendAnswer(client, pPackage, TID_RspError, wSeries, m_result);
        }
        return;
    }
    // Decoded before the login check, because a refusal also echoes the record where it can. If
    // decoding fails there is no echo, and the answer carries the error alone.
    const bool bDecoded = DecodeRequest(pPackage);
    // An answer echoes the request's record when the answer carries that type.
    const CFieldDescriptor *pEcho =
        pDefine->nFieldCount > 0 &&
                pResponse->pFieldUse[0].pDescriptor == pDefine->pFieldUse[0].pDescriptor && bDecoded
            ? pDefine->pFieldUse[0].pDescriptor
            : nullptr;
    const TAnswerer answer = FindAnswerer(nTid);
    // The order sets which error wins: a client not logged in is told that, even if its request
    // could not be read either.
    if (!client.bLoggedIn || !bDecoded) {
        FailEchoing(pEcho, client.bLoggedIn ? SIM_ERR_TERMS : SIM_ERR_NOT_LOGGED_IN);
    } else if (answer != nullptr) {
        (this->*answer)(client, pPackage, m_request.data());
    } else if (pDefine->nSeries == SERIES_QUERY) {
        m_pExchange->Query(client.who, nTid, m_request.data(), &m_result);
    } else {
        FailEchoing(pEcho, SIM_ERR_UNSUPPORTED);
    }
    SendAnswer(client, pPackage, nResponse, wSeries, m_result);
    // Only after the answer has been sent or held, so that nAfter counts it and the topics start
    // behind it. A refused request starts no topics.
    if (nTid == TID_ReqSubscribeTopic && client.bLoggedIn && bDecoded) {
        PublishTopics(client, pPackage);
    }
}

// Null means that the request has no method of its own; Dispatch then passes a query to the
// exchange and fails anything else as unsupported. The AskExchange entries pair the request's
// record type with the exchange method, and the two must match, as the record arrives as an
// untyped pointer.
CFrontServer::TAnswerer CFrontServer::FindAnswerer(unsigned int nTid) {
    static const struct {
        unsigned int nTid;
        TAnswerer answer;
    } ANSWERERS[] = {
        {TID_ReqUserLogout, &CFrontServer::AnswerLogout},
        {TID_ReqUserPasswordUpdate,
         &CFrontServer::AskExchange<CFTDOvixUserPasswordUpdateField, &CExchange::ChangePassword>},
        {TID_ReqOrderInsert,
         &CFrontServer::AskExchange<CFTDOvixInputOrderField, &CExchange::InsertOrder>},
        {TID_ReqOrderAction,
         &CFrontServer::AskExchange<CFTDOvixOrderActionField, &CExchange::ActOnOrder>},
        {TID_ReqQuoteInsert,
         &CFrontServer::AskExchange<CFTDOvixInputQuoteField, &CExchange::InsertQuote>},
        {TID_ReqQuoteAction,
         &CFrontServer::AskExchange<CFTDOvixQuoteActionField, &CExchange::ActOnQuote>},
        {TID_ReqForQuote,
         &CFrontServer::AskExchange<CFTDOvixReqForQuoteField, &CExchange::RequestQuote>},
        {TID_ReqMarginCombAction,
         &CFrontServer::AskExchange<CFTDOvixInputMarginCombActionField, &CExchange::CombineMargin>},
        {TID_ReqSubscribeTopic, &CFrontServer::AnswerSubscribeTopic},
        {TID_ReqSubMarketData, &CFrontServer::AnswerMarketDataSubscription},
        {TID_ReqUnSubMarketData, &CFrontServer::AnswerMarketDataSubscription},
    };
    for (const auto &entry : ANSWERERS) {
        if (entry.nTid == nTid) {
            return entry.answer;
        }
    }
    return nullptr;
}

// With an echo type, m_request must hold a decoded record of that type, which Dispatch ensures.
// With null the answer has no record, only the error.
void CFrontServer::FailEchoing(const CFieldDescriptor *pEcho, int nError) {
    m_result.Start(pEcho);
    if (pEcho != nullptr) {
        m_result.Add(m_request.data());
    }
    m_result.Fail(nError);
}

void CFrontServer::AnswerLogout(TClient &client, CFtdcPackage * /*pPackage*/, const void *pRecord) {
    m_result.Start(DescriptorOf<CFTDOvixRspUserLogoutField>());
    m_result.Add(pRecord);
    // The connection stays open and may log in again; the login limit starts anew from this
    // moment.
    client.bLoggedIn = false;
    client.nLoggedOutSince = m_reactor.GetMonotonicSeconds();
    // Subscriptions still waiting behind held answers are dropped too. Otherwise StartTopics would
    // start them after the logout, when those answers are released.
    client.subscriptions.clear();
    for (uint16_t wTopic : {SERIES_PRIVATE, SERIES_PUBLIC, SERIES_USER, SERIES_FOR_QUOTE}) {
        client.pSession->GetFtdcProtocol()->UnPublish(wTopic);
    }
}

void CFrontServer::AnswerSubscribeTopic(TClient & /*client*/, CFtdcPackage *pPackage,
                                        const void * /*pRecord*/) {
    // The topics start behind the answer (Dispatch calls PublishTopics).
    m_result.Start(DescriptorOf<CFTDOvixDisseminationField>());
    for (CFieldIterator it = pPackage->GetFieldIterator(DescriptorOf<CFTDOvixDisseminationField>());
         !it.IsEnd(); it.Next()) {
        CFTDOvixDisseminationField topic;
        it.RetrieveField(DescriptorOf<CFTDOvixDisseminationField>(), &topic);
        m_result.Add(&topic);
    }
}

// Serves both subscribing and unsubscribing. It confirms the instrument in the request's decoded
// record or fails for an unknown one, with the record echoed either way, and changes nothing in
// the client's state.
void CFrontServer::AnswerMarketDataSubscription(TClient & /*client*/, CFtdcPackage * /*pPackage*/,
                                                const void *pRecord) {
    m_result.Start(DescriptorOf<CFTDOvixSpecificInstrumentField>());
    m_result.Add(pRecord);
    if (m_pExchange->FindInstrument(
            static_cast<const CFTDOvixSpecificInstrumentField *>(pRecord)->InstrumentID) ==
        nullptr) {
        m_result.Fail(SIM_ERR_UNKNOWN_INSTRUMENT);
    }
}

void CFrontServer::OnTick() {
    const unsigned int nNow = m_reactor.GetClock();
    // The signed difference keeps the comparison right when the clock wraps: due at 0xFFFFFFFE and
    // now 3 gives 5, so it is due; due at 4 and now 0xFFFFFFF0 gives -20, so it waits.
    while (!m_delayed.empty() && static_cast<int>(nNow - m_delayed.front().nDue) >= 0) {
        TDelayed delayed = std::move(m_delayed.front());
        m_delayed.pop_front();
        TClient *pClient = FindClient(delayed.nSessionId);
        if (pClient == nullptr) {
            continue;
        }
        // The stored bytes are laid out as if just received, and ValidPackage reads the header
        // again. Sequence check and counting were done on arrival and are not repeated, as the
        // request goes straight to HandleAndTime.
        char *pData = m_replay.AllocateMax();
        std::memcpy(pData, delayed.package.data(), delayed.package.size());
        m_replay.Truncate(static_cast<int>(delayed.package.size()));
        if (m_replay.ValidPackage() >= 0) {
            HandleAndTime(*pClient, &m_replay, delayed.received);
        }
    }
    // The ticks are counted only while the market maker is on, so after a pause the count goes on
    // from where it stood.
    if (m_bMarketMaker && ++m_nTicks % MAKER_TICKS == 0) {
        m_pExchange->MakeMarket();
    }
    CloseOverdue();
}

// Closes one turn of the reactor: the turn's changes go to the store, and what was held meanwhile
// is sealed with that commit's ticket. If the ticket is 12 and the store has committed 11, the new
// answers stay held until a later turn sees 12.
void CFrontServer::CommitAndRelease() {
    if (m_pStore == nullptr) {
        return;
    }
    if (m_pStore->HasPending()) {
        m_pExchange->Commit();
    }
    const uint64_t nTicket = m_pStore->Commit();
    m_pTopics->Seal(nTicket);
    m_heldAnswers.Seal(nTicket);
    Release(m_pStore->GetCommitted());
}

void CFrontServer::Release(uint64_t nCommitted) {
    // The topics go first. A subscription's start may count packages that were still held, and
    // these must be in the flow before StartTopics below publishes it.
    m_pTopics->Release(nCommitted);
    m_heldAnswers.Release(
        nCommitted, [this](unsigned int nSessionId, const char *pData, int nLength) {
            TClient *pClient = FindClient(nSessionId);
            if (pClient == nullptr) {
                return;  // the connection has gone meanwhile
            }
            pClient->nHeldBytes -= static_cast<size_t>(nLength);
            // Counted before the package is read again, so that a package that fails to validate
            // cannot keep later subscriptions waiting for ever.
            pClient->nReleased++;
            std::memcpy(m_released.AllocateMax(), pData, static_cast<size_t>(nLength));
            m_released.Truncate(nLength);
            if (m_released.ValidPackage() >= 0) {
                Transmit(*pClient, m_released);
            }
            // Called after each single answer, so that a topic starts right behind the answer it
            // follows and ahead of later ones in the same release.
            StartTopics(*pClient);
        });
}

void CFrontServer::ReleaseAll() {
    if (m_pStore == nullptr) {
        return;
    }
    CommitAndRelease();
    // The first pass may leave answers whose commit is still under way. This waits for the store,
    // and the second Release lets them go.
    m_pStore->WaitCommitted();
    Release(m_pStore->GetCommitted());
}

// What the store holds back counts as well as what the connection has cached; the cache alone
// would miss answers not yet allowed to leave.
size_t CFrontServer::QueuedBytes(const TClient &client) {
    return client.nHeldBytes + client.pSession->GetChannelProtocol()->GetCachedBytes();
}

// Asked each time the reactor collects the session's sockets, and also records when the client
// went over the bound or came back. With the default bound, reading stops above 16777216 bytes and
// starts again at 8388608 or fewer.
bool CFrontServer::MayRead(unsigned int nSessionId) {
    TClient *pClient = FindClient(nSessionId);
    if (pClient == nullptr) {
        return true;
    }
    const size_t nQueued = QueuedBytes(*pClient);
    // Reading starts again once half of the bound is free, so that a slow
    // reader does not switch at every package.
    const bool bOver = nQueued > (pClient->bOverBound ? m_nQueuedBytes / 2 : m_nQueuedBytes);
    // Acts only on a change, so nOverBoundSince keeps the moment the state began, which
    // CloseOverdue measures from, and the log gets one line per change.
    if (bOver != pClient->bOverBound) {
        pClient->bOverBound = bOver;
        pClient->nOverBoundSince = m_reactor.GetMonotonicSeconds();
        if (m_pLog != nullptr) {
            m_pLog->Note("session " + std::to_string(nSessionId) +
                         (bOver ? ": " + std::to_string(nQueued) +
                                      " bytes wait to leave, its requests wait until it takes them"
                                : ": its output is taken, its requests are read again"));
        }
    }
    return !bOver;
}

void CFrontServer::CloseOverdue() {
    const unsigned int nNow = m_reactor.GetMonotonicSeconds();
    // Collected first and closed afterwards, since a disconnect can lead to OnSessionDisconnected,
    // which erases from m_clients and would upset the loop over it.
    std::vector<std::pair<unsigned int, std::string>> overdue;
    for (const auto &entry : m_clients) {
        const TClient &client = entry.second;
        const unsigned int nHeartbeat = client.pSession->GetFramingProtocol()->GetReadTimeout();
        // In whole seconds and strictly greater: with a limit of 10, a client logged out since
        // second 100 is closed at 111.
        if (!client.bLoggedIn && nNow - client.nLoggedOutSince > m_nLoginSeconds) {
            overdue.emplace_back(entry.first,
                                 "not logged in within " + std::to_string(m_nLoginSeconds) + " s");
        } else if (client.bOverBound && nNow - client.nOverBoundSince >= nHeartbeat) {
            // Before the framing layer gives up on the silence that not
            // reading it causes.
            overdue.emplace_back(entry.first,
                                 "its output not taken within its heartbeat "
                                 "time-out of " +
                                     std::to_string(nHeartbeat) + " s");
        }
    }
    for (const auto &close : overdue) {
        TClient *pClient = FindClient(close.first);
        if (pClient == nullptr) {
            continue;
        }
        if (m_pLog != nullptr) {
            m_pLog->Note("session " + std::to_string(close.first) + " closed: " + close.second);
        }
        // A client that is not logged in is closed as a read time-out, as its login never came; a
        // logged-in one is here because its output was not taken, hence the write failure.
        pClient->pSession->Disconnect(pClient->bLoggedIn ? SESSION_REASON_WRITE_FAILED
                                                         : SESSION_REASON_READ_TIMEOUT);
    }
}
