#include <Errors.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

TEST(ErrorsTest, CodesHaveTheirFixedValues)
{
    EXPECT_EQ(B_OK, 0);
    EXPECT_EQ(B_ERROR, -1);
    EXPECT_EQ(static_cast<uint32_t>(B_NO_INIT), 0x8000000Du);
    EXPECT_EQ(static_cast<uint32_t>(B_NO_MEMORY), 0x80000000u);
}

TEST(ErrorsTest, StrerrorNamesKitCodesAndPassesErrnoThrough)
{
    EXPECT_STREQ(strerror(B_OK), "No error");
    EXPECT_STREQ(strerror(B_ERROR), "General system error");
    EXPECT_STREQ(strerror(B_NAME_NOT_FOUND), "Name not found");
    EXPECT_STREQ(strerror(B_BAD_SEM_ID), "Bad semaphore ID");
    EXPECT_STREQ(strerror(B_ENTRY_NOT_FOUND), "No such file or directory");
    EXPECT_STREQ(strerror(EACCES), "Permission denied");
    EXPECT_NE(std::strstr(strerror(B_GENERAL_ERROR_BASE + 0x777), "Unknown error"), nullptr);
}

TEST(ErrorsTest, ErrnoMapsToKitCodes)
{
    EXPECT_EQ(status_from_errno(ENOENT), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(status_from_errno(EPERM), B_NOT_ALLOWED);
    EXPECT_EQ(status_from_errno(EDOM), EDOM);
}
