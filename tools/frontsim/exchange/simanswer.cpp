/*
 * Gathers the answer to one request as raw bytes. Start sets the record type and empties the rest,
 * and Add and GetCount use that type's size, so Start has to come first.
 */
#include "simanswer.h"

#include <cstring>

#include "ftdcprotocol/fielddescriptor.h"
#include "simerrors.h"
#include "simtext.h"

void TSimAnswer::Start(const CFieldDescriptor *pRecordType) {
    pType = pRecordType;
    records.clear();
    std::memset(&info, 0, sizeof(info));
}

void TSimAnswer::Add(const void *pRecord) {
    const char *p = static_cast<const char *>(pRecord);
    records.insert(records.end(), p, p + pType->GetStructSize());
}

// Sets only the response information; records already added stay.
void TSimAnswer::Fail(int nErrorId) {
    info.ErrorID = nErrorId;
    CopyText(info.ErrorMsg, SimErrorMessage(nErrorId));
}

int TSimAnswer::GetCount() const {
    return pType == nullptr ? 0 : static_cast<int>(records.size()) / pType->GetStructSize();
}
