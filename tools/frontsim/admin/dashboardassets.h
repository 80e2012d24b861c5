// The dashboard's files, compiled into the program from admin/page/ at build
// time (embedassets.cmake writes them as byte arrays), so that the page
// needs no network and no files beside the program.
#pragma once

#include <cstddef>

struct TDashboardAsset {
    const char *pszPath;  // where it is served
    const char *pszType;  // its content type
    const unsigned char *pData;
    size_t nSize;
};

// The page served at /, with the mark {{TOKEN}} where the run's token goes.
extern const TDashboardAsset DASHBOARD_PAGE;
// Its script, style and icon.
extern const TDashboardAsset DASHBOARD_ASSETS[];
extern const size_t DASHBOARD_ASSET_COUNT;
