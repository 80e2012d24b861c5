// ovix-benchfront: the fronts of the trader API benchmark as a program, for
// the Python benchmark (python/bench/bench.py) to measure the binding against
// the same fronts as the C++ benchmark: "roundtrip" answers every order at
// once, "replay N" writes N private-topic order returns to the client that
// connects. Prints "port P" and serves until standard input ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "orderfronts.h"

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "roundtrip") == 0) {
        CFrontSimulator front;
        if (!front.Start()) {
            return 1;
        }
        AnswerOrdersAtOnce(front);
        std::printf("port %d\n", front.GetPort());
        std::fflush(stdout);
        std::string sLine;
        while (std::getline(std::cin, sLine)) {
        }
        front.Stop();
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "replay") == 0) {
        const TLoopbackListener listener = ListenOnLoopback();
        std::printf("port %d\n", listener.nPort);
        std::fflush(stdout);
        std::thread(WriteOrderReturns, listener.server, std::atoi(argv[2])).detach();
        std::string sLine;
        while (std::getline(std::cin, sLine)) {
        }
        return 0;  // the writer may still wait for a client: the process ends it
    }
    std::fprintf(stderr, "usage: ovix-benchfront roundtrip | replay COUNT\n");
    return 2;
}
