// Runs in a process of its own with OPENSSL_CONF naming foreign-openssl.cnf:
// OpenSSL reads its configuration once per process, at its initialisation.
#include <gtest/gtest.h>
#include <openssl/conf.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <string>

#include "sslnetwork/sslnetworkfactory.h"

namespace {
// Whether the connection object offers the TLS 1.3 suite of that name.
bool Offers(SSL *pSsl, const std::string &suite) {
    STACK_OF(SSL_CIPHER) *pCiphers = SSL_get_ciphers(pSsl);
    for (int i = 0; i < sk_SSL_CIPHER_num(pCiphers); i++) {
        if (suite == SSL_CIPHER_get_name(sk_SSL_CIPHER_value(pCiphers, i))) {
            return true;
        }
    }
    return false;
}
}  // namespace

TEST(SslConfigurationTest, ConfigurationNamedByTheEnvironmentIsNotLoaded) {
    const char *pszFile = std::getenv("OPENSSL_CONF");
    ASSERT_NE(nullptr, pszFile) << "run by ctest, which names the configuration";

    SSL *pSsl = CSslNetworkFactory::GetSslInstance()->NewConnection();
    ASSERT_NE(nullptr, pSsl);
    EXPECT_TRUE(Offers(pSsl, "TLS_AES_256_GCM_SHA384"));
    EXPECT_TRUE(Offers(pSsl, "TLS_CHACHA20_POLY1305_SHA256"));
    SSL_free(pSsl);

    // The file is sound: loaded, it does leave only the one suite.
    ASSERT_EQ(1, CONF_modules_load_file(pszFile, nullptr, 0));
    SSL_CTX *pContext = SSL_CTX_new(TLS_client_method());
    ASSERT_NE(nullptr, pContext);
    pSsl = SSL_new(pContext);
    EXPECT_FALSE(Offers(pSsl, "TLS_AES_256_GCM_SHA384"));
    EXPECT_TRUE(Offers(pSsl, "TLS_CHACHA20_POLY1305_SHA256"));
    SSL_free(pSsl);
    SSL_CTX_free(pContext);
}
