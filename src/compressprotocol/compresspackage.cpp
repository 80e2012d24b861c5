/*
 * Strips the two header bytes of a received package into the type and method fields, and writes
 * them back in front of one being sent.
 */
#include "compressprotocol/compresspackage.h"

int CCompressPackage::ValidPackage() {
    const int nLength = Length();
    if (nLength < 2) {
        return -1;
    }
    const unsigned char *p = reinterpret_cast<const unsigned char *>(Data());
    m_chType = p[0];
    m_chMethod = p[1];
    Pop(2);
    return nLength;
}

int CCompressPackage::MakePackage() {
    unsigned char *p = reinterpret_cast<unsigned char *>(Push(2));
    if (p == nullptr) {
        return -1;
    }
    p[0] = m_chType;
    p[1] = m_chMethod;
    return 0;
}
