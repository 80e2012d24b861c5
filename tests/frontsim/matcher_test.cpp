/*
 * Submits, cancels and modifies orders directly on a COrderBook, with no server or network, and
 * checks the fills, the volume split and the orders left behind. Resting orders go in through
 * Fill, the call under test follows, and its fills are compared in sequence. Submitting is driven
 * by a table whose cases mostly share one set of asks. The book carries state from call to call,
 * so each table case starts with a new one, while the later steps of the cancel test build on its
 * earlier ones.
 */
#include "matcher.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const EMatchSide B = EMatchSide::BUY;
const EMatchSide S = EMatchSide::SELL;

// Builds a plain day order with no minimum volume; the other kinds start from it and pass through
// With.
TMatchOrder Limit(uint64_t nId, EMatchSide side, int64_t nPrice, int nVolume) {
    return {nId,     side, EMatchPrice::LIMIT, EMatchTime::GOOD_FOR_DAY, EMatchVolume::ANY, nPrice,
            nVolume, 0};
}

// Changes its own copy of the order and leaves the price alone, so the market cases pass 0 to
// Limit as a price that must not restrict matching.
TMatchOrder With(TMatchOrder order, EMatchPrice price, EMatchTime time, EMatchVolume volume,
                 int nMinVolume = 0) {
    order.price = price;
    order.time = time;
    order.volume = volume;
    order.nMinVolume = nMinVolume;
    return order;
}

// One expected trade, seen from the resting order. {3, 100, 3, 1} means order 3 gives 3 of its 4
// lots at 100 and keeps 1.
struct TFillCase {
    uint64_t nRestingId;
    int64_t nPrice;
    int nVolume;
    int nRestingLeft;
};

// The result lists traded, resting and cancelled volume in that order. The three add up to the
// incoming volume, as in {7, 3, 0} for 10 lots.
struct TSubmitCase {
    const char *pszName;
    std::vector<TMatchOrder> book;  // rests first, in this order
    TMatchOrder incoming;
    std::vector<TFillCase> fills;
    TMatchResult result;
};

const EMatchPrice LIM = EMatchPrice::LIMIT;
const EMatchPrice MKT = EMatchPrice::MARKET;
const EMatchTime GFD = EMatchTime::GOOD_FOR_DAY;
const EMatchTime IOC = EMatchTime::IMMEDIATE;
const EMatchVolume ANY = EMatchVolume::ANY;
const EMatchVolume MIN = EMatchVolume::MINIMUM;
const EMatchVolume ALL = EMatchVolume::ALL;

// The worse price 101 is entered before 100, so matching by arrival alone would give the wrong
// fills. Orders 2 and 3 share 100 to show time priority within a level.
const std::vector<TMatchOrder> ASKS = {Limit(1, S, 101, 2), Limit(2, S, 100, 3),
                                       Limit(3, S, 100, 4), Limit(4, S, 103, 5)};

