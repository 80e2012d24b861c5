#include "utility/convertpath.h"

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
    return std::fopen(szPath, pszMode);
}
