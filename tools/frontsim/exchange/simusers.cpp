/*
 * Answers who a user is, whom it trades for and whether its password fits, from two copies of the
 * configuration made at construction. The user list is scanned from the front and does not change
 * afterwards; the passwords live in a map of their own. ChangePassword writes only that map, so
 * the sPassword of a user returned by Find stays the configured one.
 */
#include "simusers.h"

#include "simerrors.h"

CSimUsers::CSimUsers(const std::vector<TSimUser> &users) : m_users(users) {
    for (const TSimUser &user : users) {
        // If a broker and user occur twice, the last password counts, while Find returns the first
        // entry.
        m_passwords[user.sBroker + "/" + user.sId] = user.sPassword;
    }
}

// The pointer leads into m_users, so it must not outlive this object.
const TSimUser *CSimUsers::Find(const std::string &sBroker, const std::string &sUser) const {
    for (const TSimUser &user : m_users) {
        if (user.sBroker == sBroker && user.sId == sUser) {
            return &user;
        }
    }
    return nullptr;
}

bool CSimUsers::TradesFor(const std::string &sBroker, const std::string &sUser,
                          const std::string &sInvestor) const {
    const TSimUser *pUser = Find(sBroker, sUser);
    if (pUser == nullptr) {
        return false;
    }
    for (const std::string &sId : pUser->investors) {
        if (sId == sInvestor) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> CSimUsers::UsersOf(const std::string &sBroker,
                                            const std::string &sInvestor) const {
    std::vector<std::string> users;
    for (const TSimUser &user : m_users) {
        for (const std::string &sId : user.investors) {
            if (user.sBroker == sBroker && sId == sInvestor) {
                users.push_back(user.sId);
            }
        }
    }
    return users;
}

int CSimUsers::CheckPassword(const std::string &sBroker, const std::string &sUser,
                             const std::string &sPassword) const {
    auto it = m_passwords.find(sBroker + "/" + sUser);
    // An unknown user and a wrong password give the same error, so the answer does not tell which
    // it was.
    return it == m_passwords.end() || it->second != sPassword ? SIM_ERR_LOGIN : SIM_OK;
}

int CSimUsers::ChangePassword(const std::string &sBroker, const std::string &sUser,
                              const std::string &sOldPassword, const std::string &sNewPassword) {
    auto it = m_passwords.find(sBroker + "/" + sUser);
    if (it == m_passwords.end() || it->second != sOldPassword) {
        return SIM_ERR_WRONG_PASSWORD;
    }
    it->second = sNewPassword;
    return SIM_OK;
}
