// ovix-trader: the operator's command-line tool on the trader API. It checks
// a front, sends one order, cancel or query and prints every callback as one
// JSON line, or follows a topic. Passwords come from a file or an environment
// variable, never from the command line. `ovix-trader --help` and
// `ovix-trader <command> --help` explain every option and the exit codes.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "jsoncallback.h"
#include "requestrecord.h"
#include "tradersession.h"

namespace {

typedef CJsonCallback::EAnswer EAnswer;

const char EXIT_CODES[] =
    "Exit codes: 0 every answer came without an error; 1 the front refused the login or\n"
    "answered with an error; 2 bad options (a malformed front address, a broker id,\n"
    "user id or password longer than the login holds), no password, an unusable flow\n"
    "path or certificate files; 3 no connection or no answer within --timeout; 4 the connection\n"
    "was lost before the last answer; 5 the library refused the request (no connection,\n"
    "or too many requests awaiting their answer or sent in the second); 130 (143)\n"
    "interrupted by SIGINT (SIGTERM) first; follow ends with 0 when interrupted once\n"
    "it has logged in.\n"
    "Texts: the records hold GBK, shown and taken as UTF-8. A byte that is not GBK\n"
    "text is shown as \\udcXX (the byte 0xXX); --set reads a value as the text of a\n"
    "JSON string, so that what is shown between the quotes reads back as the same\n"
    "bytes: \\\\ for a backslash, \\\" for a quote, \\udc80 to \\udcff for a byte.\n";

// One query kind: the request operation's record filled and sent, and the
// callback that answers it.
struct TQueryKind {
    // Compared with the "callback" member of each line. RunQuery's answer check keeps this
    // pointer, so it has to be a string literal or live as long.
    const char *pszCallback;
    // Takes the default members and the --set texts and fills in the sender. On false, RunQuery
    // prints the string as the reason and ends before any connection is made.
    std::function<bool(const TMemberValues &, const std::vector<std::string> &, TSender *,
                       std::string *)>
        make;
};

// TRecord is deduced from the request method, so each query's own record type disappears behind
// one function signature and all the kinds fit in one map.
template <typename TRecord>
TQueryKind Query(const char *pszCallback, int (COvixFtdcTraderApi::*pRequest)(TRecord *, int)) {
    return {pszCallback,
            [pRequest](const TMemberValues &defaults, const std::vector<std::string> &sets,
                       TSender *pSender, std::string *pError) {
                return MakeRequest(pRequest, defaults, sets, pSender, pError);
            }};
}

const std::map<std::string, TQueryKind> &QueryKinds() {
    // Built on the first call and kept for the whole run, so references into it stay valid. The
    // keys are also the words the query command accepts, and being sorted they are listed from
    // account to user-investor.
    static const std::map<std::string, TQueryKind> kinds = {
        {"order", Query("OnRspQryOrder", &COvixFtdcTraderApi::ReqQryOrder)},
        {"trade", Query("OnRspQryTrade", &COvixFtdcTraderApi::ReqQryTrade)},
        {"user-investor", Query("OnRspQryUserInvestor", &COvixFtdcTraderApi::ReqQryUserInvestor)},
        {"trading-code", Query("OnRspQryTradingCode", &COvixFtdcTraderApi::ReqQryTradingCode)},
        {"account", Query("OnRspQryInvestorAccount", &COvixFtdcTraderApi::ReqQryInvestorAccount)},
        {"instrument", Query("OnRspQryInstrument", &COvixFtdcTraderApi::ReqQryInstrument)},
        {"exchange", Query("OnRspQryExchange", &COvixFtdcTraderApi::ReqQryExchange)},
        {"position",
         Query("OnRspQryInvestorPosition", &COvixFtdcTraderApi::ReqQryInvestorPosition)},
        {"compliance",
         Query("OnRspQryComplianceParam", &COvixFtdcTraderApi::ReqQryComplianceParam)},
        {"topic", Query("OnRspQryTopic", &COvixFtdcTraderApi::ReqQryTopic)},
        {"fee", Query("OnRspQryInvestorFee", &COvixFtdcTraderApi::ReqQryInvestorFee)},
        {"margin", Query("OnRspQryInvestorMargin", &COvixFtdcTraderApi::ReqQryInvestorMargin)},
        {"comb-position",
         Query("OnRspQryInvestorCombPosition", &COvixFtdcTraderApi::ReqQryInvestorCombPosition)},
        {"leg-position",
         Query("OnRspQryInvestorLegPosition", &COvixFtdcTraderApi::ReqQryInvestorLegPosition)},
        {"exchange-rate", Query("OnRspQryExchangeRate", &COvixFtdcTraderApi::ReqQryExchangeRate)},
    };
    return kinds;
}

// Where the JSON lines go: the standard output the tool was started with.
// The library writes a line of its own to standard output when it starts
// (pSvc=...), so the tool's descriptor 1 is pointed at standard error first,
// and only JSON lines reach the original standard output.
FILE *JsonOutput() {
    static FILE *s_pOutput = nullptr;
    // The redirection may happen once only: on a second pass descriptor 1 is already standard
    // error, and the copy taken would no longer be the original output.
    if (s_pOutput == nullptr) {
        // Text still buffered for the original output must leave before descriptor 1 changes, or
        // it would come out on standard error.
        std::fflush(stdout);
        // The copy keeps the original output open under a new number, because dup2 below closes it
        // under number 1.
        const int nOutput = dup(STDOUT_FILENO);
        s_pOutput = nOutput >= 0 ? fdopen(nOutput, "w") : nullptr;
        if (s_pOutput == nullptr || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
            // Without the copy or the redirection, descriptor 1 is still the original output, so
            // the JSON lines go there, together with whatever the library prints.
            s_pOutput = stdout;
        } else {
            std::setvbuf(stdout, nullptr, _IOLBF, 0);
        }
    }
    return s_pOutput;
}

// Returns the exit code so that a caller can report and leave in one statement.
int Usage(const std::string &sText) {
    std::fprintf(stderr, "ovix-trader: %s\n", sText.c_str());
    return EXIT_USAGE;
}

// Compares the text, not the pointer. The line must have a "callback" member, as every line that
// reaches an answer check through Emit does.
bool Is(const nlohmann::json &line, const char *pszCallback) {
    return line["callback"] == pszCallback;
}

bool IsAnswerTo(const nlohmann::json &line, const char *pszCallback, int nRequestId) {
    // The name is tested first because returns and connection lines have no "request" member to
    // read. An OnRspError with the same number counts as an answer too, so a request refused that
    // way does not wait for its timeout.
    return (Is(line, pszCallback) || Is(line, "OnRspError")) && line["request"] == nRequestId;
}

// A null record gives an empty text, which lets a caller compare without testing first. In a
// record that is present, the member must exist and be a text, since get would throw on a number.
std::string RecordText(const nlohmann::json &line, const char *pszMember) {
    const nlohmann::json &record = line["record"];
    return record.is_object() ? record[pszMember].get<std::string>() : std::string();
}

// The local number after the largest the login reported, zero-padded to at
// least 12 digits so that it also sorts after it as text; empty when that
// number is not decimal.
std::string NextLocalId(const CJsonCallback::TState &state) {
    const std::string sMax = RecordText(state.login, "MaxOrderLocalID");
    // At most 18 digits keeps both stoll and the addition in range: 999999999999999999 plus 1 is
    // 10 to the 18th, well below the limit of long long. A sign or a space also counts as not
    // decimal.
    if (sMax.size() > 18 || sMax.find_first_not_of("0123456789") != std::string::npos) {
        return std::string();
    }
    // An empty maximum counts as 0, so the first number is 000000000001.
    const long long nNext = (sMax.empty() ? 0 : std::stoll(sMax)) + 1;
    char szText[32];
    // The width is that of the reported number but at least 12: "41" gives 000000000042, and the
    // 14 digits 00000000000099 give 00000000000100. The star takes an int, hence the cast.
    std::snprintf(szText, sizeof(szText), "%0*lld",
                  static_cast<int>(std::max<size_t>(sMax.size(), 12)), nNext);
    return szText;
}

// Reads the password, connects (with the topic subscribed: the order and
// cancel commands take the private topic's new packages, for the order's
// returns) and logs in.
int Open(CTraderSession &session, int nTopic = 0, int nResumeType = 0) {
    // The password is read before anything is started, so a missing one ends the command without
    // touching the front. Each later step runs only after EXIT_DONE, and the first other code is
    // what the caller gets.
    int nCode = session.ReadLogin();
    if (nCode == EXIT_DONE) {
        nCode = session.Start(nTopic, nResumeType);
    }
    if (nCode == EXIT_DONE) {
        nCode = session.WaitConnected();
    }
    return nCode == EXIT_DONE ? session.Login() : nCode;
}

// Opens the session with the private topic's new packages subscribed, for
// the order's returns; then gives the record's local-number member, when it
// is still empty, the number after the largest the login reported.
// A text member of a record as the JSON lines show it.
template <typename TRecord>
std::string MemberText(const TRecord &record, const char *pszMember) {
    // Wraps the record as a callback line would hold it, so the text has the same form as those in
    // printed lines and the two can be compared directly.
    return RecordText({{"record", ToJson(record)}}, pszMember);
}

// The number can be chosen only after the login, whose record reports the largest one used. The
// caller therefore has to read the member back from its record afterwards and not from the
// options.
template <typename TRecord>
int OpenForOrders(CTraderSession &session, CJsonCallback &callback, TRecord *pRecord,
                  const char *pszLocalMember) {
    // Topic 2 is the one RunFollowCommand's table calls private.
    const int nCode = Open(session, 2, OVIX_RESUME_LATEST);
    // Leaves with the failure, or with EXIT_DONE when the operator already gave a number, by
    // option or --set, which is kept as it is.
    if (nCode != EXIT_DONE || !MemberText(*pRecord, pszLocalMember).empty()) {
        return nCode;
    }
    if (SetMember(pRecord, pszLocalMember, NextLocalId(callback.GetState())) != ESetMember::SET) {
        return Usage(std::string("the front's largest local number is not decimal: --set ") +
                     pszLocalMember + "=...");
    }
    return EXIT_DONE;
}

int RunCheck(const TSessionOptions &options) {
    // Declared before the session, which holds a pointer to it: locals are destroyed in reverse
    // order, so the callback outlives the session. The other commands keep the same order.
    CJsonCallback callback(JsonOutput());
    CTraderSession session(options, &callback);
    const int nCode = Open(session);
    if (nCode != EXIT_DONE) {
        return nCode;
    }
    // Has to be a copy: GetState returns a temporary, and a reference to a member inside it would
    // dangle after this statement.
    const nlohmann::json login = callback.GetState().login["record"];
    // Goes through Print and not Emit, as the line has no "callback" member and must not touch the
    // state.
    callback.Print({{"check", "ok"},
                    {"trading_day", login["TradingDay"]},
                    {"trading_system", login["TradingSystemName"]},
                    {"private_flow_size", login["PrivateFlowSize"]},
                    {"user_flow_size", login["UserFlowSize"]},
                    {"connect_ms", session.ConnectTime().count()},
                    {"login_round_trip_ms", session.LoginTime().count()}});
    return EXIT_DONE;
}

// The initial values are the command's defaults, and the help shows them. The words for side,
// offset, hedge and time are keys of CODES in RunOrder.
struct TOrderOptions {
    std::string sExchange;
    std::string sInvestor;
    std::string sInstrument;
    std::string sSide;
    std::string sOffset = "open";
    std::string sHedge = "speculation";
    std::string sTime = "gfd";
    // The text as given: the word market selects a market order, anything else is passed on as the
    // limit price.
    std::string sPrice;
    int nVolume = 0;
    // Empty means that OpenForOrders chooses the number after the login.
    std::string sLocalId;
    std::vector<std::string> sets;
};

// Sends the order; ends with its response when refused, else once its first
// order return (or its error return) came too.
int RunOrder(const TSessionOptions &options, const TOrderOptions &order) {
    // One table serves four options because no word occurs twice. A digit has its meaning only
    // within its member: hedge and gfd are both "3". A word accepted by the option checks but
    // absent here would make at() throw.
    static const std::map<std::string, std::string> CODES = {
        {"buy", "0"},         {"sell", "1"},        {"open", "0"},
        {"close", "1"},       {"close-today", "3"}, {"close-yesterday", "4"},
        {"speculation", "1"}, {"hedge", "3"},       {"gfd", "3"},
        {"ioc", "1"}};
    // For example, --side sell --offset close-today --price 5120.5 gives Direction 1, OffsetFlag
    // 3, OrderPriceType 2 and LimitPrice 5120.5, while --price market gives OrderPriceType 1 and
    // LimitPrice 0.
    const TMemberValues defaults = {{"BrokerID", options.sBroker},
                                    {"UserID", options.sUser},
                                    {"ExchangeID", order.sExchange},
                                    {"InvestorID", order.sInvestor},
                                    {"InstrumentID", order.sInstrument},
                                    {"Direction", CODES.at(order.sSide)},
                                    {"OffsetFlag", CODES.at(order.sOffset)},
                                    {"HedgeFlag", CODES.at(order.sHedge)},
                                    {"TimeCondition", CODES.at(order.sTime)},
                                    {"VolumeCondition", "1"},
                                    {"OrderPriceType", order.sPrice == "market" ? "1" : "2"},
                                    {"LimitPrice", order.sPrice == "market" ? "0" : order.sPrice},
                                    {"Volume", std::to_string(order.nVolume)},
                                    {"UserOrderLocalID", order.sLocalId}};
    CFTDOvixInputOrderField record;
    std::string sError;
    // Filled before connecting, so that a bad value ends the command without a login. The local
    // number may still be empty here.
    if (!FillRecord(&record, defaults, order.sets, &sError)) {
        return Usage(sError);
    }
    CJsonCallback callback(JsonOutput());
    CTraderSession session(options, &callback);
    const int nCode = OpenForOrders(session, callback, &record, "UserOrderLocalID");
    if (nCode != EXIT_DONE) {
        return nCode;
    }
    // Read from the record, since the number may come from --local-id, from --set or from
    // OpenForOrders.
    const std::string sLocalId = MemberText(record, "UserOrderLocalID");
    const int nRequestId = session.NextRequestId();
    // Shared, because the lambda captures by value and cannot change plain bool copies, and
    // because every copy of the function must see the same two flags. The check runs under the
    // callback's lock, so they need none of their own.
    auto pSeen = std::make_shared<std::pair<bool, bool>>(false, false);  // response, return
    return session.Request(
        SenderOf(&COvixFtdcTraderApi::ReqOrderInsert, record), [=](const nlohmann::json &line) {
            if (IsAnswerTo(line, "OnRspOrderInsert", nRequestId)) {
                const nlohmann::json &info = line["info"];
                // A refusal ends the command at once, as no order return is to be waited for.
                // OnRspError ends it whatever its ErrorID, and a null info on the ordinary
                // response means accepted.
                if (Is(line, "OnRspError") || (info.is_object() && info["ErrorID"] != 0)) {
                    return EAnswer::LAST;
                }
                // Response and return may come in either order; the second of them is LAST. If the
                // return comes first, it sets its flag and is an ANSWER, then the response finds
                // that flag set and ends the command.
                pSeen->first = true;
                return pSeen->second ? EAnswer::LAST : EAnswer::ANSWER;
            }
            // The topic can also bring returns of other orders, so the local number decides
            // whether this one belongs to the command.
            if (Is(line, "OnRtnOrder") && RecordText(line, "UserOrderLocalID") == sLocalId) {
                pSeen->second = true;
                return pSeen->first ? EAnswer::LAST : EAnswer::ANSWER;
            }
            if (Is(line, "OnErrRtnOrderInsert") &&
                RecordText(line, "UserOrderLocalID") == sLocalId) {
                return EAnswer::LAST;
            }
            return EAnswer::NOT_AN_ANSWER;
        });
}

// Both order numbers are optional on their own; main refuses the command when both are empty.
struct TCancelOptions {
    std::string sExchange;
    std::string sInvestor;
    std::string sOrderSysId;
    // The local number of the order to cancel. The action has a number of its own,
    // UserOrderActionLocalID, which has no option here and is given with --set or chosen after the
    // login.
    std::string sLocalId;
    std::vector<std::string> sets;
};

// Cancels an order; ends with the action's response or error return.
int RunCancel(const TSessionOptions &options, const TCancelOptions &cancel) {
    const TMemberValues defaults = {{"BrokerID", options.sBroker},
                                    {"UserID", options.sUser},
                                    {"ExchangeID", cancel.sExchange},
                                    {"InvestorID", cancel.sInvestor},
                                    {"OrderSysID", cancel.sOrderSysId},
                                    {"UserOrderLocalID", cancel.sLocalId},
                                    {"ActionFlag", "0"}};
    CFTDOvixOrderActionField record;
    std::string sError;
    if (!FillRecord(&record, defaults, cancel.sets, &sError)) {
        return Usage(sError);
    }
    CJsonCallback callback(JsonOutput());
    CTraderSession session(options, &callback);
    // The action's number is also taken from the login's MaxOrderLocalID, so orders and actions
    // are numbered from the same maximum.
    const int nCode = OpenForOrders(session, callback, &record, "UserOrderActionLocalID");
    if (nCode != EXIT_DONE) {
        return nCode;
    }
    const std::string sActionId = MemberText(record, "UserOrderActionLocalID");
    const int nRequestId = session.NextRequestId();
    return session.Request(SenderOf(&COvixFtdcTraderApi::ReqOrderAction, record),
                           [=](const nlohmann::json &line) {
                               // The first of the two ends the command, whether the action was
                               // accepted or refused. The error return has no request number, so
                               // it is matched by the action's local number.
                               if (IsAnswerTo(line, "OnRspOrderAction", nRequestId) ||
                                   (Is(line, "OnErrRtnOrderAction") &&
                                    RecordText(line, "UserOrderActionLocalID") == sActionId)) {
                                   return EAnswer::LAST;
                               }
                               return EAnswer::NOT_AN_ANSWER;
                           });
}

// Sends the query; ends with its answer marked last.
int RunQuery(const TSessionOptions &options, const std::string &sKind, const std::string &sInvestor,
             const std::vector<std::string> &sets) {
    // The option check lets through only keys of this map, so at() finds the kind.
    const TQueryKind &kind = QueryKinds().at(sKind);
    TSender sender;
    std::string sError;
    // Prepared before the session exists, so that a bad --set is reported without connecting.
    if (!kind.make(
            {{"BrokerID", options.sBroker}, {"UserID", options.sUser}, {"InvestorID", sInvestor}},
            sets, &sender, &sError)) {
        return Usage(sError);
    }
    CJsonCallback callback(JsonOutput());
    CTraderSession session(options, &callback);
    const int nCode = Open(session);
    if (nCode != EXIT_DONE) {
        return nCode;
    }
    const int nRequestId = session.NextRequestId();
    // A plain pointer for the lambda to copy; naming kind inside it would copy the whole entry
    // with its function.
    const char *pszCallback = kind.pszCallback;
    return session.Request(sender, [=](const nlohmann::json &line) {
        if (!IsAnswerTo(line, pszCallback, nRequestId)) {
            return EAnswer::NOT_AN_ANSWER;
        }
        // A query may be answered by several lines: three records come as ANSWER, ANSWER, LAST. An
        // OnRspError follows the same flag.
        return line["last"] == true ? EAnswer::LAST : EAnswer::ANSWER;
    });
}

// Prints the topic until interrupted, logging in again after every
// reconnection.
int RunFollow(const TSessionOptions &options, int nTopic, int nResumeType) {
    CJsonCallback callback(JsonOutput());
    CTraderSession session(options, &callback);
    // Open is not used here because the session is started once, while waiting for the connection
    // and logging in are repeated in the loop.
    int nCode = session.ReadLogin();
    if (nCode == EXIT_DONE) {
        nCode = session.Start(nTopic, nResumeType);
    }
    while (nCode == EXIT_DONE) {
        nCode = session.WaitConnected(true);
        if (nCode == EXIT_DONE) {
            nCode = session.Login();
        }
        if (nCode == EXIT_DONE) {
            // EXIT_DONE from this wait means an interrupt, and EXIT_LOST sends the loop round for
            // another connection and login.
            nCode = session.WaitLostOrInterrupted();
            if (nCode == EXIT_DONE) {
                break;  // interrupted
            }
        }
        // Covers a loss in any of the three steps, so losing the connection during the login is
        // also retried. Any other code, such as a refused login, ends the loop.
        if (nCode == EXIT_LOST) {
            nCode = EXIT_DONE;  // the library connects again by itself
        }
    }
    // Following is ended by an interrupt, also while connecting again.
    return session.LoggedIn() && IsInterrupted() ? EXIT_DONE : nCode;
}

// Every subcommand gets these options bound to the same structure, which works because exactly one
// subcommand is parsed. The structure must outlive the parsing, as the options write through
// pointers to it.
void AddSessionOptions(CLI::App *pCommand, TSessionOptions *pOptions) {
    pCommand
        ->add_option("-f,--front", pOptions->fronts,
                     "a front, tcp://host:port or ssl://host:port; repeatable")
        ->required();
    pCommand->add_option("--name-server", pOptions->nameServers,
                         "a name server, tcp://host:port; repeatable");
    pCommand->add_option("-b,--broker", pOptions->sBroker, "the broker id")->required();
    pCommand->add_option("-u,--user", pOptions->sUser, "the user id")->required();
    pCommand->add_option("--password-file", pOptions->sPasswordFile,
                         "a file whose first line is the password (else the environment variable)");
    // capture_default_str puts the member's present value into the help, so a default is changed
    // in TSessionOptions and not here.
    pCommand
        ->add_option("--password-env", pOptions->sPasswordVariable,
                     "the environment variable holding the password")
        ->capture_default_str();
    pCommand
        ->add_option("--flow-path", pOptions->sFlowPath,
                     "where the library keeps its flow files (a directory ends with /)")
        ->capture_default_str();
    pCommand->add_option("--ca-file", pOptions->sCaFile,
                         "TLS: the CA file the front's certificate must chain to");
    pCommand->add_option("--cert-file", pOptions->sCertificateFile,
                         "TLS: this client's certificate");
    pCommand->add_option("--key-file", pOptions->sKeyFile,
                         "TLS: this client's private key (its password in OVIX_KEY_PASSWORD)");
    pCommand->add_option("--request-log", pOptions->sRequestLog,
                         "append the library's request log to this file");
    pCommand->add_option("--diagnostic-log", pOptions->sDiagnosticLog,
                         "append the library's diagnostic log (every connection attempt and its "
                         "outcome, every connection lost) to this file");
    pCommand->add_option("--response-log", pOptions->sResponseLog,
                         "append the library's response log to this file");
    pCommand
        ->add_option("-t,--timeout", pOptions->nTimeoutSeconds,
                     "seconds each step (connection, login, answer) may take")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
}

// The order command's options.
CLI::App *AddOrderCommand(CLI::App &app, TSessionOptions *pSession, TOrderOptions *pOrder) {
    CLI::App *pCommand =
        app.add_subcommand("order", "send one order; ends with its response and first return");
    AddSessionOptions(pCommand, pSession);
    pCommand->add_option("--exchange", pOrder->sExchange, "the exchange id");
    pCommand->add_option("--investor", pOrder->sInvestor, "the investor id")->required();
    pCommand->add_option("--instrument", pOrder->sInstrument, "the instrument id")->required();
    // The accepted words must match the keys of CODES in RunOrder, here and for the offset, hedge
    // and time below.
    pCommand->add_option("--side", pOrder->sSide, "buy or sell")
        ->required()
        ->check(CLI::IsMember({"buy", "sell"}));
    pCommand->add_option("--price", pOrder->sPrice, "the limit price, or 'market'")->required();
    pCommand->add_option("--volume", pOrder->nVolume, "the volume")
        ->required()
        ->check(CLI::PositiveNumber);
    pCommand->add_option("--offset", pOrder->sOffset, "open, close, close-today or close-yesterday")
        ->capture_default_str()
        ->check(CLI::IsMember({"open", "close", "close-today", "close-yesterday"}));
    pCommand->add_option("--hedge", pOrder->sHedge, "speculation or hedge")
        ->capture_default_str()
        ->check(CLI::IsMember({"speculation", "hedge"}));
    pCommand
        ->add_option("--time", pOrder->sTime, "gfd (good for the day) or ioc (immediate or cancel)")
        ->capture_default_str()
        ->check(CLI::IsMember({"gfd", "ioc"}));
    pCommand->add_option(
        "--local-id", pOrder->sLocalId,
        "the order's local number (default: one above the largest the login reported)");
    pCommand->add_option("--set", pOrder->sets,
                         "Member=Value for any member of the order record; repeatable");
    return pCommand;
}

// The cancel command's options.
CLI::App *AddCancelCommand(CLI::App &app, TSessionOptions *pSession, TCancelOptions *pCancel) {
    // Neither --order nor --local-id is marked required, since one of them is enough; main tests
    // for that after parsing.
    CLI::App *pCommand =
        app.add_subcommand("cancel", "cancel one order; ends with the action's response");
    AddSessionOptions(pCommand, pSession);
    pCommand->add_option("--exchange", pCancel->sExchange, "the exchange id");
    pCommand->add_option("--investor", pCancel->sInvestor, "the investor id");
    pCommand->add_option("--order", pCancel->sOrderSysId,
                         "the order number the front gave (OrderSysID)");
    pCommand->add_option("--local-id", pCancel->sLocalId,
                         "the order's local number (UserOrderLocalID)");
    pCommand->add_option("--set", pCancel->sets,
                         "Member=Value for any member of the action record; repeatable");
    return pCommand;
}

struct TQueryOptions {
    std::string sKind;
    std::string sInvestor;
    std::vector<std::string> sets;
};

// The query command's options: the kind of query and the record's members.
CLI::App *AddQueryCommand(CLI::App &app, TSessionOptions *pSession, TQueryOptions *pQuery) {
    std::vector<std::string> kindNames;
    // The names come from the map itself, so a kind added there is accepted and shown in the help
    // without a change here.
    for (const auto &kind : QueryKinds()) {
        kindNames.push_back(kind.first);
    }
    CLI::App *pCommand = app.add_subcommand("query", "send one query; ends with its last answer");
    AddSessionOptions(pCommand, pSession);
    // Without dashes this is a positional argument, as in "query order".
    pCommand->add_option("kind", pQuery->sKind, "what to query")
        ->required()
        ->check(CLI::IsMember(kindNames));
    pCommand->add_option("--investor", pQuery->sInvestor, "the investor id");
    pCommand->add_option("--set", pQuery->sets,
                         "Member=Value for any member of the query record; repeatable");
    return pCommand;
}

struct TFollowOptions {
    std::string sTopic;
    // Passed on unchanged as the session's resume type, so the range check on --resume and its
    // help text must agree with what Start takes.
    int nResume = 2;
};

// The follow command's options: the topic and its resume type.
CLI::App *AddFollowCommand(CLI::App &app, TSessionOptions *pSession, TFollowOptions *pFollow) {
    CLI::App *pCommand =
        app.add_subcommand("follow", "print a topic as JSON lines until interrupted");
    AddSessionOptions(pCommand, pSession);
    pCommand->add_option("--topic", pFollow->sTopic, "private, public, user or forquote")
        ->required()
        ->check(CLI::IsMember({"private", "public", "user", "forquote"}));
    pCommand
        ->add_option("--resume", pFollow->nResume,
                     "0 from the start, 1 after the last one kept, 2 only new ones")
        ->capture_default_str()
        ->check(CLI::Range(0, 2));
    return pCommand;
}

// A password typed on the command line is refused before parsing, so that no
// parse error repeats it.
bool HasPasswordArgument(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        // The prefix is 10 characters, so character 10 exists, if only as the terminator.
        // --password-file and --password-env have a dash there and pass; --password,
        // --password=abc and --passwordabc are refused.
        if (std::strncmp(argv[i], "--password", 10) == 0 && argv[i][10] != '-') {
            return true;
        }
    }
    return false;
}

