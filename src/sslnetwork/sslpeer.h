// What both sides of a TLS connection read off a handshake: the common name
// of the peer's certificate once it completed, and the reason when it failed.
// Used by the TLS client and the server handshake on their own threads; both
// read only the SSL object they are given.
#pragma once

#include <openssl/types.h>

#include <string>

// The common name of the peer's certificate subject into name; false when the
// peer sent no certificate or its subject has no common name.
bool ReadPeerCommonName(SSL *pSsl, std::string *pName);

// Why a handshake failed, with nSslError what SSL_get_error gave: the
// certificate check's verdict on the peer (pszPeer: "front", "client") when
// it refused the peer, else OpenSSL's first queued error, else the code.
std::string DescribeHandshakeFailure(SSL *pSsl, int nSslError, const char *pszPeer);
