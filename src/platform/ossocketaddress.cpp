// The socket calls whose form is the same on every platform: IPv4 addresses
// as text, host names resolved to them, connecting, binding, listening and the addresses of a socket's two
// ends. A socket converts to the system's socket type as it is.
#include "platform/ossocket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
// A non-blocking connect under way.
static bool IsConnectStarted(int nError) {
    // Winsock reports a started non-blocking connect as WSAEWOULDBLOCK, where POSIX systems say
    // EINPROGRESS.
    return nError == WSAEWOULDBLOCK || nError == WSAEINPROGRESS || nError == WSAEINTR;
}
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
// An interrupted connect still goes on in the background, so EINTR counts as started; calling
// connect again would not restart it.
static bool IsConnectStarted(int nError) {
    return nError == EINPROGRESS || nError == EINTR;
}
#endif

#include <cstdio>
#include <cstring>

bool OsParseIpv4(const char *pszHost, unsigned int *pAddress) {
    in_addr address;
    // inet_pton gives 1 only for a full four-part address, so "127.1" or a host name is refused
    // and *pAddress stays untouched.
    if (inet_pton(AF_INET, pszHost, &address) != 1) {
        return false;
    }
    *pAddress = address.s_addr;
    return true;
}

void OsFormatIpv4(unsigned int nAddress, char *pszText) {
    in_addr address;
    address.s_addr = nAddress;
    if (inet_ntop(AF_INET, &address, pszText, INET_ADDRSTRLEN) == nullptr) {
        pszText[0] = '\0';
    }
}

bool OsResolveIpv4(const char *pszHost, unsigned int *pAddress, char *pszError, int nErrorSize) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    // Restricting the lookup to AF_INET is what makes the cast to sockaddr_in below valid; the
    // stream type keeps the resolver from listing an address once per socket type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *pResult = nullptr;
    const int nError = getaddrinfo(pszHost, nullptr, &hints, &pResult);
    if (nError != 0 || pResult == nullptr) {
        std::snprintf(pszError, static_cast<size_t>(nErrorSize), "%s",
                      nError != 0 ? gai_strerror(nError) : "no IPv4 address");
        return false;
    }
    *pAddress = reinterpret_cast<const sockaddr_in *>(pResult->ai_addr)->sin_addr.s_addr;
    // The list belongs to the resolver and is freed only after the address has been copied out of
    // it.
    freeaddrinfo(pResult);
    return true;
}

int OsConnectError(OsSocket socket) {
    int nError = 0;
    socklen_t nLength = sizeof(nError);
    // Reading SO_ERROR also clears it, so a second call reports 0 for the same failure. When the
    // query itself fails, its own error is returned instead.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&nError), &nLength) != 0) {
        return OsLastSocketError();
    }
    return nError;
}

// Only the port is converted, since the address already is in network order: port 8080 (0x1F90) is
// stored as the bytes 1F 90.
static sockaddr_in MakeAddress(unsigned int nAddress, unsigned short nPort) {
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = nAddress;
    address.sin_port = htons(nPort);
    return address;
}

// After a 1 the outcome is still open: wait until the socket is writable, then ask OsConnectError,
// because a failed connect makes it writable too.
int OsConnect(OsSocket socket, unsigned int nAddress, unsigned short nPort) {
    const sockaddr_in address = MakeAddress(nAddress, nPort);
    if (connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0) {
        return 0;
    }
    return IsConnectStarted(OsLastSocketError()) ? 1 : -1;
}

bool OsBind(OsSocket socket, unsigned int nAddress, unsigned short nPort) {
    const sockaddr_in address = MakeAddress(nAddress, nPort);
    return bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
}

bool OsListen(OsSocket socket, int nBacklog) {
    return listen(socket, nBacklog) == 0;
}

// Converts the port back to host order; a null pointer skips that half of the address.
static void StoreAddress(const sockaddr_in &address, unsigned int *pAddress,
                         unsigned short *pPort) {
    if (pAddress != nullptr) {
        *pAddress = address.sin_addr.s_addr;
    }
    if (pPort != nullptr) {
        *pPort = ntohs(address.sin_port);
    }
}

bool OsGetPeerName(OsSocket socket, unsigned int *pAddress, unsigned short *pPort) {
    sockaddr_in address;
    // The length goes in as the room available and comes back as the size stored, so it has to be
    // set before the call.
    socklen_t nLength = sizeof(address);
    if (getpeername(socket, reinterpret_cast<sockaddr *>(&address), &nLength) != 0) {
        return false;
    }
    StoreAddress(address, pAddress, pPort);
    return true;
}

bool OsGetSockName(OsSocket socket, unsigned int *pAddress, unsigned short *pPort) {
    sockaddr_in address;
    socklen_t nLength = sizeof(address);
    if (getsockname(socket, reinterpret_cast<sockaddr *>(&address), &nLength) != 0) {
        return false;
    }
    StoreAddress(address, pAddress, pPort);
    return true;
}

// With a single entry, OsPoll's count of ready entries is already the 1, 0 or -1 that the callers
// return.
static int WaitReady(OsSocket socket, int nWanted, int nMilliseconds) {
    OsPollEntry entry = {socket, nWanted, 0};
    return OsPoll(&entry, 1, nMilliseconds);
}

int OsWaitWritable(OsSocket socket, int nMilliseconds) {
    return WaitReady(socket, OS_POLL_WRITE, nMilliseconds);
}

int OsWaitReadable(OsSocket socket, int nMilliseconds) {
    return WaitReady(socket, OS_POLL_READ, nMilliseconds);
}
