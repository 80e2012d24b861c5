/*
 * Opens, maps and writes files through the Windows handle beneath a C stream. HandleOf fetches
 * that handle, and a null from it makes mapping and writing fail early. The handle stays the
 * stream's property and is not closed here, whereas a mapping owns its view and its mapping object
 * until OsUnmapFile releases both.
 */
#include "platform/osfile.h"

#include <io.h>
#include <windows.h>

struct OsFileMapping {
    HANDLE m_hMapping;
    char *m_pData;
};

// The system handle under the stream's descriptor, or null.
static HANDLE HandleOf(FILE *pFile) {
    const int fd = pFile != nullptr ? _fileno(pFile) : -1;
    if (fd < 0) {
        return nullptr;
    }
    const HANDLE hFile = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return hFile == INVALID_HANDLE_VALUE ? nullptr : hFile;
}

FILE *OsOpenFile(const char *pszPath, const char *pszMode) {
    FILE *pFile = std::fopen(pszPath, pszMode);
    // A failed open needs no branch of its own: HandleOf turns the null stream into a null handle,
    // and null is returned.
    const HANDLE hFile = HandleOf(pFile);
    if (hFile != nullptr) {
        SetHandleInformation(hFile, HANDLE_FLAG_INHERIT, 0);
    }
    return pFile;
}

OsFileMapping *OsMapFile(FILE *pFile, int nSize) {
    const HANDLE hFile = HandleOf(pFile);
    LARGE_INTEGER size;
    // Pipes and consoles are refused by the disk check, as they have no size to map.
    if (hFile == nullptr || nSize <= 0 || GetFileType(hFile) != FILE_TYPE_DISK ||
        !GetFileSizeEx(hFile, &size) || size.QuadPart < nSize) {
        return nullptr;
    }
    // A mapping object of exactly nSize bytes: the file is long enough, so
    // the system never extends it.
    const HANDLE hMapping =
        CreateFileMappingA(hFile, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(nSize), nullptr);
    if (hMapping == nullptr) {
        return nullptr;
    }
    void *pData = MapViewOfFile(hMapping, FILE_MAP_WRITE, 0, 0, static_cast<SIZE_T>(nSize));
    if (pData == nullptr) {
        // Without a view there is no OsFileMapping to own the mapping object, so it is closed
        // here.
        CloseHandle(hMapping);
        return nullptr;
    }
    return new OsFileMapping{hMapping, static_cast<char *>(pData)};
}

char *OsMappingData(OsFileMapping *pMapping) {
    return pMapping->m_pData;
}

void OsUnmapFile(OsFileMapping *pMapping) {
    if (pMapping == nullptr) {
        return;
    }
    UnmapViewOfFile(pMapping->m_pData);
    CloseHandle(pMapping->m_hMapping);
    delete pMapping;
}

bool OsWriteFileAt(FILE *pFile, long long nOffset, const void *pData, int nLength) {
    const HANDLE hFile = HandleOf(pFile);
    if (hFile == nullptr || nOffset < 0 || nLength < 0) {
        return false;
    }
    // A positioned write moves the handle's file pointer; it is put back so
    // that the stream's next read or write lands where the stream expects.
    LARGE_INTEGER zero = {};
    LARGE_INTEGER position;
    // Moving by zero from the current position changes nothing and only reports where the pointer
    // stands.
    if (!SetFilePointerEx(hFile, zero, &position, FILE_CURRENT)) {
        return false;
    }
    const char *p = static_cast<const char *>(pData);
    unsigned long long nAt = static_cast<unsigned long long>(nOffset);
    int nLeft = nLength;
    bool bWritten = true;
    while (nLeft > 0) {
        // On a handle opened for synchronous use, the OVERLAPPED only carries the offset, split
        // into 32-bit halves: 0x100000005 becomes Offset 5 and OffsetHigh 1.
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(nAt);
        at.OffsetHigh = static_cast<DWORD>(nAt >> 32);
        DWORD nDone = 0;
        if (!WriteFile(hFile, p, static_cast<DWORD>(nLeft), &nDone, &at) || nDone == 0) {
            bWritten = false;
            break;
        }
        p += nDone;
        nLeft -= static_cast<int>(nDone);
        nAt += nDone;
    }
    // A failed write leaves the loop by break rather than returning, so the pointer is put back in
    // that case too.
    SetFilePointerEx(hFile, position, nullptr, FILE_BEGIN);
    return bWritten;
}

bool OsCreateDirectory(const char *pszPath) {
    if (CreateDirectoryA(pszPath, nullptr)) {
        return true;
    }
    const DWORD nAttributes = GetFileAttributesA(pszPath);
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so it must be ruled
    // out before that bit is tested.
    return nAttributes != INVALID_FILE_ATTRIBUTES && (nAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
