// The end of every received FTDC package: the engine's dispatch, which picks
// a handler by TID and calls the callbacks. Topic receivers hand their
// packages to it with their series as the topic. Worker thread only.
#pragma once

class CFtdcPackage;

class CPackageDispatcher {
public:
    virtual void Dispatch(CFtdcPackage *pPackage, int nTopic) = 0;
    virtual ~CPackageDispatcher() {}
};
