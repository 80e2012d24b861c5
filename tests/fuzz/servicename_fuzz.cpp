// Service names: any text the parser accepts (not empty, and a kind with a
// ":" followed by "//") is cut into parts that rebuild the text: kind, "://",
// host, then ":" and the port text, then "/" and the rest. The port is the
// port text read as atoi reads it, kept within int. A text that the check
// for outside addresses passes names a known kind, a host and a port from 1
// to 65535.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <string>

#include "fuzztarget.h"
#include "network/servicename.h"

namespace {

// atoi's reading: blanks, a sign, leading digits; kept within int.
int ReadPort(const std::string &text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        i++;
    }
    bool bNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        bNegative = text[i] == '-';
        i++;
    }
    long long nValue = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) {
        nValue = std::min(nValue * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    }
    nValue = bNegative ? -nValue : nValue;
    return static_cast<int>(std::max(std::min(nValue, static_cast<long long>(INT_MAX)),
                                     static_cast<long long>(INT_MIN)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize) {
    // "Invalid port" lines for port 0 are not what is checked here.
    static FILE *pQuiet = std::freopen("/dev/null", "w", stdout);
    (void)pQuiet;
    const std::string text(reinterpret_cast<const char *>(pData),
                           std::find(pData, pData + nSize, '\0') - pData);
    const size_t nColon = text.find(':');
    if (text.empty() || (nColon != std::string::npos && text.compare(nColon, 3, "://") != 0)) {
        return 0;  // fatal by contract
    }
    const CServiceName name(text.c_str());
    FUZZ_CHECK(text == name.GetLocation());
    if (nColon == std::string::npos) {
        FUZZ_CHECK(text == name.GetChannel());
        FUZZ_CHECK(*name.GetHost() == '\0' && *name.GetRest() == '\0' && name.GetPort() == 0);
        return 0;
    }
    std::string rebuilt = std::string(name.GetChannel()) + "://" + name.GetHost();
    FUZZ_CHECK(text.compare(0, rebuilt.size(), rebuilt) == 0);
    std::string portText;
    if (rebuilt.size() < text.size() && text[rebuilt.size()] == ':') {
        const size_t nSlash = text.find('/', rebuilt.size());
        portText = text.substr(rebuilt.size() + 1, nSlash == std::string::npos
                                                       ? std::string::npos
                                                       : nSlash - rebuilt.size() - 1);
        rebuilt += ":" + portText;
    }
    if (rebuilt.size() < text.size()) {
        FUZZ_CHECK(text[rebuilt.size()] == '/');
        rebuilt += std::string("/") + name.GetRest();
    } else {
        FUZZ_CHECK(*name.GetRest() == '\0');
    }
    FUZZ_CHECK(rebuilt == text);
    FUZZ_CHECK(name.GetPort() == ReadPort(portText));
    if (CServiceName::CheckConnectLocation(text.c_str()) == nullptr) {
        const std::string channel = name.GetChannel();
        FUZZ_CHECK(channel == "tcp" || channel == "ssl");
        FUZZ_CHECK(*name.GetHost() != '\0');
        FUZZ_CHECK(name.GetPort() >= 1 && name.GetPort() <= 65535);
    }
    // Parts are cut at the first ":" or "/" that ends them.
    FUZZ_CHECK(std::string(name.GetChannel()).find(':') == std::string::npos);
    FUZZ_CHECK(std::string(name.GetHost()).find_first_of(":/") == std::string::npos);
    return 0;
}
