/*
 * Matches orders by price and then by time of arrival. Submit takes volume from the opposite side,
 * starting at its first level and at the oldest order there, and rests or cancels what is left.
 * Both sides must be sorted best price first, because matching stops at the first unacceptable
 * level. Each resting order is a node in its level's queue and is also found by id through
 * m_index, so every change has to keep the queue, the level's totals and the index in step.
 */
#include "matcher.h"

#include <algorithm>

// Price and side are kept in the node so that Unlink can find its level again from the node alone.
struct COrderBook::TNode {
    uint64_t nOrderId;
    int64_t nPrice;
    int nRemaining;
    EMatchSide side;
    TNode *pPrev;
    TNode *pNext;  // also the free list's link
};

namespace {

const int NODE_BLOCK = 4096;

// A buy limited to 100 accepts resting sells at 100 or 99 but not at 101; a sell is the mirror
// image. A market order accepts any price.
bool Acceptable(const TMatchOrder &order, int64_t nRestingPrice) {
    if (order.price == EMatchPrice::MARKET) {
        return true;
    }
    return order.side == EMatchSide::BUY ? nRestingPrice <= order.nPrice
                                         : nRestingPrice >= order.nPrice;
}

}  // namespace

COrderBook::COrderBook() : m_pFree(nullptr) {}

COrderBook::~COrderBook() = default;

// Allocates a block only when the free list is empty. The node comes with old or unset fields, so
// Rest assigns every one of them.
COrderBook::TNode *COrderBook::NewNode() {
    if (m_pFree == nullptr) {
        m_blocks.emplace_back(new TNode[NODE_BLOCK]);
        TNode *pBlock = m_blocks.back().get();
        for (int i = 0; i < NODE_BLOCK; i++) {
            pBlock[i].pNext = m_pFree;
            m_pFree = &pBlock[i];
        }
    }
    TNode *pNode = m_pFree;
    m_pFree = pNode->pNext;
    return pNode;
}

// Overwrites pNext, so the node must be out of its queue and its successor already read.
void COrderBook::FreeNode(TNode *pNode) {
    pNode->pNext = m_pFree;
    m_pFree = pNode;
}

// Counts without changing the book and stops as soon as enough is found: with 5 wanted and
// acceptable levels of 3 and 4, it answers 5, not 7.
template <class TSide>
int COrderBook::Available(const TSide &side, const TMatchOrder &order, int nWanted) const {
    int nAvailable = 0;
    for (auto it = side.begin(); it != side.end() && nAvailable < nWanted; ++it) {
        if (!Acceptable(order, it->first)) {
            break;
        }
        nAvailable += it->second.nVolume;
    }
    return std::min(nAvailable, nWanted);
}

// Trades at the resting order's price, not the incoming one's. A buy of 5 limited to 101 against 3
// at 100 and 4 at 101 gives fills of 3 at 100 and 2 at 101, and leaves 2 resting at 101.
template <class TSide>
int COrderBook::Take(TSide &side, const TMatchOrder &order, int nWanted,
                     std::vector<TMatchFill> *pFills) {
    int nTraded = 0;
    while (nTraded < nWanted && !side.empty()) {
        auto it = side.begin();
        if (!Acceptable(order, it->first)) {
            break;
        }
        TLevel &level = it->second;
        while (nTraded < nWanted && level.pFirst != nullptr) {
            TNode *pResting = level.pFirst;
            const int nVolume = std::min(nWanted - nTraded, pResting->nRemaining);
            pResting->nRemaining -= nVolume;
            level.nVolume -= nVolume;
            nTraded += nVolume;
            pFills->push_back(
                {pResting->nOrderId, order.nOrderId, it->first, nVolume, pResting->nRemaining});
            if (pResting->nRemaining == 0) {
                m_index.erase(pResting->nOrderId);
                // The successor is read before FreeNode reuses pNext for the free list.
                level.pFirst = pResting->pNext;
                if (level.pFirst != nullptr) {
                    level.pFirst->pPrev = nullptr;
                } else {
                    level.pLast = nullptr;
                }
                level.nOrders--;
                FreeNode(pResting);
            }
        }
        // An emptied level must go at once: begin() would return it again and the outer loop would
        // never advance.
        if (level.pFirst == nullptr) {
            side.erase(it);
        }
    }
    return nTraded;
}

// Appends at the end of the level's queue, which gives earlier orders at that price precedence.
// The id must not be resting already, since its index entry would be overwritten.
void COrderBook::Rest(const TMatchOrder &order, int nVolume) {
    TNode *pNode = NewNode();
    pNode->nOrderId = order.nOrderId;
    pNode->nPrice = order.nPrice;
    pNode->nRemaining = nVolume;
    pNode->side = order.side;
    pNode->pNext = nullptr;
    TLevel &level = order.side == EMatchSide::BUY ? m_bids[order.nPrice] : m_asks[order.nPrice];
    pNode->pPrev = level.pLast;
    if (level.pLast != nullptr) {
        level.pLast->pNext = pNode;
    } else {
        level.pFirst = pNode;
    }
    level.pLast = pNode;
    level.nVolume += nVolume;
    level.nOrders++;
    m_index[order.nOrderId] = pNode;
}

