// Loopback TCP for the benchmarks: listeners for the fronts they play, and a
// bare ping-pong of two threads as the baseline that a round trip through the
// library is compared with in the same run.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/ossocket.h"
#include "utility/bigendian.h"

struct TLoopbackListener {
    OsSocket server;
    unsigned short nPort;
};

// A listener on 127.0.0.1 at a port the system assigns.
inline TLoopbackListener ListenOnLoopback() {
    unsigned int nLoopback = 0;
    OsParseIpv4("127.0.0.1", &nLoopback);
    TLoopbackListener listener = {OsCreateTcpSocket(), 0};
    OsBind(listener.server, nLoopback, 0);
    OsListen(listener.server, 1);
    OsGetSockName(listener.server, nullptr, &listener.nPort);
    return listener;
}

// A blocking client connected to the port on 127.0.0.1.
inline OsSocket ConnectToLoopback(unsigned short nPort) {
    unsigned int nLoopback = 0;
    OsParseIpv4("127.0.0.1", &nLoopback);
    const OsSocket client = OsCreateTcpSocket();
    OsConnect(client, nLoopback, nPort);
    return client;
}

// The value below which the fraction of the samples lies.
inline double Percentile(std::vector<double> samples, double dFraction) {
    const size_t n = static_cast<size_t>(static_cast<double>(samples.size() - 1) * dFraction);
    std::nth_element(samples.begin(), samples.begin() + static_cast<long>(n), samples.end());
    return samples[n];
}

// Microseconds of nCount round trips: nRequest bytes sent, nResponse bytes
// answered by a second thread, with a pause between round trips.
inline std::vector<double> PingPongRoundTrips(int nRequest, int nResponse, int nCount,
                                              std::chrono::microseconds pause) {
    const TLoopbackListener listener = ListenOnLoopback();
    const OsSocket client = ConnectToLoopback(listener.nPort);
    const OsSocket peer = OsAccept(listener.server, nullptr, nullptr);
    OsSetNoDelay(client);
    OsSetNoDelay(peer);
    auto receive = [](OsSocket socket, char *pBuffer, int nLength) {
        for (int n = 0; n < nLength;) {
            const int nRead = OsRecv(socket, pBuffer + n, nLength - n);
            if (nRead <= 0) {
                return;
            }
            n += nRead;
        }
    };
    std::thread echo([&] {
        std::vector<char> buffer(static_cast<size_t>(std::max(nRequest, nResponse)));
        for (int i = 0; i < nCount; i++) {
            receive(peer, buffer.data(), nRequest);
            OsSend(peer, buffer.data(), nResponse);
        }
    });
    std::vector<char> buffer(static_cast<size_t>(std::max(nRequest, nResponse)));
    std::vector<double> samples;
    for (int i = 0; i < nCount; i++) {
        const auto start = std::chrono::steady_clock::now();
        OsSend(client, buffer.data(), nRequest);
        receive(client, buffer.data(), nResponse);
        samples.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        std::this_thread::sleep_for(pause);
    }
    echo.join();
    OsCloseSocket(client);
    OsCloseSocket(peer);
    OsCloseSocket(listener.server);
    return samples;
}

// A front that accepts one connection and writes nCount packages as fast as
// the client reads, one package of each series in turn, each series numbered
// from 1: each nPackageSize bytes on the wire (framing, compression, FTDC
// header, one field frame of zeroes), from pre-encoded chunks whose series and
// numbers are patched. Returns when the client closes.
inline void WriteSeriesBurst(OsSocket server, int nCount, int nPackageSize,
                             const std::vector<uint16_t> &series, uint32_t nTid, uint16_t wFid) {
    const OsSocket peer = OsAccept(server, nullptr, nullptr);
    const int CHUNK = 1000;
    std::vector<char> chunk(static_cast<size_t>(nPackageSize) * CHUNK, 0);
    for (int i = 0; i < CHUNK; i++) {
        char *p = chunk.data() + i * nPackageSize;
        p[0] = 2;  // framing: for the compression layer
        StoreBigEndian(p + 2, static_cast<uint16_t>(nPackageSize - 4));
        p[4] = 1;  // compression: for the FTDC layer, plain
        p[6] = 1;
        p[7] = 'L';
        StoreBigEndian(p + 10, nTid);
        StoreBigEndian(p + 18, static_cast<uint16_t>(1));
        StoreBigEndian(p + 20, static_cast<uint16_t>(nPackageSize - 26));
        StoreBigEndian(p + 26, wFid);
        StoreBigEndian(p + 28, static_cast<uint16_t>(nPackageSize - 30));
    }
    const int nSeries = static_cast<int>(series.size());
    for (int nBase = 0; nBase < nCount; nBase += CHUNK) {
        for (int i = 0; i < CHUNK; i++) {
            char *p = chunk.data() + i * nPackageSize;
            StoreBigEndian(p + 8, series[static_cast<size_t>((nBase + i) % nSeries)]);
            StoreBigEndian(p + 14, static_cast<uint32_t>((nBase + i) / nSeries + 1));
        }
        for (size_t nSent = 0; nSent < chunk.size();) {
            const int n =
                OsSend(peer, chunk.data() + nSent, static_cast<int>(chunk.size() - nSent));
            if (n <= 0) {
                OsCloseSocket(peer);
                return;
            }
            nSent += static_cast<size_t>(n);
        }
    }
    char chByte;
    while (OsRecv(peer, &chByte, 1) > 0) {
    }
    OsCloseSocket(peer);
}
