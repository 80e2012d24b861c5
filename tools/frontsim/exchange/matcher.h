// The order book of one instrument and its matching rules: price-time
// priority, limit and market orders, good-for-day and immediate-or-cancel,
// any / minimum / all volume. The simulator's exchange keeps one per
// instrument; prices are whole ticks. Single-threaded, and it knows nothing of
// the wire, the records of the protocol or the state store.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

enum class EMatchSide : char { BUY, SELL };
enum class EMatchPrice : char { LIMIT, MARKET };           // MARKET: the best prices available
enum class EMatchTime : char { GOOD_FOR_DAY, IMMEDIATE };  // IMMEDIATE: immediate-or-cancel
enum class EMatchVolume : char { ANY, MINIMUM, ALL };

struct TMatchOrder {
    uint64_t nOrderId;  // distinct within the book, never 0
    EMatchSide side;
    EMatchPrice price;
    EMatchTime time;
    EMatchVolume volume;
    int64_t nPrice;  // limit price in ticks; ignored for MARKET
    int nVolume;     // > 0
    int nMinVolume;  // MINIMUM: the least that must trade at once
};

struct TMatchFill {
    uint64_t nRestingId;
    uint64_t nIncomingId;
    int64_t nPrice;  // the resting order's price
    int nVolume;
    int nRestingLeft;  // 0: the resting order has left the book
};

struct TMatchResult {
    int nTraded;     // traded at once by the incoming order
    int nResting;    // left resting in the book
    int nCancelled;  // cancelled: an immediate remainder, or all of an unmet MINIMUM/ALL
};

struct TBookLevel {
    int64_t nPrice;
    int nVolume;
    int nOrders;
};

class COrderBook {
public:
    COrderBook();
    ~COrderBook();
    COrderBook(const COrderBook &) = delete;
    COrderBook &operator=(const COrderBook &) = delete;

    // Matches the order against the other side, best price first and then
    // time, one fill per resting order touched. A good-for-day limit
    // remainder rests behind the orders already at its price; market orders
    // never rest. MINIMUM and ALL are checked against the volume available at
    // acceptable prices before anything trades.
    TMatchResult Submit(const TMatchOrder &order, std::vector<TMatchFill> *pFills);
    // Removes a resting order; false when it does not rest here.
    bool Cancel(uint64_t nOrderId, int *pRemaining);
    // New price and remaining volume (> 0) of a resting order. A new price or
    // more volume puts it last at its price; less volume keeps its place. A
    // price that crosses trades first, then the rest stays in the book.
    // False (nothing changed) when the order does not rest here.
    bool Modify(uint64_t nOrderId, int64_t nNewPrice, int nNewRemaining,
                std::vector<TMatchFill> *pFills, TMatchResult *pResult);
    bool IsResting(uint64_t nOrderId) const;
    int GetRemaining(uint64_t nOrderId) const;  // 0 when not resting
    // Up to nLevels best levels of one side, best first.
    void GetDepth(EMatchSide side, int nLevels, std::vector<TBookLevel> *pLevels) const;
    size_t GetRestingCount() const { return m_index.size(); }

private:
    struct TNode;
    struct TLevel {
        TNode *pFirst = nullptr;
        TNode *pLast = nullptr;
        int nVolume = 0;
        int nOrders = 0;
    };
    // Bids best (highest) first, asks best (lowest) first.
    typedef std::map<int64_t, TLevel, std::greater<int64_t>> TBids;
    typedef std::map<int64_t, TLevel> TAsks;

    template <class TSide>
    int Available(const TSide &side, const TMatchOrder &order, int nWanted) const;
    template <class TSide>
    int Take(TSide &side, const TMatchOrder &order, int nWanted, std::vector<TMatchFill> *pFills);
    void Rest(const TMatchOrder &order, int nVolume);
    void Unlink(TNode *pNode);
    TNode *NewNode();
    void FreeNode(TNode *pNode);

    TBids m_bids;
    TAsks m_asks;
    std::unordered_map<uint64_t, TNode *> m_index;
    std::vector<std::unique_ptr<TNode[]>> m_blocks;  // node storage, never shrinks
    TNode *m_pFree;
};
