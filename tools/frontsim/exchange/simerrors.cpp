/*
 * Turns an error id into its message by using the id as the index into a fixed table of texts.
 */
#include "simerrors.h"

namespace {
// The texts must stand in the order of the SIM_ERR ids: index 7, for example, is
// SIM_ERR_PRICE_TICK. A new id without its text still compiles and leaves a null pointer in the
// last place.
const char *const MESSAGES[SIM_ERR_COUNT] = {
    "",
    "not logged in: log in first",
    "login refused: unknown broker or user, or wrong password",
    "already logged in on this connection",
    "unknown investor, or not an investor of this user",
    "unknown instrument",
    "instrument halted",
    "price is not a multiple of the tick",
    "price outside the price limits",
    "volume must be above 0 (and the minimum volume between 1 and the volume)",
    "unknown price type, direction, offset, hedge flag, time or volume condition",
    "insufficient funds",
    "insufficient position to close",
    "duplicate UserOrderLocalID for this user",
    "unknown order",
    "order already traded or cancelled",
    "wrong old password",
    "not supported by the simulator",
    "UserOrderLocalID missing: every order needs one",
};
}  // namespace

// Both ends are checked, so -1 and SIM_ERR_COUNT itself give the fallback text.
const char *SimErrorMessage(int nErrorId) {
    return nErrorId >= 0 && nErrorId < SIM_ERR_COUNT ? MESSAGES[nErrorId] : "unknown error";
}
