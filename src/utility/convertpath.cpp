#include "utility/convertpath.h"

#include "platform/osfile.h"

bool ConvertPath(char *pszDest, const char *pszPath) {
    int i = 0;
    for (; pszPath[i] != '\0'; i++) {
        if (i == OS_MAX_PATH - 1) {
            pszDest[0] = '\0';
            return false;
        }
        const char c = pszPath[i];
        pszDest[i] = (c == '\\' || c == '/' || c == '$') ? OS_PATH_SEPARATOR : c;
    }
    pszDest[i] = '\0';
    return true;
}

FILE *OpenConvertedFile(const char *pszPath, const char *pszMode) {
    char szPath[OS_MAX_PATH];
    if (!ConvertPath(szPath, pszPath) || szPath[0] == '\0') {
        return nullptr;
    }
    return OsOpenFile(szPath, pszMode);
}

bool MakeDirectoriesOf(const char *pszPath) {
    char szPath[OS_MAX_PATH];
    if (!ConvertPath(szPath, pszPath)) {
        return false;
    }
    // Every leading directory is tried, the made or existing ones and the
    // ones the system will not make (a drive or a share name): only the last,
    // the file's own directory, decides.
    bool bMade = true;
    for (int i = 1; szPath[i] != '\0'; i++) {
        if (szPath[i] == OS_PATH_SEPARATOR) {
            szPath[i] = '\0';
            bMade = OsCreateDirectory(szPath);
            szPath[i] = OS_PATH_SEPARATOR;
        }
    }
    return bMade;
}
