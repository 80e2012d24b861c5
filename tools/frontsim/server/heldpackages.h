// Packages held back until the state they report is committed: the topic
// book holds topic packages here, the front server its answers. Each package
// is held for a target (a topic, a connection); Seal gives everything held
// since the last Seal the ticket of the state store's batch that holds its
// state, and Release hands over, in the order they were held, the packages
// sealed with a ticket that is committed. The simulator's thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

template <class TTarget>
class CHeldPackages {
public:
    CHeldPackages() : m_pOpen(new TGroup) {}

    void Hold(TTarget target, const void *pData, int nLength) {
        std::vector<char> &bytes = m_pOpen->bytes;
        m_pOpen->packages.push_back({target, bytes.size(), nLength});
        const char *p = static_cast<const char *>(pData);
        bytes.insert(bytes.end(), p, p + nLength);
    }

    // What is held since the last Seal waits for the ticket to be committed.
    void Seal(uint64_t nTicket) {
        if (m_pOpen->packages.empty()) {
            return;
        }
        m_pOpen->nTicket = nTicket;
        m_sealed.push_back(std::move(m_pOpen));
        if (!m_spare.empty()) {
            m_pOpen = std::move(m_spare.back());
            m_spare.pop_back();
        } else {
            m_pOpen.reset(new TGroup);
        }
    }

    // Calls send(target, data, length) for every package sealed with a ticket
    // up to nCommitted; send may hold further packages.
    template <class TSend>
    void Release(uint64_t nCommitted, TSend send) {
        while (!m_sealed.empty() && m_sealed.front()->nTicket <= nCommitted) {
            std::unique_ptr<TGroup> pGroup = std::move(m_sealed.front());
            m_sealed.pop_front();
            for (const TPackage &package : pGroup->packages) {
                send(package.target, pGroup->bytes.data() + package.nOffset, package.nLength);
            }
            // A few groups keep their room for the next ones; the room of a
            // burst goes back.
            if (m_spare.size() < SPARE_GROUPS) {
                pGroup->packages.clear();
                pGroup->bytes.clear();
                m_spare.push_back(std::move(pGroup));
            }
        }
    }

    bool IsEmpty() const { return m_sealed.empty() && m_pOpen->packages.empty(); }

private:
    static const size_t SPARE_GROUPS = 4;

    struct TPackage {
        TTarget target;
        size_t nOffset;  // in the group's bytes
        int nLength;
    };
    struct TGroup {
        uint64_t nTicket = 0;
        std::vector<TPackage> packages;
        std::vector<char> bytes;  // the packages back to back
    };

    std::unique_ptr<TGroup> m_pOpen;  // held since the last Seal
    std::deque<std::unique_ptr<TGroup>> m_sealed;
    std::vector<std::unique_ptr<TGroup>> m_spare;
};
