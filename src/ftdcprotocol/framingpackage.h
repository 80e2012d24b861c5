// The framing package: delimits packages in the byte stream and carries the
// heartbeat extensions. Header, 4 bytes:
//   0 type (1): active id of the upper layer; 0 for the framing layer's own
//   1 extension length (1): 0, or 2 to 127 bytes of extension after the header
//   2 content length (2, big-endian): at most 4096 bytes after the extension
// Extension: tag (1), data length (1), data; the extension length is the data
// length + 2, or the package is bad. Tags: 5 heartbeat (no data), 7 heartbeat
// interval (4 bytes, big-endian seconds).
#pragma once

#include "datastruct/package.h"

const int FRAMING_HEADER_LENGTH = 4;
const int FRAMING_MAX_CONTENT = 4096;
const int FRAMING_MAX_EXTENSION = 127;
const unsigned char FRAMING_TAG_HEARTBEAT = 5;
const unsigned char FRAMING_TAG_INTERVAL = 7;

class CFramingPackage : public CPackage {
public:
    CFramingPackage();

    int GetActiveID() override { return m_chType; }
    // -1: more bytes needed; -2: content longer than 4096; -3: bad extension
    // length, or one that disagrees with the extension's data length.
    int ValidPackage() override;
    int MakePackage() override;

    void SetType(unsigned char chType) { m_chType = chType; }
    unsigned char GetType() const { return m_chType; }
    // An extension to send with the package; tag 0 sends none.
    void SetExtension(unsigned char chTag, unsigned char chDataLength, const void *pData);
    unsigned char GetTag() const { return m_chTag; }
    unsigned char GetDataLength() const { return m_chDataLength; }
    const unsigned char *GetExtensionData() const { return m_extensionData; }

private:
    unsigned char m_chType;
    unsigned char m_chTag;
    unsigned char m_chDataLength;
    unsigned char m_extensionData[FRAMING_MAX_EXTENSION];
};
