/*
 * Checks the descriptors that convert each field type between its record in memory and its packed
 * form on the wire. A catalogue table lists the expected id, sizes and member count of the types,
 * and most tests loop over it, so a row there puts a type through all of those checks. The first
 * tests look at the layout the descriptors report; the later ones run StructToStream and
 * StreamToStruct and compare the bytes with a deliberately simple conversion built from the same
 * member lists. That comparison cannot notice a wrong member list, which is why sizes and chosen
 * offsets are also written out as literal numbers.
 */
#include "ftdcprotocol/ftdfields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace {

// What one field type's descriptor must report. The descriptor pointer identifies the type; the id
// cannot, since 0x3001 and 0x3003 each belong to two types.
struct TCatalogueCase {
    const char *pszName;
    const CFieldDescriptor *pDescriptor;
    unsigned short wFid;
    // The record size includes alignment padding and the stream size does not.
    // CFTDOvixRspInfoField has 4 + 81 = 85 bytes on the wire, and its record is rounded up to 88.
    int nStructSize;
    int nStreamSize;
    int nMemberCount;
};

// A new field type needs a row here and a higher count in the first test. The numbers are written
// out by hand and not taken from sizeof, so that an accidental change of a record or of the wire
// format shows up.
const TCatalogueCase CATALOGUE[] = {
    {"CFTDOvixReqUserLoginField", &CFieldDescribe<CFTDOvixReqUserLoginField>::m_Describe, 0x3001,
     248, 246, 10},
    {"CFTDOvixRspInfoField", &CFieldDescribe<CFTDOvixRspInfoField>::m_Describe, 0x3001, 88, 85, 2},
    {"CFTDOvixRspUserLoginField", &CFieldDescribe<CFTDOvixRspUserLoginField>::m_Describe, 0x3002,
     140, 139, 9},
    {"CFTDOvixReqUserLogoutField", &CFieldDescribe<CFTDOvixReqUserLogoutField>::m_Describe, 0x3003,
     27, 27, 2},
    {"CFTDOvixRspUserLogoutField", &CFieldDescribe<CFTDOvixRspUserLogoutField>::m_Describe, 0x3003,
     27, 27, 2},
    {"CFTDOvixForceUserExitField", &CFieldDescribe<CFTDOvixForceUserExitField>::m_Describe, 0x3005,
     27, 27, 2},
    {"CFTDOvixUserPasswordUpdateField",
     &CFieldDescribe<CFTDOvixUserPasswordUpdateField>::m_Describe, 0x3006, 109, 109, 4},
    {"CFTDOvixInputOrderField", &CFieldDescribe<CFTDOvixInputOrderField>::m_Describe, 0x3007, 280,
     270, 22},
    {"CFTDOvixOrderActionField", &CFieldDescribe<CFTDOvixOrderActionField>::m_Describe, 0x3008, 152,
     143, 10},
    {"CFTDOvixMemDbField", &CFieldDescribe<CFTDOvixMemDbField>::m_Describe, 0x3009, 61, 61, 1},
    {"CFTDOvixQryOrderField", &CFieldDescribe<CFTDOvixQryOrderField>::m_Describe, 0x300A, 119, 119,
     6},
    {"CFTDOvixQryTradeField", &CFieldDescribe<CFTDOvixQryTradeField>::m_Describe, 0x300B, 109, 109,
     6},
    {"CFTDOvixQryInstrumentField", &CFieldDescribe<CFTDOvixQryInstrumentField>::m_Describe, 0x300C,
     55, 55, 3},
    {"CFTDOvixRspInstrumentField", &CFieldDescribe<CFTDOvixRspInstrumentField>::m_Describe, 0x300D,
     320, 289, 32},
    {"CFTDOvixInstrumentStatusField", &CFieldDescribe<CFTDOvixInstrumentStatusField>::m_Describe,
     0x300E, 320, 289, 32},
    {"CFTDOvixQryInvestorAccountField",
     &CFieldDescribe<CFTDOvixQryInvestorAccountField>::m_Describe, 0x300F, 46, 46, 3},
    {"CFTDOvixRspInvestorAccountField",
     &CFieldDescribe<CFTDOvixRspInvestorAccountField>::m_Describe, 0x3010, 208, 203, 23},
    {"CFTDOvixQryUserInvestorField", &CFieldDescribe<CFTDOvixQryUserInvestorField>::m_Describe,
     0x3011, 27, 27, 2},
    {"CFTDOvixRspUserInvestorField", &CFieldDescribe<CFTDOvixRspUserInvestorField>::m_Describe,
     0x3012, 46, 46, 3},
    {"CFTDOvixQryTradingCodeField", &CFieldDescribe<CFTDOvixQryTradingCodeField>::m_Describe,
     0x3013, 57, 57, 4},
    {"CFTDOvixRspTradingCodeField", &CFieldDescribe<CFTDOvixRspTradingCodeField>::m_Describe,
     0x3014, 62, 62, 6},
    {"CFTDOvixQryExchangeField", &CFieldDescribe<CFTDOvixQryExchangeField>::m_Describe, 0x3015, 11,
     11, 1},
    {"CFTDOvixRspExchangeField", &CFieldDescribe<CFTDOvixRspExchangeField>::m_Describe, 0x3016, 42,
     42, 2},
    {"CFTDOvixQryInvestorPositionField",
     &CFieldDescribe<CFTDOvixQryInvestorPositionField>::m_Describe, 0x3017, 88, 88, 5},
    {"CFTDOvixRspInvestorPositionField",
     &CFieldDescribe<CFTDOvixRspInvestorPositionField>::m_Describe, 0x3018, 200, 187, 19},
    {"CFTDOvixQryComplianceParamField",
     &CFieldDescribe<CFTDOvixQryComplianceParamField>::m_Describe, 0x3019, 57, 57, 4},
    {"CFTDOvixRspComplianceParamField",
     &CFieldDescribe<CFTDOvixRspComplianceParamField>::m_Describe, 0x301A, 80, 80, 9},
    {"CFTDOvixQryUserField", &CFieldDescribe<CFTDOvixQryUserField>::m_Describe, 0x301B, 32, 32, 2},
    {"CFTDOvixUserField", &CFieldDescribe<CFTDOvixUserField>::m_Describe, 0x301C, 181, 181, 11},
    {"CFTDOvixQryInvestorFeeField", &CFieldDescribe<CFTDOvixQryInvestorFeeField>::m_Describe,
     0x301D, 88, 88, 5},
    {"CFTDOvixInvestorFeeField", &CFieldDescribe<CFTDOvixInvestorFeeField>::m_Describe, 0x301E, 136,
     133, 11},
    {"CFTDOvixQryInvestorMarginField", &CFieldDescribe<CFTDOvixQryInvestorMarginField>::m_Describe,
     0x301F, 88, 88, 5},
    {"CFTDOvixInvestorMarginField", &CFieldDescribe<CFTDOvixInvestorMarginField>::m_Describe,
     0x3020, 120, 117, 9},
    {"CFTDOvixQryExchangeRateField", &CFieldDescribe<CFTDOvixQryExchangeRateField>::m_Describe,
     0x3021, 24, 24, 2},
    {"CFTDOvixRspExchangeRateField", &CFieldDescribe<CFTDOvixRspExchangeRateField>::m_Describe,
     0x3022, 32, 32, 3},
    {"CFTDOvixTradeField", &CFieldDescribe<CFTDOvixTradeField>::m_Describe, 0x3030, 248, 248, 19},
    {"CFTDOvixOrderField", &CFieldDescribe<CFTDOvixOrderField>::m_Describe, 0x3031, 392, 379, 34},
    {"CFTDOvixFlowMessageCancelField", &CFieldDescribe<CFTDOvixFlowMessageCancelField>::m_Describe,
     0x3032, 28, 25, 5},
    {"CFTDOvixDisseminationField", &CFieldDescribe<CFTDOvixDisseminationField>::m_Describe, 0x3033,
     8, 8, 2},
    {"CFTDOvixInvestorAccountDepositResField",
     &CFieldDescribe<CFTDOvixInvestorAccountDepositResField>::m_Describe, 0x3034, 112, 105, 9},
    {"CFTDOvixInputQuoteField", &CFieldDescribe<CFTDOvixInputQuoteField>::m_Describe, 0x3035, 320,
     309, 20},
    {"CFTDOvixRtnQuoteField", &CFieldDescribe<CFTDOvixRtnQuoteField>::m_Describe, 0x3036, 416, 399,
     26},
    {"CFTDOvixQuoteActionField", &CFieldDescribe<CFTDOvixQuoteActionField>::m_Describe, 0x3037, 217,
     217, 10},
    {"CFTDOvixReqForQuoteField", &CFieldDescribe<CFTDOvixReqForQuoteField>::m_Describe, 0x3038, 137,
     137, 8},
    {"CFTDOvixMarketDataBaseField", &CFieldDescribe<CFTDOvixMarketDataBaseField>::m_Describe,
     0x3041, 56, 54, 7},
    {"CFTDOvixMarketDataStaticField", &CFieldDescribe<CFTDOvixMarketDataStaticField>::m_Describe,
     0x3042, 64, 64, 8},
    {"CFTDOvixMarketDataLastMatchField",
     &CFieldDescribe<CFTDOvixMarketDataLastMatchField>::m_Describe, 0x3043, 32, 28, 4},
    {"CFTDOvixMarketDataBestPriceField",
     &CFieldDescribe<CFTDOvixMarketDataBestPriceField>::m_Describe, 0x3045, 32, 24, 4},
    {"CFTDOvixMarketDataBid23Field", &CFieldDescribe<CFTDOvixMarketDataBid23Field>::m_Describe,
     0x3046, 32, 24, 4},
    {"CFTDOvixMarketDataAsk23Field", &CFieldDescribe<CFTDOvixMarketDataAsk23Field>::m_Describe,
     0x3047, 32, 24, 4},
    {"CFTDOvixMarketDataBid45Field", &CFieldDescribe<CFTDOvixMarketDataBid45Field>::m_Describe,
     0x3048, 32, 24, 4},
    {"CFTDOvixMarketDataAsk45Field", &CFieldDescribe<CFTDOvixMarketDataAsk45Field>::m_Describe,
     0x3049, 32, 24, 4},
    {"CFTDOvixMarketDataUpdateTimeField",
     &CFieldDescribe<CFTDOvixMarketDataUpdateTimeField>::m_Describe, 0x3050, 44, 44, 3},
    {"CFTDOvixDepthMarketDataField", &CFieldDescribe<CFTDOvixDepthMarketDataField>::m_Describe,
     0x3051, 352, 310, 42},
    {"CFTDOvixSpecificInstrumentField",
     &CFieldDescribe<CFTDOvixSpecificInstrumentField>::m_Describe, 0x3052, 31, 31, 1},
    {"CFTDOvixInputMarginCombActionField",
     &CFieldDescribe<CFTDOvixInputMarginCombActionField>::m_Describe, 0x3204, 132, 128, 10},
    {"CFTDOvixQryInvestorCombPositionField",
     &CFieldDescribe<CFTDOvixQryInvestorCombPositionField>::m_Describe, 0x3205, 73, 73, 5},
    {"CFTDOvixRspInvestorCombPositionField",
     &CFieldDescribe<CFTDOvixRspInvestorCombPositionField>::m_Describe, 0x3206, 112, 108, 9},
    {"CFTDOvixMarginCombinationLegField",
     &CFieldDescribe<CFTDOvixMarginCombinationLegField>::m_Describe, 0x3207, 88, 86, 7},
    {"CFTDOvixQryInvestorLegPositionField",
     &CFieldDescribe<CFTDOvixQryInvestorLegPositionField>::m_Describe, 0x3208, 73, 73, 5},
    {"CFTDOvixRspInvestorLegPositionField",
     &CFieldDescribe<CFTDOvixRspInvestorLegPositionField>::m_Describe, 0x3209, 144, 140, 14},
};

}  // namespace

