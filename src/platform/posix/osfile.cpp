/*
 * Opens, maps and writes files through POSIX descriptors. A mapping is made from a stream's
 * descriptor and owned by the caller until OsUnmapFile, while OsWriteFileAt reaches the same file
 * by offset. Neither goes through the stream's buffer, so data still buffered in the stream is not
 * seen here.
 */
#include "platform/osfile.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

FILE *OsOpenFile(const char *pszPath, const char *pszMode) {
    return std::fopen(pszPath, (std::string(pszMode) + "e").c_str());  // e: O_CLOEXEC
}

struct OsFileMapping {
    char *m_pData;
    int m_nSize;
};

OsFileMapping *OsMapFile(FILE *pFile, int nSize) {
    if (pFile == nullptr || nSize <= 0) {
        return nullptr;
    }
    const int fd = fileno(pFile);
    struct stat info;
    // The size is checked first because mmap accepts a length beyond the end of the file, and
    // touching a page wholly past the end raises SIGBUS.
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < nSize) {
        return nullptr;
    }
    void *pData =
        mmap(nullptr, static_cast<size_t>(nSize), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pData == MAP_FAILED) {
        return nullptr;
    }
    return new OsFileMapping{static_cast<char *>(pData), nSize};
}

char *OsMappingData(OsFileMapping *pMapping) {
    return pMapping->m_pData;
}

void OsUnmapFile(OsFileMapping *pMapping) {
    if (pMapping == nullptr) {
        return;
    }
    munmap(pMapping->m_pData, static_cast<size_t>(pMapping->m_nSize));
    delete pMapping;
}

bool OsWriteFileAt(FILE *pFile, long long nOffset, const void *pData, int nLength) {
    if (pFile == nullptr || nOffset < 0 || nLength < 0) {
        return false;
    }
    const int fd = fileno(pFile);
    if (fd < 0) {
        return false;
    }
    const char *p = static_cast<const char *>(pData);
    size_t nLeft = static_cast<size_t>(nLength);
    off_t nAt = static_cast<off_t>(nOffset);
    // pwrite may stop short: if 10 of 17 bytes at offset 0 are written, the next round writes 7 at
    // offset 10.
    while (nLeft > 0) {
        const ssize_t n = pwrite(fd, p, nLeft, nAt);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            return false;
        }
        p += n;
        nLeft -= static_cast<size_t>(n);
        nAt += n;
    }
    return true;
}

bool OsCreateDirectory(const char *pszPath) {
    if (mkdir(pszPath, 0777) == 0) {
        return true;
    }
    struct stat info;
    // EEXIST also covers a plain file of that name, hence the look at its type.
    return errno == EEXIST && stat(pszPath, &info) == 0 && S_ISDIR(info.st_mode);
}
