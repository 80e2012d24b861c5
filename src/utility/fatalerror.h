// Fatal reports for broken invariants, and the two exception types of the
// error contract. A fatal report prints one line to standard output (or, for
// the emergency exit, a monitor event) and ends the process at once; it never
// returns. Protocol code never uses these for outside input: it returns codes.
#pragma once

#include <string>

class CDesignError {
public:
    CDesignError(const char *pszMessage, const char *pszFile, int nLine);
    const char *GetMsg() const { return m_message.c_str(); }
    const char *GetFile() const { return m_pszFile; }
    int GetLine() const { return m_nLine; }

private:
    std::string m_message;
    const char *m_pszFile;
    int m_nLine;
};

class CRuntimeError {
public:
    CRuntimeError(const char *pszMessage, const char *pszFile, int nLine);
    const char *GetMsg() const { return m_message.c_str(); }
    const char *GetFile() const { return m_pszFile; }
    int GetLine() const { return m_nLine; }

private:
    std::string m_message;
    const char *m_pszFile;
    int m_nLine;
};

// "DesignError:%s in line %d of file %s\n": an error of the calling code.
[[noreturn]] void FatalDesignError(const char *pszMessage, const char *pszFile, int nLine);
// "RuntimeError:%s in line %d of file %s\n": a failure of the environment.
[[noreturn]] void FatalRuntimeError(const char *pszMessage, const char *pszFile, int nLine);
// Stored or cached data does not add up: a monitor event, then the end.
[[noreturn]] void EmergencyExit(const char *pszMessage, const char *pszFile, int nLine);

#define DESIGN_ERROR(msg) FatalDesignError((msg), __FILE__, __LINE__)
#define RUNTIME_ERROR(msg) FatalRuntimeError((msg), __FILE__, __LINE__)
#define EMERGENCY_EXIT(msg) EmergencyExit((msg), __FILE__, __LINE__)