TEST(FtdFields, EveryTypeHasItsIdSizesAndMemberCount) {
    // Guards the table itself: a row lost or added without intent would otherwise just change what
    // the loops cover.
    EXPECT_EQ(61u, std::size(CATALOGUE));
    std::set<const CFieldDescriptor *> seen;
    for (const TCatalogueCase &c : CATALOGUE) {
        SCOPED_TRACE(c.pszName);
        const CFieldDescriptor &d = *c.pDescriptor;
        // The insertion fails on a descriptor already seen, which catches a copied row whose
        // pointer was not changed.
        EXPECT_TRUE(seen.insert(c.pDescriptor).second);
        EXPECT_STREQ(c.pszName, d.GetFieldName());
        EXPECT_EQ(c.wFid, d.GetFid());
        EXPECT_EQ(c.nStructSize, d.GetStructSize());
        EXPECT_EQ(c.nStreamSize, d.GetStreamSize());
        EXPECT_EQ(c.nMemberCount, d.GetMemberCount());
        EXPECT_GT(std::strlen(d.GetDescription()), 0u);
    }
}

// The members of every type are packed on the wire in declaration order and
// lie inside their record without overlapping.
TEST(FtdFields, MembersArePackedOnTheWireAndDisjointInTheRecord) {
    for (const TCatalogueCase &c : CATALOGUE) {
        SCOPED_TRACE(c.pszName);
        const CFieldDescriptor &d = *c.pDescriptor;
        // nWire is where the next member must start on the wire, and nRecordEnd is the first
        // record byte not yet taken by a member.
        int nWire = 0;
        int nRecordEnd = 0;
        for (int i = 0; i < d.GetMemberCount(); i++) {
            const TFieldMember &m = d.GetMember(i);
            // The wire allows no gaps, so equality is required; in the record a member may start
            // later than the previous one ended, because of alignment. In
            // CFTDOvixReqUserLoginField, DataCenterID is at 242 on the wire but at 244 in the
            // record.
            EXPECT_EQ(nWire, m.nStreamOffset) << m.szName;
            EXPECT_GE(m.nStructOffset, nRecordEnd) << m.szName;
            nWire += m.nSize;
            nRecordEnd = m.nStructOffset + m.nSize;
        }
        // The record may be longer than its last member's end, as with 85 of 88 bytes in
        // CFTDOvixRspInfoField, because of padding at the tail.
        EXPECT_LE(nRecordEnd, d.GetStructSize());
    }
}

