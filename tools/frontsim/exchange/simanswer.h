// What the exchange answers one request with, and who sent it. The front
// server hands the exchange a TSimLogin with each decoded request and sends
// the TSimAnswer back, split into chains when long. Plain values, one thread.
#pragma once

#include <string>
#include <vector>

#include "OvixFtdcUserApiStruct.h"

class CFieldDescriptor;

// The answer to one request: records of one type and the response
// information. The front server splits long answers into chains.
struct TSimAnswer {
    const CFieldDescriptor *pType = nullptr;
    std::vector<char> records;  // whole records, back to back
    CFTDOvixRspInfoField info;

    void Start(const CFieldDescriptor *pRecordType);
    void Add(const void *pRecord);
    void Fail(int nErrorId);
    int GetCount() const;
};

// Who sent a request: the broker and user of its session's login.
struct TSimLogin {
    std::string sBroker;
    std::string sUser;
    std::string Key() const { return sBroker + "/" + sUser; }
};
