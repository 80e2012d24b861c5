#include "ftdcprotocol/ftdfields.h"

#include <cstddef>

// Each entry becomes a static check of its record size and a descriptor whose
// describe function registers the members in order, with the offsets and
// sizes the compiler gives the record.
#define OVIX_FIELD_BEGIN(name, fid, size, description)                               \
    static_assert(sizeof(CFTDOvix##name##Field) == (size), "record size of " #name); \
    const CFieldDescriptor CFieldDescribe<CFTDOvix##name##Field>::m_Describe(           \
        fid, sizeof(CFTDOvix##name##Field), "CFTDOvix" #name "Field", description,      \
        [](CFieldDescriptor &descriptor) {                                              \
            typedef CFTDOvix##name##Field TRecord;
#define OVIX_MEMBER(type, member) \
    descriptor.AddMember(type, offsetof(TRecord, member), #member, sizeof(TRecord::member));
#define OVIX_TEXT(member, n) OVIX_MEMBER(FT_STRING, member)
#define OVIX_CHAR(member) OVIX_MEMBER(FT_STRING, member)
#define OVIX_INT(member) OVIX_MEMBER(FT_DWORD, member)
#define OVIX_DOUBLE(member) OVIX_MEMBER(FT_REAL8, member)
#define OVIX_FIELD_END \
    });

#include "OvixFtdcUserApiFields.h"
