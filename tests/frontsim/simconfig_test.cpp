/*
 * Checks the configuration reader from both sides: the shared test configuration must come out
 * with its known values, and texts with a fault must be refused with a message that says where the
 * fault is. The faulty texts are mostly that same configuration with one entry or key added, so
 * the first test also vouches for the base of the second.
 */
#include "simconfig.h"

#include <gtest/gtest.h>

#include <string>

#include "frontsim/simtestconfig.h"

TEST(SimConfig, TheTestConfigurationReadsWhole) {
    const TSimConfig config = SimTestConfig();
    EXPECT_EQ("20270104", config.sTradingDay);
    // The sizes are checked with ASSERT because the lines after them index into the lists; a short
    // list would otherwise be read past its end.
    ASSERT_EQ(2u, config.instruments.size());
    EXPECT_FALSE(config.instruments[1].bTrading);
    ASSERT_EQ(2u, config.users.size());
    EXPECT_EQ("sample-u1", config.users[0].sPassword);
    ASSERT_EQ(1u, config.positions.size());
    EXPECT_EQ('0', config.positions[0].chDirection);
}

TEST(SimConfig, FaultsAreNamedWithTheirEntry) {
    // A std::string, so that the cases can join literals to it with +. Tables are appended, but a
    // top-level key has to go in front: in TOML a key that follows a table header belongs to that
    // table.
    const std::string sBase = SIM_TEST_CONFIG;
    // Entries are counted from 1 over the whole text: the base has two instruments and one
    // position, so an added instrument is reported as #3 and an added position as #2. The added
    // entries are otherwise plausible, so that the fault meant is the one met: a reference price
    // of 1.5 lies within the limits 1.0 to 2.0, while 3.0 does not. inf is a valid TOML float, so
    // that case gets past the syntax and tests the check of the value.
    const struct {
        const char *pszName;
        std::string sText;
        const char *pszMessagePart;
    } cases[] = {
        {"not TOML", "trading_day = ", "test:1"},
        {"no trading day", "[[broker]]\nid = \"0001\"\n", "'trading_day' is missing"},
        {"not a date", "trading_day = \"20271399\"\n", "is not a date"},
        {"text where a number goes",
         sBase + "[[investor]]\nbroker = \"0001\"\nid = \"9\"\nfunds = \"lots\"\n",
         "investor #3: 'funds' must be a number"},
        {"unknown exchange",
         sBase + "[[instrument]]\nid = \"x1\"\nexchange = \"EXB\"\nproduct = \"x\"\ntick = 1.0\n"
                 "multiplier = 1\nmargin_ratio = 0.1\nlower_limit = 1.0\nupper_limit = 2.0\n"
                 "reference_price = 1.5\n",
         "unknown exchange 'EXB'"},
        {"reference outside the limits",
         sBase + "[[instrument]]\nid = \"x1\"\nexchange = \"EXA\"\nproduct = \"x\"\ntick = 1.0\n"
                 "multiplier = 1\nmargin_ratio = 0.1\nlower_limit = 1.0\nupper_limit = 2.0\n"
                 "reference_price = 3.0\n",
         "lower_limit <= reference_price <= upper_limit"},
        {"a user twice",
         sBase + "[[user]]\nbroker = \"0001\"\nid = \"u1\"\npassword = \"x\"\ninvestors = []\n",
         "'0001/u1' appears twice"},
        {"a user's unknown investor",
         sBase +
             "[[user]]\nbroker = \"0001\"\nid = \"u3\"\npassword = \"x\"\ninvestors = [\"7\"]\n",
         "unknown investor '7'"},
        {"negative funds", sBase + "[[investor]]\nbroker = \"0001\"\nid = \"9\"\nfunds = -1.0\n",
         "investor #3: funds must be >= 0"},
        {"funds without end", sBase + "[[investor]]\nbroker = \"0001\"\nid = \"9\"\nfunds = inf\n",
         "investor #3: 'funds' must be a number"},
        {"a misspelt key",
         sBase + "[[instrument]]\nid = \"x1\"\nexchange = \"EXA\"\nproduct = \"x\"\ntick = 1.0\n"
                 "multiplier = 1\nmargin_ratio = 0.1\nlower_limit = 1.0\nupper_limit = 2.0\n"
                 "reference_price = 1.5\nstauts = \"halted\"\n",
         "instrument #3: unknown key 'stauts'"},
        {"an unknown key at the top", "tradingday = \"20270104\"\n" + sBase,
         "top level: unknown key 'tradingday'"},
        {"a multiplier in parts",
         sBase + "[[instrument]]\nid = \"x1\"\nexchange = \"EXA\"\nproduct = \"x\"\ntick = 1.0\n"
                 "multiplier = 2.5\nmargin_ratio = 0.1\nlower_limit = 1.0\nupper_limit = 2.0\n"
                 "reference_price = 1.5\n",
         "instrument #3: 'multiplier' must be a whole number >= 1"},
        {"a negative price limit",
         sBase + "[[instrument]]\nid = \"x1\"\nexchange = \"EXA\"\nproduct = \"x\"\ntick = 1.0\n"
                 "multiplier = 1\nmargin_ratio = 0.1\nlower_limit = -2.0\nupper_limit = 2.0\n"
                 "reference_price = 1.5\n",
         "instrument #3: needs 0 <= lower_limit"},
        {"a position at a negative price",
         sBase + "[[position]]\nbroker = \"0001\"\ninvestor = \"90002\"\ninstrument = "
                 "\"ab2701\"\ndirection = \"short\"\nvolume = 1\nprice = -5.0\n",
         "position #2: price must be >= 0"},
        {"a data centre in parts", "data_center = 1.5\n" + sBase,
         "top level: 'data_center' must be a whole number >= 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszName);
        // Fresh for each case, so nothing read from one text carries over into the next.
        TSimConfig config;
        std::string sError;
        // The name "test" stands for the file in messages: the syntax fault on the first line is
        // expected as test:1.
        EXPECT_FALSE(ParseSimConfig(c.sText, "test", &config, &sError));
        // Only a part of the message is compared, and the whole is printed on a mismatch; EXPECT
        // lets the remaining cases still run.
        EXPECT_NE(std::string::npos, sError.find(c.pszMessagePart)) << sError;
    }
}
