/*
 * Drives a simulated account ledger through orders, fills, modifies, cancels, cash movements and
 * day rolls, and compares its money and position figures with sums worked out by hand. The fixture
 * stands in for the order side: it builds order records, asks the ledger to check them, freezes
 * the accepted ones and keeps their remaining volume in step with fills and modifies. One test
 * walks a single ledger through a table of steps, where each row starts from what the rows before
 * it left. The other counts which accounts and positions the ledger reports as changed.
 */
#include "ledger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include "simerrors.h"

namespace {

// Around a price of 1000 a lot's margin is its price: multiplier 10, margin
// ratio 0.1.
TSimInstrument Instrument() {
    TSimInstrument instrument;
    instrument.sId = "ab2701";
    instrument.sExchange = "EXA";
    instrument.nMultiplier = 10;
    instrument.dMarginRatio = 0.1;
    return instrument;
}

// Each test gets a fresh ledger with one account of 10,000, so the figures expected in a test
// depend only on that test's own steps.
class LedgerTest : public testing::Test {
protected:
    // The true makes the ledger note changes for TakeChanges; the change test builds a second
    // ledger with false to show the difference.
    LedgerTest() : m_ledger(true), m_instrument(Instrument()) {
        m_ledger.OpenAccount("0001", "90001", "a90001", 10000);
    }

    // An order of investor 90001 as the order side keeps it; the ledger keeps
    // references into it, so it stays where it is.
    TSimOrder &NewOrder(char chDirection, char chOffset, double dPrice, int nVolume) {
        // The record is filled in place after it joins the deque, because the ledger may later
        // refer to this very object and a copy would not do.
        m_orders.emplace_back();
        TSimOrder &order = m_orders.back();
        std::memset(&order.record, 0, sizeof(order.record));
        std::strcpy(order.record.BrokerID, "0001");
        std::strcpy(order.record.InvestorID, "90001");
        std::strcpy(order.record.InstrumentID, "ab2701");
        order.record.Direction = chDirection;
        order.record.OffsetFlag = chOffset;
        order.record.HedgeFlag = SIM_HEDGE_SPECULATION;
        order.record.LimitPrice = dPrice;
        order.record.Volume = order.record.VolumeRemain = nVolume;
        order.bClose = chOffset != SIM_OFFSET_OPEN;
        // An open order freezes margin at its limit price, here 1000 per lot at a price of 1000. A
        // close order freezes no money; what limits it is the lots held.
        order.dFrozenPerLot = order.bClose ? 0 : CSimLedger::MarginPerLot(m_instrument, dPrice);
        return order;
    }
    // Checked as the order side checks a new order, and frozen when accepted.
    int Place(TSimOrder &order) {
        CFTDOvixInputOrderField input;
        std::memset(&input, 0, sizeof(input));
        std::strcpy(input.BrokerID, order.record.BrokerID);
        std::strcpy(input.InvestorID, order.record.InvestorID);
        std::strcpy(input.InstrumentID, order.record.InstrumentID);
        input.Direction = order.record.Direction;
        input.OffsetFlag = order.record.OffsetFlag;
        input.HedgeFlag = order.record.HedgeFlag;
        input.Volume = order.record.Volume;
        // Check comes before freeze, and a refused order is not frozen. The refused rows of the
        // step table rely on this: they expect the same figures as the row before.
        const int nError = m_ledger.CheckOrder(input, order.dFrozenPerLot);
        if (nError == SIM_OK) {
            m_ledger.Freeze(order);
        }
        return nError;
    }
    void Fill(TSimOrder &order, int nVolume, double dPrice) {
        // The remaining volume is lowered first, so BookFill is handed an order that already shows
        // what is left after this fill.
        order.record.VolumeRemain -= nVolume;
        m_ledger.BookFill(order, m_instrument, dPrice, nVolume, "t");
    }
    int PlaceAndFill(TSimOrder &order, int nVolume, double dPrice) {
        const int nError = Place(order);
        if (nError == SIM_OK) {
            Fill(order, nVolume, dPrice);
        }
        return nError;
    }
    int Modify(TSimOrder &order, double dPrice, int nRemaining) {
        const int nError =
            m_ledger.Refreeze(order, CSimLedger::MarginPerLot(m_instrument, dPrice), nRemaining);
        // The remaining volume follows only an accepted refreeze; after a refusal the order still
        // has its old lots, which the next modify starts from.
        if (nError == SIM_OK) {
            order.record.VolumeRemain = nRemaining;
        }
        return nError;
    }
    int Deposit(double dAmount) {
        // A negative amount is a withdrawal. The ledger's false becomes the funds error so that
        // cash steps can share the table's error column.
        return m_ledger.Deposit("0001", "90001", dAmount) ? SIM_OK : SIM_ERR_FUNDS;
    }

