#include "network/client.h"

#include <algorithm>

#include "platform/osclock.h"

int CClient::WaitReady(OsSocket socket, int nWanted, int nMilliseconds) const {
    const unsigned int nStart = OsMonotonicMillisecondClock();
    for (;;) {
        const unsigned int nElapsed = OsMonotonicMillisecondClock() - nStart;
        if (nElapsed >= static_cast<unsigned int>(nMilliseconds)) {
            return 0;
        }
        const int nLeft = nMilliseconds - static_cast<int>(nElapsed);
        OsPollEntry entry = {socket, nWanted, 0};
        const int nResult = OsPoll(&entry, 1, std::min(nLeft, ABANDON_CHECK_MS));
        // The flag is looked at after the wait: what is ready already (a
        // connection made at once) is taken even when abandoned.
        if (nResult != 0 || IsAbandoned()) {
            return nResult;
        }
    }
}
