// The field catalogue: one descriptor per record type of the protocol, reached
// by the record type, e.g. CFieldDescribe<CFTDOvixInputOrderField>::m_Describe.
// Records and descriptors come from the same list (OvixFtdcUserApiFields.h),
// so the two cannot disagree.
#pragma once

#include "OvixFtdcUserApiStruct.h"
#include "ftdcprotocol/fielddescriptor.h"

template <class TField>
struct CFieldDescribe;

#define OVIX_FIELD_BEGIN(name, fid, size, description) \
    template <>                                        \
    struct CFieldDescribe<CFTDOvix##name##Field> {     \
        static const unsigned short FID = fid;         \
        static const CFieldDescriptor m_Describe;      \
    };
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

// The descriptor of a record type.
template <class TField>
inline const CFieldDescriptor *DescriptorOf() {
    return &CFieldDescribe<TField>::m_Describe;
}