    CSimLedger m_ledger;
    const TSimInstrument m_instrument;
    // A deque, since adding at its end leaves references to earlier elements valid; a vector could
    // move the orders when it grows.
    std::deque<TSimOrder> m_orders;
};

}  // namespace

// The rows cannot be reordered or run alone: the closes, for instance, need both the lots carried
// over by the first roll and those bought after it.
TEST_F(LedgerTest, OrdersFreezeFillsBookAndTheRollMakesTodaysLotsYesterdays) {
    TSimOrder &buy = NewOrder(SIM_BUY, SIM_OFFSET_OPEN, 1000, 4);
    TSimOrder &buyToday = NewOrder(SIM_BUY, SIM_OFFSET_OPEN, 1010, 2);
    // Seven lots need 7,000, but the first order has left only 6,000 available.
    TSimOrder &tooMuch = NewOrder(SIM_BUY, SIM_OFFSET_OPEN, 1000, 7);
    TSimOrder &closeTodayTooMany = NewOrder(SIM_SELL, SIM_OFFSET_CLOSE_TODAY, 1030, 3);
    TSimOrder &closeToday = NewOrder(SIM_SELL, SIM_OFFSET_CLOSE_TODAY, 1030, 1);
    TSimOrder &closeYesterday = NewOrder(SIM_SELL, SIM_OFFSET_CLOSE_YESTERDAY, 1030, 2);
    TSimOrder &close = NewOrder(SIM_SELL, SIM_OFFSET_CLOSE, 1000, 2);
    // One day and the start of the next, step by step, from 10,000 of funds.
    const struct {
        const char *pszName;
        std::function<int()> act;  // SIM_OK or the error it is refused with
        int nError;
        // The account after the step.
        double dAvailable;
        // Available is the day's starting funds plus close profit and cash moved, less frozen and
        // held margin. After the close-today that is 10,000 + 200 - 0 - 3,980 = 6,220.
        double dFrozen;
        double dMargin;
        double dCloseProfit;
        // The long position after the step.
        int nPosition;
        // Yesterday's lots and cost are part of the totals, not beside them. With 5 lots of which
        // 3 are yesterday's, today's 2 cost 49,900 - 29,700 = 20,200, which is 2 × 1010 × 10.
        int nYdPosition;
        double dCost;
        double dYdCost;
    } steps[] = {
        {"an open freezes its lots", [&] { return Place(buy); }, SIM_OK, 6000, 4000, 0, 0, 0, 0, 0,
         0},
        {"an open the funds cannot cover", [&] { return Place(tooMuch); }, SIM_ERR_FUNDS, 6000,
         4000, 0, 0, 0, 0, 0, 0},
        // Three lots at 990: their margin at that price, one lot left frozen.
        {"a fill holds the margin of its price",
         [&] {
             // The three lots leave the freeze at their limit price of 1000 but are held at 990,
             // so 30 becomes available again: 6,000 + 3,000 - 2,970 = 6,030.
             Fill(buy, 3, 990);
             return SIM_OK;
         },
         SIM_OK, 6030, 1000, 2970, 0, 3, 0, 29700, 0},
        // 7 lots at 1100 would add 6,700 to what is frozen, 6,030 is free.
        {"a modify the funds cannot cover", [&] { return Modify(buy, 1100, 7); }, SIM_ERR_FUNDS,
         6030, 1000, 2970, 0, 3, 0, 29700, 0},
        {"a modify freezes at its new price", [&] { return Modify(buy, 1100, 5); }, SIM_OK, 1530,
         5500, 2970, 0, 3, 0, 29700, 0},
        {"a cancel frees what is left",
         [&] {
             // Five is the remaining volume set by the accepted modify, not the original four. Its
             // 5 × 1,100 goes back: 1,530 + 5,500 = 7,030.
             m_ledger.Release(buy, 5);
             return SIM_OK;
         },
         SIM_OK, 7030, 0, 2970, 0, 3, 0, 29700, 0},
        {"the roll makes today's lots yesterday's",
         [&] {
             // Only the split between today and yesterday changes; the lots keep their cost of
             // 29,700 and their margin, with no settlement to a new price.
             m_ledger.RollDay();
             return SIM_OK;
         },
         SIM_OK, 7030, 0, 2970, 0, 3, 3, 29700, 29700},
        {"a new lot today at its own cost", [&] { return PlaceAndFill(buyToday, 2, 1010); }, SIM_OK,
         5010, 0, 4990, 0, 5, 3, 49900, 29700},
        {"a close-today beyond today's lot", [&] { return Place(closeTodayTooMany); },
         SIM_ERR_POSITION, 5010, 0, 4990, 0, 5, 3, 49900, 29700},
        // 1 × 1030 × 10 against a cost of 10,100.
        {"a close-today takes today's lot", [&] { return PlaceAndFill(closeToday, 1, 1030); },
         SIM_OK, 6220, 0, 3980, 200, 4, 3, 39800, 29700},
        // 2 × 1030 × 10 against two thirds of 29,700.
        {"a close-yesterday takes yesterday's lot",
         [&] { return PlaceAndFill(closeYesterday, 2, 1030); }, SIM_OK, 9000, 0, 2000, 1000, 2, 1,
         20000, 9900},
        // Yesterday's last lot at 9,900 and today's at 10,100, sold for 20,000.
        {"a close takes yesterday's lot first", [&] { return PlaceAndFill(close, 2, 1000); },
         SIM_OK, 11000, 0, 0, 1000, 0, 0, 0, 0},
        {"a withdrawal of more than is available", [&] { return Deposit(-11000.5); }, SIM_ERR_FUNDS,
         11000, 0, 0, 1000, 0, 0, 0, 0},
        {"a withdrawal", [&] { return Deposit(-1000); }, SIM_OK, 10000, 0, 0, 1000, 0, 0, 0, 0},
        {"a deposit", [&] { return Deposit(500); }, SIM_OK, 10500, 0, 0, 1000, 0, 0, 0, 0},
        {"the roll starts the day from the balance",
         [&] {
             // Close profit returns to 0 while available stays at 10,500, so the 1,000 earned has
             // become part of the new day's starting funds.
             m_ledger.RollDay();
             return SIM_OK;
         },
         SIM_OK, 10500, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.pszName);
        // The step acts here, before the account and position are looked up, so the checks below
        // see its result.
        EXPECT_EQ(step.nError, step.act());
        const TSimAccount &account = *m_ledger.FindAccount("0001", "90001");
        EXPECT_DOUBLE_EQ(step.dAvailable, account.Available());
        EXPECT_DOUBLE_EQ(step.dFrozen, account.dFrozenMargin);
        EXPECT_DOUBLE_EQ(step.dMargin, account.dMargin);
        EXPECT_DOUBLE_EQ(step.dCloseProfit, account.dCloseProfit);
        const TSimPosition *pLong =
            m_ledger.FindPosition("0001", "90001", "ab2701", SIM_LONG, SIM_HEDGE_SPECULATION);
        // The lookup may give null when no long position exists; a default position then supplies
        // the zeros expected before the first fill.
        const TSimPosition none;
        const TSimPosition &position = pLong != nullptr ? *pLong : none;
        EXPECT_EQ(step.nPosition, position.nPosition);
        EXPECT_EQ(step.nYdPosition, position.nYdPosition);
        EXPECT_DOUBLE_EQ(step.dCost, position.dCost);
        EXPECT_DOUBLE_EQ(step.dYdCost, position.dYdCost);
        // What is held holds the margin of its own cost; no close order rests.
        EXPECT_DOUBLE_EQ(step.dCost * 0.1, position.dMargin);
        // This holds because an accepted close is filled completely within its own step; a close
        // left resting would hold lots here.
        EXPECT_EQ(0, position.nFrozenClosing);
    }
}