int RunFollowCommand(const TSessionOptions &session, const TFollowOptions &follow) {
    // The keys are the words that the --topic check accepts, so a new topic has to be added in
    // both places.
    const std::map<std::string, int> TOPICS = {
        {"private", 2}, {"public", 3}, {"user", 5}, {"forquote", 6}};
    return RunFollow(session, TOPICS.at(follow.sTopic), follow.nResume);
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{
        "ovix-trader: checks a trading front, sends one order, cancel or query and prints\n"
        "every callback as one JSON line, or follows a topic. Passwords come from a file\n"
        "(--password-file) or an environment variable (--password-env, default\n"
        "OVIX_PASSWORD), never from the command line.",
        "ovix-trader"};
    app.footer(EXIT_CODES);
    app.require_subcommand(1);
    // The option structures live in main because the parser keeps pointers into them and the Run
    // functions read them afterwards.
    TSessionOptions session;
    TOrderOptions order;
    TCancelOptions cancel;
    TQueryOptions query;
    TFollowOptions follow;
    CLI::App *pCheck = app.add_subcommand(
        "check", "connect, log in, print the trading day, flow sizes and timings");
    AddSessionOptions(pCheck, &session);
    CLI::App *pOrder = AddOrderCommand(app, &session, &order);
    CLI::App *pCancel = AddCancelCommand(app, &session, &cancel);
    CLI::App *pQuery = AddQueryCommand(app, &session, &query);
    AddFollowCommand(app, &session, &follow);

    // Must come before the parsing, whose error messages can quote the argument they reject.
    if (HasPasswordArgument(argc, argv)) {
        return Usage(
            "passwords are not taken on the command line: use --password-file or "
            "--password-env");
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // CLI11 also throws for --help, and exit then prints the help and returns 0. Its various
        // codes for real parse errors all become EXIT_USAGE.
        return app.exit(e) == 0 ? EXIT_DONE : EXIT_USAGE;
    }
    // Installed before any command runs, so that reading the password and connecting can already
    // be interrupted.
    CatchInterrupts();
    int nCode = EXIT_DONE;
    if (pCheck->parsed()) {
        nCode = RunCheck(session);
    } else if (pOrder->parsed()) {
        nCode = RunOrder(session, order);
    } else if (pCancel->parsed()) {
        // Tested before RunCancel, so that a cancel naming no order ends without a connection.
        nCode = cancel.sOrderSysId.empty() && cancel.sLocalId.empty()
                    ? Usage("cancel needs --order or --local-id")
                    : RunCancel(session, cancel);
    } else if (pQuery->parsed()) {
        nCode = RunQuery(session, query.sKind, query.sInvestor, query.sets);
    } else {
        // With exactly one subcommand required and the other four ruled out, this is follow.
        nCode = RunFollowCommand(session, follow);
    }
    // A step that failed because a signal cut it short (reading a password
    // from a FIFO, say) was interrupted.
    return nCode != EXIT_DONE && IsInterrupted() ? InterruptedExit() : nCode;
}
