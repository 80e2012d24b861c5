// Text into the fixed character arrays of the protocol's records: always
// zero-terminated, cut to fit. Used by the simulator's exchange and server.
#pragma once

#include <cstdio>
#include <string>

template <size_t N>
void CopyText(char (&szTo)[N], const std::string &sFrom) {
    std::snprintf(szTo, N, "%s", sFrom.c_str());
}