// One member looked up by name, with its expected type, size and position in the record and on the
// wire.
struct TMemberCase {
    const CFieldDescriptor *pDescriptor;
    const char *pszMember;
    int nType;
    int nStructOffset;
    int nStreamOffset;
    int nSize;
};

TEST(FtdFields, ChosenMembersSitAtTheirOffsetsOnBothSides) {
    // Many of these members lie around alignment gaps. In CFTDOvixInputOrderField both offsets
    // agree up to Volume at 152, MinVolume is one byte apart (168 and 167), and StopPrice five
    // (176 and 171), as a double has to start at a multiple of 8. HedgeFlag shows that a single
    // character is an FT_STRING of size 1.
    const TMemberCase cases[] = {
        {DescriptorOf<CFTDOvixReqUserLoginField>(), "TradingDay", FT_STRING, 0, 0, 9},
        {DescriptorOf<CFTDOvixReqUserLoginField>(), "Password", FT_STRING, 36, 36, 41},
        {DescriptorOf<CFTDOvixReqUserLoginField>(), "DataCenterID", FT_DWORD, 244, 242, 4},
        {DescriptorOf<CFTDOvixRspInfoField>(), "ErrorID", FT_DWORD, 0, 0, 4},
        {DescriptorOf<CFTDOvixRspInfoField>(), "ErrorMsg", FT_STRING, 4, 4, 81},
        {DescriptorOf<CFTDOvixInputOrderField>(), "HedgeFlag", FT_STRING, 143, 143, 1},
        {DescriptorOf<CFTDOvixInputOrderField>(), "LimitPrice", FT_REAL8, 144, 144, 8},
        {DescriptorOf<CFTDOvixInputOrderField>(), "Volume", FT_DWORD, 152, 152, 4},
        {DescriptorOf<CFTDOvixInputOrderField>(), "MinVolume", FT_DWORD, 168, 167, 4},
        {DescriptorOf<CFTDOvixInputOrderField>(), "StopPrice", FT_REAL8, 176, 171, 8},
        {DescriptorOf<CFTDOvixInputOrderField>(), "UserCustom", FT_STRING, 213, 205, 65},
        {DescriptorOf<CFTDOvixSpecificInstrumentField>(), "InstrumentID", FT_STRING, 0, 0, 31},
        {DescriptorOf<CFTDOvixDepthMarketDataField>(), "SettlementID", FT_DWORD, 20, 18, 4},
        {DescriptorOf<CFTDOvixDepthMarketDataField>(), "PreSettlementPrice", FT_REAL8, 24, 22, 8},
        {DescriptorOf<CFTDOvixDepthMarketDataField>(), "UpdateMillisec", FT_DWORD, 348, 306, 4},
    };
    for (const TMemberCase &c : cases) {
        SCOPED_TRACE(std::string(c.pDescriptor->GetFieldName()) + "." + c.pszMember);
        const TFieldMember *pFound = nullptr;
        for (int i = 0; i < c.pDescriptor->GetMemberCount(); i++) {
            if (std::strcmp(c.pDescriptor->GetMember(i).szName, c.pszMember) == 0) {
                pFound = &c.pDescriptor->GetMember(i);
            }
        }
        // A name the descriptor does not know leaves the pointer null. The assertion ends the test
        // there, before the checks below dereference it.
        ASSERT_NE(nullptr, pFound);
        EXPECT_EQ(c.nType, pFound->nType);
        EXPECT_EQ(c.nStructOffset, pFound->nStructOffset);
        EXPECT_EQ(c.nStreamOffset, pFound->nStreamOffset);
        EXPECT_EQ(c.nSize, pFound->nSize);
    }
}

