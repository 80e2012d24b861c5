// Compiled as C++98 and as C++17 with -Werror: the public headers must stand
// on their own and raise no warning in an application's build.
#include "OvixFtdcTraderApi.h"
#include "OvixFtdcReasons.h"
#include "OvixFtdcUserApiCodes.h"
#include "OvixFtdcUserApiStruct.h"

// A second time, in another block so that include sorting keeps it: the
// include guards must hold.
#include "OvixFtdcTraderApi.h"
#include "OvixFtdcReasons.h"
#include "OvixFtdcUserApiCodes.h"
#include "OvixFtdcUserApiStruct.h"
