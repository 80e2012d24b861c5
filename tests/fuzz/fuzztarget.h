// What every fuzz target under tests/fuzz/ shares. Each target defines
// LLVMFuzzerTestOneInput, which libFuzzer calls with every input, and is
// built twice: for libFuzzer with clang (make fuzz) and with the regular
// compiler as a runner over its saved inputs in corpus/<target>/
// (regressionmain.cpp, part of the test suite). A broken property ends the
// process through FUZZ_CHECK, which both builds report as a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize);

#define FUZZ_CHECK(condition)                                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)
