// Records as JSON objects, and records filled member by member from text:
// one function of each kind per record type, made from the record list of
// OvixFtdcUserApiFields.h. Texts and chars are shown as GbkToTreeText gives
// them (a JSON line is dumped through WithByteEscapes). Password members are
// always shown as "***"; a double holding the largest finite double (no
// value) is shown as null.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "OvixFtdcUserApiStruct.h"

// What SetMember did.
enum class ESetMember {
    SET,             // the member holds the value
    UNKNOWN_MEMBER,  // the record has no member of that name
    BAD_VALUE        // too long for the member, or not a number, or not one byte
};

// SetMember takes the member's bytes: GBK for a text or a char (see
// gbktext.h), ASCII digits for a number.

#define OVIX_FIELD_BEGIN(name, fid, size, description)                               \
    nlohmann::json ToJson(const CFTDOvix##name##Field &record);                      \
    ESetMember SetMember(CFTDOvix##name##Field *pRecord, const std::string &sMember, \
                         const std::string &sValue);
#define OVIX_TEXT(member, n)
#define OVIX_CHAR(member)
#define OVIX_INT(member)
#define OVIX_DOUBLE(member)
#define OVIX_FIELD_END
#include "OvixFtdcUserApiFields.h"
#undef OVIX_FIELD_BEGIN
#undef OVIX_TEXT
#undef OVIX_CHAR
#undef OVIX_INT
#undef OVIX_DOUBLE
#undef OVIX_FIELD_END

// A record, or null when the callback passed none.
template <typename TRecord>
nlohmann::json ToJsonOrNull(const TRecord *pRecord) {
    return pRecord != nullptr ? ToJson(*pRecord) : nlohmann::json();
}
