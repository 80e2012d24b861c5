// An OpenSSL I/O object (BIO) over a connected, non-blocking platform socket,
// used by the TLS client under every SSL connection it makes. Bytes move with
// the platform's send and receive, so writing to a connection the peer has
// closed fails without raising a signal; "would block" is reported to OpenSSL
// as a retry. The BIO never closes the socket: the channel's owner does.
#pragma once

#include <openssl/types.h>

// A new BIO on the socket, owned by the caller (or by the SSL object it is
// attached to), or null when OpenSSL cannot allocate one.
BIO *NewSslSocketBio(int nSocket);
