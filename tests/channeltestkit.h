// Helpers for tests that hold channels: a deleter that disconnects first (a
// channel does not close its socket when destroyed), and the number of open
// file descriptors, to show that nothing leaks.
#pragma once

#include <dirent.h>

#include <memory>

#include "network/channel.h"

struct CChannelCloser {
    void operator()(CChannel *pChannel) const {
        pChannel->Disconnect();
        delete pChannel;
    }
};
typedef std::unique_ptr<CChannel, CChannelCloser> ChannelPtr;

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
