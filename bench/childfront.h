// A front in a child process made by fork, for the benchmarks that measure the
// library against a peer that does not share the client's process: the child
// starts its listeners, sends their two ports up a pipe and serves until the
// parent closes the stop pipe (at the parent's end of the object).
// Linux only.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

class CChildFront {
public:
    // What the child's body gets: where its ports go, and the wait for the end.
    class CChildSide {
    public:
        CChildSide(int nPortPipe, int nStopPipe) : m_nPortPipe(nPortPipe), m_nStopPipe(nStopPipe) {}
        // False when the parent cannot be told.
        bool SendPorts(int nFirst, int nSecond) const {
            const int ports[2] = {nFirst, nSecond};
            return write(m_nPortPipe, ports, sizeof(ports)) == sizeof(ports);
        }
        // Returns when the parent ends the run.
        void WaitForStop() const {
            char chByte;
            while (read(m_nStopPipe, &chByte, 1) > 0) {
            }
        }

    private:
        int m_nPortPipe;
        int m_nStopPipe;
    };

    CChildFront() = default;
    CChildFront(const CChildFront &) = delete;
    CChildFront &operator=(const CChildFront &) = delete;
    // Stops the child and waits for it.
    ~CChildFront() {
        if (m_child > 0) {
            close(m_nStopPipe);
            waitpid(m_child, nullptr, 0);
        }
    }

    // Forks a child that runs body(const CChildSide &) and then ends at once
    // (no destructors run in it); true once the child has sent its ports.
    template <class TBody>
    bool Start(TBody body) {
        int portPipe[2];
        int stopPipe[2];
        if (pipe(portPipe) != 0 || pipe(stopPipe) != 0) {
            return false;
        }
        m_child = fork();
        if (m_child == 0) {
            close(stopPipe[1]);
            body(CChildSide(portPipe[1], stopPipe[0]));
            _exit(0);
        }
        close(stopPipe[0]);
        close(portPipe[1]);
        m_nStopPipe = stopPipe[1];
        const bool bPorts = read(portPipe[0], m_ports, sizeof(m_ports)) == sizeof(m_ports);
        close(portPipe[0]);
        return m_child > 0 && bPorts;
    }
    // The first or second port the child sent.
    unsigned short GetPort(int nIndex) const {
        return static_cast<unsigned short>(m_ports[nIndex]);
    }

private:
    pid_t m_child = -1;
    int m_nStopPipe = -1;
    int m_ports[2] = {0, 0};
};
