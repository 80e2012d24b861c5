// The version the trader API reports, and that the login names as the
// interface product.
#pragma once

const int API_MAJOR_VERSION = 1;
const int API_MINOR_VERSION = 23;
const char API_VERSION_TEXT[] = "Win32 QueloAPI v1.23 L300";
