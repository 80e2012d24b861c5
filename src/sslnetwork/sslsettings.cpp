#include "sslnetwork/sslsettings.h"

#include <openssl/crypto.h>

static const char *OrEmpty(const char *pszText) {
    return pszText != nullptr ? pszText : "";
}

CSslSettings::CSslSettings(bool bVerifyPeer, const char *pszCertificateFile,
                           const char *pszPrivateKeyFile, const char *pszCaFile,
                           const char *pszKeyPassword)
    : m_bVerifyPeer(bVerifyPeer),
      m_certificateFile(OrEmpty(pszCertificateFile)),
      m_privateKeyFile(OrEmpty(pszPrivateKeyFile)),
      m_caFile(OrEmpty(pszCaFile)),
      m_keyPassword(OrEmpty(pszKeyPassword)) {}

CSslSettings::~CSslSettings() {
    // The string is built once and never grows, so its one buffer (heap or
    // in-object) is the only place the pass phrase was stored.
    OPENSSL_cleanse(&m_keyPassword[0], m_keyPassword.size());
}
