#include "simledger.h"

#include <algorithm>

namespace {

// The cost of nTaken of the nHeld lots that together cost dCost; all of it
// when all are taken, so that an emptied lot keeps no rounding rest.
double CostOf(double dCost, int nHeld, int nTaken) {
    if (nTaken == 0 || nHeld == 0) {
        return 0;
    }
    return nTaken == nHeld ? dCost : dCost * nTaken / nHeld;
}

}  // namespace

int FreeToClose(const TSimPosition &position, char chOffset) {
    const int nToday = position.nPosition - position.nYdPosition;
    int nFree = position.nPosition - position.nFrozenClosing;
    if (chOffset == SIM_OFFSET_CLOSE_TODAY) {
        nFree = std::min(nFree, nToday - position.nFrozenToday);
    } else if (chOffset == SIM_OFFSET_CLOSE_YESTERDAY) {
        nFree = std::min(nFree, position.nYdPosition - position.nFrozenYesterday);
    }
    return std::max(nFree, 0);
}

void FreezeToClose(TSimPosition &position, char chOffset, int nVolume) {
    position.nFrozenClosing += nVolume;
    if (chOffset == SIM_OFFSET_CLOSE_TODAY) {
        position.nFrozenToday += nVolume;
    } else if (chOffset == SIM_OFFSET_CLOSE_YESTERDAY) {
        position.nFrozenYesterday += nVolume;
    }
}

void BookOpen(TSimPosition &position, TSimAccount &account, int nVolume, double dValue,
              double dMargin) {
    position.nPosition += nVolume;
    position.dCost += dValue;
    position.dMargin += dMargin;
    account.dMargin += dMargin;
}

void BookClose(TSimPosition &position, TSimAccount &account, char chOffset, int nVolume,
               double dValue) {
    const int nToday = position.nPosition - position.nYdPosition;
    int nFromYesterday = 0;
    if (chOffset == SIM_OFFSET_CLOSE_YESTERDAY) {
        nFromYesterday = nVolume;
    } else if (chOffset != SIM_OFFSET_CLOSE_TODAY) {
        // Yesterday's first, less what close-yesterday orders hold of it.
        nFromYesterday =
            std::min(nVolume, std::max(position.nYdPosition - position.nFrozenYesterday, 0));
    }
    // Never more of a lot than it holds: the rest comes from the other one.
    nFromYesterday = std::max(nVolume - nToday, std::min(nFromYesterday, position.nYdPosition));
    const int nFromToday = nVolume - nFromYesterday;
    const double dYesterdaysCost = CostOf(position.dYdCost, position.nYdPosition, nFromYesterday);
    const double dTodaysCost = CostOf(position.dCost - position.dYdCost, nToday, nFromToday);
    const double dClosedCost = dYesterdaysCost + dTodaysCost;
    // The margin was taken in proportion to the cost of each lot opened.
    double dReleased = position.dMargin;
    if (nVolume < position.nPosition) {
        dReleased = position.dCost > 0 ? position.dMargin * dClosedCost / position.dCost
                                       : position.dMargin * nVolume / position.nPosition;
    }
    position.nYdPosition -= nFromYesterday;
    position.dYdCost = position.nYdPosition == 0 ? 0 : position.dYdCost - dYesterdaysCost;
    position.nPosition -= nVolume;
    position.dCost = position.nPosition == 0 ? 0 : position.dCost - dClosedCost;
    position.dMargin = position.nPosition == 0 ? 0 : position.dMargin - dReleased;
    account.dMargin -= dReleased;
    account.dCloseProfit += (dValue - dClosedCost) * (position.chDirection == SIM_LONG ? 1 : -1);
}
