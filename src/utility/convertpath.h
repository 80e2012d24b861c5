// Opening files under paths given by the application, and making their
// directories. The three separator spellings the application may use ('\\',
// '/' and '$') all become the platform's own separator, so one flow path
// works on every platform.
#pragma once

#include <cstdio>

#include "platform/ospath.h"

// Writes the converted path into pszDest, which holds OS_MAX_PATH bytes.
// False, with pszDest emptied, when the path does not fit: a shortened path
// would name another file.
bool ConvertPath(char *pszDest, const char *pszPath);

// Converts the path and opens it with the given mode; null when it fails.
FILE *OpenConvertedFile(const char *pszPath, const char *pszMode);

// Makes every missing directory on the converted path up to its last
// separator: the path names a file, and its directory is made. True when that
// directory exists afterwards (a path without a separator needs none).
bool MakeDirectoriesOf(const char *pszPath);
