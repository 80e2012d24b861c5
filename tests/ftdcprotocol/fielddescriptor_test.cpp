/*
 * Checks how a record's descriptor turns it into wire bytes, back into a record, and into a log
 * item. Encode and DecodeCut go through StructToStream and StreamToStruct, the latter with frames
 * cut short, while Print captures what PrintField writes. The package tests use the same
 * descriptors to add fields to a CFtdcPackage and to find them again. The remaining tests fix the
 * log format, including what must not appear in it: passwords and raw control bytes.
 */
#include "ftdcprotocol/fielddescriptor.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "ftdcprotocol/ftdcpackage.h"
#include "ftdcprotocol/ftdfields.h"

namespace {

// PrintField writes only to a FILE, so the text goes through a temporary one. The position after
// printing is the length of the text, which is then read back from the start; closing the file
// also deletes it.
template <class TField>
std::string Print(const TField &record) {
    FILE *pFile = std::tmpfile();
    PrintField(&record, DescriptorOf<TField>(), pFile);
    std::string text(static_cast<size_t>(std::ftell(pFile)), '\0');
    std::rewind(pFile);
    EXPECT_EQ(text.size(), std::fread(&text[0], 1, text.size(), pFile));
    std::fclose(pFile);
    return text;
}

template <class TField>
std::vector<unsigned char> Encode(const TField &record) {
    // The size comes from the descriptor and not from sizeof, because the struct may have padding
    // that is not sent.
    std::vector<unsigned char> bytes(DescriptorOf<TField>()->GetStreamSize());
    DescriptorOf<TField>()->StructToStream(&record, bytes.data());
    return bytes;
}

// The record's field data cut to its first nLength bytes, decoded into a
// record that starts filled with 0x55. The cut lies in a buffer of exactly
// nLength bytes: reading beyond it would show.
template <class TField>
TField DecodeCut(const TField &record, int nLength) {
    const std::vector<unsigned char> wire = Encode(record);
    const std::vector<unsigned char> frame(wire.begin(), wire.begin() + nLength);
    TField decoded;
    // A member the decoder does not touch keeps the 0x55 pattern, so it cannot pass for one that
    // was set to zero or to an empty text.
    std::memset(&decoded, 0x55, sizeof(decoded));
    DescriptorOf<TField>()->StreamToStruct(&decoded, frame.data(), nLength);
    return decoded;
}

// The caller keeps from + n within the vector; nothing here checks it.
std::vector<unsigned char> Slice(const std::vector<unsigned char> &bytes, size_t from, size_t n) {
    return std::vector<unsigned char>(bytes.begin() + from, bytes.begin() + from + n);
}

}  // namespace

