// A parsed network address: channel kind "://" host ":" port, optionally
// followed by "/" and a rest, as in tcp://127.0.0.1:39901. The session
// connector keeps one per registered front and the network factory chain
// picks a client or server by its channel kind. A plain value object: it owns
// its copies of the text, and the accessors point into them.
#pragma once

#include <string>
#include <vector>

class CServiceName {
public:
    // Parses at once. A null or empty text and a kind not followed by "//"
    // are fatal; a missing or non-numeric port is reported on standard
    // output and leaves the port 0.
    explicit CServiceName(const char *pszLocation);

    // Why the text cannot name a peer to connect to, or null when it can: a
    // channel kind that the network factory chain knows, "://", a
    // dotted-decimal IPv4 host or a host name (resolved at each connection
    // attempt), ":", a port from 1 to 65535 in digits, and
    // optionally "/" with a rest. Texts from outside are checked with it
    // before they are parsed, since a malformed one is fatal further on.
    static const char *CheckConnectLocation(const char *pszLocation);
    // Whether the text is a host name to resolve: labels of letters, digits
    // and inner hyphens joined by dots, 253 characters at most, the last
    // label starting with a letter (so that no malformed or abbreviated
    // numeric address, such as 127.1 or 0x7f.0.0.1, is taken for a name).
    static bool IsHostName(const char *pszHost);

    const char *GetLocation() const { return m_location.c_str(); }
    const char *GetChannel() const { return m_working.data() + m_nChannel; }
    const char *GetHost() const { return m_working.data() + m_nHost; }
    int GetPort() const { return m_nPort; }
    const char *GetRest() const { return m_working.data() + m_nRest; }

private:
    std::string m_location;
    // A second copy of the text, cut into its parts by terminators; the
    // parts are kept as offsets so that copies of the object stay valid.
    std::vector<char> m_working;
    size_t m_nChannel;
    size_t m_nHost;
    size_t m_nRest;
    int m_nPort;
};
