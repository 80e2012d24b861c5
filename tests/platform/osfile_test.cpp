// The files the library opens: a stream whose descriptor child processes do
// not inherit, on both halves of the platform layer.
#include "platform/osfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#endif

#include "ovixuserapi/flowdir.h"

namespace {

bool IsInherited(FILE *pFile) {
#ifdef _WIN32
    DWORD nFlags = 0;
    const HANDLE hFile = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(pFile)));
    return GetHandleInformation(hFile, &nFlags) && (nFlags & HANDLE_FLAG_INHERIT) != 0;
#else
    return (fcntl(fileno(pFile), F_GETFD) & FD_CLOEXEC) == 0;
#endif
}

TEST(OsFileTest, OpenedStreamsAreNotInheritedByChildProcesses) {
    const CFlowDirectory dir;
    for (const char *pszMode : {"ab", "w+b", "r+b", "rb"}) {
        SCOPED_TRACE(pszMode);
        FILE *pFile = OsOpenFile(dir.File("file").c_str(), pszMode);
        ASSERT_NE(nullptr, pFile);
        EXPECT_FALSE(IsInherited(pFile));
        std::fclose(pFile);
    }
    EXPECT_EQ(nullptr, OsOpenFile(dir.File("no/such/dir/file").c_str(), "ab"));
}

}  // namespace
