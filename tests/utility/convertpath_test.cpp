/*
 * Checks path conversion through the return value, the text left in the destination buffer and a
 * real file on disk. Slash, backslash and dollar sign must each become OS_PATH_SEPARATOR, while
 * over-long input must fail and leave an empty result. The last test writes through
 * OpenConvertedFile and reads back with plain fopen, so both must arrive at the same file name.
 */
#include "utility/convertpath.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

TEST(ConvertPath, EverySeparatorSpellingBecomesThePlatformSeparator) {
    const std::string sep(1, OS_PATH_SEPARATOR);
    const struct {
        const char *pszPath;
        std::string converted;
    } cases[] = {
        {"./flow/", "." + sep + "flow" + sep},
        {".\\flow\\Private.con", "." + sep + "flow" + sep + "Private.con"},
        {"a$b", "a" + sep + "b"},
        {"TraderApiresume.con", "TraderApiresume.con"},
        {"", ""},
    };
    for (const auto &c : cases) {
        char szDest[OS_MAX_PATH];
        EXPECT_TRUE(ConvertPath(szDest, c.pszPath));
        EXPECT_EQ(c.converted, szDest) << c.pszPath;
    }
}

TEST(ConvertPath, PathsTooLongAreRefusedNotCut) {
    char szDest[OS_MAX_PATH];
    // With the closing null this fills szDest exactly; one character more is refused.
    const std::string longest(OS_MAX_PATH - 1, 'a');
    EXPECT_TRUE(ConvertPath(szDest, longest.c_str()));
    EXPECT_EQ(longest, szDest);
    const std::string tooLong(OS_MAX_PATH, 'a');
    EXPECT_FALSE(ConvertPath(szDest, tooLong.c_str()));
    EXPECT_STREQ("", szDest);
    EXPECT_EQ(nullptr, OpenConvertedFile(tooLong.c_str(), "wb"));
}

TEST(ConvertPath, OpensTheConvertedFile) {
    EXPECT_EQ(nullptr, OpenConvertedFile("", "rb"));
    const std::string path = testing::TempDir() + "convertpath_test.con";
    // With dollar signs for separators, the later fopen of path finds the file only if the name
    // was converted.
    std::string written = path;
    for (char &c : written) {
        if (c == OS_PATH_SEPARATOR) {
            c = '$';
        }
    }
    FILE *pFile = OpenConvertedFile(written.c_str(), "wb");
    ASSERT_NE(nullptr, pFile);
    std::fputs("20261222", pFile);
    std::fclose(pFile);
    pFile = std::fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, pFile);
    char szText[16] = {};
    EXPECT_EQ(8u, std::fread(szText, 1, sizeof(szText), pFile));
    EXPECT_STREQ("20261222", szText);
    std::fclose(pFile);
    std::remove(path.c_str());
}
