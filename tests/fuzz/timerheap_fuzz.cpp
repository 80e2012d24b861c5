// The timer heap against a reference model: random sequences of setting and
// killing timers of four handlers, and of clock advances (small steps, and
// steps of up to 18 hours that make the heap rebase and the clock wrap),
// each followed by Expire. A fired timer must be set and due, fire at most
// once per Expire and, unless that Expire rebased, come in order of its due
// time; after each Expire nothing is left due. A handler may set or kill
// timers from inside its OnTimer, as a reaction chosen by the input.
//
// Input: four bytes of the dispatcher clock at creation, then operations,
// each a code byte followed by its operands:
//   0 h id kind v1 v2   SetTimer (handler h % 4, id 1 + id % 4; interval of
//                       v = v1 v2 by kind % 3: v, v as a signed 16-bit, v * 32768)
//   1 h id              KillTimer (id % 5; 0 kills all of the handler's)
//   2 d1 d2             advance d ms, Expire
//   3 d1 d2 d3 d4       advance d >> 6 ms (up to 2^26), Expire
//   4 h r i1 i2         what handler h does when fired: r % 5 is nothing, kill
//                       itself, kill all of the next handler's, set the next
//                       handler's timer of the same id, set itself again (the
//                       interval i = i1 i2)
//   5 e                 advance to the earliest due time of the model, or to
//                       1 ms before it when e is odd, Expire: the edges of
//                       every interval are reached, also after a rebase
// A code byte is taken modulo 6; an operation cut short by the end is dropped.
#include <cstdint>
#include <vector>

#include "event/eventhandler.h"
#include "event/selectreactor.h"
#include "event/timerheap.h"
#include "fuzztarget.h"

namespace {

const int HANDLERS = 4;

enum TReaction { REACT_NONE, REACT_KILL_SELF, REACT_KILL_NEXT, REACT_SET_NEXT, REACT_SET_SELF };

struct TModelTimer {
    int nHandler;
    int nTimerId;
    int nIntervalMs;  // as the heap keeps it: at least 1
    uint64_t nDue;    // milliseconds since the heap was made
    bool bAlive;
};

class CTimerRun;

class CFuzzHandler : public CEventHandler {
public:
    CFuzzHandler(CReactor *pReactor, CTimerRun *pRun, int nIndex)
        : CEventHandler(pReactor), m_pRun(pRun), m_nIndex(nIndex) {}
    void OnTimer(int nTimerId) override;

private:
    CTimerRun *m_pRun;
    int m_nIndex;
};

// The heap, its handlers and the model of what it holds.
class CTimerRun {
public:
    CTimerRun(CReactor *pReactor, unsigned int nBase) : m_heap(nBase), m_nBase(nBase) {
        for (int i = 0; i < HANDLERS; i++) {
            m_handlers.emplace_back(new CFuzzHandler(pReactor, this, i));
        }
    }
    ~CTimerRun() {
        for (CFuzzHandler *pHandler : m_handlers) {
            delete pHandler;
        }
    }
    CTimerRun(const CTimerRun &) = delete;
    CTimerRun &operator=(const CTimerRun &) = delete;

    // As CEventHandler::SetTimer does it: the handler's timers of the id go.
    void SetTimer(int nHandler, int nTimerId, int nIntervalMs) {
        KillTimer(nHandler, nTimerId);
        m_heap.RegisterTimer(m_handlers[nHandler], nTimerId, nIntervalMs);
        m_model.push_back({nHandler, nTimerId, nIntervalMs > 0 ? nIntervalMs : 1,
                           m_nClock + static_cast<uint64_t>(nIntervalMs > 0 ? nIntervalMs : 1),
                           true});
    }
    void KillTimer(int nHandler, int nTimerId) {
        m_heap.RemoveTimer(m_handlers[nHandler], nTimerId);
        for (TModelTimer &timer : m_model) {
            if (timer.nHandler == nHandler && (nTimerId == 0 || timer.nTimerId == nTimerId)) {
                timer.bAlive = false;
            }
        }
    }
    void SetReaction(int nHandler, int nReaction, int nIntervalMs) {
        m_reactions[nHandler] = nReaction;
        m_reactionIntervals[nHandler] = nIntervalMs;
    }

    void Advance(unsigned int nMilliseconds) {
        m_nClock += nMilliseconds;
        const unsigned int nNow = m_nBase + static_cast<unsigned int>(m_nClock);
        m_bRebasing = nNow - m_heap.GetBase() > CTimerHeap::REBASE_AFTER_MS;
        m_heap.Expire(nNow);
        for (const TModelTimer &timer : m_model) {
            FUZZ_CHECK(!timer.bAlive || timer.nDue > m_nClock);
        }
        FUZZ_CHECK(!m_heap.IsExpired(nNow));
    }

    // Milliseconds to the earliest due time of a live timer (0 when none).
    unsigned int ToEarliestDue() const {
        uint64_t nEarliest = 0;
        for (const TModelTimer &timer : m_model) {
            if (timer.bAlive && (nEarliest == 0 || timer.nDue < nEarliest)) {
                nEarliest = timer.nDue;
            }
        }
        return nEarliest > m_nClock ? static_cast<unsigned int>(nEarliest - m_nClock) : 0;
    }

