// The operator tool's text conversion between the operator's UTF-8 and the
// GBK that record texts hold, the same as the Python package's: a byte that
// is not GBK text (a lone lead byte, an unmapped pair, 0x80, 0xFF) is carried
// as the escape \udcXX (the byte 0xXX, 80 to FF), which JSON readers take as
// the lone surrogate U+DCXX and Python's surrogateescape turns back into the
// byte. Any thread: each thread converts with iconv descriptors of its own.
#pragma once

#include <string>

// The record bytes as UTF-8 for a JSON tree. A byte that is not GBK stands
// as U+FDD0 (a noncharacter, which no GBK text decodes to) followed by its
// two hexadecimal digits, until WithByteEscapes writes it as \udcXX.
std::string GbkToTreeText(const char *pBytes, size_t nLength);

// The text with every byte of GbkToTreeText written as its \udcXX escape:
// for a dumped JSON line, or a text printed as it stands.
std::string WithByteEscapes(const std::string &sText);

// The operator's UTF-8 as GBK bytes; false with the reason when the text is
// not UTF-8 or holds a character GBK lacks.
bool Utf8ToGbk(const std::string &sText, std::string *pBytes, std::string *pError);

// A --set value as GBK bytes: the text of a JSON string without its quotes,
// so that what the tool prints between the quotes reads back as the same
// bytes. \" \\ \/ \b \f \n \r \t and \uXXXX are JSON's escapes, \udc80 to
// \udcff the bytes 0x80 to 0xFF; a backslash starts an escape, always.
// False with the reason on a malformed escape, or as for Utf8ToGbk.
bool SetValueToGbk(const std::string &sValue, std::string *pBytes, std::string *pError);
