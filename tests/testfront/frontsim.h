// A front simulator: listens on a loopback port and speaks the front side of
// the same protocol stack (framing, compression, FTDC) on a reactor thread of
// its own. It records every package and every raw byte that clients send,
// answers through a scripted responder, and can misbehave on command (silence,
// closing, raw bytes, sequence gaps, bursts). Tests, benchmarks and the demo
// run against it. Public calls may come from any thread: each is carried out
// on the simulator's thread, and the responder runs there too.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "channelprotocol/sessionfactory.h"
#include "event/selectreactor.h"
#include "ftdcprotocol/ftdcsession.h"

class CTcpServer;
class CServiceName;
class CCachedFlow;

// What a client sent, as the simulator decoded it.
struct TFrontReceived {
    TFtdcPackageHeader header;
    std::vector<unsigned char> content;  // the field frames
};

class CFrontSimulator : public CFtdcPackageHandler, public CSessionCallback {
public:
    // Runs on the simulator's thread for every package a client sends.
    typedef std::function<void(CFrontSimulator &, CFtdcSession *, CFtdcPackage *)> Responder;

    CFrontSimulator();
    ~CFrontSimulator() override;

    // Listens on 127.0.0.1 at nPort (0: a port the system assigns) and starts
    // the simulator's thread; false when the port cannot be bound.
    bool Start(int nPort = 0);
    void Stop();
    int GetPort() const { return m_nPort; }

    void SetResponder(Responder responder);
    // Runs the call on the simulator's thread and waits for it; before Start
    // and after Stop, at once on the caller's thread (so the responder and
    // the misbehaviour settings may be given before the start).
    void Execute(std::function<void()> call);

    // What clients have sent so far (copies, from any thread).
    std::vector<TFrontReceived> GetReceived() const;
    size_t GetReceivedCount() const;
    std::vector<unsigned char> GetRawReceived() const;
    int GetConnectionCount() const;
    int GetSessionCount() const;

    // On the simulator's thread (inside Execute or the responder): the newest
    // live session, or null.
    CFtdcSession *GetSession() const;
    // Sends a package built by the caller on the newest session.
    void Send(unsigned int nTid, uint16_t wSeries, unsigned int nSequenceNumber,
              unsigned int nRequestId, char chChain,
              const std::function<void(CFtdcPackage &)> &addFields);

    // On the simulator's thread: the next number of a series the front sends
    // (the first is 1), so that scripted topics stay in sequence.
    unsigned int NextSeriesNumber(uint16_t wSeries) { return ++m_seriesNumbers[wSeries]; }

    // Misbehaviour, from any thread:
    // no heartbeats and no answers at all (until switched off).
    void SetSilent(bool bSilent);
    // reads nothing from any connection for nMilliseconds (what it sends
    // meanwhile still goes out), then reads again.
    void PauseReading(unsigned int nMilliseconds);
    // closes every connection (pending output flushed first).
    void CloseConnections();
    // writes the bytes on the newest connection, bypassing the stack.
    void SendRaw(const std::vector<unsigned char> &bytes);
    // encodes the content of every package sent from now on (method 3).
    void SetCompressed(bool bCompressed);
    // asks the client for a package at least every (nSeconds - 1) / 3 s.
    void SetReadTimeout(unsigned int nSeconds);
    // nCount packages of the series numbered from nFirst, each of the TID with
    // one field frame of nFieldLength bytes, sent as fast as the client reads.
    void Burst(uint16_t wSeries, unsigned int nFirst, int nCount, unsigned int nTid,
               int nFieldLength);

    int HandlePackage(CFtdcPackage *pPackage, CFtdcSession *pSession) override;
    void OnSessionConnected(CSession *pSession) override;
    void OnSessionDisconnected(CSession *pSession, int nReason) override;
    void OnSessionWarning(CSession *, int, int) override {}

private:
    class CAcceptor;
    class CPausableSession;
    friend class CAcceptor;
    void AddSession(CFtdcSession *pSession);
    // Simulator thread.
    bool IsReadingPaused();

    CSelectReactor m_reactor;
    std::unique_ptr<CServiceName> m_pServiceName;
    std::unique_ptr<CTcpServer> m_pServer;
    std::unique_ptr<CAcceptor> m_pAcceptor;
    int m_nPort;
    bool m_bSilent;                          // simulator thread only
    bool m_bCompressed;                      // simulator thread only
    bool m_bReadingPaused;                   // simulator thread only
    unsigned int m_nReadingResumesAt;        // monotonic milliseconds; simulator thread only
    std::vector<CFtdcSession *> m_sessions;  // simulator thread only
    std::vector<std::unique_ptr<CCachedFlow>> m_bursts;
    Responder m_responder;                             // simulator thread only
    std::map<uint16_t, unsigned int> m_seriesNumbers;  // simulator thread only

    mutable std::mutex m_lock;  // guards what other threads read
    std::vector<TFrontReceived> m_received;
    std::vector<unsigned char> m_raw;
    int m_nConnections;
    int m_nLiveSessions;
};
