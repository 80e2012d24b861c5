// The files under the flow path. Small files rewritten in place at a high
// rate (the topic count files): a read-write shared mapping of the head of a
// file, and a positioned write for when there is none. Both work on a file
// already opened as a C stream and use its descriptor, never its buffer or
// position; a byte stored into the mapping is in the file at once, with no
// further call, and outlives the process. And the opening of every file the
// library keeps open, and the making of a directory.
#pragma once

#include <cstdio>

struct OsFileMapping;

// fopen with the same modes, and a descriptor that child processes do not
// inherit. Null when the file cannot be opened.
FILE *OsOpenFile(const char *pszPath, const char *pszMode);

// Maps the first nSize bytes of the stream's file read-write and shared. Null
// when nSize is not positive, the file holds fewer than nSize bytes (a mapping
// never grows a file) or the system refuses. The stream must be open for
// reading and writing and stay open until the mapping is released.
OsFileMapping *OsMapFile(FILE *pFile, int nSize);
char *OsMappingData(OsFileMapping *pMapping);
void OsUnmapFile(OsFileMapping *pMapping);

// Writes nLength bytes at byte nOffset of the stream's file; true when all
// were written.
bool OsWriteFileAt(FILE *pFile, long long nOffset, const void *pData, int nLength);

// Makes one directory (its parent must exist). True when the path names a
// directory afterwards, made now or before; false when it cannot be made or
// something other than a directory has that name.
bool OsCreateDirectory(const char *pszPath);
