#include "network/servicename.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/osprobe.h"

namespace {
// One location text and the parts it must split into. Parts missing from the text are expected as
// empty strings, and a missing port as 0.
struct ParseCase {
    const char *pszLocation;
    const char *pszChannel;
    const char *pszHost;
    int nPort;
    const char *pszRest;
};

const ParseCase PARSE_CASES[] = {
    {"tcp://127.0.0.1:39901", "tcp", "127.0.0.1", 39901, ""},
    {"ssl://127.0.0.1:39902/x", "ssl", "127.0.0.1", 39902, "x"},
    {"tcp://10.0.0.1:1/a/b:c", "tcp", "10.0.0.1", 1, "a/b:c"},
    {"tcp://h:12:34", "tcp", "h", 12, ""},  // the port text runs to the next "/"
    {"tcp://h:65536", "tcp", "h", 65536, ""},
    {"tcp://h:80abc/r", "tcp", "h", 80, "r"},
    {"tcp", "tcp", "", 0, ""},  // a channel kind alone
    {"TCP", "TCP", "", 0, ""},
};

// Names whose port reads as 0: still created, with a line on standard output.
const ParseCase ZERO_PORT_CASES[] = {
    {"tcp://127.0.0.1", "tcp", "127.0.0.1", 0, ""},
    {"tcp://127.0.0.1:0", "tcp", "127.0.0.1", 0, ""},
    {"tcp://127.0.0.1:abc", "tcp", "127.0.0.1", 0, ""},
    {"tcp://127.0.0.1:", "tcp", "127.0.0.1", 0, ""},
    {"tcp://127.0.0.1/rest", "tcp", "127.0.0.1", 0, "rest"},
    {"tcp://:/", "tcp", "", 0, ""},
    {"tcp://", "tcp", "", 0, ""},
};

// Also compares the whole location, which must stay as given although it has been split.
void ExpectParts(const ParseCase &c, const CServiceName &name) {
    EXPECT_STREQ(c.pszLocation, name.GetLocation());
    EXPECT_STREQ(c.pszChannel, name.GetChannel());
    EXPECT_STREQ(c.pszHost, name.GetHost());
    EXPECT_EQ(c.nPort, name.GetPort());
    EXPECT_STREQ(c.pszRest, name.GetRest());
}
}  // namespace

TEST(ServiceName, SplitsChannelHostPortAndRest) {
    for (const ParseCase &c : PARSE_CASES) {
        SCOPED_TRACE(c.pszLocation);
        // Captured for each case on its own, so that a stray line is blamed on the location named
        // by SCOPED_TRACE.
        testing::internal::CaptureStdout();
        const CServiceName name(c.pszLocation);
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
        ExpectParts(c, name);
    }
}

TEST(ServiceName, ZeroPortIsReportedButTheNameIsCreated) {
    for (const ParseCase &c : ZERO_PORT_CASES) {
        SCOPED_TRACE(c.pszLocation);
        testing::internal::CaptureStdout();
        const CServiceName name(c.pszLocation);
        // The comparison is byte for byte: the mark after "port" is a full-width character, not an
        // ASCII "!", and the line ends in a newline. The location is repeated in full.
        EXPECT_EQ(std::string("Invalid port！ ServiceName string: ") + c.pszLocation + "\n",
                  testing::internal::GetCapturedStdout());
        ExpectParts(c, name);
    }
}

