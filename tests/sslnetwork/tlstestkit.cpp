/*
 * Builds the certificates, keys and server side that TLS tests run against. The first request for
 * the PKI creates a temporary folder, signs every certificate with one helper and records either
 * readiness or an error text, while the slower RSA set is added to the same folder on demand. The
 * server half opens its listening socket in the constructor and then serves connections one at a
 * time on its own thread, noting what it saw of each. That thread writes the list of sides without
 * a lock, so it is read after joining; only the stop flag and the served count are atomic.
 */
#include "sslnetwork/tlstestkit.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <utility>

#include "platform/osprobe.h"
#include "platform/osprocess.h"
#include "platform/ossocket.h"

// The function-local static is constructed once even when threads race here, and destroyed at
// normal exit. A failed construction is not retried: later callers get the same object with its
// error.
const CTestPki &CTestPki::Get() {
    static const CTestPki s_pki;
    return s_pki;
}

// An empty m_dir means there is nothing to remove. The error_code overload keeps a failing removal
// from throwing out of a destructor.
CTestPki::~CTestPki() {
    if (!m_dir.empty()) {
        std::error_code error;
        std::filesystem::remove_all(m_dir, error);
    }
}

namespace {
// A certificate for the key: subject CN, signed with the digest by the
// issuer (itself when null), valid for two days; a CA when bCa, with no key
// usage named, so that a self-signed one also serves as a front's own.
X509 *MakeCertificate(EVP_PKEY *pKey, const std::string &commonName, long nSerial, X509 *pIssuer,
                      EVP_PKEY *pIssuerKey, bool bCa, const EVP_MD *pDigest = EVP_sha256()) {
    X509 *pCertificate = X509_new();
    // X.509 versions count from zero, so 2 means version 3, the one that may carry extensions.
    X509_set_version(pCertificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(pCertificate), nSerial);
    // Starting an hour in the past tolerates a small clock difference; the end is 48 hours from
    // now.
    X509_gmtime_adj(X509_getm_notBefore(pCertificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(pCertificate), 2 * 24 * 3600);
    X509_set_pubkey(pCertificate, pKey);
    X509_NAME *pName = X509_get_subject_name(pCertificate);
    X509_NAME_add_entry_by_txt(pName, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(commonName.c_str()), -1, -1,
                               0);
    X509_set_issuer_name(pCertificate, pIssuer != nullptr ? X509_get_subject_name(pIssuer) : pName);
    if (bCa) {
        X509V3_CTX context;
        // The certificate is passed as both issuer and subject. The "hash" identifier below is
        // computed from the subject's public key, so the key must already be set.
        X509V3_set_ctx(&context, pCertificate, pCertificate, nullptr, nullptr, 0);
        const std::pair<int, const char *> extensions[] = {
            {NID_basic_constraints, "critical,CA:TRUE"},
            {NID_subject_key_identifier, "hash"},
        };
        for (const auto &extension : extensions) {
            X509_EXTENSION *pExtension =
                X509V3_EXT_conf_nid(nullptr, &context, extension.first, extension.second);
            // X509_add_ext stores a copy, so the extension made here is still ours to free.
            X509_add_ext(pCertificate, pExtension, -1);
            X509_EXTENSION_free(pExtension);
        }
    }
    // Signing comes last because the signature covers every field set above; a later change would
    // invalidate it.
    if (X509_sign(pCertificate, pIssuerKey != nullptr ? pIssuerKey : pKey, pDigest) <= 0) {
        X509_free(pCertificate);
        return nullptr;
    }
    return pCertificate;
}

bool WritePem(const std::string &path, X509 *pCertificate) {
    FILE *pFile = std::fopen(path.c_str(), "wb");
    const bool bWritten = pFile != nullptr && PEM_write_X509(pFile, pCertificate) == 1;
    // fclose stands before bWritten so that the file is closed even after a failed write. Its
    // result counts too, since buffered bytes may reach the disk only then.
    return pFile != nullptr && std::fclose(pFile) == 0 && bWritten;
}

// The key in PKCS#8 form, encrypted under the phrase when one is given.
bool WritePem(const std::string &path, EVP_PKEY *pKey, const char *pszPhrase = nullptr) {
    FILE *pFile = std::fopen(path.c_str(), "wb");
    // A null cipher writes the key unencrypted. With a cipher and no callback, OpenSSL takes the
    // last argument as the null-terminated pass phrase.
    const bool bWritten =
        pFile != nullptr &&
        PEM_write_PKCS8PrivateKey(pFile, pKey, pszPhrase != nullptr ? EVP_aes_256_cbc() : nullptr,
                                  nullptr, 0, nullptr, const_cast<char *>(pszPhrase)) == 1;
    return pFile != nullptr && std::fclose(pFile) == 0 && bWritten;
}

// Writes the certificate and frees it; false when there was none.
bool WriteAndFree(const std::string &path, X509 *pCertificate) {
    // Takes ownership of the certificate whether or not the write succeeds; X509_free accepts
    // null.
    const bool bWritten = pCertificate != nullptr && WritePem(path, pCertificate);
    X509_free(pCertificate);
    return bWritten;
}

// A fresh folder under the system's temporary folder, or an empty path.
std::filesystem::path MakeTemporaryFolder() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    for (int nTry = 0; !error && nTry < 100; nTry++) {
        const std::filesystem::path folder =
            base / ("ssltest." + std::to_string(OsProcessId()) + "." + std::to_string(nTry));
        // An existing folder gives false without an error, so the next number is tried: if the
        // name ending in .0 is taken, .1 follows. A real error ends the loop.
        if (std::filesystem::create_directory(folder, error)) {
            return folder;
        }
    }
    return std::filesystem::path();
}
}  // namespace

