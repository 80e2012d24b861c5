/*
 * Turns TOML text into a checked TSimConfig, or into one line of text that names the first fault.
 * ParseSimConfig parses the text, has a CReader check and copy the tables one kind at a time, then
 * looks across the finished lists for duplicates and for names that lead nowhere. The checks
 * return false after writing the reason, so they can be chained and stop at the first fault. The
 * result is built in a local config and copied to the caller at the very end, so a failure leaves
 * the caller's config untouched.
 */
#include "simconfig.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>

namespace {

// Reads the entries of one array of tables, reporting the first fault.
class CReader {
public:
    // pError is kept, not owned: it must be a valid pointer for as long as the reader is used,
    // because Fail writes through it.
    CReader(const std::string &sName, std::string *pError) : m_sName(sName), m_pError(pError) {}

    // Returns false in every case, so a caller can report and give up in one statement. The text
    // reads like "sim.toml: instrument #2: 'tick' is missing".
    bool Fail(const std::string &sWhere, const std::string &sWhat) {
        *m_pError = m_sName + ": " + sWhere + ": " + sWhat;
        return false;
    }
    // A key the table does not know is a fault: a misspelt one would
    // otherwise leave its default in force without a word.
    bool KnownKeys(const toml::table &table, const std::string &sWhere,
                   std::initializer_list<const char *> keys) {
        for (const auto &entry : table) {
            const std::string_view sKey = entry.first.str();
            // sKey is a string_view, so == compares the characters and not the addresses of the
            // two texts.
            if (std::none_of(keys.begin(), keys.end(),
                             [&](const char *pszKey) { return sKey == pszKey; })) {
                return Fail(sWhere, "unknown key '" + std::string(sKey) + "'");
            }
        }
        return true;
    }
    // An optional key that is missing returns true and leaves *pValue alone, so whatever the
    // caller put there beforehand is the default. Number and Integer work the same way.
    bool Text(const toml::table &table, const std::string &sWhere, const char *pszKey,
              std::string *pValue, bool bRequired = true) {
        const toml::node *pNode = table.get(pszKey);
        if (pNode == nullptr) {
            return !bRequired || Fail(sWhere, std::string("'") + pszKey + "' is missing");
        }
        // Only the type is checked: an empty text counts as present.
        if (!pNode->is_string()) {
            return Fail(sWhere, std::string("'") + pszKey + "' must be text");
        }
        *pValue = pNode->value<std::string>().value();
        return true;
    }
    // Whole numbers are taken as well, so a tick of 5 reads as 5.0.
    bool Number(const toml::table &table, const std::string &sWhere, const char *pszKey,
                double *pValue, bool bRequired = true) {
        const toml::node *pNode = table.get(pszKey);
        if (pNode == nullptr) {
            return !bRequired || Fail(sWhere, std::string("'") + pszKey + "' is missing");
        }
        // inf and nan are numbers to TOML, but no amount or price.
        if (!pNode->is_number() || !std::isfinite(pNode->value<double>().value())) {
            return Fail(sWhere, std::string("'") + pszKey + "' must be a number");
        }
        *pValue = pNode->value<double>().value();
        return true;
    }
    // A whole number from nLeast to 1,000,000,000.
    bool Integer(const toml::table &table, const std::string &sWhere, const char *pszKey,
                 int *pValue, bool bRequired = true, int nLeast = 0) {
        const toml::node *pNode = table.get(pszKey);
        if (pNode == nullptr) {
            return !bRequired || Fail(sWhere, std::string("'") + pszKey + "' is missing");
        }
        // The limits are tested on the 64-bit value before it is cut to int; 1,000,000,000 fits,
        // so the cast below loses nothing. A value written as 10.0 is a float to TOML and is
        // refused.
        if (!pNode->is_integer() || pNode->value<int64_t>().value() < nLeast ||
            pNode->value<int64_t>().value() > 1000000000) {
            return Fail(sWhere, std::string("'") + pszKey +
                                    "' must be a whole number >= " + std::to_string(nLeast));
        }
        *pValue = static_cast<int>(pNode->value<int64_t>().value());
        return true;
    }
    // Calls read for each table of the array named pszKey.
    template <class TRead>
    bool Each(const toml::table &root, const char *pszKey, TRead read) {
        const toml::node *pNode = root.get(pszKey);
        // A missing array means no entries and is no fault here. Where at least one entry is
        // needed, ParseSimConfig checks it at the end.
        if (pNode == nullptr) {
            return true;
        }
        // A table written with single brackets, [exchange] instead of [[exchange]], is not an
        // array and is reported below.
        const toml::array *pArray = pNode->as_array();
        if (pArray == nullptr) {
            return Fail(pszKey, "must be an array of tables ([[" + std::string(pszKey) + "]])");
        }
        for (size_t i = 0; i < pArray->size(); i++) {
            // Entries are counted from 1 in messages, and the same text is passed to read for its
            // own faults.
            const std::string sWhere = std::string(pszKey) + " #" + std::to_string(i + 1);
            const toml::table *pTable = (*pArray)[i].as_table();
            if (pTable == nullptr) {
                return Fail(sWhere, "must be a table");
            }
            // read has already written the reason, so it is only passed on; calling Fail here
            // would overwrite it.
            if (!read(*pTable, sWhere)) {
                return false;
            }
        }
        return true;
    }

private:
    std::string m_sName;
    std::string *m_pError;
};

bool ReadInstrument(CReader &reader, const toml::table &table, const std::string &sWhere,
                    TSimInstrument *pInstrument) {
    // The default for a table without "status", since Text leaves it alone when the key is
    // missing.
    std::string sStatus = "trading";
    // KnownKeys goes first, so a misspelt "tik" is reported as unknown rather than as a missing
    // "tick". The multiplier is read with a least value of 1, so it cannot be 0.
    if (!reader.KnownKeys(table, sWhere,
                          {"id", "exchange", "product", "tick", "multiplier", "margin_ratio",
                           "lower_limit", "upper_limit", "reference_price", "status"}) ||
        !reader.Text(table, sWhere, "id", &pInstrument->sId) ||
        !reader.Text(table, sWhere, "exchange", &pInstrument->sExchange) ||
        !reader.Text(table, sWhere, "product", &pInstrument->sProduct) ||
        !reader.Number(table, sWhere, "tick", &pInstrument->dTick) ||
        !reader.Integer(table, sWhere, "multiplier", &pInstrument->nMultiplier, true, 1) ||
        !reader.Number(table, sWhere, "margin_ratio", &pInstrument->dMarginRatio) ||
        !reader.Number(table, sWhere, "lower_limit", &pInstrument->dLowerLimit) ||
        !reader.Number(table, sWhere, "upper_limit", &pInstrument->dUpperLimit) ||
        !reader.Number(table, sWhere, "reference_price", &pInstrument->dReferencePrice) ||
        !reader.Text(table, sWhere, "status", &sStatus, false)) {
        return false;
    }
    // Both ends of the margin range are allowed, 0 as well as 1. Number has already refused inf
    // and nan, so plain comparisons are enough.
    if (pInstrument->dTick <= 0 || pInstrument->dMarginRatio < 0 || pInstrument->dMarginRatio > 1) {
        return reader.Fail(sWhere, "tick must be > 0, margin_ratio 0 to 1");
    }
    // Negative prices would make margins negative: opening would add funds.
    if (!(0 <= pInstrument->dLowerLimit &&
          pInstrument->dLowerLimit <= pInstrument->dReferencePrice &&
          pInstrument->dReferencePrice <= pInstrument->dUpperLimit)) {
        // Equal values pass: limits 90 and 110 accept references from 90 to 110, both included.
        return reader.Fail(sWhere, "needs 0 <= lower_limit <= reference_price <= upper_limit");
    }
    if (sStatus != "trading" && sStatus != "halted") {
        return reader.Fail(sWhere, "status must be \"trading\" or \"halted\"");
    }
    // The check above leaves just two words, so false here means "halted".
    pInstrument->bTrading = sStatus == "trading";
    return true;
}

bool ReadPosition(CReader &reader, const toml::table &table, const std::string &sWhere,
                  TSimStartPosition *pPosition) {
    std::string sDirection;
    // The default for a table without "hedge"; "direction" has none and must be given.
    std::string sHedge = "speculation";
    // "volume" is read with the default least value, so 0 is accepted, unlike an instrument's
    // multiplier.
    if (!reader.KnownKeys(
            table, sWhere,
            {"broker", "investor", "instrument", "direction", "hedge", "volume", "price"}) ||
        !reader.Text(table, sWhere, "broker", &pPosition->sBroker) ||
        !reader.Text(table, sWhere, "investor", &pPosition->sInvestor) ||
        !reader.Text(table, sWhere, "instrument", &pPosition->sInstrument) ||
        !reader.Text(table, sWhere, "direction", &sDirection) ||
        !reader.Text(table, sWhere, "hedge", &sHedge, false) ||
        !reader.Integer(table, sWhere, "volume", &pPosition->nVolume) ||
        !reader.Number(table, sWhere, "price", &pPosition->dPrice)) {
        return false;
    }
    // Must come before the code is chosen below, which makes '1' of anything but "long": without
    // this check "Long" would become a short position.
    if (sDirection != "long" && sDirection != "short") {
        return reader.Fail(sWhere, "direction must be \"long\" or \"short\"");
    }
    if (pPosition->dPrice < 0) {
        return reader.Fail(sWhere, "price must be >= 0");
    }
    pPosition->chDirection = sDirection == "long" ? '0' : '1';
    // Here the choice and the check are one step. On a fault the position is left half filled,
    // which does no harm because the caller drops it when this returns false.
    if (sHedge == "speculation") {
        pPosition->chHedge = '1';
    } else if (sHedge == "hedge") {
        pPosition->chHedge = '3';
    } else {
        return reader.Fail(sWhere, "hedge must be \"speculation\" or \"hedge\"");
    }
    return true;
}

// Reports the first item whose key was seen before. The caller's key decides what counts as the
// same: users and investors use broker and id joined, so one id may appear under two brokers.
template <class T, class TKey>
bool Unique(CReader &reader, const std::vector<T> &items, const char *pszWhat, TKey key) {
    std::set<std::string> seen;
    for (const T &item : items) {
        // insert gives false in second when the key was already in the set, so one call both tests
        // and remembers it.
        if (!seen.insert(key(item)).second) {
            return reader.Fail(pszWhat, "'" + key(item) + "' appears twice");
        }
    }
    return true;
}

// Checks that each name used in one list exists in another. It runs on the finished lists, so the
// order of tables in the file does not matter, but the order of the loops does: each set must be
// full before a later loop looks into it.
bool CheckReferences(CReader &reader, const TSimConfig &config) {
    std::set<std::string> exchanges, instruments,
        brokers(config.brokers.begin(), config.brokers.end()), investors;
    for (const TSimExchange &exchange : config.exchanges) {
        exchanges.insert(exchange.sId);
    }
    for (const TSimInstrument &instrument : config.instruments) {
        // Instruments are checked against the exchanges and collected in the same pass, for the
        // positions further down.
        if (exchanges.count(instrument.sExchange) == 0) {
            return reader.Fail("instrument " + instrument.sId,
                               "unknown exchange '" + instrument.sExchange + "'");
        }
        instruments.insert(instrument.sId);
    }
    for (const TSimInvestor &investor : config.investors) {
        if (brokers.count(investor.sBroker) == 0) {
            return reader.Fail("investor " + investor.sId,
                               "unknown broker '" + investor.sBroker + "'");
        }
        // The set holds broker and id joined by a slash. The lookups for users and positions build
        // the same form, so all three must change together.
        investors.insert(investor.sBroker + "/" + investor.sId);
    }
    for (const TSimUser &user : config.users) {
        if (brokers.count(user.sBroker) == 0) {
            return reader.Fail("user " + user.sId, "unknown broker '" + user.sBroker + "'");
        }
        for (const std::string &sInvestor : user.investors) {
            // The user's own broker goes into the key, so a user of B1 listing investor 7 needs
            // "B1/7"; an investor 7 of another broker does not count.
            if (investors.count(user.sBroker + "/" + sInvestor) == 0) {
                return reader.Fail("user " + user.sId, "unknown investor '" + sInvestor + "'");
            }
        }
    }
    for (const TSimStartPosition &position : config.positions) {
        if (investors.count(position.sBroker + "/" + position.sInvestor) == 0 ||
            instruments.count(position.sInstrument) == 0) {
            return reader.Fail("position of " + position.sInvestor,
                               "unknown investor or instrument");
        }
    }
    return true;
}

}  // namespace