TEST(FieldDescriptor, NumbersGoBigEndianAndTextsTravelInFull) {
    CFTDOvixInputOrderField order;
    std::memset(&order, 0, sizeof(order));
    std::strcpy(order.BrokerID, "0001");
    order.BrokerID[8] = 'z';  // behind the NUL, still sent
    order.LimitPrice = 1.0;
    order.Volume = 1;
    order.MinVolume = -2;
    order.StopPrice = DBL_MAX;
    const std::vector<unsigned char> wire = Encode(order);
    ASSERT_EQ(270u, wire.size());
    EXPECT_EQ((std::vector<unsigned char>{'0', '0', '0', '1', 0, 0, 0, 0, 'z', 0, 0}),
              Slice(wire, 0, 11));
    // 1.0 is 0x3FF0000000000000 as an IEEE double, sent with the highest byte first.
    EXPECT_EQ((std::vector<unsigned char>{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}), Slice(wire, 144, 8));
    EXPECT_EQ((std::vector<unsigned char>{0, 0, 0, 1}), Slice(wire, 152, 4));
    // -2 in two's complement. The offset 167 is no multiple of 4, which shows that members follow
    // each other on the wire without alignment gaps.
    EXPECT_EQ((std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0xFE}), Slice(wire, 167, 4));
    EXPECT_EQ((std::vector<unsigned char>{0x7F, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
              Slice(wire, 171, 8));

    CFTDOvixInputOrderField decoded;
    std::memset(&decoded, 0x55, sizeof(decoded));
    DescriptorOf<CFTDOvixInputOrderField>()->StreamToStruct(&decoded, wire.data(),
                                                            static_cast<int>(wire.size()));
    // Compared as memory, since a string comparison would stop at the NUL and miss the 'z' behind
    // it.
    EXPECT_EQ(0, std::memcmp(order.BrokerID, decoded.BrokerID, sizeof(order.BrokerID)));
    EXPECT_EQ(1.0, decoded.LimitPrice);
    EXPECT_EQ(1, decoded.Volume);
    EXPECT_EQ(-2, decoded.MinVolume);
    EXPECT_EQ(DBL_MAX, decoded.StopPrice);
}

TEST(FieldDescriptor, ShortFrameDecodesOnlyTheMembersInsideIt) {
    CFTDOvixRspInfoField info;
    info.ErrorID = 0x01020304;
    std::strcpy(info.ErrorMsg, "ok");

    // The error id takes bytes 0 to 3 and the message the 81 bytes after it. A frame of 3 bytes
    // gives 0 and not a partly read number, and one of 84, a single byte short, gives an empty
    // message although "ok" itself had arrived.
    struct Case {
        int nLength;
        int nErrorID;
        bool bMessage;
    } cases[] = {{0, 0, false},
                 {3, 0, false},
                 {4, 0x01020304, false},
                 {84, 0x01020304, false},
                 {85, 0x01020304, true}};
    for (const Case &c : cases) {
        const CFTDOvixRspInfoField decoded = DecodeCut(info, c.nLength);
        EXPECT_EQ(c.nErrorID, decoded.ErrorID) << c.nLength;
        EXPECT_STREQ(c.bMessage ? "ok" : "", decoded.ErrorMsg) << c.nLength;
    }
}

// A double that a short frame does not carry has no value; 0.0 would be a price.
TEST(FieldDescriptor, ShortFrameLeavesMissingDoublesWithoutValue) {
    const CFTDOvixRspExchangeRateField rate = {"EXA", "ab", 6.5};
    // The rate takes the last 8 of the 32 bytes, 24 to 31. With 31 bytes it is still incomplete
    // and decodes as DBL_MAX, while the product before it is already whole.
    struct Case {
        int nLength;
        const char *pszProductID;
        double dRate;
    } cases[] = {{0, "", DBL_MAX},
                 {20, "", DBL_MAX},
                 {24, "ab", DBL_MAX},
                 {31, "ab", DBL_MAX},
                 {32, "ab", 6.5}};
    for (const Case &c : cases) {
        const CFTDOvixRspExchangeRateField decoded = DecodeCut(rate, c.nLength);
        EXPECT_STREQ(c.pszProductID, decoded.ProductID) << c.nLength;
        EXPECT_EQ(c.dRate, decoded.ExchangeRate) << c.nLength;
    }
}

TEST(FieldDescriptor, PackageFieldsAreFoundByFidAndTheFirstFrameWins) {
    CFtdcPackage package;
    package.Allocate(4000, 1000);
    package.PreparePackage(0x5021, 'L', 1);
    CFTDOvixRspInfoField first = {7, "first"};
    CFTDOvixRspInfoField second = {8, "second"};
    CFTDOvixReqUserLogoutField logout = {"0001", "u1"};
    // The logout field goes in first, so the searches below have to pass over a field of another
    // kind.
    ASSERT_EQ(0, package.AddField(DescriptorOf<CFTDOvixReqUserLogoutField>(), &logout));
    ASSERT_EQ(0, package.AddField(DescriptorOf<CFTDOvixRspInfoField>(), &first));
    ASSERT_EQ(0, package.AddField(DescriptorOf<CFTDOvixRspInfoField>(), &second));

    CFTDOvixRspInfoField found;
    // The return value is the length of the field's data, 85 bytes here, and 0 when the package
    // holds no such field.
    EXPECT_EQ(85, package.GetSingleField(DescriptorOf<CFTDOvixRspInfoField>(), &found));
    EXPECT_EQ(7, found.ErrorID);
    EXPECT_STREQ("first", found.ErrorMsg);

    CFTDOvixOrderActionField untouched;
    std::memset(&untouched, 0x55, sizeof(untouched));
    EXPECT_EQ(0, package.GetSingleField(DescriptorOf<CFTDOvixOrderActionField>(), &untouched));
    // A field that is not found leaves the caller's record as it was; the fill pattern is still
    // there.
    EXPECT_EQ(0x55, static_cast<unsigned char>(untouched.ExchangeID[0]));

    std::vector<int> ids;
    // Where GetSingleField stops at the first match, the iterator goes on to the later ones, in
    // the order they were added.
    for (CFieldIterator it = package.GetFieldIterator(DescriptorOf<CFTDOvixRspInfoField>());
         !it.IsEnd(); it.Next()) {
        CFTDOvixRspInfoField each;
        EXPECT_EQ(85, it.RetrieveField(DescriptorOf<CFTDOvixRspInfoField>(), &each));
        ids.push_back(each.ErrorID);
    }
    EXPECT_EQ((std::vector<int>{7, 8}), ids);
}

TEST(FieldDescriptor, AddFieldThatDoesNotFitLeavesThePackage) {
    CFtdcPackage package;
    package.Allocate(4000, 1000);
    package.PreparePackage(0x5022, 'L', 1);
    CFTDOvixOrderActionField action;
    std::memset(&action, 0, sizeof(action));
    int nAdded = 0;
    // Adds until the first refusal, so the loop ends only because AddField reports a field that
    // does not fit.
    while (package.AddField(DescriptorOf<CFTDOvixOrderActionField>(), &action) == 0) {
        nAdded++;
    }
    // Each field costs 4 bytes of header and 143 of data, 147 in all. 27 of them take 3969 bytes,
    // and the rest is too small for another.
    EXPECT_EQ(3999 / (4 + 143), nAdded);
    // The refused field must leave no trace: a header written before the check for room would show
    // in the length.
    EXPECT_EQ(nAdded * (4 + 143), package.Length());
}

TEST(FieldDescriptor, PrintFieldWritesOneLogItem) {
    CFTDOvixReqUserLogoutField logout = {"0001", "u1"};
    EXPECT_EQ("[CFTDOvixReqUserLogoutField,BrokerID,0001,UserID,u1]", Print(logout));

    CFTDOvixRspExchangeRateField rate = {"EXA", "ab", 6.5};
    // A double is followed by a comma of its own, even at the end of the item. DBL_MAX, the mark
    // for no value, is printed as nothing, and that comma goes with it.
    EXPECT_EQ("[CFTDOvixRspExchangeRateField,ExchangeID,EXA,ProductID,ab,ExchangeRate,6.500000,]",
              Print(rate));
    rate.ExchangeRate = DBL_MAX;
    EXPECT_EQ("[CFTDOvixRspExchangeRateField,ExchangeID,EXA,ProductID,ab,ExchangeRate,]",
              Print(rate));

    // The sequence number is logged as unsigned, so -1 appears as 4294967295.
    CFTDOvixDisseminationField dissemination = {2, -1};
    EXPECT_EQ("[CFTDOvixDisseminationField,SequenceSeries,2,SequenceNo,4294967295]",
              Print(dissemination));

    CFTDOvixRspTradingCodeField code;
    std::memset(&code, 0, sizeof(code));
    std::memset(code.ClientID, 'c', sizeof(code.ClientID));  // no NUL: at most 19 characters
    code.ClientRight = '1';
    // A single character that is a control byte is left out of the item, unlike one inside a text,
    // which is written escaped.
    code.IsActive = '\n';
    EXPECT_EQ("[CFTDOvixRspTradingCodeField,BrokerID,,ExchangeID,,InvestorID,,ClientID," +
                  std::string(19, 'c') + ",ClientRight,1,IsActive,]",
              Print(code));
}

TEST(FieldDescriptor, PrintFieldNeverShowsAPassword) {
    // Both passwords are masked by the same three stars, so the log does not give away their
    // length either.
    CFTDOvixUserPasswordUpdateField update = {"0001", "u1", "old-secret", "new-secret"};
    EXPECT_EQ(
        "[CFTDOvixUserPasswordUpdateField,BrokerID,0001,UserID,u1,OldPassword,***,"
        "NewPassword,***]",
        Print(update));
    CFTDOvixReqUserLoginField login;
    std::memset(&login, 0, sizeof(login));
    std::strcpy(login.Password, "secret");
    const std::string text = Print(login);
    // The commas on both sides make sure that the stars are the whole value, without tying the
    // test to the other members of the login.
    EXPECT_NE(std::string::npos, text.find(",Password,***,"));
    EXPECT_EQ(std::string::npos, text.find("secret"));
}

// Texts come from the wire: a line break or any other control byte inside one
// is written escaped, so that a text can never start a log line of its own.
// Everything else, separators and GBK text included, is written as it is.
TEST(FieldDescriptor, PrintFieldEscapesControlBytesOfTexts) {
    // Every escaped byte becomes four characters, such as \x0D. The last case has bytes above
    // 0x7F, which are negative where char is signed; a test for control bytes that compared them
    // as signed would wrongly escape them.
    struct Case {
        const char *pszText;
        const char *pszLogged;
    } cases[] = {
        {"a,b]", "a,b]"},
        {"x\r\n20270101 09:00,OnRtnTrade", "x\\x0D\\x0A20270101 09:00,OnRtnTrade"},
        {"\t\x1b\x7f", "\\x09\\x1B\\x7F"},
        {"\xCF\xEC\xD3\xA6", "\xCF\xEC\xD3\xA6"},
    };
    for (const Case &c : cases) {
        CFTDOvixSpecificInstrumentField instrument;
        std::memset(&instrument, 0, sizeof(instrument));
        // Guards the copy below: a case too long for the field ends the test before strcpy could
        // write past the array.
        ASSERT_LT(std::strlen(c.pszText), sizeof(instrument.InstrumentID));
        std::strcpy(instrument.InstrumentID, c.pszText);
        EXPECT_EQ(std::string("[CFTDOvixSpecificInstrumentField,InstrumentID,") + c.pszLogged + "]",
                  Print(instrument));
    }
}