// Changes are gathered per account and position, not per event: one freeze and two fills give one
// report of each.
TEST_F(LedgerTest, WhatChangedIsHandedOutOnceAndOnlyWhenNoted) {
    int nAccounts = 0;
    int nPositions = 0;
    const auto take = [&](CSimLedger &ledger) {
        // Counts restart at each take, so they show that call alone and not a running sum.
        nAccounts = nPositions = 0;
        ledger.TakeChanges([&](const TSimAccount &) { nAccounts++; },
                           [&](const TSimPosition &) { nPositions++; });
    };
    // Opening the account at the start is not a change.
    take(m_ledger);
    EXPECT_EQ(0, nAccounts);
    TSimOrder &buy = NewOrder(SIM_BUY, SIM_OFFSET_OPEN, 1000, 2);
    ASSERT_EQ(SIM_OK, Place(buy));
    Fill(buy, 1, 1000);
    Fill(buy, 1, 1000);
    take(m_ledger);
    EXPECT_EQ(1, nAccounts);
    EXPECT_EQ(1, nPositions);
    // The first take emptied the noted changes, so a second with nothing done in between hands out
    // none.
    take(m_ledger);
    EXPECT_EQ(0, nAccounts + nPositions);

    CSimLedger unnoted(false);
    unnoted.OpenAccount("0001", "90001", "a90001", 10000);
    // The deposit must succeed, otherwise a count of zero would not show that noting is off.
    ASSERT_TRUE(unnoted.Deposit("0001", "90001", 100));
    take(unnoted);
    EXPECT_EQ(0, nAccounts);
}
