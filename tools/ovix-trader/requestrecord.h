// A request's record for the operator tool: zeroed, then the session's
// defaults (broker, user, investor: only for records with such a member),
// then the operator's --set Member=Value pairs, which must all name a member
// of the record and fit it. Defaults are the operator's UTF-8, converted to
// GBK; --set values are read as SetValueToGbk reads them.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "OvixFtdcTraderApi.h"
#include "gbktext.h"
#include "recordjson.h"

typedef std::vector<std::pair<std::string, std::string>> TMemberValues;
// Sends a filled request: the API object and the request id, to the result.
typedef std::function<int(COvixFtdcTraderApi *, int)> TSender;

template <typename TRecord>
bool FillRecord(TRecord *pRecord, const TMemberValues &defaults,
                const std::vector<std::string> &sets, std::string *pError) {
    std::memset(pRecord, 0, sizeof(*pRecord));
    std::string sBytes;
    for (const auto &value : defaults) {
        if (value.second.empty()) {
            continue;
        }
        sBytes.clear();
        if (!Utf8ToGbk(value.second, &sBytes, pError) ||
            SetMember(pRecord, value.first, sBytes) == ESetMember::BAD_VALUE) {
            *pError = "'" + value.second + "' does not fit " + value.first;
            return false;
        }
    }
    for (const std::string &sSet : sets) {
        const size_t nEquals = sSet.find('=');
        if (nEquals == std::string::npos) {
            *pError = "--set '" + sSet + "' is not Member=Value";
            return false;
        }
        const std::string sMember = sSet.substr(0, nEquals);
        sBytes.clear();
        if (!SetValueToGbk(sSet.substr(nEquals + 1), &sBytes, pError)) {
            *pError = "--set '" + sSet + "': " + *pError;
            return false;
        }
        switch (SetMember(pRecord, sMember, sBytes)) {
            case ESetMember::SET:
                break;
            case ESetMember::UNKNOWN_MEMBER:
                *pError = "the record has no member " + sMember;
                return false;
            case ESetMember::BAD_VALUE:
                *pError = "--set '" + sSet + "': the value does not fit " + sMember;
                return false;
        }
    }
    return true;
}

// A sender of the record through the request operation given.
template <typename TRecord>
TSender SenderOf(int (COvixFtdcTraderApi::*pRequest)(TRecord *, int), const TRecord &record) {
    return [pRequest, copy = record](COvixFtdcTraderApi *pApi, int nRequestId) mutable {
        return (pApi->*pRequest)(&copy, nRequestId);
    };
}

// Fills a record of the request's type and makes its sender.
template <typename TRecord>
bool MakeRequest(int (COvixFtdcTraderApi::*pRequest)(TRecord *, int), const TMemberValues &defaults,
                 const std::vector<std::string> &sets, TSender *pSender, std::string *pError) {
    TRecord record;
    if (!FillRecord(&record, defaults, sets, pError)) {
        return false;
    }
    *pSender = SenderOf(pRequest, record);
    return true;
}
