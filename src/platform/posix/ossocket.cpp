/*
 * Implements the socket layer with Linux and POSIX calls. New sockets, whether created or
 * accepted, pass through AvoidDescriptorZero before a caller sees them. Calls that fail leave
 * their reason in errno, which OsLastSocketError hands out, so it must be read before another
 * system call replaces it. OsPoll translates between the library's entries and the system's pollfd
 * array and does the waiting for the single-socket waits as well.
 */
#include "platform/ossocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

bool OsStartSockets() {
    return true;
}

// Descriptor 0 is "no socket" to the reactor, and it is the next one given
// out after an application closed its standard input: such a socket moves to
// another descriptor, or fails when there is none.
static OsSocket AvoidDescriptorZero(OsSocket socket) {
    if (socket != 0) {
        return socket;
    }
    // The copy is made while 0 is still open, and 1 is the lowest number it may get. A failed copy
    // gives -1, which is OS_INVALID_SOCKET.
    const OsSocket moved = fcntl(socket, F_DUPFD_CLOEXEC, 1);
    close(socket);
    return moved;
}

OsSocket OsCreateTcpSocket() {
    return AvoidDescriptorZero(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
}

void OsCloseSocket(OsSocket socket) {
    close(socket);
}

bool OsSetNonBlocking(OsSocket socket) {
    int nFlags;
    // The current flags are read first so that setting O_NONBLOCK keeps the others.
    while ((nFlags = fcntl(socket, F_GETFL)) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    while (fcntl(socket, F_SETFL, nFlags | O_NONBLOCK) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

static bool SetIntOption(OsSocket socket, int nLevel, int nOption, int nValue = 1) {
    return setsockopt(socket, nLevel, nOption, &nValue, sizeof(nValue)) == 0;
}

bool OsSetReuseAddress(OsSocket socket) {
    return SetIntOption(socket, SOL_SOCKET, SO_REUSEADDR);
}

bool OsSetNoDelay(OsSocket socket) {
    return SetIntOption(socket, IPPROTO_TCP, TCP_NODELAY);
}

int OsUnacknowledgedBytes(OsSocket socket) {
#ifdef SIOCOUTQ
    int nCount = 0;
    // SIOCOUTQ counts the bytes in the send queue, which leave it only when the peer acknowledges
    // them.
    return ioctl(socket, SIOCOUTQ, &nCount) == 0 ? nCount : -1;
#else
    (void)socket;
    return -1;
#endif
}

bool OsShutdownSending(OsSocket socket) {
    return shutdown(socket, SHUT_WR) == 0;
}

bool OsDeferNextAck(OsSocket socket) {
#ifdef TCP_QUICKACK
    // Linux does not keep this setting for good and may return to quick acknowledgements by
    // itself, so it has to be repeated for later reads.
    return SetIntOption(socket, IPPROTO_TCP, TCP_QUICKACK, 0);
#else
    (void)socket;
    return true;
#endif
}

OsSocket OsAccept(OsSocket socket, unsigned int *pAddress, unsigned short *pPort) {
    // A failed accept's -1 passes through unchanged. The peer address is fetched separately, and
    // only when a caller asks for it.
    const OsSocket accepted = AvoidDescriptorZero(accept4(socket, nullptr, nullptr, SOCK_CLOEXEC));
    if (accepted >= 0 && (pAddress != nullptr || pPort != nullptr)) {
        OsGetPeerName(accepted, pAddress, pPort);
    }
    return accepted;
}

int OsSend(OsSocket socket, const char *pBuffer, int nLength) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE
    // that would end the process. Fewer bytes than nLength may be taken, so the caller has to send
    // the rest.
    return static_cast<int>(send(socket, pBuffer, static_cast<size_t>(nLength), MSG_NOSIGNAL));
}

int OsRecv(OsSocket socket, char *pBuffer, int nLength) {
    return static_cast<int>(recv(socket, pBuffer, static_cast<size_t>(nLength), 0));
}

int OsLastSocketError() {
    return errno;
}

bool OsIsWouldBlock(int nError) {
    return nError == EAGAIN || nError == EWOULDBLOCK;
}

bool OsIsInterrupted(int nError) {
    return nError == EINTR;
}

const char *OsSocketErrorText(int nError) {
    return std::strerror(nError);
}

int OsPoll(OsPollEntry *pEntries, int nCount, int nMilliseconds) {
    // The reactor polls a handful of sockets; a thread-local array keeps the
    // loop free of allocation after the first iterations.
    thread_local std::vector<pollfd> fds;
    // The array keeps its size from the last call, so it is fitted to nCount and each element is
    // filled anew below.
    fds.resize(static_cast<size_t>(nCount));
    for (int i = 0; i < nCount; i++) {
        fds[i].fd = pEntries[i].socket;
        fds[i].events = static_cast<short>(((pEntries[i].nWanted & OS_POLL_READ) ? POLLIN : 0) |
                                           ((pEntries[i].nWanted & OS_POLL_WRITE) ? POLLOUT : 0));
        fds[i].revents = 0;
    }
    const int nResult = poll(fds.data(), static_cast<nfds_t>(nCount), nMilliseconds);
    if (nResult <= 0) {
        // Clears the results of an earlier round, so that a caller looking at nReady after a
        // time-out or failure does not act on them.
        for (int i = 0; i < nCount; i++) {
            pEntries[i].nReady = 0;
        }
        return nResult < 0 ? -1 : 0;
    }
    for (int i = 0; i < nCount; i++) {
        const short revents = fds[i].revents;
        const bool bFailed = (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
        pEntries[i].nReady = ((revents & POLLIN) || bFailed ? OS_POLL_READ : 0) |
                             ((revents & POLLOUT) || bFailed ? OS_POLL_WRITE : 0);
        // A failure sets both bits, then the mask leaves what was asked for: POLLHUP on an entry
        // wanting only OS_POLL_READ gives 3 & 1 = 1. The caller's next read then meets the error
        // or the end of the stream.
        pEntries[i].nReady &= pEntries[i].nWanted;
    }
    return nResult;
}

int OsGetMacAddress(unsigned int nLocalAddress, char *pszText, int nSize) {
    ifaddrs *pList = nullptr;
    if (getifaddrs(&pList) != 0) {
        return -1;
    }
    const char *pszInterface = nullptr;
    // getifaddrs lists an interface once per address, so the IPv4 entry only yields the name; the
    // second pass finds the AF_PACKET entry of that name, which carries the hardware address.
    for (ifaddrs *p = pList; p != nullptr; p = p->ifa_next) {
        if (p->ifa_addr != nullptr && p->ifa_addr->sa_family == AF_INET &&
            reinterpret_cast<const sockaddr_in *>(p->ifa_addr)->sin_addr.s_addr == nLocalAddress) {
            pszInterface = p->ifa_name;
            break;
        }
    }
    int nLength = -1;
    for (ifaddrs *p = pList; pszInterface != nullptr && p != nullptr; p = p->ifa_next) {
        if (p->ifa_addr != nullptr && p->ifa_addr->sa_family == AF_PACKET &&
            std::strcmp(p->ifa_name, pszInterface) == 0) {
            const sockaddr_ll *pLink = reinterpret_cast<const sockaddr_ll *>(p->ifa_addr);
            if (pLink->sll_halen == 6) {
                nLength = std::snprintf(pszText, static_cast<size_t>(nSize),
                                        "%02X-%02X-%02X-%02X-%02X-%02X", pLink->sll_addr[0],
                                        pLink->sll_addr[1], pLink->sll_addr[2], pLink->sll_addr[3],
                                        pLink->sll_addr[4], pLink->sll_addr[5]);
            }
            break;
        }
    }
    // pszInterface points into this list, so the list is freed only after the second pass.
    freeifaddrs(pList);
    // The text is 17 characters long, so nSize must be at least 18; snprintf returns the full
    // length even when it cuts the text, which is reported as -1.
    return nLength > 0 && nLength < nSize ? nLength : -1;
}
