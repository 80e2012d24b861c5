#include "event/clocksource.h"

#include "platform/osclock.h"

namespace {

class CSystemClock : public CClockSource {
public:
    unsigned int GetMonotonicMilliseconds() const override { return OsMonotonicMillisecondClock(); }
    void GetWallClock(unsigned int *pSeconds, int *pMilliseconds) const override {
        OsWallClock(pSeconds, pMilliseconds);
    }
};

}  // namespace

unsigned int CClockSource::GetWallClockSeconds() const {
    unsigned int nSeconds = 0;
    int nMilliseconds = 0;
    GetWallClock(&nSeconds, &nMilliseconds);
    return nSeconds;
}

const CClockSource *CClockSource::System() {
    // Never destroyed: a reactor thread still running while the process exits
    // keeps reading it after the static destructors have run.
    static const CClockSource *const s_pClock = new CSystemClock;
    return s_pClock;
}
