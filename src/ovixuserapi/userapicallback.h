// The engine's callback interface: the application's 43 callbacks plus the
// six that the trader facade receives and drops (forced exits, the user query
// and market data), expanded from callbacklist.h. Every operation has an empty
// default body. Called on the worker thread only, one call at a time.
#pragma once

#include "OvixFtdcUserApiStruct.h"

class CUserApiCallback {
public:
    virtual ~CUserApiCallback() {}

#define OVIX_CALLBACK(name, parameters, arguments) \
    virtual void name parameters {                 \
        Unused arguments;                          \
    }
#define OVIX_ENGINE_CALLBACK OVIX_CALLBACK
#include "callbacklist.h"
#undef OVIX_CALLBACK
#undef OVIX_ENGINE_CALLBACK

private:
    template <class... TValues>
    static void Unused(const TValues &...) {}
};
