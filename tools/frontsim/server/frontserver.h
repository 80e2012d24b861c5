// The simulator's front: listens for clients, gives each connection a
// front-side FTDC session (framing with heartbeats, compression, FTDC),
// checks the numbering of the requests on series 1 and 4, logs every package,
// hands decoded requests to the exchange and sends each answer on the
// connection that asked, numbered on that connection's series. After a login
// it publishes the subscribed topics from the numbers the client asked for.
// With a state store nothing leaves before what it reports is committed:
// answers and topic packages are held until the store's writer has
// committed the batch with their state (a group commit each turn of the
// reactor), and the writer's commit wakes the reactor to let them go. Each
// connection's queued output is bounded; a connection that has not logged in
// within the login time-out, or sends nothing for its heartbeat time-out, is
// closed. Everything runs on the server's own reactor thread; Execute
// carries a call there from any other thread (the admin interface, tests).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "channelprotocol/session.h"
#include "event/callhandler.h"
#include "event/selectreactor.h"
#include "exchange.h"
#include "ftdcprotocol/ftdcsession.h"
#include "heldpackages.h"

class CFrontListener;
class CPackageLog;
class CSslServerContext;
class CSimStore;
class CTopicBook;

// What the admin interface can see of one connection.
struct TFrontSessionInfo {
    unsigned int nId;
    std::string sPeer;
    std::string sUser;                     // "broker/user" once logged in, else empty
    long long nSince = 0;                  // when it connected, seconds since 1970
    unsigned int nRequests = 0;            // packages read from it
    unsigned int nAnswers = 0;             // answers sent on it (topics not counted)
    unsigned long long nPackagesSent = 0;  // answers and topic packages sent on it
    size_t nQueuedBytes = 0;  // waiting in the simulator: held for a commit, or not yet written
    int nUnsentBytes = 0;     // written but not yet taken by the peer's system
};

class CFrontServer : public CFtdcPackageHandler, public CSessionCallback {
public:
    // pStore may be null (state in memory only); pLog may be null (no log).
    CFrontServer(const TSimConfig &config, CSimStore *pStore, FILE *pLog);
    ~CFrontServer() override;

    // Starts the trading day, listens and starts the server's thread; false
    // with the reason when the address cannot be listened on.
    bool Start(const std::string &sHost, int nPort, const std::string &sTradingDay,
               std::string *pError);
    // Before Start: serve TLS with the certificate and its key (PEM); with a
    // CA file (else empty) clients must show a certificate chaining to it.
    // False with a message naming the file at fault; the server then refuses
    // every connection until a later call succeeds, and never serves TCP.
    bool SetTls(const std::string &sCertificateFile, const std::string &sKeyFile,
                const std::string &sCaFile, std::string *pError);
    bool IsTls() const { return m_pTls != nullptr; }
    // Before Start: a market maker from the seed, which renews its book every
    // 200 ms.
    void SetMarketMaker(unsigned int nSeed);
    // On the server's thread: the market maker starts (from the seed) or
    // stops, its resting orders cancelled.
    void SwitchMarketMaker(bool bOn);
    // On the server's thread: called with the microseconds from reading
    // each request to having queued its answer (a delay included).
    typedef std::function<void(unsigned int)> AnswerObserver;
    void SetAnswerObserver(AnswerObserver observer) { m_answerObserver = observer; }
    // Before Start: market data updates on the public topic (see CExchange).
    void SetMarketData(bool bOn) { m_pExchange->SetMarketData(bOn); }
    // Before Start: a connection not logged in after nLoginSeconds is
    // closed (default 10), and one whose queued output exceeds nQueuedBytes
    // (default 16 MB) is read no further until it has taken it (see
    // MayRead).
    void SetLimits(unsigned int nLoginSeconds, size_t nQueuedBytes);
    // Closes every connection, commits the state and ends the thread.
    void Stop();
    int GetPort() const { return m_nPort; }

    // Runs the call on the server's thread and waits for it.
    void Execute(std::function<void()> call);

