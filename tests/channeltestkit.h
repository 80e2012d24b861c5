// Helpers for tests that hold channels: a deleter that disconnects first (a
// channel does not close its socket when destroyed), a read of an exact
// number of bytes, and the number of open file descriptors, to show that
// nothing leaks.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <memory>
#include <string>

#include "network/channel.h"
#include "waitfor.h"

struct CChannelCloser {
    void operator()(CChannel *pChannel) const {
        pChannel->Disconnect();
        delete pChannel;
    }
};
typedef std::unique_ptr<CChannel, CChannelCloser> ChannelPtr;

// Reads exactly nSize bytes from a channel, waiting for them; fewer when the
// channel fails or the wait times out.
inline std::string ReadExactly(CChannel *pChannel, size_t nSize) {
    std::string received;
    char buffer[4096];
    WaitFor([&] {
        const size_t nWanted = std::min(sizeof(buffer), nSize - received.size());
        const int nRead = pChannel->Read(static_cast<int>(nWanted), buffer);
        if (nRead > 0) {
            received.append(buffer, static_cast<size_t>(nRead));
        }
        return nRead < 0 || received.size() == nSize;
    });
    return received;
}

inline int CountOpenFds() {
    int nCount = 0;
    DIR *pDir = opendir("/proc/self/fd");
    if (pDir == nullptr) {
        return -1;
    }
    while (readdir(pDir) != nullptr) {
        nCount++;
    }
    closedir(pDir);
    return nCount;
}
