// A channel without a socket for the fuzz targets. CByteStream hands out the
// bytes of an input the way TCP may split them: in pieces whose sizes come
// from a seed (0: as many as are asked for). A CScriptedChannel reads from a
// stream, which outlives it, so that the channel of a later connection reads
// on where the last one stopped; it takes every byte written to it. Its id
// is no socket, so the layers that ask the system about it learn nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "network/channel.h"

class CByteStream {
public:
    CByteStream(const uint8_t *pData, size_t nSize, uint8_t nSplitSeed)
        : m_pData(pData),
          m_nSize(nSize),
          m_nPosition(0),
          m_nSplitSeed(nSplitSeed),
          m_nState(nSplitSeed) {}

    size_t Remaining() const { return m_nSize - m_nPosition; }

    // Up to nWanted bytes of the next piece into pBuffer; their number.
    int Take(int nWanted, char *pBuffer) {
        size_t nPiece = Remaining();
        if (m_nSplitSeed != 0) {
            m_nState = m_nState * 1103515245u + 12345u;
            nPiece = std::min<size_t>(nPiece, 1 + (m_nState >> 16) % (4u * m_nSplitSeed));
        }
        nPiece = std::min(nPiece, static_cast<size_t>(std::max(nWanted, 0)));
        if (nPiece > 0) {
            std::memcpy(pBuffer, m_pData + m_nPosition, nPiece);
        }
        m_nPosition += nPiece;
        return static_cast<int>(nPiece);
    }

private:
    const uint8_t *m_pData;
    size_t m_nSize;
    size_t m_nPosition;
    uint8_t m_nSplitSeed;
    uint32_t m_nState;
};

class CScriptedChannel : public CChannel {
public:
    explicit CScriptedChannel(CByteStream *pStream) : CChannel(-1), m_pStream(pStream) {}

protected:
    // 0 (would block) once the stream is used up: the peer went quiet.
    int ReadImp(int nSize, char *pBuffer) override { return m_pStream->Take(nSize, pBuffer); }
    int WriteImp(int nSize, const char * /*pBuffer*/) override { return nSize; }
    bool AvailableImp() override { return true; }
    bool DisconnectImp() override { return false; }
    bool CheckConnectionImp() override { return true; }

private:
    CByteStream *m_pStream;
};
