// The compression package. Header, 2 bytes: type (the active id of the upper
// layer; 1 for the FTDC layer), method (0 plain, 3 zero-run encoded; other
// values are taken as plain). The framing layer below has delimited it.
#pragma once

#include "datastruct/package.h"

const unsigned char COMPRESS_METHOD_NONE = 0;
const unsigned char COMPRESS_METHOD_ZERO_RUN = 3;

class CCompressPackage : public CPackage {
public:
    CCompressPackage() : m_chType(0), m_chMethod(COMPRESS_METHOD_NONE) {}

    int GetActiveID() override { return m_chType; }
    int ValidPackage() override;
    int MakePackage() override;

    void SetType(unsigned char chType) { m_chType = chType; }
    unsigned char GetType() const { return m_chType; }
    void SetMethod(unsigned char chMethod) { m_chMethod = chMethod; }
    unsigned char GetMethod() const { return m_chMethod; }

private:
    unsigned char m_chType;
    unsigned char m_chMethod;
};
