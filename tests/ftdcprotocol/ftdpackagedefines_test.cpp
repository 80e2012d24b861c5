/*
 * Checks the table that ties each package TID to the fields the package carries. One test walks
 * the whole table and requires the lookup to return the very entry walked, by address; another
 * probes TIDs that must miss; the last pins the series, field order and occurrence limits of a few
 * chosen packages.
 */
#include "ftdcprotocol/ftdpackagedefines.h"

#include <gtest/gtest.h>

#include <set>

#include "ftdcprotocol/ftdfields.h"

TEST(FtdPackageDefines, EveryTidOccursOnceAndIsFound) {
    int nCount = 0;
    const TPackageDefine *pDefines = GetPackageDefines(&nCount);
    // Adding or removing a package changes this number; a mismatch ends the test before the walk.
    ASSERT_EQ(77, nCount);
    std::set<unsigned int> tids;
    for (int i = 0; i < nCount; i++) {
        SCOPED_TRACE(pDefines[i].nTid);
        // A repeated TID makes insert report false.
        EXPECT_TRUE(tids.insert(pDefines[i].nTid).second);
        EXPECT_EQ(&pDefines[i], FindPackageDefine(pDefines[i].nTid));
        ASSERT_GE(pDefines[i].nFieldCount, 1);
        for (int j = 0; j < pDefines[i].nFieldCount; j++) {
            const TFieldUse &use = pDefines[i].pFieldUse[j];
            // The field id is held both here and in the descriptor, so the two must agree.
            EXPECT_EQ(use.wFid, use.pDescriptor->GetFid());
            EXPECT_TRUE(use.nMinOccur == 0 || use.nMinOccur == 1);
            EXPECT_TRUE(use.nMaxOccur == 1 || use.nMaxOccur == 1000);
        }
    }
}

TEST(FtdPackageDefines, UnknownTidsAreNotFound) {
    // Gaps next to used TIDs are included: 0x505A follows TID_ReqQryInvestorFee (0x5059) and
    // 0x505F precedes TID_RspQryInvestorFee (0x5060).
    for (unsigned int nTid : {0x0u, 0x4FFFu, 0x500Bu, 0x505Au, 0x505Fu, 0x5069u, 0x5076u}) {
        EXPECT_EQ(nullptr, FindPackageDefine(nTid)) << std::hex << nTid;
    }
}

TEST(FtdPackageDefines, ChosenPackagesCarryTheirFields) {
    const TPackageDefine *pLogin = FindPackageDefine(TID_ReqUserLogin);
    ASSERT_NE(nullptr, pLogin);
    ASSERT_EQ(2, pLogin->nFieldCount);
    // Descriptors are compared by address, so position 0 must hold this exact field type.
    EXPECT_EQ(DescriptorOf<CFTDOvixReqUserLoginField>(), pLogin->pFieldUse[0].pDescriptor);
    EXPECT_EQ(DescriptorOf<CFTDOvixDisseminationField>(), pLogin->pFieldUse[1].pDescriptor);
    EXPECT_EQ(1000, pLogin->pFieldUse[1].nMaxOccur);

    EXPECT_EQ(0x5060u, TID_RspQryInvestorFee);
    // Series of requests: the login goes directly, dialog on 1, queries on 4.
    EXPECT_EQ(0, pLogin->nSeries);
    EXPECT_EQ(1, FindPackageDefine(TID_ReqOrderInsert)->nSeries);
    EXPECT_EQ(4, FindPackageDefine(TID_ReqQryOrder)->nSeries);
    EXPECT_EQ(FROM_FRONT, FindPackageDefine(TID_RtnOrder)->nSeries);
    EXPECT_EQ(0x5059u, TID_ReqQryInvestorFee);

    const TPackageDefine *pRspOrder = FindPackageDefine(TID_RspOrderInsert);
    ASSERT_NE(nullptr, pRspOrder);
    ASSERT_EQ(2, pRspOrder->nFieldCount);
    EXPECT_EQ(DescriptorOf<CFTDOvixRspInfoField>(), pRspOrder->pFieldUse[1].pDescriptor);

    // Market data changes: nine parts, all optional but the update time.
    const TPackageDefine *pUpdate = FindPackageDefine(TID_RtnMarketDataUpdate);
    ASSERT_NE(nullptr, pUpdate);
    ASSERT_EQ(9, pUpdate->nFieldCount);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(0, pUpdate->pFieldUse[i].nMinOccur);
        EXPECT_EQ(1, pUpdate->pFieldUse[i].nMaxOccur);
    }
    EXPECT_EQ(DescriptorOf<CFTDOvixMarketDataUpdateTimeField>(), pUpdate->pFieldUse[8].pDescriptor);
    // A minimum of 1 makes the time mandatory even when the other eight parts are absent.
    EXPECT_EQ(1, pUpdate->pFieldUse[8].nMinOccur);
}