// The expected text is given as byte escapes, two bytes per character, so the comparison does not
// depend on the encoding of this source file.
TEST(FtdFields, DescriptionsAreGbkText) {
    // "响应信息" and "报单" in GBK.
    EXPECT_STREQ("\xCF\xEC\xD3\xA6\xD0\xC5\xCF\xA2",
                 DescriptorOf<CFTDOvixRspInfoField>()->GetDescription());
    EXPECT_STREQ("\xB1\xA8\xB5\xA5", DescriptorOf<CFTDOvixOrderField>()->GetDescription());
}

// A front may fill every byte of its field data; decoded at full length and
// cut short, every text member of every type still ends with a zero, single
// characters keep what was sent, and a double the frame does not carry holds
// the "no value" mark rather than a price of 0.
TEST(FtdFields, DecodedRecordsEndEveryTextWithAZero) {
    for (const TCatalogueCase &c : CATALOGUE) {
        SCOPED_TRACE(c.pszName);
        const CFieldDescriptor &d = *c.pDescriptor;
        const std::vector<char> wire(d.GetStreamSize(), 'x');
        // The half length cuts into the members. For CFTDOvixRspInfoField it is 85 / 2 = 42:
        // ErrorID is complete, but ErrorMsg would run to 85 and so counts as not carried.
        for (const int nLength : {d.GetStreamSize(), d.GetStreamSize() / 2}) {
            SCOPED_TRACE(nLength);
            // The record starts out filled with 0x55, so a member the decoder leaves untouched
            // cannot pass for an empty one.
            std::vector<char> record(d.GetStructSize(), 0x55);
            d.StreamToStruct(record.data(), wire.data(), nLength);
            for (int i = 0; i < d.GetMemberCount(); i++) {
                const TFieldMember &m = d.GetMember(i);
                const char *pValue = record.data() + m.nStructOffset;
                // A member is there only if its last byte is. A text cut in the middle is
                // therefore expected to be empty, not shortened.
                const bool bInside = m.nStreamOffset + m.nSize <= nLength;
                if (m.nType == FT_STRING && m.nSize > 1) {
                    // The wire data has no zero in it, so the one found must have been written
                    // over the last byte, leaving size - 1 characters. strnlen stops at the
                    // member's size, and a missing zero gives the full size and fails.
                    EXPECT_EQ(bInside ? static_cast<size_t>(m.nSize - 1) : 0u,
                              strnlen(pValue, m.nSize))
                        << m.szName;
                } else if (m.nType == FT_STRING) {
                    // A single character has no room for a terminating zero, so its one byte must
                    // arrive unchanged.
                    EXPECT_EQ(bInside ? 'x' : '\0', *pValue) << m.szName;
                } else if (m.nType == FT_REAL8 && !bInside) {
                    double dValue;
                    // Copied out because the record is a plain char buffer here, with no double
                    // object at that place to read through a pointer.
                    std::memcpy(&dValue, pValue, sizeof(dValue));
                    EXPECT_EQ(DBL_MAX, dValue) << m.szName;
                }
            }
        }
    }
}

