/*
 * Checks a package as a movable window, given by Data and Length, over a buffer with head room in
 * front. AllocateMax opens the window to full size, Push extends it forward into the head room,
 * Pop cuts bytes from its front and Truncate from its end. Attach lets a second package use the
 * same buffer.
 */
#include "datastruct/package.h"

#include <gtest/gtest.h>

TEST(Package, AllocatePlacesAnEmptyWindowAtTheBufferEnd) {
    CPackage package;
    EXPECT_EQ(nullptr, package.AllocateMax());
    package.Allocate(100, 10);
    EXPECT_EQ(0, package.Length());
    EXPECT_EQ(10, package.GetHeadRoom());
    char *pData = package.AllocateMax();
    ASSERT_NE(nullptr, pData);
    EXPECT_EQ(100, package.Length());
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(0, pData[i]);
    }
    // The head room can take headers; one byte more cannot.
    EXPECT_EQ(nullptr, package.Push(11));
    EXPECT_EQ(pData - 10, package.Push(10));
    EXPECT_EQ(110, package.Length());
}

TEST(Package, PushAndPopRefuseWithoutChangingTheWindow) {
    CPackage package;
    package.Allocate(8, 4);
    char *pData = package.AllocateMax();
    EXPECT_EQ(nullptr, package.Push(0));
    EXPECT_EQ(nullptr, package.Push(-1));
    EXPECT_EQ(nullptr, package.Push(5));
    EXPECT_EQ(nullptr, package.Pop(9));
    EXPECT_EQ(pData, package.Data());
    EXPECT_EQ(8, package.Length());
    // Pop returns the old start, so the caller can still read the 3 bytes it cut off; Data then
    // begins behind them.
    EXPECT_EQ(pData, package.Pop(3));
    EXPECT_EQ(pData + 3, package.Data());
    EXPECT_EQ(5, package.Length());
    package.Truncate(7);
    // Truncate only shortens: 7 exceeds the current 5 and changes nothing.
    EXPECT_EQ(5, package.Length());
    package.Truncate(2);
    EXPECT_EQ(2, package.Length());
}

TEST(Package, AttachSharesTheBufferBeyondTheOriginalsLife) {
    CPackage attached;
    {
        CPackage original;
        original.Allocate(16, 4);
        char *pData = original.AllocateMax();
        pData[0] = 'x';
        original.Pop(0);
        attached.Attach(&original);
        EXPECT_EQ(pData, attached.Data());
        EXPECT_EQ(16, attached.Length());
    }
    // The original is gone; its buffer lives on in the attached package.
    EXPECT_EQ('x', attached.Data()[0]);
    // The head room came along with the buffer.
    EXPECT_NE(nullptr, attached.Push(4));

    CPackage empty;
    attached.Attach(&empty);
    EXPECT_EQ(nullptr, attached.Data());
    EXPECT_EQ(0, attached.Length());
}
