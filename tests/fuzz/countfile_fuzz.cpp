// The count file of a topic: whatever bytes the file holds, the flow opens,
// and what it then holds (kept or written anew) reads back the same; a phase
// and a count taken from the input and saved read back the same too. The
// first six input bytes are that phase (2) and count (4), the rest is the
// file.
#include <climits>
#include <string>

#include "fuzzdirectory.h"
#include "fuzztarget.h"
#include "ovixuserapi/userflow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize) {
    static const CFuzzDirectory dir("countfile_fuzz");
    if (nSize < 6) {
        return 0;
    }
    const uint16_t wPhaseNo = static_cast<uint16_t>(pData[0] << 8 | pData[1]);
    const int nCount = static_cast<int>(static_cast<uint32_t>(pData[2]) << 24 |
                                        static_cast<uint32_t>(pData[3]) << 16 |
                                        static_cast<uint32_t>(pData[4]) << 8 | pData[5]);
    dir.Write("Private.con", std::string(reinterpret_cast<const char *>(pData + 6), nSize - 6));

    uint16_t wLoadedPhaseNo = 0;
    int nLoadedCount = 0;
    {
        CUserFlow flow("Private", dir.Path(), true);
        wLoadedPhaseNo = flow.GetCommPhaseNo();
        nLoadedCount = flow.GetCount();
    }
    {
        CUserFlow flow("Private", dir.Path(), true);
        FUZZ_CHECK(flow.GetCommPhaseNo() == wLoadedPhaseNo);
        FUZZ_CHECK(flow.GetCount() == nLoadedCount);
        flow.SetCommPhaseNo(wPhaseNo);
        flow.Truncate(nCount);
        if (nCount < INT_MAX) {
            FUZZ_CHECK(flow.Append("p", 1) == nCount);
        }
    }
    const CUserFlow flow("Private", dir.Path(), true);
    FUZZ_CHECK(flow.GetCommPhaseNo() == wPhaseNo);
    FUZZ_CHECK(flow.GetCount() == (nCount < INT_MAX ? nCount + 1 : nCount));
    return 0;
}
