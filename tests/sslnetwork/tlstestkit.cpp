#include "sslnetwork/tlstestkit.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

const CTestPki &CTestPki::Get() {
    static const CTestPki s_pki;
    return s_pki;
}

CTestPki::~CTestPki() {
    if (!m_dir.empty()) {
        std::error_code error;
        std::filesystem::remove_all(m_dir, error);
    }
}

CTestPki::CTestPki() {
    if (std::system("openssl version >/dev/null 2>&1") != 0) {
        m_error =
            "the openssl command line is missing: tools/install-deps.sh installs Debian's "
            "openssl package";
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "ssltest.XXXXXX").string();
    if (mkdtemp(&pattern[0]) == nullptr) {
        m_error = "cannot make a temporary directory";
        return;
    }
    m_dir = pattern;
    const std::string newKey = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1";
    const std::string sign = " -CA ca.pem -CAkey ca.key -days 2";
    const std::vector<std::string> commands = {
        "openssl req -x509" + newKey +
            " -nodes -keyout ca.key -out ca.pem -subj /CN=Test-CA"
            " -days 2",
        "openssl req" + newKey + " -nodes -keyout front.key -out front.csr -subj /CN=front.test",
        "openssl x509 -req -in front.csr" + sign + " -set_serial 2 -out front.pem",
        "openssl req" + newKey + " -passout pass:" + KEY_PHRASE +
            " -keyout client.key -out client.csr -subj /CN=client.test",
        "openssl x509 -req -in client.csr" + sign + " -set_serial 3 -out client.pem",
        "openssl req -x509" + newKey +
            " -nodes -keyout rogue.key -out rogue.pem -subj /CN=rogue.test -days 2",
    };
    m_error = Run(commands);
    if (!m_error.empty()) {
        m_dir.clear();  // kept for the log
        return;
    }
    std::ofstream(Path("garbage.pem")) << "not a certificate\n";
}

std::string CTestPki::Run(const std::vector<std::string> &commands) const {
    for (const std::string &command : commands) {
        const std::string line = "cd '" + m_dir + "' && " + command + " >>openssl.log 2>&1";
        if (std::system(line.c_str()) != 0) {
            return "failed: " + command + " (see " + m_dir + "/openssl.log)";
        }
    }
    return std::string();
}

std::string CTestPki::MakeRsaCertificates() const {
    static std::once_flag s_once;
    static std::string s_error;
    std::call_once(s_once, [this] {
        std::vector<std::string> commands = {
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa-ca.key -out rsa-ca.pem"
            " -subj /CN=Test-RSA-CA -days 2",
            "openssl genrsa -out rsa2048.key 2048",
            "openssl genrsa -out rsa768.key 768",
        };
        int nSerial = 10;
        for (const char *pszBits : {"2048", "768"}) {
            for (const char *pszDigest : {"sha256", "sha1", "md5"}) {
                const std::string name = std::string("rsa") + pszBits + "-" + pszDigest;
                commands.push_back(std::string("openssl req -new -key rsa") + pszBits +
                                   ".key -out " + name + ".csr -subj /CN=" + name + ".test");
                commands.push_back("openssl x509 -req -in " + name +
                                   ".csr -CA rsa-ca.pem -CAkey rsa-ca.key -days 2 -set_serial " +
                                   std::to_string(nSerial++) + " -" + pszDigest + " -out " + name +
                                   ".pem");
            }
        }
        s_error = IsReady() ? Run(commands) : m_error;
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
    EXPECT_EQ(1, SSL_CTX_use_certificate_file(m_pContext, options.certificateFile.c_str(),
                                              SSL_FILETYPE_PEM));
    EXPECT_EQ(1,
              SSL_CTX_use_PrivateKey_file(m_pContext, options.keyFile.c_str(), SSL_FILETYPE_PEM));
    if (!options.clientCaFile.empty()) {
        EXPECT_EQ(1,
                  SSL_CTX_load_verify_locations(m_pContext, options.clientCaFile.c_str(), nullptr));
        SSL_CTX_set_verify(m_pContext, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    }
    if (options.nMaxVersion != 0) {
        // An old front: nothing newer.
        SSL_CTX_set_min_proto_version(m_pContext, options.nMaxVersion);
        SSL_CTX_set_max_proto_version(m_pContext, options.nMaxVersion);
    }

    m_nListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLength = sizeof(address);
    EXPECT_EQ(0, bind(m_nListen, reinterpret_cast<sockaddr *>(&address), sizeof(address)));
    EXPECT_EQ(0, listen(m_nListen, 5));
    EXPECT_EQ(0, getsockname(m_nListen, reinterpret_cast<sockaddr *>(&address), &nLength));
    m_nPort = ntohs(address.sin_port);
    m_thread = std::thread([this, nConnections] { Serve(nConnections); });
}

CTlsTestServer::~CTlsTestServer() {
    Stop();
    close(m_nListen);
    SSL_CTX_free(m_pContext);
}

void CTlsTestServer::Join() {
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
    // must not end the process with SIGPIPE, raised on this thread.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (static_cast<int>(m_sides.size()) < nConnections && !m_bStop &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd entry = {m_nListen, POLLIN, 0};
        if (poll(&entry, 1, 20) != 1) {
            continue;
        }
        const int nSocket = accept4(m_nListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (nSocket < 0) {
            continue;
        }
        // Bounded blocking calls: a test that fails cannot hang the server.
        const timeval timeout = {10, 0};
        setsockopt(nSocket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        setsockopt(nSocket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
        SSL *pSsl = SSL_new(m_pContext);
        SSL_set_fd(pSsl, nSocket);
        TServerSide side;
        side.bHandshakeDone = SSL_accept(pSsl) == 1;
        if (side.bHandshakeDone) {
            side.nVersion = SSL_version(pSsl);
            if (X509 *pClient = SSL_get1_peer_certificate(pSsl)) {
                char buffer[256] = {};
                X509_NAME_get_text_by_NID(X509_get_subject_name(pClient), NID_commonName, buffer,
                                          sizeof(buffer));
                side.clientCommonName = buffer;
                X509_free(pClient);
            }
            m_script(pSsl);
        }
        m_sides.push_back(side);
        SSL_free(pSsl);
        close(nSocket);
        ERR_clear_error();
        m_nServed++;
    }
}