CTestPki::CTestPki() {
    const std::filesystem::path folder = MakeTemporaryFolder();
    if (folder.empty()) {
        m_error = "cannot make a temporary directory";
        return;
    }
    // Path builds on m_dir, so it must be set before the first file is written.
    m_dir = folder.string();
    struct TEntity {
        const char *pszName;
        bool bSignedByCa;
        const char *pszPhrase;
    };
    const TEntity ENTITIES[] = {
        {"front", true, nullptr},
        {"client", true, KEY_PHRASE},
        {"rogue", false, nullptr},  // self-signed: chains to nothing
    };
    EVP_PKEY *pCaKey = EVP_EC_gen("P-256");
    X509 *pCa =
        pCaKey != nullptr ? MakeCertificate(pCaKey, "Test-CA", 1, nullptr, nullptr, true) : nullptr;
    bool bMade =
        pCa != nullptr && WritePem(Path("ca.pem"), pCa) && WritePem(Path("ca.key"), pCaKey);
    long nSerial = 2;
    for (const TEntity &entity : ENTITIES) {
        const std::string name = entity.pszName;
        EVP_PKEY *pKey = bMade ? EVP_EC_gen("P-256") : nullptr;
        // Serials continue after the CA's 1: front gets 2, client 3, rogue 4. The rogue has no
        // issuer and is made as a CA, so it signs itself. After one failure bMade stays false, and
        // the remaining entities get a null key and are skipped.
        bMade =
            pKey != nullptr &&
            WriteAndFree(
                Path((name + ".pem").c_str()),
                MakeCertificate(pKey, name + ".test", nSerial++, entity.bSignedByCa ? pCa : nullptr,
                                entity.bSignedByCa ? pCaKey : nullptr, !entity.bSignedByCa)) &&
            WritePem(Path((name + ".key").c_str()), pKey, entity.pszPhrase);
        EVP_PKEY_free(pKey);
    }
    X509_free(pCa);
    EVP_PKEY_free(pCaKey);
    if (!bMade) {
        m_error = "cannot make the test certificates in " + m_dir;
        // Cleared only after the message has used it; the empty path makes the destructor leave
        // the folder in place.
        m_dir.clear();  // kept to look at
        return;
    }
    std::ofstream(Path("garbage.pem")) << "not a certificate\n";
}

