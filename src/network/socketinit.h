// Starts the operating system's socket library when the library is loaded,
// through one static object of this class; nothing is done at unload.
// Failing to start it is fatal.
#pragma once

class CSocketInit {
public:
    CSocketInit();
    CSocketInit(const CSocketInit &) = delete;
    CSocketInit &operator=(const CSocketInit &) = delete;
};
