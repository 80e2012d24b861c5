/*
 * Guards a concrete stream's I/O with one connected flag. Once the flag is false, no method here
 * sets it again, and the Imp methods are no longer reached.
 */
#include "network/channel.h"

CChannel::CChannel(int nId) : m_bConnected(true), m_nId(nId) {}

CChannel::~CChannel() = default;

const char *CChannel::GetRemoteName() const {
    return "";
}

const char *CChannel::GetLocalName() const {
    return "";
}

const char *CChannel::GetRemoteCommonName() const {
    return nullptr;
}

int CChannel::GetId() const {
    return m_nId;
}

bool CChannel::HasHeldInput() const {
    return false;
}

int CChannel::Read(int nSize, char *pBuffer) {
    if (!m_bConnected) {
        return -1;
    }
    // A -1 from ReadImp leaves the flag set; only Disconnect and CheckConnection change it.
    return ReadImp(nSize, pBuffer);
}

int CChannel::Write(int nSize, const char *pBuffer) {
    if (!m_bConnected) {
        return -1;
    }
    return WriteImp(nSize, pBuffer);
}

bool CChannel::Available() {
    return m_bConnected && AvailableImp();
}

bool CChannel::Disconnect() {
    if (!m_bConnected) {
        return false;
    }
    // DisconnectImp returns the new state, so false means closed.
    m_bConnected = DisconnectImp();
    return m_bConnected;
}

bool CChannel::CheckConnection() {
    if (!m_bConnected) {
        return false;
    }
    m_bConnected = CheckConnectionImp();
    return m_bConnected;
}