    // The following run on the server's thread (inside Execute).
    CExchange &GetExchange() { return *m_pExchange; }
    const CTopicBook &GetTopics() const { return *m_pTopics; }
    std::vector<TFrontSessionInfo> GetSessions() const;
    bool CloseSession(unsigned int nId);
    void CloseAll();
    // Requests are read but not answered (true) or answered again (false).
    void SetSilent(bool bSilent);
    // Heartbeats to clients stop (false) or go again (true).
    void SetHeartbeats(bool bOn);
    // Answers wait this many milliseconds (0: answered at once).
    void SetDelay(int nMilliseconds);
    // New connections are refused (false) or accepted again (true).
    bool SetAccepting(bool bAccept, std::string *pError);
    // Packages sent from now on are compressed (method 3) or not.
    void SetCompressed(bool bCompressed);
    // Writes raw bytes on a connection, bypassing the stack.
    bool SendRaw(unsigned int nId, const std::vector<unsigned char> &bytes);
    // Sends a private-topic package numbered nOffset past the topic's count
    // on one logged-in connection: 0 repeats the last number, 2 skips one.
    bool SendOutOfSequence(unsigned int nId, int nOffset);
    // A new trading day: state and topics start again; clients are closed so
    // that they log in to the new day.
    void NewTradingDay(const std::string &sTradingDay);

    // Whether the session's requests may be read: not while more than the
    // bound waits to leave on it (held answers and what the socket has not
    // taken). A connection that stays past the bound for its heartbeat
    // time-out is closed.
    bool MayRead(unsigned int nSessionId);

    int HandlePackage(CFtdcPackage *pPackage, CFtdcSession *pSession) override;
    void OnSessionConnected(CSession *pSession) override;
    void OnSessionDisconnected(CSession *pSession, int nReason) override;
    void OnSessionWarning(CSession *pSession, int nEventId, int nParam) override;

private:
    // Topics to publish on a connection from the numbers given, once the
    // first nAfter answers held for it have left (its login answer first).
    struct TSubscription {
        size_t nAfter;
        std::vector<std::pair<uint16_t, int>> starts;  // series, first number
    };
    struct TClient {
        CFtdcSession *pSession = nullptr;
        bool bLoggedIn = false;
        TSimLogin who;
        unsigned int nNextRequest[5] = {0, 1, 0, 0, 1};  // expected number on series 1 and 4
        unsigned int nSent[5] = {0, 0, 0, 0, 0};         // answers sent on series 1 and 4
        long long nSince = 0;
        unsigned int nRequests = 0;
        unsigned int nAnswers = 0;
        unsigned int nLoggedOutSince = 0;  // monotonic seconds: connected, or logged out
        size_t nHeldBytes = 0;             // of its answers held for a commit
        size_t nHeld = 0;                  // answers held, and let go, so far
        size_t nReleased = 0;
        std::deque<TSubscription> subscriptions;
        bool bOverBound = false;           // its queued output is past the bound
        unsigned int nOverBoundSince = 0;  // monotonic seconds
    };
    struct TDelayed {
        unsigned int nSessionId;
        unsigned int nDue;  // reactor clock, milliseconds
        std::vector<char> package;
        std::chrono::steady_clock::time_point received;
    };
    class CTicker;
    class CCommitWaker;
    class CFrontSession;

