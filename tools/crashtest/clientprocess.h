// The client processes of the crash test and the soak: this program started
// again with other arguments (its client role), what the system tells of a
// child (resident memory, open descriptors, threads), and the login the
// client sends on every connection. Linux only.
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "OvixFtdcTraderApi.h"

// The login of user u1 of broker 0001, as request 1.
inline void SendLogin(COvixFtdcTraderApi *pApi) {
    CFTDOvixReqUserLoginField login;
    std::memset(&login, 0, sizeof(login));
    std::snprintf(login.BrokerID, sizeof(login.BrokerID), "0001");
    std::snprintf(login.UserID, sizeof(login.UserID), "u1");
    pApi->ReqUserLogin(&login, 1);
}

// Starts pszSelf with the arguments; the child's id.
inline pid_t StartChild(const char *pszSelf, const std::vector<std::string> &arguments) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(pszSelf));
        for (const std::string &argument : arguments) {
            argv.push_back(const_cast<char *>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(pszSelf, argv.data());
        _exit(127);
    }
    return pid;
}

struct TProcessFigures {
    long nResidentKb = -1;
    int nThreads = -1;
    int nDescriptors = -1;
};

inline TProcessFigures ReadProcessFigures(pid_t pid) {
    TProcessFigures figures;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 6, "VmRSS:") == 0) {
            figures.nResidentKb = std::stol(line.substr(6));
        } else if (line.compare(0, 8, "Threads:") == 0) {
            figures.nThreads = std::stoi(line.substr(8));
        }
    }
    if (DIR *pDir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
        figures.nDescriptors = 0;
        while (dirent *pEntry = readdir(pDir)) {
            figures.nDescriptors += pEntry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(pDir);
    }
    return figures;
}