namespace {

typedef std::vector<unsigned char> TBytes;

// The conversion written the plain way, member by member in declaration
// order, to hold the descriptors' conversion program against.
TBytes ReferenceEncode(const CFieldDescriptor &d, const TBytes &record) {
    TBytes wire;
    for (int i = 0; i < d.GetMemberCount(); i++) {
        const TFieldMember &m = d.GetMember(i);
        TBytes value(record.begin() + m.nStructOffset, record.begin() + m.nStructOffset + m.nSize);
        // Numbers are reversed as a whole, whatever their type. On a little-endian machine the
        // integer 1 is held as 01 00 00 00 and goes out as 00 00 00 01. Texts keep their order,
        // including whatever follows a zero in them.
        if (m.nType != FT_STRING) {
            std::reverse(value.begin(), value.end());
        }
        wire.insert(wire.end(), value.begin(), value.end());
    }
    return wire;
}

// The record that decoding the first nLength bytes of wire into `before`
// gives: members wholly inside are converted back, the others are empty (a
// double without value, anything else zero), every text ends with a zero, and
// the gaps between members keep what they held.
TBytes ReferenceDecode(const CFieldDescriptor &d, const TBytes &wire, int nLength, TBytes record) {
    // The record comes in by value, so the caller's buffer stays as it was, and bytes that belong
    // to no member are simply never written.
    for (int i = 0; i < d.GetMemberCount(); i++) {
        const TFieldMember &m = d.GetMember(i);
        unsigned char *pValue = &record[m.nStructOffset];
        // Nothing at or beyond nLength is read, so a caller may pass a longer wire buffer. For
        // ErrorMsg, at 4 with 81 bytes, a length of 85 converts the text and 84 clears all of it.
        if (m.nStreamOffset + m.nSize <= nLength) {
            std::copy(&wire[m.nStreamOffset], &wire[m.nStreamOffset] + m.nSize, pValue);
            if (m.nType != FT_STRING) {
                std::reverse(pValue, pValue + m.nSize);
            }
        } else if (m.nType == FT_REAL8) {
            const double dNoValue = DBL_MAX;
            std::memcpy(pValue, &dNoValue, sizeof(dNoValue));
        } else {
            std::fill(pValue, pValue + m.nSize, 0);
        }
        // Done last, since the copy above may have put any value into the final byte. Single
        // characters are left out because the zero would wipe out their only byte.
        if (m.nType == FT_STRING && m.nSize > 1) {
            pValue[m.nSize - 1] = 0;
        }
    }
    return record;
}

// Takes the low byte of one generator call per element. The generator is passed by reference so
// that successive buffers differ, while the fixed seeds in the tests make each run produce the
// same data.
TBytes RandomBytes(std::mt19937 &random, size_t nSize) {
    TBytes bytes(nSize);
    for (unsigned char &b : bytes) {
        b = static_cast<unsigned char>(random());
    }
    return bytes;
}

// The field data lands in a buffer with guard bytes behind it.
TBytes Encode(const CFieldDescriptor &d, const TBytes &record) {
    // A conversion that stores more than the stream size, for example by writing in wide steps,
    // would change these bytes.
    const int GUARD = 32;
    TBytes wire(d.GetStreamSize() + GUARD, 0xA5);
    d.StructToStream(record.data(), wire.data());
    // This is an EXPECT because the ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(TBytes(GUARD, 0xA5), TBytes(wire.end() - GUARD, wire.end()));
    // The guard is cut off so that the result can be compared directly with a reference of the
    // exact stream size.
    wire.resize(d.GetStreamSize());
    return wire;
}

}  // namespace