// What may be handed to a connection attempt, and why the rest may not.
TEST(ServiceName, CheckConnectLocationNamesTheFaultOfAMalformedAddress) {
    struct TCase {
        const char *pszLocation;
        const char *pszFault;  // null: connectable
    };
    const TCase cases[] = {
        {"tcp://127.0.0.1:39901", nullptr},
        {"ssl://127.0.0.1:39902/x", nullptr},
        {"tcp://10.0.0.1:1", nullptr},
        {"tcp://10.0.0.1:65535/a/b:c", nullptr},
        {"", "the address is empty"},
        {nullptr, "the address is empty"},
        {"127.0.0.1:39901", "no channel kind followed by \"://\""},
        {"tcp:127.0.0.1:39901", "no channel kind followed by \"://\""},
        {"tcp", "no channel kind followed by \"://\""},
        {"://127.0.0.1:39901", "no channel kind followed by \"://\""},
        {"udp://127.0.0.1:39901", "unknown channel kind"},
        {"TCP://127.0.0.1:39901", "unknown channel kind"},
        {"tcp://front.exa:39901", nullptr},
        {"tcp://localhost:39901", nullptr},
        {"tcp://front-1.exa:39901", nullptr},
        {"tcp://:39901", "the host is neither a dotted-decimal IPv4 address nor a host name"},
        {"tcp://front..exa:39901", "the host is neither a dotted-decimal IPv4 address nor a host name"},
        {"tcp://-front.exa:39901", "the host is neither a dotted-decimal IPv4 address nor a host name"},
        {"tcp://front-.exa:39901", "the host is neither a dotted-decimal IPv4 address nor a host name"},
        {"tcp://front_1.exa:39901", "the host is neither a dotted-decimal IPv4 address nor a host name"},
        {"tcp://300.1.1.1:39901", "the host is neither a dotted-decimal IPv4 address nor a host name"},
        {"tcp://10.0.0:39901", "the host is neither a dotted-decimal IPv4 address nor a host name"},
        {"tcp://127.0.0.1", "no port"},
        {"tcp://127.0.0.1:", "no port"},
        {"tcp://127.0.0.1/rest", "no port"},
        {"tcp://127.0.0.1:abc", "the port is not a number"},
        {"tcp://127.0.0.1:80abc", "the port is not a number"},
        {"tcp://127.0.0.1:-1", "the port is not a number"},
        {"tcp://127.0.0.1:12:34", "the port is not a number"},
        {"tcp://127.0.0.1:0", "the port is out of range (1 to 65535)"},
        {"tcp://127.0.0.1:65536", "the port is out of range (1 to 65535)"},
        {"tcp://127.0.0.1:99999999999999999999", "the port is out of range (1 to 65535)"},
    };
    for (const TCase &c : cases) {
        // A null pointer must not be streamed as text, so the null case gets a label.
        SCOPED_TRACE(c.pszLocation != nullptr ? c.pszLocation : "(null)");
        const char *pszFault = CServiceName::CheckConnectLocation(c.pszLocation);
        // EXPECT_STREQ takes two null pointers as equal and a null and a text as different, so the
        // connectable cases need no branch of their own.
        EXPECT_STREQ(c.pszFault, pszFault);
    }
}

TEST(ServiceName, CopiesKeepTheirOwnParts) {
    char szLocation[] = "tcp://127.0.0.1:39901/r";
    CServiceName *pOriginal = new CServiceName(szLocation);
    // Changing the caller's buffer after construction shows that the name holds its own copy of
    // the text.
    szLocation[0] = 'X';
    const CServiceName copy(*pOriginal);
    // The original is deleted before the copy is read, so a copy that shared the original's
    // buffers would read freed memory here.
    delete pOriginal;
    EXPECT_STREQ("tcp://127.0.0.1:39901/r", copy.GetLocation());
    EXPECT_STREQ("tcp", copy.GetChannel());
    EXPECT_STREQ("127.0.0.1", copy.GetHost());
    EXPECT_EQ(39901, copy.GetPort());
    EXPECT_STREQ("r", copy.GetRest());
}

// The reports go to standard output; a death test watches standard error.
static void StdoutToStderr() {
    OsStandardOutputToError();
}

TEST(ServiceNameDeathTest, EmptyOrNullTextIsADesignError) {
    // Null and "" take the same path and give the same message. CheckConnectLocation reports both
    // without stopping.
    EXPECT_DEATH((StdoutToStderr(), CServiceName("")),
                 "DesignError:empty location for service name in line");
    EXPECT_DEATH((StdoutToStderr(), CServiceName(nullptr)),
                 "DesignError:empty location for service name in line");
}

TEST(ServiceNameDeathTest, KindNotFollowedByTwoSlashesIsInvalidLocation) {
    for (const char *pszLocation : {"tcp:127.0.0.1:39901", "tcp:/127.0.0.1", "tcp:", ":"}) {
        SCOPED_TRACE(pszLocation);
        EXPECT_DEATH((StdoutToStderr(), CServiceName(pszLocation)),
                     "RuntimeError:Invalid location in line");
    }
}
