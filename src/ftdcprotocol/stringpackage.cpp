#include "ftdcprotocol/stringpackage.h"

#include <cstring>

int CStringPackage::ValidPackage() {
    const int nLength = Length();
    if (nLength > MAX_LENGTH) {
        return -2;
    }
    if (nLength <= 0) {
        return -1;
    }
    const void *pNul = std::memchr(Data(), '\0', static_cast<size_t>(nLength));
    if (pNul == nullptr) {
        return -1;
    }
    const int nTextLength = static_cast<int>(static_cast<const char *>(pNul) - Data()) + 1;
    Truncate(nTextLength);
    return nTextLength;
}
