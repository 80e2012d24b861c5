// The users of the configuration: their passwords, changed in memory only
// and never written anywhere, and the investors each one trades for. The
// exchange checks logins with it and asks it whose orders, accounts and
// positions a user may see and act on. One thread, the simulator's.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "simconfig.h"

class CSimUsers {
public:
    explicit CSimUsers(const std::vector<TSimUser> &users);

    const TSimUser *Find(const std::string &sBroker, const std::string &sUser) const;
    const std::vector<TSimUser> &GetUsers() const { return m_users; }
    // Whether the user trades for the investor (of its broker).
    bool TradesFor(const std::string &sBroker, const std::string &sUser,
                   const std::string &sInvestor) const;
    // The ids of the broker's users that trade for the investor.
    std::vector<std::string> UsersOf(const std::string &sBroker,
                                     const std::string &sInvestor) const;

    // SIM_OK for a known user and its password, else SIM_ERR_LOGIN.
    int CheckPassword(const std::string &sBroker, const std::string &sUser,
                      const std::string &sPassword) const;
    // SIM_OK with the new password kept, or SIM_ERR_WRONG_PASSWORD.
    int ChangePassword(const std::string &sBroker, const std::string &sUser,
                       const std::string &sOldPassword, const std::string &sNewPassword);

private:
    std::vector<TSimUser> m_users;
    std::map<std::string, std::string> m_passwords;  // "broker/user" -> password
};
