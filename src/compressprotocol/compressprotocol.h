// The compression layer: decodes zero-run encoded content coming up, and
// encodes outgoing content for the upper layers listed in its table (none in
// the client library, which always sends plain). Content the codec refuses is
// a bad package (0xA001). Runs on the session's reactor thread.
#pragma once

#include <utility>
#include <vector>

#include "channelprotocol/protocol.h"
#include "compressprotocol/compresspackage.h"

class CCompressProtocol : public CProtocol {
public:
    static const int WORK_SIZE = 8192;
    static const int WORK_HEAD_ROOM = 256;

    explicit CCompressProtocol(CReactor *pReactor);

    int OnRecvPackage(CPackage *pPackage) override;
    int Send(CPackage *pPackage, CProtocol *pUpper) override;
    // Packages of the upper layer nActiveId are sent with the method.
    void AddCompressMethod(unsigned char chMethod, int nActiveId);

private:
    CCompressPackage m_work;
    std::vector<std::pair<unsigned char, int>> m_methods;  // method, active id
};
