// Operating-system sockets: TCP over IPv4 only, addressed by dotted-decimal
// text or a host name resolved to IPv4, plus readiness polling for the reactor. Addresses
// are IPv4 in network order, ports in host order. Sockets are created
// close-on-exec and are never descriptor 0 (which the reactor takes for "no
// socket"), and sending never raises a signal on a closed connection.
#pragma once

typedef int OsSocket;
const OsSocket OS_INVALID_SOCKET = -1;

// Starts the socket library of the platform; false when it cannot.
bool OsStartSockets();

OsSocket OsCreateTcpSocket();
void OsCloseSocket(OsSocket socket);

// Each false (or -1) leaves the reason in OsLastSocketError().
bool OsSetNonBlocking(OsSocket socket);  // retries interrupted calls
bool OsSetReuseAddress(OsSocket socket);
bool OsSetNoDelay(OsSocket socket);
// Lets the next read leave its acknowledgement to the system's delayed
// acknowledgement instead of sending one at once (for a socket that only
// receives); only a hint, true where unsupported.
bool OsDeferNextAck(OsSocket socket);

// Dotted-decimal IPv4 text to an address; false for anything else.
bool OsParseIpv4(const char *pszHost, unsigned int *pAddress);
// The address as dotted-decimal text into a buffer of at least 16 bytes.
void OsFormatIpv4(unsigned int nAddress, char *pszText);
// Asks the system's resolver (hosts file, name servers) for the first IPv4
// address of a host name; blocks for as long as the resolver takes, so only
// the connect thread calls it. False with the resolver's text in pszError
// (nErrorSize bytes) when the name has no IPv4 address.
bool OsResolveIpv4(const char *pszHost, unsigned int *pAddress, char *pszError, int nErrorSize);
// The error that ended a non-blocking connect on the socket (0: none).
int OsConnectError(OsSocket socket);

// 0 connected, 1 in progress (non-blocking socket), -1 failed.
int OsConnect(OsSocket socket, unsigned int nAddress, unsigned short nPort);
bool OsBind(OsSocket socket, unsigned int nAddress, unsigned short nPort);
bool OsListen(OsSocket socket, int nBacklog);
// The backlog that asks for the system's longest queue of connections not yet
// accepted: the system caps a larger backlog at its maximum (on Linux
// net.core.somaxconn; on Windows this value is SOMAXCONN itself).
const int OS_MAX_BACKLOG = 0x7fffffff;
// A new close-on-exec socket, or OS_INVALID_SOCKET; the peer address is
// stored when the pointers are given.
OsSocket OsAccept(OsSocket socket, unsigned int *pAddress, unsigned short *pPort);
bool OsGetPeerName(OsSocket socket, unsigned int *pAddress, unsigned short *pPort);
bool OsGetSockName(OsSocket socket, unsigned int *pAddress, unsigned short *pPort);

// Bytes moved (0 only from OsRecv when the peer has closed), or -1 with the
// reason in OsLastSocketError().
int OsSend(OsSocket socket, const char *pBuffer, int nLength);
int OsRecv(OsSocket socket, char *pBuffer, int nLength);

int OsLastSocketError();
bool OsIsWouldBlock(int nError);
bool OsIsInterrupted(int nError);
// The system's text for an error code (for reports on standard error).
const char *OsSocketErrorText(int nError);

// Wait up to nMilliseconds for the socket to become writable (readable): 1
// ready, 0 timed out, -1 failed.
int OsWaitWritable(OsSocket socket, int nMilliseconds);
int OsWaitReadable(OsSocket socket, int nMilliseconds);
// Bytes sent on the socket that the peer has not acknowledged yet (unsent
// ones included); -1 where the system does not tell (Windows).
int OsUnacknowledgedBytes(OsSocket socket);
// Ends the sending side: the peer reads what was sent, then the end of the
// stream; the socket still receives.
bool OsShutdownSending(OsSocket socket);

// The hardware address of the network interface that holds the local IPv4
// address, as text of the form 00-1A-2B-3C-4D-5E: its length, or -1 when no
// such interface (or no hardware address) is found.
int OsGetMacAddress(unsigned int nLocalAddress, char *pszText, int nSize);

// Readiness polling of many sockets at once.
enum { OS_POLL_READ = 1, OS_POLL_WRITE = 2 };
struct OsPollEntry {
    OsSocket socket;
    int nWanted;  // OS_POLL_READ and/or OS_POLL_WRITE
    int nReady;   // set by OsPoll: what of nWanted is ready (errors count as ready)
};
// Waits up to nMilliseconds for any entry to be ready; the number of ready
// entries, 0 on time-out, -1 on failure.
int OsPoll(OsPollEntry *pEntries, int nCount, int nMilliseconds);
