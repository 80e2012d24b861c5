#include "platform/ossocket.h"

// Winsock first: the others need it, and windows.h would bring the old one.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>
// clang-format on

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

// SOCKET is an unsigned handle as wide as a pointer; on 32-bit Windows it
// fits OsSocket, with INVALID_SOCKET as OS_INVALID_SOCKET. Handles are never
// 0, so no socket is ever taken for "no socket".
static_assert(sizeof(SOCKET) == sizeof(OsSocket), "a socket handle fits OsSocket");

static SOCKET Handle(OsSocket socket) {
    return static_cast<SOCKET>(static_cast<unsigned int>(socket));
}

static OsSocket FromHandle(SOCKET socket) {
    return socket == INVALID_SOCKET ? OS_INVALID_SOCKET : static_cast<OsSocket>(socket);
}

bool OsStartSockets() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 0), &data) == 0;
}

// Not inherited by processes the application starts (as close-on-exec).
static OsSocket Uninherited(SOCKET socket) {
    if (socket != INVALID_SOCKET) {
        SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
    }
    return FromHandle(socket);
}

OsSocket OsCreateTcpSocket() {
    return Uninherited(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
}

void OsCloseSocket(OsSocket socket) {
    closesocket(Handle(socket));
}

static bool SetBlockingMode(OsSocket socket, u_long nNonBlocking) {
    while (ioctlsocket(Handle(socket), FIONBIO, &nNonBlocking) != 0) {
        if (WSAGetLastError() != WSAEINTR) {
            return false;
        }
    }
    return true;
}

bool OsSetNonBlocking(OsSocket socket) {
    return SetBlockingMode(socket, 1);
}

bool OsSetReuseAddress(OsSocket socket) {
    // Windows already lets a port be bound again while connections of an
    // earlier socket wait out their close, which is what the option gives on
    // POSIX; its own SO_REUSEADDR would instead let a second socket take a
    // port that a live listener holds. So nothing is set.
    (void)socket;
    return true;
}

bool OsSetNoDelay(OsSocket socket) {
    const BOOL bOn = TRUE;
    return setsockopt(Handle(socket), IPPROTO_TCP, TCP_NODELAY,
                      reinterpret_cast<const char *>(&bOn), sizeof(bOn)) == 0;
}

int OsUnacknowledgedBytes(OsSocket socket) {
    // Not told here (and wine refuses SIO_TCP_INFO, which would tell).
    (void)socket;
    return -1;
}

bool OsShutdownSending(OsSocket socket) {
    return shutdown(Handle(socket), SD_SEND) == 0;
}

bool OsDeferNextAck(OsSocket socket) {
    (void)socket;
    return true;
}

OsSocket OsAccept(OsSocket socket, unsigned int *pAddress, unsigned short *pPort) {
    const OsSocket accepted = Uninherited(accept(Handle(socket), nullptr, nullptr));
    if (accepted != OS_INVALID_SOCKET) {
        // An accepted socket takes the listener's non-blocking mode here;
        // it starts blocking, as on POSIX, until its owner says otherwise.
        SetBlockingMode(accepted, 0);
        if (pAddress != nullptr || pPort != nullptr) {
            OsGetPeerName(accepted, pAddress, pPort);
        }
    }
    return accepted;
}

int OsSend(OsSocket socket, const char *pBuffer, int nLength) {
    return send(Handle(socket), pBuffer, nLength, 0);
}

int OsRecv(OsSocket socket, char *pBuffer, int nLength) {
    return recv(Handle(socket), pBuffer, nLength, 0);
}

int OsLastSocketError() {
    return WSAGetLastError();
}

bool OsIsWouldBlock(int nError) {
    return nError == WSAEWOULDBLOCK;
}

bool OsIsInterrupted(int nError) {
    return nError == WSAEINTR;
}

const char *OsSocketErrorText(int nError) {
    thread_local char szText[256];
    const DWORD nLength =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(nError), 0, szText, sizeof(szText), nullptr);
    if (nLength == 0) {
        std::snprintf(szText, sizeof(szText), "socket error %d", nError);
        return szText;
    }
    // The system's text ends with a line break; the reports add their own.
    DWORD nEnd = nLength;
    while (nEnd > 0 && (szText[nEnd - 1] == '\r' || szText[nEnd - 1] == '\n')) {
        nEnd--;
    }
    szText[nEnd] = '\0';
    return szText;
}