    void Accept(CChannel *pChannel);
    TClient *FindClient(unsigned int nSessionId);
    // What waits to leave on the connection in the simulator: its answers held
    // for a commit and what its socket has not taken.
    static size_t QueuedBytes(const TClient &client);
    // Whether the request's number on its series is the one expected.
    bool CheckSequence(TClient &client, CFtdcPackage *pPackage);
    void Handle(TClient &client, CFtdcPackage *pPackage);
    // Handle, and the time since the request was read to the observer.
    void HandleAndTime(TClient &client, CFtdcPackage *pPackage,
                       std::chrono::steady_clock::time_point received);
    void Login(TClient &client, CFtdcPackage *pPackage);
    // Publishes the topics the request asks for, from the numbers it asks
    // for, once the answers held before have left (StartTopics).
    void PublishTopics(TClient &client, CFtdcPackage *pPackage);
    void StartTopics(TClient &client);
    // Answers a request other than a login: refused before a login or when
    // its record does not decode, else answered by its TID's answerer, by a
    // query of the exchange, or as unsupported.
    void Dispatch(TClient &client, CFtdcPackage *pPackage);
    // What answers one kind of request into m_result, given its decoded
    // record; null for a TID without one of its own.
    typedef void (CFrontServer::*TAnswerer)(TClient &client, CFtdcPackage *pPackage,
                                            const void *pRecord);
    static TAnswerer FindAnswerer(unsigned int nTid);
    // An exchange operation on the record as its type.
    template <class TRecord,
              void (CExchange::*Operation)(const TSimLogin &, const TRecord &, TSimAnswer *)>
    void AskExchange(TClient &client, CFtdcPackage * /*pPackage*/, const void *pRecord) {
        (m_pExchange.get()->*Operation)(client.who, *static_cast<const TRecord *>(pRecord),
                                        &m_result);
    }
    void AnswerLogout(TClient &client, CFtdcPackage *pPackage, const void *pRecord);
    void AnswerSubscribeTopic(TClient &client, CFtdcPackage *pPackage, const void *pRecord);
    void AnswerMarketDataSubscription(TClient &client, CFtdcPackage *pPackage, const void *pRecord);
    // The error, with the request's record echoed when pEcho is its type.
    void FailEchoing(const CFieldDescriptor *pEcho, int nError);
    // Decodes the request's first field into m_request; false when absent.
    bool DecodeRequest(CFtdcPackage *pPackage);
    void SendAnswer(TClient &client, CFtdcPackage *pRequest, unsigned int nTid, uint16_t wSeries,
                    const TSimAnswer &answer);
    // Sends the package on the client's connection once its state is
    // committed; Transmit sends it now.
    void SendPackage(TClient &client, CFtdcPackage &package);
    void Transmit(TClient &client, CFtdcPackage &package);
    // Hands the changes so far to the store and lets go what it has
    // committed; every turn of the reactor.
    void CommitAndRelease();
    void Release(uint64_t nCommitted);
    // Commits, waits for the store and lets everything held go.
    void ReleaseAll();
    // Closes the connections that overstay the login time-out or the bound.
    void CloseOverdue();
    void OnTick();

    TSimConfig m_config;
    CSimStore *m_pStore;
    std::unique_ptr<CTopicBook> m_pTopics;
    std::unique_ptr<CExchange> m_pExchange;
    std::unique_ptr<CPackageLog> m_pLog;
    CSelectReactor m_reactor;
    std::unique_ptr<CSslServerContext> m_pTls;
    std::unique_ptr<CFrontListener> m_pListener;
    std::unique_ptr<CCallHandler> m_pCaller;
    std::unique_ptr<CTicker> m_pTicker;
    std::unique_ptr<CCommitWaker> m_pWaker;
    CHeldPackages<unsigned int> m_heldAnswers;  // by session id
    int m_nPort;
    bool m_bStarted;
    std::map<unsigned int, TClient> m_clients;  // by session id
    bool m_bSilent;
    bool m_bHeartbeats;
    bool m_bCompressed;
    int m_nDelay;
    bool m_bMarketMaker;
    unsigned int m_nMakerSeed;
    int m_nTicks;
    unsigned int m_nLoginSeconds;
    size_t m_nQueuedBytes;
    std::deque<TDelayed> m_delayed;
    CFtdcPackage m_answer;
    CFtdcPackage m_replay;        // a delayed request, read again
    CFtdcPackage m_starts;        // the start numbers sent after a login
    CFtdcPackage m_released;      // a held answer, read again
    std::vector<char> m_request;  // the decoded first field of the request being handled
    TSimAnswer m_result;
    AnswerObserver m_answerObserver;
};