// Tells whether the text is a day of the calendar from 1980 on, written as eight digits. Weekends
// and holidays pass. The "trading-day" command uses it as well as the configuration.
bool IsTradingDay(const std::string &sDay) {
    // With exactly eight digits ensured here, the std::stoi calls below cannot throw.
    if (sDay.size() != 8 || sDay.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int nYear = std::stoi(sDay.substr(0, 4));
    const int nMonth = std::stoi(sDay.substr(4, 2));
    const int nDay = std::stoi(sDay.substr(6, 2));
    static const int DAYS[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it is used as an index, so DAYS is not read outside its twelve
    // entries. February counts as 29 days here, and the leap year rule below settles that one day.
    if (nYear < 1980 || nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > DAYS[nMonth - 1]) {
        return false;
    }
    // 20280229 passes, 20270229 does not; 2000 was a leap year because it divides by 400, 2100
    // will not be.
    const bool bLeap = (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
    return !(nMonth == 2 && nDay == 29 && !bLeap);
}

bool ParseSimConfig(const std::string &sText, const std::string &sName, TSimConfig *pConfig,
                    std::string *pError) {
    toml::table root;
    try {
        root = toml::parse(sText, sName);
    } catch (const toml::parse_error &error) {
        std::ostringstream text;
        // A syntax error has a place in the text, so it is reported by line, like "sim.toml:12:
        // ...". Faults found later name the table instead.
        text << sName << ":" << error.source().begin.line << ": " << error.description();
        *pError = text.str();
        return false;
    }
    CReader reader(sName, pError);
    TSimConfig config;
    // Array names count as top-level keys, so a new kind of table needs its name in this list as
    // well as a reader below. Of the plain values only trading_day is required.
    if (!reader.KnownKeys(root, "top level",
                          {"trading_day", "data_center", "system_name", "exchange", "instrument",
                           "broker", "investor", "user", "position"}) ||
        !reader.Text(root, "top level", "trading_day", &config.sTradingDay) ||
        !reader.Integer(root, "top level", "data_center", &config.nDataCenter, false) ||
        !reader.Text(root, "top level", "system_name", &config.sSystemName, false)) {
        return false;
    }
    if (!IsTradingDay(config.sTradingDay)) {
        return reader.Fail("trading_day", "'" + config.sTradingDay + "' is not a date YYYYMMDD");
    }
    // The kinds are read in this fixed order and && stops at the first that fails, so with several
    // faults the one reported follows this order and not the order of the file.
    const bool bRead =
        reader.Each(root, "exchange",
                    [&](const toml::table &table, const std::string &sWhere) {
                        // Made anew for each table, so an optional value left out does not carry
                        // over from the entry before.
                        TSimExchange exchange;
                        if (!reader.KnownKeys(table, sWhere, {"id", "name"}) ||
                            !reader.Text(table, sWhere, "id", &exchange.sId) ||
                            !reader.Text(table, sWhere, "name", &exchange.sName, false)) {
                            return false;
                        }
                        config.exchanges.push_back(exchange);
                        return true;
                    }) &&
        reader.Each(root, "instrument",
                    [&](const toml::table &table, const std::string &sWhere) {
                        TSimInstrument instrument;
                        if (!ReadInstrument(reader, table, sWhere, &instrument)) {
                            return false;
                        }
                        config.instruments.push_back(instrument);
                        return true;
                    }) &&
        reader.Each(root, "broker",
                    [&](const toml::table &table, const std::string &sWhere) {
                        std::string sId;
                        if (!reader.KnownKeys(table, sWhere, {"id"}) ||
                            !reader.Text(table, sWhere, "id", &sId)) {
                            return false;
                        }
                        config.brokers.push_back(sId);
                        return true;
                    }) &&
        reader.Each(
            root, "investor",
            [&](const toml::table &table, const std::string &sWhere) {
                TSimInvestor investor;
                if (!reader.KnownKeys(table, sWhere, {"broker", "id", "account", "funds"}) ||
                    !reader.Text(table, sWhere, "broker", &investor.sBroker) ||
                    !reader.Text(table, sWhere, "id", &investor.sId) ||
                    !reader.Text(table, sWhere, "account", &investor.sAccount, false) ||
                    !reader.Number(table, sWhere, "funds", &investor.dFunds)) {
                    return false;
                }
                if (investor.dFunds < 0) {
                    return reader.Fail(sWhere, "funds must be >= 0");
                }
                // A missing or empty account takes the investor's id: investor "7" without one
                // gets account "7".
                if (investor.sAccount.empty()) {
                    investor.sAccount = investor.sId;
                }
                config.investors.push_back(investor);
                return true;
            }) &&
        reader.Each(
            root, "user",
            [&](const toml::table &table, const std::string &sWhere) {
                TSimUser user;
                if (!reader.KnownKeys(table, sWhere, {"broker", "id", "password", "investors"}) ||
                    !reader.Text(table, sWhere, "broker", &user.sBroker) ||
                    !reader.Text(table, sWhere, "id", &user.sId) ||
                    !reader.Text(table, sWhere, "password", &user.sPassword)) {
                    return false;
                }
                // A missing key and a value that is not an array both give null here and share one
                // message. An empty list passes, which makes a user without investors.
                const toml::array *pInvestors = table["investors"].as_array();
                if (pInvestors == nullptr) {
                    return reader.Fail(sWhere, "'investors' must be a list of ids");
                }
                for (const toml::node &node : *pInvestors) {
                    if (!node.is_string()) {
                        return reader.Fail(sWhere, "'investors' must be a list of ids");
                    }
                    user.investors.push_back(node.value<std::string>().value());
                }
                config.users.push_back(user);
                return true;
            }) &&
        reader.Each(root, "position", [&](const toml::table &table, const std::string &sWhere) {
            TSimStartPosition position;
            if (!ReadPosition(reader, table, sWhere, &position)) {
                return false;
            }
            config.positions.push_back(position);
            return true;
        });
    // The order matters: when reading failed, || skips the rest and the reason already written
    // stays. Duplicates are looked for before references, because the sets in CheckReferences
    // would silently merge them.
    if (!bRead ||
        !Unique(reader, config.instruments, "instrument",
                [](const TSimInstrument &i) { return i.sId; }) ||
        !Unique(reader, config.users, "user",
                [](const TSimUser &u) { return u.sBroker + "/" + u.sId; }) ||
        !Unique(reader, config.investors, "investor",
                [](const TSimInvestor &i) { return i.sBroker + "/" + i.sId; }) ||
        !CheckReferences(reader, config)) {
        return false;
    }
    // Comes last, so a fault inside a table is reported before a missing one.
    if (config.users.empty() || config.instruments.empty()) {
        return reader.Fail("top level", "needs at least one [[user]] and one [[instrument]]");
    }
    *pConfig = config;
    return true;
}

bool LoadSimConfig(const std::string &sPath, TSimConfig *pConfig, std::string *pError) {
    std::ifstream file(sPath);
    if (!file) {
        *pError = sPath + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    // Reads the whole file in one go. An empty file gives an empty text, which parses well and is
    // then refused because "trading_day" is missing.
    text << file.rdbuf();
    // The path doubles as the name at the head of each message.
    return ParseSimConfig(text.str(), sPath, pConfig, pError);
}
