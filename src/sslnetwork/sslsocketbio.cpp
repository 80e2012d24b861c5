#include "sslnetwork/sslsocketbio.h"

#include <openssl/bio.h>

#include <cstdint>

#include "platform/ossocket.h"

static int SocketOf(BIO *pBio) {
    return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(pBio)));
}

// Nothing moved now: a full or empty socket, or a call cut short by a signal.
static bool IsRetry(int nError) {
    return nError == 0 || OsIsWouldBlock(nError) || OsIsInterrupted(nError);
}

static int SocketWrite(BIO *pBio, const char *pBuffer, int nLength) {
    BIO_clear_retry_flags(pBio);
    const int nWritten = OsSend(SocketOf(pBio), pBuffer, nLength);
    if (nWritten < 0 && IsRetry(OsLastSocketError())) {
        BIO_set_retry_write(pBio);
    }
    return nWritten;
}

// 0 is the end of the stream (the peer closed), as OpenSSL expects it.
static int SocketRead(BIO *pBio, char *pBuffer, int nLength) {
    BIO_clear_retry_flags(pBio);
    const int nRead = OsRecv(SocketOf(pBio), pBuffer, nLength);
    if (nRead < 0 && IsRetry(OsLastSocketError())) {
        BIO_set_retry_read(pBio);
    }
    return nRead;
}

// Writes go straight to the socket, so a flush has nothing to do; every
// other request (pending counts, kernel TLS, ...) is answered "none".
static long SocketCtrl(BIO *, int nCommand, long, void *) {
    return nCommand == BIO_CTRL_FLUSH ? 1 : 0;
}

static int SocketCreate(BIO *pBio) {
    BIO_set_init(pBio, 0);
    BIO_set_data(pBio, nullptr);
    return 1;
}

static int SocketDestroy(BIO *pBio) {
    return pBio != nullptr ? 1 : 0;
}

namespace {
// Process-wide: the method table shared by every socket BIO, made on first
// use (thread-safe) and freed at exit after the last connection is gone.
class CSocketBioMethod {
public:
    CSocketBioMethod()
        : m_pMethod(BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "platform socket")) {
        if (m_pMethod != nullptr) {
            BIO_meth_set_write(m_pMethod, SocketWrite);
            BIO_meth_set_read(m_pMethod, SocketRead);
            BIO_meth_set_ctrl(m_pMethod, SocketCtrl);
            BIO_meth_set_create(m_pMethod, SocketCreate);
            BIO_meth_set_destroy(m_pMethod, SocketDestroy);
        }
    }
    ~CSocketBioMethod() { BIO_meth_free(m_pMethod); }
    CSocketBioMethod(const CSocketBioMethod &) = delete;
    CSocketBioMethod &operator=(const CSocketBioMethod &) = delete;

    const BIO_METHOD *Get() const { return m_pMethod; }

private:
    BIO_METHOD *m_pMethod;
};
}  // namespace

BIO *NewSslSocketBio(int nSocket) {
    static const CSocketBioMethod s_method;
    if (s_method.Get() == nullptr) {
        return nullptr;
    }
    BIO *pBio = BIO_new(s_method.Get());
    if (pBio == nullptr) {
        return nullptr;
    }
    BIO_set_data(pBio, reinterpret_cast<void *>(static_cast<intptr_t>(nSocket)));
    BIO_set_init(pBio, 1);
    return pBio;
}
