// The ledger's rules for a position and its account: which lots a close may
// take and which it takes, at what cost, and the margin and profit a trade
// books. A position holds yesterday's lot and today's, each at its own cost;
// a plain close takes yesterday's first, a close-today or close-yesterday only
// its own. Plain functions on the state, used by the exchange on the
// simulator's thread; nothing here is written anywhere.
#pragma once

#include "simstate.h"

// The lots an order with this close offset may still take: what is held less
// what other close orders hold frozen, and for a close-today or
// close-yesterday no more than what its own lot holds beyond that.
int FreeToClose(const TSimPosition &position, char chOffset);
// A close order with this offset freezes nVolume lots of the position, or
// frees them when nVolume is negative.
void FreezeToClose(TSimPosition &position, char chOffset, int nVolume);

// A trade that opens nVolume lots worth dValue (price × lots × multiplier):
// today's lot grows by them, and the position and account hold dMargin.
void BookOpen(TSimPosition &position, TSimAccount &account, int nVolume, double dValue,
              double dMargin);
// A trade that closes nVolume lots worth dValue with this offset: the lots it
// takes leave the position with their cost and margin, the account gets the
// margin back and books the profit against that cost.
void BookClose(TSimPosition &position, TSimAccount &account, char chOffset, int nVolume,
               double dValue);
