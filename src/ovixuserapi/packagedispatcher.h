// The end of every received FTDC package: the engine's dispatch, which picks
// a handler by TID and calls the callbacks. Topic receivers hand their
// packages to it with their series as the topic, and the packages they had to
// drop to the response log. Worker thread only.
#pragma once

class CFtdcPackage;

class CPackageDispatcher {
public:
    virtual void Dispatch(CFtdcPackage *pPackage, int nTopic) = 0;
    // A package of the topic that was dropped because nExpected was awaited.
    virtual void LogDroppedPackage(const CFtdcPackage *pPackage, int nTopic,
                                   long long nExpected) = 0;
    virtual ~CPackageDispatcher() {}
};