std::string CTestPki::MakeRsaCertificates() const {
    static std::once_flag s_once;
    static std::string s_error;
    // Concurrent callers wait for the first to finish, and its outcome, success or error, is what
    // all later calls return.
    std::call_once(s_once, [this] {
        if (!IsReady()) {
            s_error = m_error;
            return;
        }
        EVP_PKEY *pCaKey = EVP_RSA_gen(2048);
        X509 *pCa = pCaKey != nullptr
                        ? MakeCertificate(pCaKey, "Test-RSA-CA", 9, nullptr, nullptr, true)
                        : nullptr;
        // Unlike the P-256 CA's key, this CA's key is not written to a file.
        bool bMade = pCa != nullptr && WritePem(Path("rsa-ca.pem"), pCa);
        const std::pair<const char *, const EVP_MD *> DIGESTS[] = {
            {"sha256", EVP_sha256()}, {"sha1", EVP_sha1()}, {"md5", EVP_md5()}};
        long nSerial = 10;
        for (const unsigned int nBits : {2048u, 768u}) {
            const std::string key = "rsa" + std::to_string(nBits);
            EVP_PKEY *pKey = bMade ? EVP_RSA_gen(nBits) : nullptr;
            // One key file per size serves all three digests. Serials run 10 to 12 for 2048 bits
            // and 13 to 15 for 768, giving names such as rsa768-md5.pem.
            bMade = pKey != nullptr && WritePem(Path((key + ".key").c_str()), pKey);
            for (const auto &digest : DIGESTS) {
                const std::string name = key + "-" + digest.first;
                // Testing bMade first keeps a null key or CA from reaching MakeCertificate.
                bMade = bMade && WriteAndFree(Path((name + ".pem").c_str()),
                                              MakeCertificate(pKey, name + ".test", nSerial++, pCa,
                                                              pCaKey, false, digest.second));
            }
            EVP_PKEY_free(pKey);
        }
        X509_free(pCa);
        EVP_PKEY_free(pCaKey);
        s_error = bMade ? std::string() : "cannot make the RSA test certificates in " + m_dir;
    });
    return s_error;
}

bool ServerWrite(SSL *pSsl, const std::string &data) {
    return SSL_write(pSsl, data.data(), static_cast<int>(data.size())) ==
           static_cast<int>(data.size());
}

std::string ServerRead(SSL *pSsl, size_t nSize) {
    std::string received(nSize, '\0');
    size_t nHeld = 0;
    while (nHeld < nSize) {
        // One SSL_read returns at most one record's data, so the loop gathers the rest. A close,
        // error or timeout ends it early: asked for 10 bytes when only 5 arrive, it returns those
        // 5.
        const int nRead = SSL_read(pSsl, &received[nHeld], static_cast<int>(nSize - nHeld));
        if (nRead <= 0) {
            break;
        }
        nHeld += static_cast<size_t>(nRead);
    }
    received.resize(nHeld);
    return received;
}

