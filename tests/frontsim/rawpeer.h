// A raw loopback peer for the simulator's tests: a client that behaves as no
// library does (stays silent, trickles bytes, never reads), speaking HTTP or
// the front protocol by hand. Blocking socket; reads wait with a deadline.
#pragma once

#include <chrono>
#include <cstring>
#include <string>

#include "OvixFtdcUserApiStruct.h"
#include "ftdcprotocol/ftdcpackage.h"
#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "platform/ossocket.h"
#include "utility/bigendian.h"

class CRawPeer {
public:
    explicit CRawPeer(int nPort) : m_socket(OsCreateTcpSocket()) {
        unsigned int nLoopback = 0;
        OsParseIpv4("127.0.0.1", &nLoopback);
        m_bConnected = m_socket != OS_INVALID_SOCKET &&
                       OsConnect(m_socket, nLoopback, static_cast<unsigned short>(nPort)) == 0;
    }
    ~CRawPeer() {
        if (m_socket != OS_INVALID_SOCKET) {
            OsCloseSocket(m_socket);
        }
    }
    CRawPeer(const CRawPeer &) = delete;
    CRawPeer &operator=(const CRawPeer &) = delete;

    bool IsConnected() const { return m_bConnected; }
    OsSocket GetSocket() const { return m_socket; }

    bool Send(const std::string &sBytes) {
        for (size_t n = 0; n < sBytes.size();) {
            const int nSent =
                OsSend(m_socket, sBytes.data() + n, static_cast<int>(sBytes.size() - n));
            if (nSent <= 0) {
                return false;
            }
            n += static_cast<size_t>(nSent);
        }
        return true;
    }

    // Reads until the peer closes (true) or the time is up (false); what
    // came is in *pReceived when given.
    bool ReadUntilClosed(std::chrono::milliseconds timeout, std::string *pReceived = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        char buffer[65536];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            OsPollEntry entry = {m_socket, OS_POLL_READ, 0};
            if (OsPoll(&entry, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            const int nRead = OsRecv(m_socket, buffer, sizeof(buffer));
            if (nRead <= 0) {
                return true;
            }
            if (pReceived != nullptr) {
                pReceived->append(buffer, static_cast<size_t>(nRead));
            }
        }
    }

private:
    OsSocket m_socket;
    bool m_bConnected = false;
};

// One FTDC package as it travels: framing, compression and FTDC headers.
inline std::string FramedPackage(CFtdcPackage &package) {
    package.MakePackage();
    char *pCompress = package.Push(2);
    pCompress[0] = 1;  // the FTDC layer
    pCompress[1] = 0;  // as is
    const int nLength = package.Length();
    char *pFraming = package.Push(4);
    pFraming[0] = 2;  // the compression layer
    pFraming[1] = 0;
    StoreBigEndian(pFraming + 2, static_cast<uint16_t>(nLength));
    return std::string(package.Data(), static_cast<size_t>(package.Length()));
}

// A login request of broker 0001's user with its password.
inline std::string LoginWire(const char *pszUser, const char *pszPassword) {
    CFtdcPackage package;
    package.Allocate(4000, 1000);
    CFTDOvixReqUserLoginField login;
    std::memset(&login, 0, sizeof(login));
    std::strcpy(login.BrokerID, "0001");
    std::snprintf(login.UserID, sizeof(login.UserID), "%s", pszUser);
    std::snprintf(login.Password, sizeof(login.Password), "%s", pszPassword);
    package.PreparePackage(TID_ReqUserLogin, FTDC_CHAIN_LAST, 1);
    package.AddField(DescriptorOf<CFTDOvixReqUserLoginField>(), &login);
    return FramedPackage(package);
}

// A framing control package that asks the peer to send at least every
// nSeconds: a front then bears 3 x nSeconds + 4 s of silence.
inline std::string HeartbeatIntervalWire(unsigned int nSeconds) {
    std::string sWire = {0x00, 0x06, 0x00, 0x00, 0x07, 0x04, 0, 0, 0, 0};
    StoreBigEndian(&sWire[6], static_cast<uint32_t>(nSeconds));
    return sWire;
}

// A limit order of 1 lot of ab2701 that opens, good for the day.
inline CFTDOvixInputOrderField TestOrder(const char *pszInvestor, unsigned int nLocalId,
                                         char chDirection, double dPrice) {
    CFTDOvixInputOrderField order;
    std::memset(&order, 0, sizeof(order));
    std::strcpy(order.BrokerID, "0001");
    std::snprintf(order.InvestorID, sizeof(order.InvestorID), "%s", pszInvestor);
    std::strcpy(order.InstrumentID, "ab2701");
    std::snprintf(order.UserOrderLocalID, sizeof(order.UserOrderLocalID), "%u", nLocalId);
    order.OrderPriceType = '2';
    order.Direction = chDirection;
    order.OffsetFlag = '0';
    order.HedgeFlag = '1';
    order.LimitPrice = dPrice;
    order.Volume = 1;
    order.TimeCondition = '3';
    order.VolumeCondition = '1';
    return order;
}

// An order insertion of user u1 for investor 90001 (a buy at 4600, which
// rests) numbered nNumber on series 1.
inline std::string OrderWire(unsigned int nNumber) {
    CFtdcPackage package;
    package.Allocate(4000, 1000);
    const CFTDOvixInputOrderField order = TestOrder("90001", nNumber, '0', 4600);
    package.PreparePackage(TID_ReqOrderInsert, FTDC_CHAIN_LAST, 1);
    package.SetSequenceSeries(1);
    package.SetSequenceNumber(nNumber);
    package.SetRequestId(nNumber);
    package.AddField(DescriptorOf<CFTDOvixInputOrderField>(), &order);
    return FramedPackage(package);
}
