// The record types of the trader API as Python classes, one per entry of
// OvixFtdcUserApiFields.h: members as attributes (text as str in GBK, char
// codes as one-character str, int, float with the "no value" double as None;
// a byte that is not GBK text is the str's lone surrogate U+DC80..U+DCFF, as
// Python's surrogateescape makes it, both ways),
// keyword construction, repr (passwords shown as ***), to_dict and equality.
// Each Python object owns a copy of its record.
#pragma once

#include <pybind11/pybind11.h>

#include "OvixFtdcUserApiStruct.h"

// Adds every record class to the module.
void BindRecords(pybind11::module_ &module);

// The zero-terminated text of at most nSize bytes as a str, GBK decoded with
// surrogateescape: the one text policy of the package. The GIL must be held.
pybind11::str DecodeText(const char *pszText, size_t nSize);

// A copy of the record as its Python object, or None for a null pointer.
// The GIL must be held.
template <class TRecord>
pybind11::object RecordToPython(const TRecord *pRecord) {
    if (pRecord == nullptr) {
        return pybind11::none();
    }
    return pybind11::cast(*pRecord, pybind11::return_value_policy::copy);
}