    // The heap fired the handler's timer: the model's one must be due, and
    // the earliest due one unless the heap has just rebased (which makes
    // every overdue timer due at once).
    void Fired(int nHandler, int nTimerId) {
        TModelTimer *pFired = nullptr;
        uint64_t nEarliest = UINT64_MAX;
        for (TModelTimer &timer : m_model) {
            if (!timer.bAlive || timer.nDue > m_nClock) {
                continue;
            }
            nEarliest = timer.nDue < nEarliest ? timer.nDue : nEarliest;
            if (timer.nHandler == nHandler && timer.nTimerId == nTimerId) {
                pFired = &timer;
            }
        }
        FUZZ_CHECK(pFired != nullptr);
        FUZZ_CHECK(m_bRebasing || pFired->nDue == nEarliest);
        // Re-armed from now before the handler runs.
        pFired->nDue = m_nClock + static_cast<uint64_t>(pFired->nIntervalMs);
        React(nHandler, nTimerId);
    }

private:
    void React(int nHandler, int nTimerId) {
        const int nNext = (nHandler + 1) % HANDLERS;
        switch (m_reactions[nHandler]) {
            case REACT_KILL_SELF:
                KillTimer(nHandler, nTimerId);
                break;
            case REACT_KILL_NEXT:
                KillTimer(nNext, 0);
                break;
            case REACT_SET_NEXT:
                SetTimer(nNext, nTimerId, m_reactionIntervals[nHandler]);
                break;
            case REACT_SET_SELF:
                SetTimer(nHandler, nTimerId, m_reactionIntervals[nHandler]);
                break;
            default:
                break;
        }
    }

    CTimerHeap m_heap;
    std::vector<CFuzzHandler *> m_handlers;  // owned
    std::vector<TModelTimer> m_model;
    int m_reactions[HANDLERS] = {};
    int m_reactionIntervals[HANDLERS] = {};
    unsigned int m_nBase;
    uint64_t m_nClock = 0;  // milliseconds since the heap was made
    bool m_bRebasing = false;
};

void CFuzzHandler::OnTimer(int nTimerId) {
    m_pRun->Fired(m_nIndex, nTimerId);
}

// Reads the input's bytes in order; false once an operand is missing.
class CInput {
public:
    CInput(const uint8_t *pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}
    bool Take(int nBytes, uint32_t *pValue) {
        if (m_nSize - m_nRead < static_cast<size_t>(nBytes)) {
            return false;
        }
        uint32_t nValue = 0;
        for (int i = 0; i < nBytes; i++) {
            nValue = nValue << 8 | m_pData[m_nRead++];
        }
        *pValue = nValue;
        return true;
    }

private:
    const uint8_t *m_pData;
    size_t m_nSize;
    size_t m_nRead = 0;
};

int IntervalOf(uint32_t nKind, uint32_t nValue) {
    switch (nKind % 3) {
        case 0:
            return static_cast<int>(nValue);
        case 1:
            return static_cast<int16_t>(nValue);
        default:
            return static_cast<int>(nValue * 32768u);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize) {
    static CSelectReactor s_reactor;  // never run: the handlers only need one
    CInput input(pData, nSize);
    uint32_t nBase = 0;
    if (!input.Take(4, &nBase)) {
        return 0;
    }
    CTimerRun run(&s_reactor, nBase);
    uint32_t nCode = 0;
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
    uint32_t d = 0;
    while (input.Take(1, &nCode)) {
        switch (nCode % 6) {
            case 0:
                if (!input.Take(1, &a) || !input.Take(1, &b) || !input.Take(1, &c) ||
                    !input.Take(2, &d)) {
                    return 0;
                }
                run.SetTimer(static_cast<int>(a % HANDLERS), static_cast<int>(1 + b % 4),
                             IntervalOf(c, d));
                break;
            case 1:
                if (!input.Take(1, &a) || !input.Take(1, &b)) {
                    return 0;
                }
                run.KillTimer(static_cast<int>(a % HANDLERS), static_cast<int>(b % 5));
                break;
            case 2:
                if (!input.Take(2, &a)) {
                    return 0;
                }
                run.Advance(a);
                break;
            case 3:
                if (!input.Take(4, &a)) {
                    return 0;
                }
                run.Advance(a >> 6);
                break;
            case 4:
                if (!input.Take(1, &a) || !input.Take(1, &b) || !input.Take(2, &c)) {
                    return 0;
                }
                run.SetReaction(static_cast<int>(a % HANDLERS), static_cast<int>(b % 5),
                                static_cast<int>(c));
                break;
            default:
                if (!input.Take(1, &a)) {
                    return 0;
                }
                d = run.ToEarliestDue();
                run.Advance(a % 2 == 1 && d > 0 ? d - 1 : d);
                break;
        }
    }
    return 0;
}
