// Fatal reports for broken invariants, and the two exception types of the
// error contract. A fatal report prints one line to standard output (or, for
// the emergency exit, a monitor event) and ends the process at once; it never
// returns. Protocol code never uses these for outside input: it returns codes.
#pragma once

#include <string>

// An error raised on a library thread and caught by its thread body, which
// prints it and ends the process. Created on the heap and thrown as a
// pointer; the catcher owns it. The two kinds are distinct types.
template <class TKind>
class CFrameworkError {
public:
    CFrameworkError(const char *pszMessage, const char *pszFile, int nLine)
        : m_message(pszMessage), m_pszFile(pszFile), m_nLine(nLine) {}
    const char *GetMsg() const { return m_message.c_str(); }
    const char *GetFile() const { return m_pszFile; }
    int GetLine() const { return m_nLine; }

private:
    std::string m_message;
    const char *m_pszFile;  // a source file name, not copied
    int m_nLine;
};

struct TDesignErrorKind;
struct TRuntimeErrorKind;
// An error of the calling code.
typedef CFrameworkError<TDesignErrorKind> CDesignError;
// A failure of the environment.
typedef CFrameworkError<TRuntimeErrorKind> CRuntimeError;

// "DesignError:%s in line %d of file %s\n": an error of the calling code.
[[noreturn]] void FatalDesignError(const char *pszMessage, const char *pszFile, int nLine);
// "RuntimeError:%s in line %d of file %s\n": a failure of the environment.
[[noreturn]] void FatalRuntimeError(const char *pszMessage, const char *pszFile, int nLine);
// Stored or cached data does not add up: a monitor event, then the end.
[[noreturn]] void EmergencyExit(const char *pszMessage, const char *pszFile, int nLine);

#define DESIGN_ERROR(msg) FatalDesignError((msg), __FILE__, __LINE__)
#define RUNTIME_ERROR(msg) FatalRuntimeError((msg), __FILE__, __LINE__)
#define EMERGENCY_EXIT(msg) EmergencyExit((msg), __FILE__, __LINE__)
