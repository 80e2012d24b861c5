// The configuration the simulator's tests run on: exchange EXA, instruments
// ab2701 (tick 1, limits 4500-5500) and cd2702 (halted), broker 0001 with
// users u1 (investor 90001) and u2 (investor 90002), each with sample
// passwords, and a long position of 4 ab2701 for 90001; on request a third
// instrument, ef2703, that trades.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "simconfig.h"

const char SIM_TEST_CONFIG[] = R"(
trading_day = "20270104"
system_name = "EXA test"

[[exchange]]
id = "EXA"
name = "Example Exchange A"

[[instrument]]
id = "ab2701"
exchange = "EXA"
product = "ab"
tick = 1.0
multiplier = 10
margin_ratio = 0.1
lower_limit = 4500.0
upper_limit = 5500.0
reference_price = 5000.0

[[instrument]]
id = "cd2702"
exchange = "EXA"
product = "cd"
tick = 0.5
multiplier = 5
margin_ratio = 0.1
lower_limit = 300.0
upper_limit = 400.0
reference_price = 350.0
status = "halted"

[[broker]]
id = "0001"

[[investor]]
broker = "0001"
id = "90001"
funds = 1000000.0

[[investor]]
broker = "0001"
id = "90002"
funds = 100000.0

[[user]]
broker = "0001"
id = "u1"
password = "sample-u1"
investors = ["90001"]

[[user]]
broker = "0001"
id = "u2"
password = "sample-u2"
investors = ["90002"]

[[position]]
broker = "0001"
investor = "90001"
instrument = "ab2701"
direction = "long"
volume = 4
price = 4900.0
)";

// The test configuration, with a third instrument when bEf2703: ef2703, of
// product ef, on the terms of ab2701.
inline TSimConfig SimTestConfig(bool bEf2703 = false) {
    TSimConfig config;
    std::string sError;
    EXPECT_TRUE(ParseSimConfig(SIM_TEST_CONFIG, "test", &config, &sError)) << sError;
    if (bEf2703 && !config.instruments.empty()) {
        TSimInstrument ef2703 = config.instruments.front();
        ef2703.sId = "ef2703";
        ef2703.sProduct = "ef";
        config.instruments.push_back(ef2703);
    }
    return config;
}
