// Loopback TCP for the benchmarks: listeners for the fronts they play, and a
// bare ping-pong of two threads as the baseline that a round trip through the
// library is compared with in the same run.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/ossocket.h"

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
