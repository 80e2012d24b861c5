/*
 * Decodes and builds the framing header and its optional extension in place, around the content.
 * ValidPackage checks the lengths, stores type and extension in the object and strips both from
 * the front; MakePackage does the reverse from the stored values.
 */
#include "ftdcprotocol/framingpackage.h"

#include <cstring>

#include "utility/bigendian.h"

CFramingPackage::CFramingPackage()
    : m_chType(0), m_chTag(0), m_chDataLength(0), m_extensionData() {}

void CFramingPackage::SetExtension(unsigned char chTag, unsigned char chDataLength,
                                   const void *pData) {
    m_chTag = chTag;
    // Tag and length byte count towards the extension, which leaves at most 125 bytes of data; a
    // greater length is stored as 0.
    m_chDataLength = chDataLength <= FRAMING_MAX_EXTENSION - 2 ? chDataLength : 0;
    if (m_chDataLength > 0) {
        std::memcpy(m_extensionData, pData, m_chDataLength);
    }
}

int CFramingPackage::ValidPackage() {
    if (Length() < FRAMING_HEADER_LENGTH) {
        return -1;
    }
    const unsigned char *p = reinterpret_cast<const unsigned char *>(Data());
    const int nExtension = p[1];
    const int nContent = LoadBigEndian16(p + 2);
    // Checked before waiting for the rest, so an excessive length is refused from the header
    // alone.
    if (nContent > FRAMING_MAX_CONTENT) {
        return -2;
    }
    // An extension of 1 byte could not hold both tag and data length.
    if (nExtension == 1 || nExtension > FRAMING_MAX_EXTENSION) {
        return -3;
    }
    const int nTotal = FRAMING_HEADER_LENGTH + nExtension + nContent;
    if (Length() < nTotal) {
        return -1;
    }
    if (nExtension > 0 && p[5] + 2 != nExtension) {
        // The extension's data length disagrees with the header's extension
        // length: its data would be read from bytes that are not there.
        return -3;
    }
    m_chType = p[0];
    if (nExtension > 0) {
        m_chTag = p[4];
        m_chDataLength = p[5];
        std::memset(m_extensionData, 0, sizeof(m_extensionData));
        std::memcpy(m_extensionData, p + 6, nExtension - 2);
    } else {
        m_chTag = m_chDataLength = 0;
    }
    // Truncate comes first because nTotal still counts the header. With extension 6 and content
    // 100, it cuts to 110 bytes, and Pop then removes 10.
    Truncate(nTotal);
    Pop(FRAMING_HEADER_LENGTH + nExtension);
    return nTotal;
}

int CFramingPackage::MakePackage() {
    // Taken before any Push, which would add the extension to the length.
    const int nContent = Length();
    int nExtension = 0;
    if (m_chTag != 0) {
        nExtension = m_chDataLength + 2;
        unsigned char *p = reinterpret_cast<unsigned char *>(Push(nExtension));
        if (p == nullptr) {
            return -1;
        }
        p[0] = m_chTag;
        p[1] = m_chDataLength;
        std::memcpy(p + 2, m_extensionData, m_chDataLength);
    }
    unsigned char *p = reinterpret_cast<unsigned char *>(Push(FRAMING_HEADER_LENGTH));
    if (p == nullptr) {
        return -1;
    }
    p[0] = m_chType;
    p[1] = static_cast<unsigned char>(nExtension);
    StoreBigEndian(p + 2, static_cast<uint16_t>(nContent));
    return 0;
}
