/*
 * The records that the trader API passes to and from the application: fixed
 * size structures of text (zero-terminated char arrays), characters, ints and
 * doubles. A double holding the largest finite double value has no value.
 * The record list with every member is in OvixFtdcUserApiFields.h.
 */
#ifndef OVIX_FTDC_USER_API_STRUCT_H
#define OVIX_FTDC_USER_API_STRUCT_H

#define OVIX_FIELD_BEGIN(name, fid, size, description) struct CFTDOvix##name##Field {
#define OVIX_TEXT(member, n) char member[n];
#define OVIX_CHAR(member) char member;
#define OVIX_INT(member) int member;
#define OVIX_DOUBLE(member) double member;
#define OVIX_FIELD_END \
    }                  \
    ;

#include "OvixFtdcUserApiFields.h"

#undef OVIX_FIELD_BEGIN
#undef OVIX_TEXT
#undef OVIX_CHAR
#undef OVIX_INT
#undef OVIX_DOUBLE
#undef OVIX_FIELD_END

#endif
