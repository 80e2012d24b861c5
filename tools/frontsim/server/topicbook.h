// The topics the simulator publishes: the private and user topics of each
// user, the public topic and the quote-request topic. Each is a flow of whole
// encoded FTDC packages whose position is its number on the wire (the first
// package is number 1), so a session publishes it from any start number.
// With a state store every package also goes to the store, so topics survive
// a restart, and reaches the topic's flow, where sessions read it, only once
// the store has committed it (Release): no client sees a number that a crash
// could give to another package. Runs on the simulator's thread; knows no
// sockets.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "datastruct/cachedflow.h"
#include "ftdcprotocol/ftdcpackage.h"
#include "heldpackages.h"

class CSimStore;
struct CFTDOvixRspInfoField;

const uint16_t SERIES_DIALOG = 1;
const uint16_t SERIES_PRIVATE = 2;
const uint16_t SERIES_PUBLIC = 3;
const uint16_t SERIES_QUERY = 4;
const uint16_t SERIES_USER = 5;
const uint16_t SERIES_FOR_QUOTE = 6;

class CTopicBook {
public:
    // pStore may be null: the topics then live in memory only.
    explicit CTopicBook(CSimStore *pStore);
    ~CTopicBook();

    // The flow of a topic, the packages committed; sKey is "broker/user" for
    // the private and user topics and empty for the others. Created empty on
    // first use.
    CFlow *GetFlow(uint16_t wSeries, const std::string &sKey);
    // The number of the topic's last package, committed or not.
    int GetCount(uint16_t wSeries, const std::string &sKey);
    // Appends one package of the TID with the record (and a response
    // information field when pInfo is given) to the topic.
    void Publish(uint16_t wSeries, const std::string &sKey, unsigned int nTid,
                 const CFieldDescriptor *pType, const void *pRecord,
                 const CFTDOvixRspInfoField *pInfo = nullptr);
    // The same for a package of several fields: Prepare starts it on the
    // topic's series, the caller adds the fields, PublishPrepared appends it
    // to the topic of sKey. Nothing else may publish in between.
    CFtdcPackage &Prepare(uint16_t wSeries, unsigned int nTid);
    void PublishPrepared(const std::string &sKey);
    // Appends bytes already encoded (used when loading the store).
    void AppendEncoded(uint16_t wSeries, const std::string &sKey, const void *pData, int nLength);
    // Calls visit(series, key, count) for every topic made so far, the count
    // as GetCount gives it (for the admin dashboard).
    void ForEachTopic(const std::function<void(uint16_t, const std::string &, int)> &visit) const;
    // Called with every package published (for the package log).
    typedef std::function<void(uint16_t, const std::string &, int, const CFtdcPackage &)> Observer;
    void SetObserver(Observer observer) { m_observer = observer; }
    // The packages published since the last call wait for the store's batch
    // of this ticket (see CSimStore::Commit).
    void Seal(uint64_t nTicket) { m_held.Seal(nTicket); }
    // The packages whose batch is committed go to their flows.
    void Release(uint64_t nCommitted);
    bool HasHeld() const { return !m_held.IsEmpty(); }
    // A new trading day: every topic starts again from number 1. Nothing may
    // be held.
    void NewDay(uint16_t wPhase);
    uint16_t GetPhase() const { return m_wPhase; }

private:
    typedef std::pair<uint16_t, std::string> TKey;
    struct TTopic {
        std::unique_ptr<CCachedFlow> pFlow;
        int nHeld = 0;  // packages published, not yet in the flow
    };
    TTopic &TopicOf(uint16_t wSeries, const std::string &sKey);

    std::map<TKey, TTopic> m_topics;
    CHeldPackages<TTopic *> m_held;
    CSimStore *m_pStore;
    CFtdcPackage m_package;
    uint16_t m_wPhase;
    Observer m_observer;
};
