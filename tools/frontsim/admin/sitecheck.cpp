#include "sitecheck.h"

#include <httplib.h>

#include <string>

#include "platform/ossocket.h"

namespace {

// "host", "host:port" or "[v6]:port" without the port.
std::string HostPart(const std::string &sHost) {
    if (!sHost.empty() && sHost[0] == '[') {
        const size_t nEnd = sHost.find(']');
        return nEnd == std::string::npos ? std::string() : sHost.substr(1, nEnd - 1);
    }
    return sHost.substr(0, sHost.find(':'));
}

bool IsLoopbackName(const std::string &sHost) {
    unsigned int nAddress = 0;
    if (OsParseIpv4(sHost.c_str(), &nAddress)) {
        // Network order: the first byte is the first octet.
        return reinterpret_cast<const unsigned char *>(&nAddress)[0] == 127;
    }
    return sHost == "localhost" || sHost == "::1";
}

}  // namespace

bool IsOwnSite(const httplib::Request &request) {
    // A client without a Host (HTTP/1.0, a script) is no browser page.
    const std::string sHost = request.get_header_value("Host");
    if (request.has_header("Host") && !IsLoopbackName(HostPart(sHost))) {
        return false;
    }
    return !request.has_header("Origin") || request.get_header_value("Origin") == "http://" + sHost;
}

bool RefuseOtherSites(const httplib::Request &request, httplib::Response *pResponse) {
    if (IsOwnSite(request)) {
        return false;
    }
    pResponse->status = 403;
    pResponse->set_content(R"({"ok":false,"error":"requests from other sites are refused"})",
                           "application/json");
    return true;
}