// Records of random bytes (texts without a zero, numbers of every bit
// pattern): the field data is byte for byte the plain conversion's, and
// decodes to the record again, with every text's last byte zeroed.
TEST(FtdFields, EveryTypeConvertsAsThePlainMemberByMemberConversion) {
    std::mt19937 random(13);
    for (const TCatalogueCase &c : CATALOGUE) {
        SCOPED_TRACE(c.pszName);
        const CFieldDescriptor &d = *c.pDescriptor;
        for (int nRecord = 0; nRecord < 20; nRecord++) {
            const TBytes record = RandomBytes(random, d.GetStructSize());
            const TBytes wire = Encode(d, record);
            // Comparing whole vectors also checks their lengths, so the member sizes have to add
            // up to the stream size the descriptor reports.
            ASSERT_EQ(ReferenceEncode(d, record), wire);

            // Decoding goes into other random bytes, not into zeros or the source record, so that
            // a write into a gap between members becomes visible.
            const TBytes before = RandomBytes(random, d.GetStructSize());
            TBytes decoded = before;
            d.StreamToStruct(decoded.data(), wire.data(), d.GetStreamSize());
            // The expectation starts from the target's old content and takes over just the
            // members. The gaps must keep the bytes from before and not those of the encoded
            // record, as the wire does not carry them.
            TBytes expected = before;
            for (int i = 0; i < d.GetMemberCount(); i++) {
                const TFieldMember &m = d.GetMember(i);
                std::copy(&record[m.nStructOffset], &record[m.nStructOffset] + m.nSize,
                          &expected[m.nStructOffset]);
                if (m.nType == FT_STRING && m.nSize > 1) {
                    expected[m.nStructOffset + m.nSize - 1] = 0;
                }
            }
            ASSERT_EQ(expected, decoded);
        }
    }
}

