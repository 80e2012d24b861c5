// The named codes of the public header are the ones the simulator acts on, so
// that an application written with the names trades against it as documented.
#include <gtest/gtest.h>

#include "OvixFtdcUserApiCodes.h"
#include "simstate.h"

namespace {

// Pairs a public code with the simulator's code for the same meaning; the test below walks the
// table, so checking another code takes only another row.
struct TCodeCase {
    // Labels a failure and takes no part in the comparison.
    const char *pszName;
    char chPublic;
    char chSimulator;
};

// Rows are matched by hand, and a code without a row is not compared. A constant that does not fit
// in a char fails to compile inside these braces.
const TCodeCase CODE_CASES[] = {
    {"buy", OVIX_DIRECTION_BUY, SIM_BUY},
    {"sell", OVIX_DIRECTION_SELL, SIM_SELL},
    {"long", OVIX_POSITION_LONG, SIM_LONG},
    {"short", OVIX_POSITION_SHORT, SIM_SHORT},
    {"market price", OVIX_PRICE_ANY, SIM_PRICE_MARKET},
    {"limit price", OVIX_PRICE_LIMIT, SIM_PRICE_LIMIT},
    {"open", OVIX_OFFSET_OPEN, SIM_OFFSET_OPEN},
    {"close", OVIX_OFFSET_CLOSE, SIM_OFFSET_CLOSE},
    {"close today", OVIX_OFFSET_CLOSE_TODAY, SIM_OFFSET_CLOSE_TODAY},
    {"close yesterday", OVIX_OFFSET_CLOSE_YESTERDAY, SIM_OFFSET_CLOSE_YESTERDAY},
    {"immediate or cancel", OVIX_TIME_IOC, SIM_TIME_IOC},
    {"good for the day", OVIX_TIME_GFD, SIM_TIME_GFD},
    {"any volume", OVIX_VOLUME_ANY, SIM_VOLUME_ANY},
    {"minimum volume", OVIX_VOLUME_MIN, SIM_VOLUME_MIN},
    {"all volume", OVIX_VOLUME_ALL, SIM_VOLUME_ALL},
    {"all traded", OVIX_ORDER_ALL_TRADED, SIM_STATUS_ALL_TRADED},
    {"part traded", OVIX_ORDER_PART_TRADED_QUEUING, SIM_STATUS_PART_TRADED},
    {"no trade", OVIX_ORDER_NO_TRADE_QUEUING, SIM_STATUS_NO_TRADE},
    {"cancelled", OVIX_ORDER_CANCELLED, SIM_STATUS_CANCELLED},
    {"delete", OVIX_ACTION_DELETE, SIM_ACTION_DELETE},
    {"modify", OVIX_ACTION_MODIFY, SIM_ACTION_MODIFY},
    {"trading", OVIX_INSTRUMENT_TRADING, SIM_INSTRUMENT_TRADING},
    {"halted", OVIX_INSTRUMENT_HALTED, SIM_INSTRUMENT_HALTED},
};

TEST(PublicCodes, AreTheCodesTheSimulatorActsOn) {
    for (const TCodeCase &c : CODE_CASES) {
        // The failing expression reads the same for every row, so the trace, which lasts one
        // iteration, tells which row differs.
        SCOPED_TRACE(c.pszName);
        // EXPECT, unlike ASSERT, lets the loop go on after a mismatch, so one run reports every
        // differing row.
        EXPECT_EQ(c.chPublic, c.chSimulator);
    }
}

}  // namespace