CTlsTestServer::CTlsTestServer(const TServerOptions &options, int nConnections, Script script)
    : m_script(std::move(script)) {
    m_pContext = SSL_CTX_new(TLS_server_method());
    // OpenSSL's level 0: the front serves whatever key it is given and speaks
    // TLS 1.0 when asked; what is refused is the client's decision.
    SSL_CTX_set_security_level(m_pContext, 0);
    // EXPECT is used because the fatal ASSERT macros return from the function, which a constructor
    // does not allow.
    EXPECT_EQ(1, SSL_CTX_use_certificate_file(m_pContext, options.certificateFile.c_str(),
                                              SSL_FILETYPE_PEM));
    EXPECT_EQ(1,
              SSL_CTX_use_PrivateKey_file(m_pContext, options.keyFile.c_str(), SSL_FILETYPE_PEM));
    if (!options.clientCaFile.empty()) {
        EXPECT_EQ(1,
                  SSL_CTX_load_verify_locations(m_pContext, options.clientCaFile.c_str(), nullptr));
        // SSL_VERIFY_PEER alone would let a client without a certificate through; the second flag
        // makes its handshake fail.
        SSL_CTX_set_verify(m_pContext, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    }
    if (options.nMaxVersion != 0) {
        // An old front: nothing newer.
        SSL_CTX_set_min_proto_version(m_pContext, options.nMaxVersion);
        SSL_CTX_set_max_proto_version(m_pContext, options.nMaxVersion);
    }

    m_nListen = OsCreateTcpSocket();
    unsigned int nLoopback = 0;
    unsigned short nPort = 0;
    EXPECT_TRUE(OsParseIpv4("127.0.0.1", &nLoopback));
    // Port 0 lets the system pick a free port, which OsGetSockName reads back below.
    EXPECT_TRUE(OsBind(m_nListen, nLoopback, 0));
    EXPECT_TRUE(OsListen(m_nListen, 5));
    EXPECT_TRUE(OsGetSockName(m_nListen, nullptr, &nPort));
    m_nPort = nPort;
    // Started last, since Serve uses the context and the listening socket. Clients can connect as
    // soon as the constructor returns: the listen queue holds them until they are accepted.
    m_thread = std::thread([this, nConnections] { Serve(nConnections); });
}

CTlsTestServer::~CTlsTestServer() {
    // The thread must have ended before the socket and context it uses are released.
    Stop();
    OsCloseSocket(m_nListen);
    SSL_CTX_free(m_pContext);
}

void CTlsTestServer::Join() {
    // Makes repeated calls harmless, such as a test's Join followed by the destructor's Stop.
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CTlsTestServer::Stop() {
    m_bStop = true;
    Join();
}

void CTlsTestServer::Serve(int nConnections) {
    // OpenSSL writes to the socket with write(): a client that has gone
    // must not end the process with a broken-pipe signal, raised on this
    // thread.
    OsBlockBrokenPipeSignalOnThisThread();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Failed handshakes count towards nConnections as well. The flag and the deadline are checked
    // only between connections, so a running script is never cut short by them.
    while (static_cast<int>(m_sides.size()) < nConnections && !m_bStop &&
           std::chrono::steady_clock::now() < deadline) {
        OsPollEntry entry = {m_nListen, OS_POLL_READ, 0};
        // The short wait of 20 ms lets an idle server notice Stop soon.
        if (OsPoll(&entry, 1, 20) != 1) {
            continue;
        }
        const OsSocket nSocket = OsAccept(m_nListen, nullptr, nullptr);
        if (nSocket == OS_INVALID_SOCKET) {
            continue;
        }
        // Bounded blocking calls: a test that fails cannot hang the server.
        OsSetSocketTimeouts(nSocket, 10000);
        SSL *pSsl = SSL_new(m_pContext);
        SSL_set_fd(pSsl, nSocket);
        TServerSide side;
        side.bHandshakeDone = SSL_accept(pSsl) == 1;
        if (side.bHandshakeDone) {
            side.nVersion = SSL_version(pSsl);
            if (X509 *pClient = SSL_get1_peer_certificate(pSsl)) {
                char buffer[256] = {};
                // The buffer starts zeroed, so a subject without a CN leaves the name empty; a
                // longer name is cut to 255 characters.
                X509_NAME_get_text_by_NID(X509_get_subject_name(pClient), NID_commonName, buffer,
                                          sizeof(buffer));
                side.clientCommonName = buffer;
                X509_free(pClient);
            }
            m_script(pSsl);
        }
        m_sides.push_back(side);
        // No SSL_shutdown is sent here, so a script that wants the client to see an orderly TLS
        // close must send it itself. SSL_set_fd leaves the socket open on SSL_free, hence the
        // separate close.
        SSL_free(pSsl);
        OsCloseSocket(nSocket);
        // OpenSSL's error queue belongs to the thread; entries left by this connection could
        // confuse error checks on the next.
        ERR_clear_error();
        // Raised last, so whoever sees the new count knows that the connection is already closed.
        m_nServed++;
    }
}
