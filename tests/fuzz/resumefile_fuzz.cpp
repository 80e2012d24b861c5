// The resume file: whatever bytes the file holds, the load gives a day of at
// most eight characters, and what the file then holds (kept or written anew)
// reads back the same; an update with a day and an id from the input either
// stores them, and they read back the same, or refuses the day and changes
// nothing. Input: the file's length (1 byte), the file, the id (4 bytes),
// then the day.
#include <cstring>
#include <string>

#include "fuzzdirectory.h"
#include "fuzztarget.h"
#include "ovixuserapi/resumefile.h"

namespace {

void CheckReadsBack(const CFuzzDirectory &dir, const CResumeFile &file) {
    const CResumeFile again(dir.File("TraderApiresume.con"));
    FUZZ_CHECK(std::strcmp(again.GetTradingDay(), file.GetTradingDay()) == 0);
    FUZZ_CHECK(again.GetDataCenterID() == file.GetDataCenterID());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize) {
    static const CFuzzDirectory dir("resumefile_fuzz");
    if (nSize < 1 || nSize < 1u + pData[0] + 4u) {
        return 0;
    }
    const size_t nFile = pData[0];
    const uint8_t *pId = pData + 1 + nFile;
    const int nDataCenterID =
        static_cast<int>(static_cast<uint32_t>(pId[0]) << 24 | static_cast<uint32_t>(pId[1]) << 16 |
                         static_cast<uint32_t>(pId[2]) << 8 | pId[3]);
    const std::string day(reinterpret_cast<const char *>(pId + 4), pData + nSize - (pId + 4));
    dir.Write("TraderApiresume.con", std::string(reinterpret_cast<const char *>(pData + 1), nFile));

    CResumeFile file(dir.File("TraderApiresume.con"));
    FUZZ_CHECK(std::strlen(file.GetTradingDay()) <= CResumeFile::MAX_TRADING_DAY_LENGTH);
    CheckReadsBack(dir, file);

    const std::string dayBefore = file.GetTradingDay();
    const int nIdBefore = file.GetDataCenterID();
    const std::string cut = std::string(day.c_str()).substr(0, CResumeFile::MAX_TRADING_DAY_LENGTH);
    if (file.Update(day.c_str(), nDataCenterID)) {
        FUZZ_CHECK(cut == file.GetTradingDay());
        FUZZ_CHECK(nDataCenterID == file.GetDataCenterID());
    } else {
        FUZZ_CHECK(cut.find_first_of(",\"\r\n") != std::string::npos);
        FUZZ_CHECK(dayBefore == file.GetTradingDay());
        FUZZ_CHECK(nIdBefore == file.GetDataCenterID());
    }
    CheckReadsBack(dir, file);
    return 0;
}
