#include "ftdcprotocol/ftdcpackage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ftdcprotocol/ftdfields.h"

namespace {

std::vector<unsigned char> Bytes(const CPackage &package) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(package.Data());
    return std::vector<unsigned char>(p, p + package.Length());
}

// An incoming package: the given bytes in a buffer of their own, the way the
// layer below hands a window of exactly one package up.
void Receive(CFtdcPackage &package, const std::vector<unsigned char> &bytes) {
    package.Allocate(static_cast<int>(bytes.size()), 0);
    char *p = package.AllocateMax();
    if (!bytes.empty()) {
        std::memcpy(p, bytes.data(), bytes.size());
    }
}

}  // namespace

TEST(FtdcPackage, EmptyPackageIsTwentyHeaderBytes) {
    CFtdcPackage package;
    package.Allocate(4000, 1000);
    package.PreparePackage(0x5020, 'L', 1);
    package.SetRequestId(0x01020304);
    package.SetSequenceSeries(1);
    package.SetSequenceNumber(7);
    ASSERT_EQ(0, package.MakePackage());
    const std::vector<unsigned char> expected = {0x01, 'L',  0x00, 0x01, 0x00, 0x00, 0x50,
                                                 0x20, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00,
                                                 0x00, 0x00, 0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(expected, Bytes(package));
    EXPECT_EQ(1, package.GetActiveID());
}

TEST(FtdcPackage, FramesAreCountedAndTheHeaderDescribesThem) {
    CFtdcPackage package;
    package.Allocate(100, 20);
    package.PreparePackage(0x5001, 'C', 1);
    char *p = package.AddField(0x3033, 2);
    ASSERT_NE(nullptr, p);
    p[0] = 'a';
    p[1] = 'b';
    ASSERT_NE(nullptr, package.AddField(0x3052, 0));  // an empty frame still counts
    ASSERT_EQ(0, package.MakePackage());
    const std::vector<unsigned char> expected = {
        0x01, 'C',  0x00, 0x00, 0x00, 0x00, 0x50, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00,
        0x0A, 0x00, 0x00, 0x00, 0x00, 0x30, 0x33, 0x00, 0x02, 'a',  'b',  0x30, 0x52, 0x00, 0x00};
    EXPECT_EQ(expected, Bytes(package));

    CFtdcPackage received;
    Receive(received, expected);
    EXPECT_EQ(30, received.ValidPackage());
    EXPECT_EQ(0x5001u, received.GetTID());
    EXPECT_EQ('C', received.GetChain());
    EXPECT_EQ(2, received.GetFieldCount());
    EXPECT_EQ(10, received.Length());
}

TEST(FtdcPackage, MakePackageFailsWithoutHeadRoom) {
    CFtdcPackage package;
    package.Allocate(100, 19);
    package.PreparePackage(0x5003, 'L', 1);
    EXPECT_EQ(-1, package.MakePackage());
    EXPECT_EQ(0, package.Length());
}

TEST(FtdcPackage, AddFieldKeepsOneByteOfTheBufferFree) {
    CFtdcPackage package;
    package.Allocate(4000, 1000);
    package.PreparePackage(0x5020, 'L', 1);
    // A frame ending exactly at the buffer end does not fit; one byte less does.
    EXPECT_EQ(nullptr, package.AddField(0x3007, 3996));
    EXPECT_EQ(0, package.Length());
    EXPECT_NE(nullptr, package.AddField(0x3007, 3995));
    EXPECT_EQ(3999, package.Length());
    EXPECT_EQ(nullptr, package.AddField(0x3007, 0));

    CFtdcPackage unallocated;
    unallocated.PreparePackage(0x5020, 'L', 1);
    EXPECT_EQ(nullptr, unallocated.AddField(0x3007, 1));
}

TEST(FtdcPackage, ValidPackageChecksLengths) {
    struct Case {
        std::vector<unsigned char> bytes;
        int nResult;
    } cases[] = {
        {std::vector<unsigned char>(19, 0), -1},
        {{}, -1},
        // content length 5 with no content
        {{1, 'L', 0, 0, 0, 0, 0x50, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0}, -2},
        // content length 0 with one byte behind the header
        {{1, 'L', 0, 0, 0, 0, 0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}, -2},
        {{1, 'L', 0, 0, 0, 0, 0x50, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 9}, 21},
    };
    for (const Case &c : cases) {
        CFtdcPackage package;
        Receive(package, c.bytes);
        EXPECT_EQ(c.nResult, package.ValidPackage()) << c.bytes.size() << " bytes";
    }
}

TEST(FtdcPackage, IterationStopsAtATruncatedFrame) {
    // Two complete frames of FID 0x3001, one of 0x3002, then a frame that
    // claims 9 bytes of which 2 are present, then a stray byte pair.
    const std::vector<unsigned char> content = {0x30, 0x01, 0x00, 0x01, 'a',  0x30, 0x02,
                                                0x00, 0x00, 0x30, 0x01, 0x00, 0x02, 'b',
                                                'c',  0x30, 0x01, 0x00, 0x09, 'd',  'e'};
    CFtdcPackage package;
    Receive(package, content);
    std::vector<unsigned short> fids;
    for (CFieldIterator it = package.GetFieldIterator(); !it.IsEnd(); it.Next()) {
        fids.push_back(it.GetFid());
    }
    EXPECT_EQ((std::vector<unsigned short>{0x3001, 0x3002, 0x3001}), fids);

    std::string visited;
    for (CFieldIterator it = package.GetFieldIterator(DescriptorOf<CFTDOvixRspInfoField>());
         !it.IsEnd(); it.Next()) {
        visited.append(it.GetFieldData(), it.GetLength());
        visited += '|';
    }
    EXPECT_EQ("a|bc|", visited);

    // A package made over the same frames counts only the complete ones.
    CFtdcPackage outgoing;
    outgoing.Allocate(static_cast<int>(content.size()), 20);
    std::memcpy(outgoing.AllocateMax(), content.data(), content.size());
    ASSERT_EQ(0, outgoing.MakePackage());
    EXPECT_EQ(3, outgoing.GetFieldCount());
}

TEST(FtdcPackage, IteratorNeverReadsPastTheWindow) {
    // Every prefix of a valid frame sequence, in a buffer of exactly its size.
    const std::vector<unsigned char> content = {0x30, 0x01, 0x00, 0x03, 'x',  'y',
                                                'z',  0x30, 0x02, 0x00, 0x01, 'w'};
    for (size_t n = 0; n <= content.size(); n++) {
        std::vector<unsigned char> prefix(content.begin(), content.begin() + n);
        CFtdcPackage package;
        Receive(package, prefix);
        int nVisited = 0;
        for (CFieldIterator it = package.GetFieldIterator(); !it.IsEnd(); it.Next()) {
            nVisited++;
        }
        EXPECT_EQ(n < 7 ? 0 : (n < 12 ? 1 : 2), nVisited) << n;
    }
}
