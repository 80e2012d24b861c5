// The count file of one subscribed topic behind the flow interface: it keeps
// no messages, only the number of packages taken and the phase number, saved
// as one line "%5d,%10d\n" (phase, count) at the start of <path><name>.con.
// A save happens for every package, so after the first one it is a store into
// a shared mapping of the file; every change of the line is one store (see
// countline.h), so a kill leaves the count before or after it. No lock: its topic receiver calls it
// under its own lock. The file stays open for the life of the object.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "datastruct/flow.h"
#include "ovixuserapi/countline.h"

struct OsFileMapping;

class CUserFlow : public CFlow {
public:
    // Length of the saved line for every count but the most negative one.
    static constexpr int LINE_LENGTH = COUNT_LINE_LENGTH;

    // Opens or creates <pszFlowPath><pszName>.con. With bReuse, a file that
    // holds a phase and a count, each within int, resumes them; otherwise
    // phase and count start at 0 and are saved. Fatal when the path is null or the file can be
    // neither opened nor written.
    CUserFlow(const char *pszName, const char *pszFlowPath, bool bReuse);
    ~CUserFlow() override;

    int GetCount() const override { return m_nCount; }
    uint16_t GetCommPhaseNo() const override { return m_wPhaseNo; }
    // Holds no messages: fatal.
    int Get(int nId, void *pBuffer, int nLength) override;
    // A new phase number empties the count.
    void SetCommPhaseNo(uint16_t wPhaseNo) override;
    // Sets the count; always true.
    bool Truncate(int nCount) override;
    // Counts one package (the bytes are not kept) and returns the count it
    // had; -1 (nothing counted) at the largest count.
    int Append(const void *pData, int nLength) override;
    const int *GetCountAddress() const override { return &m_nCount; }

private:
    struct CFileCloser {
        void operator()(FILE *pFile) const;
    };
    struct CMappingReleaser {
        void operator()(OsFileMapping *pMapping) const;
    };

    // Writes the line over the start of the file; false when it did not land.
    bool Save();
    // The next count's line from the saved one, when the file is mapped and
    // the count stays within its ten digits; false otherwise (nothing saved).
    bool SaveNextCount();

    std::unique_ptr<FILE, CFileCloser> m_pFile;
    // The first LINE_LENGTH bytes of the file, mapped after the first save
    // has made sure the file holds them; null until then or when refused.
    std::unique_ptr<OsFileMapping, CMappingReleaser> m_pMapping;
    char *m_pMapped;
    // The line last saved, so that a package's save is an increment of its
    // digits and one store instead of a formatting of the whole line.
    char m_szLine[COUNT_LINE_SIZE];
    bool m_bMappingTried;
    int m_nCount;
    uint16_t m_wPhaseNo;
};
