/*
 * Sits between two protocol layers and swaps zero-run encoded content for plain content on the way
 * up, and the reverse on the way down for listed upper layers. One work package receives the
 * codec's output in both directions, so its content holds only until the next package is encoded
 * or decoded. Everything else goes to the base class unchanged.
 */
#include "compressprotocol/compressprotocol.h"

#include "channelprotocol/session.h"
#include "compressprotocol/compressutil.h"

CCompressProtocol::CCompressProtocol(CReactor *pReactor)
    : CProtocol(pReactor, 2, new CCompressPackage, new CCompressPackage) {
    m_work.Allocate(WORK_SIZE, WORK_HEAD_ROOM);
}

void CCompressProtocol::AddCompressMethod(unsigned char chMethod, int nActiveId) {
    m_methods.emplace_back(chMethod, nActiveId);
}

int CCompressProtocol::OnRecvPackage(CPackage *pPackage) {
    CCompressPackage *pCompressed = static_cast<CCompressPackage *>(pPackage);
    if (pCompressed->GetMethod() != COMPRESS_METHOD_ZERO_RUN) {
        return CProtocol::OnRecvPackage(pPackage);
    }
    // After AllocateMax the length of the work package is its whole capacity, which the codec
    // takes as its limit; Truncate then cuts it to the bytes produced.
    unsigned char *pOut = reinterpret_cast<unsigned char *>(m_work.AllocateMax());
    unsigned int nLength = static_cast<unsigned int>(m_work.Length());
    if (Decompress(reinterpret_cast<const unsigned char *>(pPackage->Data()),
                   static_cast<unsigned int>(pPackage->Length()), pOut, &nLength) != 0) {
        NotifyError(SESSION_REASON_BAD_FTDC, 0, this);
        return -1;  // the session is gone
    }
    m_work.Truncate(static_cast<int>(nLength));
    // The work package goes up in place of the received one, so it needs the received type as its
    // active id.
    m_work.SetType(pCompressed->GetType());
    return CProtocol::OnRecvPackage(&m_work);
}

int CCompressProtocol::Send(CPackage *pPackage, CProtocol *pUpper) {
    CCompressPackage *pSend = static_cast<CCompressPackage *>(GetSendPackage());
    pSend->SetType(static_cast<unsigned char>(pUpper->GetActiveID()));
    unsigned char chMethod = COMPRESS_METHOD_NONE;
    for (const auto &entry : m_methods) {
        if (entry.second == pUpper->GetActiveID()) {
            chMethod = entry.first;
            break;
        }
    }
    if (chMethod == COMPRESS_METHOD_ZERO_RUN) {
        unsigned char *pOut = reinterpret_cast<unsigned char *>(m_work.AllocateMax());
        unsigned int nLength = static_cast<unsigned int>(m_work.Length());
        // Encoded content is used only when strictly shorter: 100 bytes that encode to 100, or
        // that do not fit the work package, go out plain.
        if (Compress(reinterpret_cast<const unsigned char *>(pPackage->Data()),
                     static_cast<unsigned int>(pPackage->Length()), pOut, &nLength) == 0 &&
            static_cast<int>(nLength) < pPackage->Length()) {
            m_work.Truncate(static_cast<int>(nLength));
            pSend->SetMethod(COMPRESS_METHOD_ZERO_RUN);
            return CProtocol::Send(&m_work, pUpper);
        }
    }
    pSend->SetMethod(COMPRESS_METHOD_NONE);
    return CProtocol::Send(pPackage, pUpper);
}