// Every length of field data, from none to a few bytes more than the type
// carries, each in a buffer of exactly that length so that a read beyond it
// shows under the address sanitizer.
TEST(FtdFields, EveryTypeDecodesFieldDataOfEveryLengthAsThePlainConversion) {
    std::mt19937 random(31);
    for (const TCatalogueCase &c : CATALOGUE) {
        SCOPED_TRACE(c.pszName);
        const CFieldDescriptor &d = *c.pDescriptor;
        // Three bytes more than the type carries, to show that a longer frame decodes like one of
        // exact size and the surplus is ignored. For a type of 246 bytes the lengths run from 0 to
        // 249.
        const TBytes longer = RandomBytes(random, d.GetStreamSize() + 3);
        for (int nLength = 0; nLength <= static_cast<int>(longer.size()); nLength++) {
            SCOPED_TRACE(nLength);
            // At length 0 the vector is empty and its data() may be null, so StreamToStruct has to
            // cope with a null source as long as the length is 0.
            const TBytes frame(longer.begin(), longer.begin() + nLength);
            const TBytes before = RandomBytes(random, d.GetStructSize());
            TBytes decoded = before;
            d.StreamToStruct(decoded.data(), frame.data(), nLength);
            // The reference gets the longer buffer, whose first nLength bytes are the same as the
            // frame's. Since it never looks further than nLength, both conversions work from equal
            // input.
            ASSERT_EQ(ReferenceDecode(d, longer, nLength, before), decoded);
        }
    }
}
