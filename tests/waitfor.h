// Waiting on a condition with a deadline, for tests that cross threads.
#pragma once

#include <chrono>
#include <thread>

// Polls the predicate every millisecond until it holds or the time is up;
// returns its last value.
template <class TPredicate>
bool WaitFor(TPredicate predicate, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return predicate();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
