// The error ids the simulator answers with, and their messages. A refused
// request gets its response with the id in the response information; a
// refused order or order action also gets an error return on the private
// topic.
#pragma once

enum {
    SIM_OK = 0,
    SIM_ERR_NOT_LOGGED_IN = 1,
    SIM_ERR_LOGIN = 2,
    SIM_ERR_ALREADY_LOGGED_IN = 3,
    SIM_ERR_UNKNOWN_INVESTOR = 4,
    SIM_ERR_UNKNOWN_INSTRUMENT = 5,
    SIM_ERR_HALTED = 6,
    SIM_ERR_PRICE_TICK = 7,
    SIM_ERR_PRICE_LIMIT = 8,
    SIM_ERR_VOLUME = 9,
    SIM_ERR_TERMS = 10,
    SIM_ERR_FUNDS = 11,
    SIM_ERR_POSITION = 12,
    SIM_ERR_DUPLICATE_LOCAL_ID = 13,
    SIM_ERR_UNKNOWN_ORDER = 14,
    SIM_ERR_ORDER_CLOSED = 15,
    SIM_ERR_WRONG_PASSWORD = 16,
    SIM_ERR_UNSUPPORTED = 17,
    SIM_ERR_NO_LOCAL_ID = 18,
    SIM_ERR_COUNT
};

// The message of an error id ("" for SIM_OK, "unknown error" out of range).
const char *SimErrorMessage(int nErrorId);
