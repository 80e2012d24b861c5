/*
 * Turns FTDC records into JSON objects and fills them member by member from text. Small helpers
 * convert single members. OvixFtdcUserApiFields.h is then included twice with different OVIX_
 * macros, so its record list becomes first a ToJson and then a SetMember overload for each record.
 * SetMember checks a value before it writes, so a refused value leaves the member as it was.
 */
#include "recordjson.h"

#include <cerrno>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gbktext.h"

namespace {

// Matched by exact name: a password member added to the record list under another name would be
// printed in clear until it is listed here.
bool IsSecret(const char *pszMember) {
    return std::strcmp(pszMember, "Password") == 0 || std::strcmp(pszMember, "OldPassword") == 0 ||
           std::strcmp(pszMember, "NewPassword") == 0;
}

void PutText(nlohmann::json &object, const char *pszMember, const char *pText, size_t nSize) {
    // strnlen stops at nSize, since a text that fills its whole array may have no closing NUL.
    const std::string sText = GbkToTreeText(pText, strnlen(pText, nSize));
    object[pszMember] = IsSecret(pszMember) && !sText.empty() ? std::string("***") : sText;
}

void PutChar(nlohmann::json &object, const char *pszMember, char ch) {
    object[pszMember] = ch == '\0' ? std::string() : GbkToTreeText(&ch, 1);
}

void PutDouble(nlohmann::json &object, const char *pszMember, double d) {
    object[pszMember] = d == DBL_MAX ? nlohmann::json() : nlohmann::json(d);
}

ESetMember SetText(char *pText, size_t nSize, const std::string &sValue) {
    // The closing NUL must fit too: an array of 9 takes at most 8 bytes.
    if (sValue.size() >= nSize || sValue.find('\0') != std::string::npos) {
        return ESetMember::BAD_VALUE;
    }
    // Clears the whole array, so nothing of a longer earlier text stays behind the new one.
    std::memset(pText, 0, nSize);
    std::memcpy(pText, sValue.data(), sValue.size());
    return ESetMember::SET;
}

ESetMember SetChar(char *pChar, const std::string &sValue) {
    if (sValue.size() != 1) {
        return ESetMember::BAD_VALUE;
    }
    *pChar = sValue[0];
    return ESetMember::SET;
}

ESetMember SetInt(int *pInt, const std::string &sValue) {
    char *pEnd = nullptr;
    errno = 0;
    const long nValue = std::strtol(sValue.c_str(), &pEnd, 10);
    // An empty value also leaves pEnd at a NUL, hence its own test. 2147483648 fits a 64-bit long
    // without setting errno, so the range is compared as well.
    if (sValue.empty() || *pEnd != '\0' || errno != 0 || nValue < INT32_MIN || nValue > INT32_MAX) {
        return ESetMember::BAD_VALUE;
    }
    *pInt = static_cast<int>(nValue);
    return ESetMember::SET;
}

ESetMember SetDouble(double *pDouble, const std::string &sValue) {
    char *pEnd = nullptr;
    // strtod does not clear errno, so an old error would otherwise refuse a good value.
    errno = 0;
    const double dValue = std::strtod(sValue.c_str(), &pEnd);
    if (sValue.empty() || *pEnd != '\0' || errno != 0) {
        return ESetMember::BAD_VALUE;
    }
    *pDouble = dValue;
    return ESetMember::SET;
}

}  // namespace

#define OVIX_FIELD_BEGIN(name, fid, size, description)           \
    nlohmann::json ToJson(const CFTDOvix##name##Field &record) { \
        nlohmann::json object = nlohmann::json::object();
#define OVIX_TEXT(member, n) PutText(object, #member, record.member, n);
#define OVIX_CHAR(member) PutChar(object, #member, record.member);
#define OVIX_INT(member) object[#member] = record.member;
#define OVIX_DOUBLE(member) PutDouble(object, #member, record.member);
#define OVIX_FIELD_END \
    return object;     \
    }
#include "OvixFtdcUserApiFields.h"
#undef OVIX_FIELD_BEGIN
#undef OVIX_TEXT
#undef OVIX_CHAR
#undef OVIX_INT
#undef OVIX_DOUBLE
#undef OVIX_FIELD_END

// Names compare with case; a name that matches no test falls through to UNKNOWN_MEMBER.
#define OVIX_FIELD_BEGIN(name, fid, size, description)                               \
    ESetMember SetMember(CFTDOvix##name##Field *pRecord, const std::string &sMember, \
                         const std::string &sValue) {
#define OVIX_TEXT(member, n) \
    if (sMember == #member)  \
        return SetText(pRecord->member, n, sValue);
#define OVIX_CHAR(member)   \
    if (sMember == #member) \
        return SetChar(&pRecord->member, sValue);
#define OVIX_INT(member)    \
    if (sMember == #member) \
        return SetInt(&pRecord->member, sValue);
#define OVIX_DOUBLE(member) \
    if (sMember == #member) \
        return SetDouble(&pRecord->member, sValue);
#define OVIX_FIELD_END                 \
    return ESetMember::UNKNOWN_MEMBER; \
    }
#include "OvixFtdcUserApiFields.h"
