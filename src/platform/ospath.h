// File path conventions of the platform.
#pragma once

#ifdef _WIN32
const char OS_PATH_SEPARATOR = '\\';
const int OS_MAX_PATH = 260;
#else
const char OS_PATH_SEPARATOR = '/';
const int OS_MAX_PATH = 4096;
#endif
