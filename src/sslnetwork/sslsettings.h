// The certificate settings of the TLS client: whether the server is verified,
// the client's own certificate and private key files, the CA file the server
// must chain to, and the pass phrase of the key file. The TLS factory keeps
// the last registered ones. All texts are owned copies; the pass phrase is
// wiped when the settings are destroyed and is never printed or logged.
#pragma once

#include <string>

class CSslSettings {
public:
    // A null text is kept as an empty one.
    CSslSettings(bool bVerifyPeer, const char *pszCertificateFile, const char *pszPrivateKeyFile,
                 const char *pszCaFile, const char *pszKeyPassword);
    ~CSslSettings();
    CSslSettings(const CSslSettings &) = delete;
    CSslSettings &operator=(const CSslSettings &) = delete;

    bool GetVerifyPeer() const { return m_bVerifyPeer; }
    const char *GetCertificateFile() const { return m_certificateFile.c_str(); }
    const char *GetPrivateKeyFile() const { return m_privateKeyFile.c_str(); }
    const char *GetCaFile() const { return m_caFile.c_str(); }
    const char *GetKeyPassword() const { return m_keyPassword.c_str(); }

private:
    bool m_bVerifyPeer;
    std::string m_certificateFile;
    std::string m_privateKeyFile;
    std::string m_caFile;
    std::string m_keyPassword;
};