// Every lot ends up traded, resting or cancelled, so the three results add up to the order's
// volume. Fills are appended to pFills, which is not cleared.
TMatchResult COrderBook::Submit(const TMatchOrder &order, std::vector<TMatchFill> *pFills) {
    TMatchResult result = {0, 0, 0};
    const bool bBuy = order.side == EMatchSide::BUY;
    int nNeeded = 0;
    if (order.volume == EMatchVolume::ALL) {
        nNeeded = order.nVolume;
    } else if (order.volume == EMatchVolume::MINIMUM) {
        nNeeded = std::min(order.nMinVolume, order.nVolume);
    }
    // Checked before Take, which cannot be undone. With 7 lots available, an ALL order for 10 is
    // cancelled whole, while a MINIMUM order for 10 that needs 4 trades 7 and has 3 left.
    if (nNeeded > 0) {
        const int nAvailable =
            bBuy ? Available(m_asks, order, nNeeded) : Available(m_bids, order, nNeeded);
        if (nAvailable < nNeeded) {
            result.nCancelled = order.nVolume;
            return result;
        }
    }
    result.nTraded = bBuy ? Take(m_asks, order, order.nVolume, pFills)
                          : Take(m_bids, order, order.nVolume, pFills);
    const int nLeft = order.nVolume - result.nTraded;
    if (nLeft > 0) {
        // Only a limit order good for the day may rest; the remainder of a market order is
        // cancelled whatever its time condition.
        if (order.price == EMatchPrice::LIMIT && order.time == EMatchTime::GOOD_FOR_DAY) {
            Rest(order, nLeft);
            result.nResting = nLeft;
        } else {
            result.nCancelled = nLeft;
        }
    }
    return result;
}

// Takes the node out of its queue and its level's totals, and drops a level left empty. The index
// entry and the node itself are left to the caller.
void COrderBook::Unlink(TNode *pNode) {
    TLevel *pLevel;
    if (pNode->side == EMatchSide::BUY) {
        pLevel = &m_bids.find(pNode->nPrice)->second;
    } else {
        pLevel = &m_asks.find(pNode->nPrice)->second;
    }
    if (pNode->pPrev != nullptr) {
        pNode->pPrev->pNext = pNode->pNext;
    } else {
        pLevel->pFirst = pNode->pNext;
    }
    if (pNode->pNext != nullptr) {
        pNode->pNext->pPrev = pNode->pPrev;
    } else {
        pLevel->pLast = pNode->pPrev;
    }
    pLevel->nVolume -= pNode->nRemaining;
    pLevel->nOrders--;
    if (pLevel->pFirst == nullptr) {
        if (pNode->side == EMatchSide::BUY) {
            m_bids.erase(pNode->nPrice);
        } else {
            m_asks.erase(pNode->nPrice);
        }
    }
}

// An unknown id, such as that of an order already filled, answers false and leaves *pRemaining
// unset.
bool COrderBook::Cancel(uint64_t nOrderId, int *pRemaining) {
    auto it = m_index.find(nOrderId);
    if (it == m_index.end()) {
        return false;
    }
    TNode *pNode = it->second;
    m_index.erase(it);
    Unlink(pNode);
    *pRemaining = pNode->nRemaining;
    FreeNode(pNode);
    return true;
}

// Reducing 10 lots to 6 at the same price keeps the order's place in the queue. Raising them to
// 12, or changing the price, submits the order anew, so it may trade at once and otherwise queues
// last. False leaves *pResult unset.
bool COrderBook::Modify(uint64_t nOrderId, int64_t nNewPrice, int nNewRemaining,
                        std::vector<TMatchFill> *pFills, TMatchResult *pResult) {
    auto it = m_index.find(nOrderId);
    if (it == m_index.end() || nNewRemaining <= 0) {
        return false;
    }
    TNode *pNode = it->second;
    *pResult = {0, 0, 0};
    if (nNewPrice == pNode->nPrice && nNewRemaining <= pNode->nRemaining) {
        TLevel &level = pNode->side == EMatchSide::BUY ? m_bids.find(pNode->nPrice)->second
                                                       : m_asks.find(pNode->nPrice)->second;
        level.nVolume -= pNode->nRemaining - nNewRemaining;
        pNode->nRemaining = nNewRemaining;
        pResult->nResting = nNewRemaining;
        return true;
    }
    // Built while the node is still valid, as its side is read from there.
    const TMatchOrder order = {
        nOrderId,          pNode->side, EMatchPrice::LIMIT, EMatchTime::GOOD_FOR_DAY,
        EMatchVolume::ANY, nNewPrice,   nNewRemaining,      0};
    // The old entry goes before Submit, because Rest may store a new one under the same id.
    m_index.erase(it);
    Unlink(pNode);
    FreeNode(pNode);
    *pResult = Submit(order, pFills);
    return true;
}

bool COrderBook::IsResting(uint64_t nOrderId) const {
    return m_index.count(nOrderId) != 0;
}

// 0 can only mean that the order is not resting, as a node never stays in the book with nothing
// remaining.
int COrderBook::GetRemaining(uint64_t nOrderId) const {
    auto it = m_index.find(nOrderId);
    return it == m_index.end() ? 0 : it->second->nRemaining;
}

// Gives fewer than nLevels entries when the side has fewer levels, and none for an empty side.
void COrderBook::GetDepth(EMatchSide side, int nLevels, std::vector<TBookLevel> *pLevels) const {
    pLevels->clear();
    auto add = [&](const auto &levels) {
        for (auto it = levels.begin();
             it != levels.end() && static_cast<int>(pLevels->size()) < nLevels; ++it) {
            pLevels->push_back({it->first, it->second.nVolume, it->second.nOrders});
        }
    };
    if (side == EMatchSide::BUY) {
        add(m_bids);
    } else {
        add(m_asks);
    }
}
