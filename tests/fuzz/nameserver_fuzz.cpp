// Name-server replies: the input, after its first byte (the seed of how reads
// split it), is what a name server sends. It goes through a scripted channel
// into the name-server session that the factory makes in its name-server
// pass. A reply whose NUL comes within the first 1024 bytes is taken whatever
// follows it: the fronts become its well-formed lines, in order. A longer
// text ends the session and leaves the fronts as they were; a text still
// without its NUL leaves the session waiting.
#include <algorithm>
#include <string>
#include <vector>

#include "event/selectreactor.h"
#include "ftdcprotocol/nameserversessionfactory.h"
#include "ftdcprotocol/stringpackage.h"
#include "fuzztarget.h"
#include "network/servicename.h"
#include "scriptedchannel.h"

namespace {

const char FAR_FRONT[] = "tcp://127.0.0.9:9";

// Connects to no front: only its name-server side is used.
class CFuzzFactory : public CNameServerSessionFactory {
public:
    explicit CFuzzFactory(CReactor *pReactor) : CNameServerSessionFactory(pReactor, 1) {}

    std::vector<std::string> Fronts() const { return GetConnector()->GetLocations(); }

protected:
    CSession *CreateSession(CChannel *pChannel, int /*nId*/) override {
        pChannel->Disconnect();
        delete pChannel;
        return nullptr;
    }
};

// The lines of the reply that name a front, as the reply's reader must take
// them: ended by CR, LF or the NUL, trailing blanks and tabs left out.
std::vector<std::string> FrontLines(const std::string &reply) {
    std::vector<std::string> fronts;
    std::string line;
    for (char ch : reply) {
        if (ch != '\r' && ch != '\n' && ch != '\0') {
            line += ch;
            continue;
        }
        line.erase(line.find_last_not_of(" \t") + 1);
        if (!line.empty() && CServiceName::CheckConnectLocation(line.c_str()) == nullptr) {
            fronts.push_back(line);
        }
        line.clear();
    }
    return fronts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize) {
    if (nSize < 1) {
        return 0;
    }
    const std::string bytes(reinterpret_cast<const char *>(pData + 1), nSize - 1);
    CByteStream stream(pData + 1, nSize - 1, pData[0]);
    CSelectReactor reactor;
    CFuzzFactory factory(&reactor);
    factory.AddConnectAddress(FAR_FRONT, 0);
    // A front pass that found nothing: the name-server pass, then its connection.
    factory.HandleEvent(EVENT_RECONNECT_LATER, 0, nullptr);
    FUZZ_CHECK(factory.IsNameServerMode());
    factory.HandleEvent(EVENT_CONNECT_RESULT, 0, new CScriptedChannel(&stream));
    CNameServerSession *pSession = factory.GetNameServerSession();
    FUZZ_CHECK(pSession != nullptr);
    while (factory.GetNameServerSession() != nullptr && stream.Remaining() > 0) {
        const size_t nBefore = stream.Remaining();
        pSession->HandleInput();
        FUZZ_CHECK(stream.Remaining() < nBefore || factory.GetNameServerSession() == nullptr);
    }

    const size_t nNul = bytes.find('\0');
    const size_t nLimit = static_cast<size_t>(CStringPackage::MAX_LENGTH);
    if (nNul != std::string::npos && nNul < nLimit) {
        FUZZ_CHECK(factory.GetNameServerSession() == nullptr);
        FUZZ_CHECK(factory.Fronts() == FrontLines(bytes.substr(0, nNul + 1)));
    } else if (bytes.size() > nLimit) {
        FUZZ_CHECK(factory.GetNameServerSession() == nullptr);
        FUZZ_CHECK(factory.Fronts() == std::vector<std::string>{FAR_FRONT});
    } else {
        FUZZ_CHECK(factory.GetNameServerSession() == pSession);
        FUZZ_CHECK(factory.Fronts() == std::vector<std::string>{FAR_FRONT});
    }
    return 0;
}
