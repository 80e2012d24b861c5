// The simulator's package log: one readable line for every package a client
// sends and every package the simulator sends or publishes, with the TID by
// name and the fields as the library's logs print them (passwords as ***).
// Used on the server's thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class CFtdcPackage;

// The name of a TID ("ReqOrderInsert"), or null for one outside the catalogue.
const char *TidName(unsigned int nTid);

class CPackageLog {
public:
    // pFile is not owned; each line is flushed.
    explicit CPackageLog(FILE *pFile) : m_pFile(pFile) {}

    // A package with its header read (or set) and its fields in the window.
    void Package(const char *pszDirection, const std::string &sWhere, const CFtdcPackage &package);
    void Note(const std::string &sText);

private:
    void Time();

    FILE *m_pFile;
};
