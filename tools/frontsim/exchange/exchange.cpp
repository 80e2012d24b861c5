/*
 * Sets up a book for each configured instrument and holds the services the rest of the exchange
 * calls on: login answers, password changes, the clock, id counters, conversion of prices to
 * ticks, publishing and saving. Who may act for whom is asked of m_users, and returns go out
 * through m_pTopics. Saving takes two steps: SaveOrder notes an order's place when it changes, and
 * WriteChanges later hands the noted orders and the ledger's changes to the store.
 */
#include "exchange.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "platform/osclock.h"
#include "simstore.h"
#include "simtext.h"
#include "topicbook.h"

CExchange::CExchange(const TSimConfig &config, CSimStore *pStore, CTopicBook *pTopics)
    : m_config(config),
      m_pStore(pStore),
      m_pTopics(pTopics),
      m_users(config.users),
      m_ledger(pStore != nullptr) {
    for (const TSimInstrument &instrument : config.instruments) {
        // The map holds pointers, so a book keeps its address and can be referred to from
        // m_marketDataDue. If an id is listed twice, the later entry replaces the earlier one.
        std::unique_ptr<TInstrumentBook> &pBook = m_books[instrument.sId];
        pBook.reset(new TInstrumentBook);
        pBook->config = instrument;
    }
}

CExchange::~CExchange() = default;

bool CExchange::OwnsInvestor(const TSimLogin &who, const std::string &sInvestor) const {
    return m_users.TradesFor(who.sBroker, who.sUser, sInvestor);
}

int CExchange::CheckLogin(const CFTDOvixReqUserLoginField &login) const {
    return m_users.CheckPassword(login.BrokerID, login.UserID, login.Password);
}

void CExchange::FillLogin(const TSimLogin &who, CFTDOvixRspUserLoginField *pLogin) {
    std::memset(pLogin, 0, sizeof(*pLogin));
    CopyText(pLogin->TradingDay, m_sTradingDay);
    CopyText(pLogin->BrokerID, who.sBroker);
    CopyText(pLogin->UserID, who.sUser);
    CopyText(pLogin->LoginTime, Now());
    CopyText(pLogin->TradingSystemName, m_config.sSystemName);
    CopyText(pLogin->MaxOrderLocalID, m_orders.GetMaxLocalId(who.Key()));
    pLogin->DataCenterID = m_config.nDataCenter;
    pLogin->PrivateFlowSize = m_pTopics->GetCount(SERIES_PRIVATE, who.Key());
    pLogin->UserFlowSize = m_pTopics->GetCount(SERIES_USER, who.Key());
}

void CExchange::ChangePassword(const TSimLogin &who, const CFTDOvixUserPasswordUpdateField &update,
                               TSimAnswer *pAnswer) {
    pAnswer->Start(DescriptorOf<CFTDOvixUserPasswordUpdateField>());
    CFTDOvixUserPasswordUpdateField echo = update;
    // The answer never carries the passwords back.
    std::memset(echo.OldPassword, 0, sizeof(echo.OldPassword));
    std::memset(echo.NewPassword, 0, sizeof(echo.NewPassword));
    // The record is added before the checks, so a refusal carries it as well as a success.
    pAnswer->Add(&echo);
    if (who.sBroker != update.BrokerID || who.sUser != update.UserID) {
        pAnswer->Fail(SIM_ERR_LOGIN);
        return;
    }
    const int nError =
        m_users.ChangePassword(who.sBroker, who.sUser, update.OldPassword, update.NewPassword);
    if (nError != SIM_OK) {
        pAnswer->Fail(nError);
    }
}

const std::string &CExchange::Now(int *pMillisecond) {
    unsigned int nSeconds = 0;
    int nMilliseconds = 0;
    OsWallClock(&nSeconds, &nMilliseconds);
    if (pMillisecond != nullptr) {
        *pMillisecond = nMilliseconds;
    }
    // The text is formatted again only when the second changes; the empty test covers the first
    // call. The returned reference is to m_sNow, so a later call can change the text behind it.
    if (nSeconds != m_nNowSeconds || m_sNow.empty()) {
        const OsLocalTime time = OsLocalTimeOf(nSeconds);
        char szText[16];
        std::snprintf(szText, sizeof(szText), "%02d:%02d:%02d", time.nHour, time.nMinute,
                      time.nSecond);
        m_sNow = szText;
        m_nNowSeconds = nSeconds;
    }
    return m_sNow;
}

std::string CExchange::NextId(const char *pszCounter) {
    // A counter not yet in the map starts at 0, so its first id is "1".
    return std::to_string(++m_counters[pszCounter]);
}

int64_t CExchange::Ticks(const TSimInstrument &instrument, double dPrice) const {
    // Rounds to the nearest tick because the division is seldom exact: 0.3 / 0.1 gives slightly
    // less than 3, which a plain cast would cut to 2.
    return static_cast<int64_t>(std::llround(dPrice / instrument.dTick));
}

const COrderBook *CExchange::GetBook(const std::string &sInstrument) const {
    auto it = m_books.find(sInstrument);
    return it == m_books.end() ? nullptr : &it->second->book;
}

const TSimInstrument *CExchange::FindInstrument(const std::string &sInstrument) const {
    auto it = m_books.find(sInstrument);
    return it == m_books.end() ? nullptr : &it->second->config;
}

void CExchange::PublishToInvestorUsers(const std::string &sBroker, const std::string &sInvestor,
                                       unsigned int nTid, const CFieldDescriptor *pType,
                                       const void *pRecord) {
    for (const std::string &sUser : m_users.UsersOf(sBroker, sInvestor)) {
        m_pTopics->Publish(SERIES_PRIVATE, sBroker + "/" + sUser, nTid, pType, pRecord);
    }
}

// Without a store nothing is noted: nothing would ever write it.
void CExchange::SaveOrder(const TSimOrder &order) {
    // Only the place is noted, so the store gets the order as it stands at WriteChanges, not as it
    // was here.
    if (m_pStore != nullptr) {
        m_changedOrders.push_back(order.nIndex);
    }
}

void CExchange::WriteChanges() {
    if (m_pStore != nullptr) {
        // An order noted several times since the last commit is written once.
        std::sort(m_changedOrders.begin(), m_changedOrders.end());
        // std::unique drops only neighbouring repeats, hence the sort first: 7, 3, 7 becomes 3, 7,
        // 7 and then 3, 7.
        m_changedOrders.erase(std::unique(m_changedOrders.begin(), m_changedOrders.end()),
                              m_changedOrders.end());
        for (size_t nOrder : m_changedOrders) {
            // The noted places mean something only while m_orders is unchanged by a Clear, so
            // pending changes have to be written before that.
            m_pStore->SaveOrder(m_orders[nOrder]);
        }
        m_ledger.TakeChanges(
            [&](const TSimAccount &account) { m_pStore->SaveAccount(m_sTradingDay, account); },
            [&](const TSimPosition &position) { m_pStore->SavePosition(m_sTradingDay, position); });
    }
    m_changedOrders.clear();
}