// The volume conditions are tested at their edges. A buy at 100 can reach 3 + 4 = 7 lots, so a
// minimum of 7 trades and 8 does not. A buy at 101 can reach 9, so ALL fills 9 lots but cancels
// 10, even as a day order.
const TSubmitCase SUBMIT_CASES[] = {
    {"better price first, then time at one price",
     ASKS,
     Limit(9, B, 101, 6),
     {{2, 100, 3, 0}, {3, 100, 3, 1}},
     {6, 0, 0}},
    {"partial fill, then the remainder rests",
     ASKS,
     Limit(9, B, 100, 10),
     {{2, 100, 3, 0}, {3, 100, 4, 0}},
     {7, 3, 0}},
    {"sweep across levels up to the limit",
     ASKS,
     Limit(9, B, 103, 20),
     {{2, 100, 3, 0}, {3, 100, 4, 0}, {1, 101, 2, 0}, {4, 103, 5, 0}},
     {14, 6, 0}},
    {"a limit that does not cross rests whole", ASKS, Limit(9, B, 99, 5), {}, {0, 5, 0}},
    {"sell side mirrors: highest bid first",
     {Limit(1, B, 98, 1), Limit(2, B, 99, 1)},
     Limit(9, S, 98, 3),
     {{2, 99, 1, 0}, {1, 98, 1, 0}},
     {2, 1, 0}},
    {"immediate-or-cancel remainder is cancelled",
     ASKS,
     With(Limit(9, B, 100, 10), LIM, IOC, ANY),
     {{2, 100, 3, 0}, {3, 100, 4, 0}},
     {7, 0, 3}},
    {"market order walks the book and never rests",
     ASKS,
     With(Limit(9, B, 0, 16), MKT, GFD, ANY),
     {{2, 100, 3, 0}, {3, 100, 4, 0}, {1, 101, 2, 0}, {4, 103, 5, 0}},
     {14, 0, 2}},
    {"market order on an empty side is cancelled",
     {},
     With(Limit(9, S, 0, 4), MKT, IOC, ANY),
     {},
     {0, 0, 4}},
    {"minimum volume met: trades, remainder follows the time condition",
     ASKS,
     With(Limit(9, B, 100, 9), LIM, IOC, MIN, 7),
     {{2, 100, 3, 0}, {3, 100, 4, 0}},
     {7, 0, 2}},
    {"minimum volume not met: nothing trades",
     ASKS,
     With(Limit(9, B, 100, 9), LIM, IOC, MIN, 8),
     {},
     {0, 0, 9}},
    {"all volume met",
     ASKS,
     With(Limit(9, B, 101, 9), LIM, IOC, ALL),
     {{2, 100, 3, 0}, {3, 100, 4, 0}, {1, 101, 2, 0}},
     {9, 0, 0}},
    {"all volume not met: nothing trades, nothing rests",
     ASKS,
     With(Limit(9, B, 101, 10), LIM, GFD, ALL),
     {},
     {0, 0, 10}},
};

// The orders must not cross each other, or the book would not hold what the case lists. A failed
// assertion leaves only this helper, and the calling test continues.
void Fill(COrderBook &book, const std::vector<TMatchOrder> &orders) {
    std::vector<TMatchFill> fills;
    for (const TMatchOrder &order : orders) {
        book.Submit(order, &fills);
    }
    ASSERT_TRUE(fills.empty());
}

// The sizes are asserted first because the loop indexes both vectors. Position matters: the right
// fills in the wrong sequence fail.
void ExpectFills(const std::vector<TFillCase> &expected, const std::vector<TMatchFill> &fills,
                 uint64_t nIncomingId) {
    ASSERT_EQ(expected.size(), fills.size());
    for (size_t i = 0; i < fills.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].nRestingId, fills[i].nRestingId);
        EXPECT_EQ(nIncomingId, fills[i].nIncomingId);
        EXPECT_EQ(expected[i].nPrice, fills[i].nPrice);
        EXPECT_EQ(expected[i].nVolume, fills[i].nVolume);
        EXPECT_EQ(expected[i].nRestingLeft, fills[i].nRestingLeft);
    }
}

}  // namespace

TEST(Matcher, SubmitFollowsPriceTimePriorityAndTheConditions) {
    for (const TSubmitCase &c : SUBMIT_CASES) {
        SCOPED_TRACE(c.pszName);
        COrderBook book;
        Fill(book, c.book);
        std::vector<TMatchFill> fills;
        const TMatchResult result = book.Submit(c.incoming, &fills);
        ExpectFills(c.fills, fills, c.incoming.nOrderId);
        EXPECT_EQ(c.result.nTraded, result.nTraded);
        EXPECT_EQ(c.result.nResting, result.nResting);
        EXPECT_EQ(c.result.nCancelled, result.nCancelled);
        // An order that left nothing in the book must report 0 remaining.
        EXPECT_EQ(c.result.nResting, book.GetRemaining(c.incoming.nOrderId));
        int nLeftInBook = 0;
        for (const TMatchOrder &order : c.book) {
            nLeftInBook += book.GetRemaining(order.nOrderId);
        }
        int nBookVolume = 0;
        for (const TMatchOrder &order : c.book) {
            nBookVolume += order.nVolume;
        }
        // Resting orders lose exactly what the incoming one traded. In the first case 14 - 6 = 8,
        // which is 2 + 0 + 1 + 5 over orders 1 to 4.
        EXPECT_EQ(nBookVolume - result.nTraded, nLeftInBook);
    }
}

