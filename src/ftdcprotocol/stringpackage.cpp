#include "ftdcprotocol/stringpackage.h"

#include <cstring>

int CStringPackage::ValidPackage() {
    const int nLength = Length();
    if (nLength <= 0) {
        return -1;
    }
    // A text ends at its NUL, whatever follows it in the same read: only the
    // first MAX_LENGTH bytes can hold the end of a text that is not too long.
    const int nSearched = nLength < MAX_LENGTH ? nLength : MAX_LENGTH;
    const void *pNul = std::memchr(Data(), '\0', static_cast<size_t>(nSearched));
    if (pNul == nullptr) {
        return nLength > MAX_LENGTH ? -2 : -1;
    }
    const int nTextLength = static_cast<int>(static_cast<const char *>(pNul) - Data()) + 1;
    Truncate(nTextLength);
    return nTextLength;
}
