// The answers of a well-behaved front, for the demo program and the tests:
// every request gets its response (the request's like-named members copied
// into the response records, and a response information field with error id
// 0); a login gets the trading day; an order insertion is also returned on the
// private topic as an order and a trade. Runs as the simulator's responder.
#pragma once

#include "frontsim.h"

// The trading day the scripted front reports at login.
const char FRONT_TRADING_DAY[] = "20261222";

void AnswerAsFront(CFrontSimulator &front, CFtdcSession *pSession, CFtdcPackage *pRequest);