namespace {
// A socket set of any size for select. An fd_set is a count followed by an
// array of handles; Windows reads as many handles as the count says, so a
// set laid out the same way in a vector has no limit of FD_SETSIZE (64).
class CSocketSet {
public:
    void Clear() { m_words.assign(1, 0); }
    void Add(SOCKET socket) { m_words.push_back(socket); }
    bool IsEmpty() const { return m_words.size() <= 1; }
    fd_set *Get() {
        m_words[0] = static_cast<SOCKET>(m_words.size() - 1);
        return reinterpret_cast<fd_set *>(m_words.data());
    }
    // After select: the ready handles, sorted for Contains.
    void SortReady() {
        const size_t nReady = reinterpret_cast<fd_set *>(m_words.data())->fd_count;
        m_words.resize(nReady + 1);
        std::sort(m_words.begin() + 1, m_words.end());
    }
    bool Contains(SOCKET socket) const {
        return std::binary_search(m_words.begin() + 1, m_words.end(), socket);
    }

private:
    std::vector<SOCKET> m_words;
};
static_assert(offsetof(fd_set, fd_array) == sizeof(SOCKET), "fd_set is a count and handles");
}  // namespace

int OsPoll(OsPollEntry *pEntries, int nCount, int nMilliseconds) {
    // The reactor polls a handful of sockets; thread-local sets keep the loop
    // free of allocation after the first iterations.
    thread_local CSocketSet readSet;
    thread_local CSocketSet writeSet;
    thread_local CSocketSet errorSet;
    readSet.Clear();
    writeSet.Clear();
    errorSet.Clear();
    for (int i = 0; i < nCount; i++) {
        pEntries[i].nReady = 0;
        const SOCKET socket = Handle(pEntries[i].socket);
        if (pEntries[i].nWanted & OS_POLL_READ) {
            readSet.Add(socket);
        }
        if (pEntries[i].nWanted & OS_POLL_WRITE) {
            writeSet.Add(socket);
        }
        // A failed connect shows here, not among the writable ones.
        if (pEntries[i].nWanted != 0) {
            errorSet.Add(socket);
        }
    }
    timeval timeout = {nMilliseconds / 1000, nMilliseconds % 1000 * 1000};
    timeval *pTimeout = nMilliseconds < 0 ? nullptr : &timeout;
    if (errorSet.IsEmpty()) {
        // select refuses three empty sets; waiting on nothing is a sleep.
        Sleep(nMilliseconds < 0 ? INFINITE : static_cast<DWORD>(nMilliseconds));
        return 0;
    }
    const int nResult =
        select(0, readSet.IsEmpty() ? nullptr : readSet.Get(),
               writeSet.IsEmpty() ? nullptr : writeSet.Get(), errorSet.Get(), pTimeout);
    if (nResult <= 0) {
        return nResult < 0 ? -1 : 0;
    }
    readSet.SortReady();
    writeSet.SortReady();
    errorSet.SortReady();
    int nReadyEntries = 0;
    for (int i = 0; i < nCount; i++) {
        const SOCKET socket = Handle(pEntries[i].socket);
        const bool bFailed = errorSet.Contains(socket);
        int nReady = (readSet.Contains(socket) || bFailed ? OS_POLL_READ : 0) |
                     (writeSet.Contains(socket) || bFailed ? OS_POLL_WRITE : 0);
        pEntries[i].nReady = nReady & pEntries[i].nWanted;
        nReadyEntries += pEntries[i].nReady != 0 ? 1 : 0;
    }
    return nReadyEntries;
}

int OsGetMacAddress(unsigned int nLocalAddress, char *pszText, int nSize) {
    ULONG nBytes = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG nResult = ERROR_BUFFER_OVERFLOW;
    for (int nTry = 0; nTry < 3 && nResult == ERROR_BUFFER_OVERFLOW; nTry++) {
        buffer.resize(nBytes);
        nResult = GetAdaptersAddresses(
            AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
            nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()), &nBytes);
    }
    if (nResult != NO_ERROR) {
        return -1;
    }
    for (const IP_ADAPTER_ADDRESSES *p = reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data());
         p != nullptr; p = p->Next) {
        for (const IP_ADAPTER_UNICAST_ADDRESS *pAddress = p->FirstUnicastAddress;
             pAddress != nullptr; pAddress = pAddress->Next) {
            const sockaddr *pSocketAddress = pAddress->Address.lpSockaddr;
            if (pSocketAddress == nullptr || pSocketAddress->sa_family != AF_INET ||
                reinterpret_cast<const sockaddr_in *>(pSocketAddress)->sin_addr.s_addr !=
                    nLocalAddress) {
                continue;
            }
            if (p->PhysicalAddressLength != 6) {
                return -1;
            }
            const BYTE *pMac = p->PhysicalAddress;
            const int nLength =
                std::snprintf(pszText, static_cast<size_t>(nSize), "%02X-%02X-%02X-%02X-%02X-%02X",
                              pMac[0], pMac[1], pMac[2], pMac[3], pMac[4], pMac[5]);
            return nLength > 0 && nLength < nSize ? nLength : -1;
        }
    }
    return -1;
}
