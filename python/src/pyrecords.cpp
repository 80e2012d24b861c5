/*
 * Turns the list of record types into Python classes whose attributes read and write the C structs
 * directly. For each record BindRecords makes a CRecordBinder, whose Member calls add a property
 * each with its conversions; Finish then adds what works on the members together, such as the
 * constructor, pickling, repr and comparison. Those operations share one member table, so they
 * agree on names, order and conversions. Setters convert and check a Python value before they
 * store it, so a refused value leaves the member as it was.
 */
#include "pyrecords.h"

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "pyvalues.h"

namespace py = pybind11;

namespace {

// Text members hold GBK; a byte that is not GBK text stands as the lone
// surrogate U+DC80..U+DCFF both ways (surrogateescape), so that every text
// from a front reads, and writes back, as the bytes it was.
const char TEXT_ENCODING[] = "gbk";
const char TEXT_ERRORS[] = "surrogateescape";

}  // namespace

py::str DecodeText(const char *pszText, size_t nSize) {
    // Stops at the first zero byte or at nSize, so a member filled to its last byte without a
    // terminator is still read within its bounds.
    const size_t nLength = strnlen(pszText, nSize);
    bool bAscii = true;
    for (size_t i = 0; i < nLength && bAscii; i++) {
        bAscii = static_cast<unsigned char>(pszText[i]) < 0x80;
    }
    // ASCII, the usual content of codes and ids, is decoded without the codec.
    PyObject *pText = bAscii ? PyUnicode_DecodeASCII(pszText, nLength, "strict")
                             : PyUnicode_Decode(pszText, nLength, TEXT_ENCODING, TEXT_ERRORS);
    if (pText == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::str>(pText);
}

namespace {

// The str as text bytes, or null with the Python error set.
py::object EncodedText(py::handle value) {
    return py::reinterpret_steal<py::object>(
        PyUnicode_AsEncodedString(value.ptr(), TEXT_ENCODING, TEXT_ERRORS));
}

void EncodeText(const char *pszMember, py::handle value, char *pszText, size_t nSize) {
    if (!py::isinstance<py::str>(value)) {
        throw py::type_error(std::string(pszMember) + " takes a str");
    }
    const py::object bytes = EncodedText(value);
    if (!bytes) {
        throw py::error_already_set();
    }
    const size_t nLength = static_cast<size_t>(PyBytes_GET_SIZE(bytes.ptr()));
    const char *pszBytes = PyBytes_AS_STRING(bytes.ptr());
    // One byte is kept for the terminator, and bytes count, not characters: a char[5] member takes
    // two Chinese characters (4 bytes) and refuses three (6 bytes).
    if (nLength >= nSize) {
        throw py::value_error(std::string(pszMember) + " takes at most " +
                              std::to_string(nSize - 1) + " bytes of GBK text, not " +
                              std::to_string(nLength));
    }
    // Reading stops at the first zero byte, so text behind one would be lost.
    if (std::memchr(pszBytes, 0, nLength) != nullptr) {
        throw py::value_error(std::string(pszMember) + " cannot hold a NUL character");
    }
    // Clearing the whole member both ends the text and removes the rest of a longer former one.
    std::memset(pszText, 0, nSize);
    std::memcpy(pszText, pszBytes, nLength);
}

// A char code: '' for the zero byte, else the byte as a text of one byte
// (ASCII, or the byte's lone surrogate).
py::str DecodeChar(char chCode) {
    return DecodeText(&chCode, 1);
}

// Takes '' (stored as 0) or one character whose encoding is a single non-zero byte. A Chinese
// character passes the length test but gives two bytes; it ends in the ValueError below, as do a
// NUL and a character the codec refuses.
char EncodeChar(const char *pszMember, py::handle value) {
    if (py::isinstance<py::str>(value) && PyUnicode_GetLength(value.ptr()) <= 1) {
        const py::object bytes = EncodedText(value);
        if (!bytes) {
            PyErr_Clear();
        } else if (PyBytes_GET_SIZE(bytes.ptr()) == 0) {
            return 0;
        } else if (PyBytes_GET_SIZE(bytes.ptr()) == 1 && PyBytes_AS_STRING(bytes.ptr())[0] != 0) {
            return PyBytes_AS_STRING(bytes.ptr())[0];
        }
    }
    throw py::value_error(std::string(pszMember) +
                          " takes one character of one byte (or '' for none)");
}

int EncodeInt(const char *pszMember, py::handle value) {
    return static_cast<int>(IntValue(pszMember, value, INT32_MIN, INT32_MAX));
}

double EncodeDouble(const char *pszMember, py::handle value) {
    // None and DBL_MAX stand for each other: the getter of a double member turns DBL_MAX back into
    // None.
    if (value.is_none()) {
        return DBL_MAX;
    }
    return FiniteValue(pszMember, value);
}

// Whole names, case included: __repr__ prints the value of a member with another name as it is.
bool IsPassword(const std::string &sMember) {
    return sMember == "Password" || sMember == "OldPassword" || sMember == "NewPassword";
}

// The members of one record type, for the operations that visit them all.
template <class TRecord>
class CRecordBinder {
public:
    CRecordBinder(py::module_ &module, const char *pszName, int nFieldId, const char *pszGbkDoc)
        : m_class(module, pszName) {
        // pickle looks the class up in the module named here, so the package ovixtrader must offer
        // it under the same name.
        m_class.attr("__module__") = "ovixtrader";
        m_class.doc() = DecodeText(pszGbkDoc, std::strlen(pszGbkDoc));
        m_class.attr("FID") = nFieldId;
    }

    // The member's type picks the overload, and N is the array's declared length. The setters keep
    // pszMember as a pointer, so it must outlive the class, as the literals from BindRecords do.
    template <size_t N>
    void Member(const char *pszMember, char (TRecord::*pText)[N]) {
        Add(
            pszMember, "text", N,
            [pText](const TRecord &record) { return DecodeText(record.*pText, N); },
            [pText, pszMember](TRecord &record, py::handle value) {
                EncodeText(pszMember, value, record.*pText, N);
            });
    }
    void Member(const char *pszMember, char TRecord::*pChar) {
        Add(
            pszMember, "char", 1,
            [pChar](const TRecord &record) { return DecodeChar(record.*pChar); },
            [pChar, pszMember](TRecord &record, py::handle value) {
                record.*pChar = EncodeChar(pszMember, value);
            });
    }
    void Member(const char *pszMember, int TRecord::*pInt) {
        Add(
            pszMember, "int", sizeof(int),
            [pInt](const TRecord &record) { return py::int_(record.*pInt); },
            [pInt, pszMember](TRecord &record, py::handle value) {
                record.*pInt = EncodeInt(pszMember, value);
            });
    }
    void Member(const char *pszMember, double TRecord::*pDouble) {
        Add(
            pszMember, "double", sizeof(double),
            [pDouble](const TRecord &record) -> py::object {
                const double dValue = record.*pDouble;
                if (dValue == DBL_MAX) {
                    return py::none();
                }
                return py::float_(dValue);
            },
            [pDouble, pszMember](TRecord &record, py::handle value) {
                record.*pDouble = EncodeDouble(pszMember, value);
            });
    }

    // The operations over all members, once every member has been added.
    void Finish();

private:
    // One member with its C++ type hidden behind get and set. The table keeps the order of the
    // Member calls, which is the record's order.
    struct TMember {
        std::string sName;
        std::function<py::object(const TRecord &)> get;
        std::function<void(TRecord &, py::handle)> set;
    };
    typedef std::vector<TMember> TMembers;

    // A record of the (name, value) items of a dict, unnamed members zero.
    static TRecord FromItems(const TMembers &members, const py::dict &items);
    static py::dict ToDict(const TMembers &members, const TRecord &record);

    // The property and the table get the same two functions, so an attribute and to_dict give
    // equal values. A char[5] text adds (name, "text", 5) to the layout, which Finish publishes as
    // _members.
    template <class TGet, class TSet>
    void Add(const char *pszMember, const char *pszKind, size_t nSize, TGet get, TSet set) {
        m_class.def_property(pszMember, get, set);
        m_pMembers->push_back({pszMember, get, set});
        m_layout.append(py::make_tuple(pszMember, pszKind, nSize));
    }

    py::class_<TRecord> m_class;
    std::shared_ptr<TMembers> m_pMembers = std::make_shared<TMembers>();
    py::list m_layout;
};

template <class TRecord>
TRecord CRecordBinder<TRecord>::FromItems(const TMembers &members, const py::dict &items) {
    TRecord record;
    // Unnamed texts and chars thus read as '' and ints as 0, but an unnamed double reads as 0.0,
    // not as None.
    std::memset(&record, 0, sizeof(record));
    for (const auto &item : items) {
        const std::string sName = py::str(item.first);
        const TMember *pFound = nullptr;
        for (const TMember &member : members) {
            pFound = member.sName == sName ? &member : pFound;
        }
        if (pFound == nullptr) {
            // Met by a misspelt keyword, and also by a pickle with a member this record lacks; a
            // member that the pickle lacks just stays zero.
            throw py::type_error("no member " + sName);
        }
        pFound->set(record, item.second);
    }
    return record;
}

template <class TRecord>
py::dict CRecordBinder<TRecord>::ToDict(const TMembers &members, const TRecord &record) {
    py::dict values;
    for (const TMember &member : members) {
        values[member.sName.c_str()] = member.get(record);
    }
    return values;
}

template <class TRecord>
void CRecordBinder<TRecord>::Finish() {
    // The lambdas share ownership of the table, since the binder ends with its block in
    // BindRecords while the class lives on.
    const std::shared_ptr<const TMembers> pMembers = m_pMembers;
    m_class.attr("_members") = py::tuple(m_layout);
    m_class.def(py::init([pMembers](py::kwargs kwargs) { return FromItems(*pMembers, kwargs); }));
    // Pickled as its members' values, which any build of the package reads.
    m_class.def(py::pickle([pMembers](const TRecord &record) { return ToDict(*pMembers, record); },
                           [pMembers](py::dict values) { return FromItems(*pMembers, values); }));
    m_class.def(
        "__iter__",
        [pMembers](const TRecord &record) {
            // Collected up front: changing the record during a loop over it does not change the
            // pairs still to come.
            py::list items;
            for (const TMember &member : *pMembers) {
                items.append(py::make_tuple(member.sName, member.get(record)));
            }
            return py::iter(items);
        },
        "The (name, value) pairs in record order: dict(record) is to_dict().");
    m_class.def(
        "to_dict", [pMembers](const TRecord &record) { return ToDict(*pMembers, record); },
        "The members and their values, in record order.");
    m_class.def("__repr__", [pMembers](py::object self) {
        const TRecord &record = self.cast<const TRecord &>();
        std::string sText = py::str(self.get_type().attr("__name__")).cast<std::string>() + "(";
        for (size_t i = 0; i < pMembers->size(); i++) {
            const TMember &member = (*pMembers)[i];
            py::object value = member.get(record);
            // An empty password still prints as '', so an unset one can be told from a set one.
            if (IsPassword(member.sName) && py::len(value) != 0) {
                value = py::str("***");  // a password is never shown
            }
            sText +=
                (i == 0 ? "" : ", ") + member.sName + "=" + py::repr(value).cast<std::string>();
        }
        return sText + ")";
    });
    m_class.def("__eq__", [pMembers](const TRecord &record, py::object other) -> py::object {
        if (!py::isinstance<TRecord>(other)) {
            return py::reinterpret_borrow<py::object>(Py_NotImplemented);
        }
        const TRecord &otherRecord = other.cast<const TRecord &>();
        for (const TMember &member : *pMembers) {
            // Compared as Python values, not as raw memory: padding and bytes behind a text's
            // terminator do not count.
            if (!member.get(record).equal(member.get(otherRecord))) {
                return py::bool_(false);
            }
        }
        return py::bool_(true);
    });
    // Records can change and compare by value, so a hash taken from the value would not stay
    // valid.
    m_class.attr("__hash__") = py::none();
    // The members are arrays and plain values without pointers, so copying the struct is already a
    // deep copy.
    m_class.def("__copy__", [](const TRecord &record) { return record; });
    m_class.def("__deepcopy__", [](const TRecord &record, py::object) { return record; });
}

}  // namespace

void BindRecords(py::module_ &module) {
// Opens a block that OVIX_FIELD_END closes after Finish, so each record has its own TRecord and
// binder. The assertion stops the build when the struct's size, padding included, differs from the
// size in the list.
#define OVIX_FIELD_BEGIN(name, fid, size, description)           \
    {                                                            \
        typedef CFTDOvix##name##Field TRecord;                   \
        static_assert(sizeof(TRecord) == (size), "record size"); \
        CRecordBinder<TRecord> binder(module, #name "Field", (fid), (description));
#define OVIX_TEXT(member, n) binder.Member(#member, &TRecord::member);
#define OVIX_CHAR(member) binder.Member(#member, &TRecord::member);
#define OVIX_INT(member) binder.Member(#member, &TRecord::member);
#define OVIX_DOUBLE(member) binder.Member(#member, &TRecord::member);
#define OVIX_FIELD_END \
    binder.Finish();   \
    }
#include "OvixFtdcUserApiFields.h"
#undef OVIX_FIELD_BEGIN
#undef OVIX_TEXT
#undef OVIX_CHAR
#undef OVIX_INT
#undef OVIX_DOUBLE
#undef OVIX_FIELD_END
}
