// A text package: zero-terminated text with no header, as a name server
// sends it. Used by the string protocol of the name-server session. A
// package is complete once its NUL has arrived, whatever bytes follow it; a
// text longer than MAX_LENGTH bytes is bad. Only the bytes inside the window
// are looked at.
#pragma once

#include "datastruct/package.h"

class CStringPackage : public CPackage {
public:
    static constexpr int MAX_LENGTH = 1024;

    int GetActiveID() override { return 0; }
    // The text's length including its NUL, and the window narrowed to it; -1
    // while no NUL has arrived; -2 when the window holds more than MAX_LENGTH
    // bytes and none of the first MAX_LENGTH is a NUL.
    int ValidPackage() override;
    // No header: nothing is written.
    int MakePackage() override { return 0; }
};