TEST(Matcher, CancelRemovesOnlyARestingOrderOnce) {
    COrderBook book;
    Fill(book, ASKS);
    int nRemaining = 0;
    EXPECT_TRUE(book.Cancel(2, &nRemaining));
    EXPECT_EQ(3, nRemaining);
    EXPECT_FALSE(book.Cancel(2, &nRemaining));
    EXPECT_FALSE(book.Cancel(77, &nRemaining));
    // The cancelled order no longer trades: order 3 is first at 100.
    std::vector<TMatchFill> fills;
    book.Submit(Limit(9, B, 100, 1), &fills);
    ASSERT_EQ(1u, fills.size());
    EXPECT_EQ(3u, fills[0].nRestingId);
    // A fully traded order cannot be cancelled.
    book.Submit(Limit(10, B, 100, 3), &fills);
    // Order 3 began with 4 lots; order 9 took 1 and order 10 the other 3.
    EXPECT_FALSE(book.Cancel(3, &nRemaining));
}

// Order 2 starts with 3 lots at 100, ahead of order 3. Each case changes it, then a one-lot buy at
// 100 reveals who is first there.
TEST(Matcher, ModifyKeepsOrLosesPlaceAndMayCross) {
    struct TCase {
        const char *pszName;
        int64_t nNewPrice;
        int nNewRemaining;
        uint64_t nFirstAt100;  // the resting order an incoming buy at 100 meets first
    } cases[] = {
        {"less volume keeps its place", 100, 1, 2},
        {"more volume goes last", 100, 5, 3},
        {"a new price goes last at that price", 101, 3, 3},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.pszName);
        COrderBook book;
        Fill(book, ASKS);
        std::vector<TMatchFill> fills;
        TMatchResult result;
        ASSERT_TRUE(book.Modify(2, c.nNewPrice, c.nNewRemaining, &fills, &result));
        EXPECT_TRUE(fills.empty());
        EXPECT_EQ(c.nNewRemaining, book.GetRemaining(2));
        book.Submit(Limit(9, B, 100, 1), &fills);
        ASSERT_EQ(1u, fills.size());
        EXPECT_EQ(c.nFirstAt100, fills[0].nRestingId);
    }
    COrderBook book;
    Fill(book, {Limit(1, S, 100, 2), Limit(2, B, 98, 5)});
    std::vector<TMatchFill> fills;
    TMatchResult result;
    // Raising the bid from 98 to 100 makes it meet the sell at once: 2 of its 5 lots trade and 3
    // rest under the same id.
    ASSERT_TRUE(book.Modify(2, 100, 5, &fills, &result));
    ASSERT_EQ(1u, fills.size());
    EXPECT_EQ(1u, fills[0].nRestingId);
    EXPECT_EQ(2, result.nTraded);
    EXPECT_EQ(3, result.nResting);
    EXPECT_EQ(3, book.GetRemaining(2));
    // Order 1 was used up by that trade, so there is nothing left to modify.
    EXPECT_FALSE(book.Modify(1, 100, 1, &fills, &result));
}

TEST(Matcher, DepthAggregatesLevelsBestFirst) {
    COrderBook book;
    Fill(book, ASKS);
    Fill(book, {Limit(7, B, 97, 1), Limit(8, B, 99, 2), Limit(9, B, 99, 3)});
    std::vector<TBookLevel> levels;
    // Level 100 joins orders 2 and 3 into 3 + 4 = 7 lots. The limit of 2 levels cuts off 103.
    book.GetDepth(S, 2, &levels);
    ASSERT_EQ(2u, levels.size());
    EXPECT_EQ(100, levels[0].nPrice);
    EXPECT_EQ(7, levels[0].nVolume);
    EXPECT_EQ(2, levels[0].nOrders);
    EXPECT_EQ(101, levels[1].nPrice);
    book.GetDepth(B, 5, &levels);
    // The vector still held two ask levels, so a size of 2 also shows that GetDepth replaces its
    // contents.
    ASSERT_EQ(2u, levels.size());
    EXPECT_EQ(99, levels[0].nPrice);
    EXPECT_EQ(5, levels[0].nVolume);
    EXPECT_EQ(97, levels[1].nPrice);
    EXPECT_EQ(7u, book.GetRestingCount());
}
