// ovix-frontsim: the exchange simulator to develop and test trading
// applications against, on one's own machine. It speaks the front side of
// the trader API's protocol, matches orders, keeps its state in SQLite and
// causes faults on command. `ovix-frontsim --help` explains every option.
#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

#include "event/selectreactor.h"
#include "frontserver.h"
#include "simadmin.h"
#include "simconfig.h"
#include "statestore.h"

namespace {

// A signal handler may portably write only a volatile sig_atomic_t or a lock-free atomic, which is
// why this flag is neither a plain bool nor guarded by the mutex.
volatile std::sig_atomic_t g_bStop = 0;
// The standard-input thread runs a command only while the server is up; the
// main thread takes the lock to say that it stops.
std::mutex g_commandLock;
// Read and written only with g_commandLock held. Once it is true, the standard-input thread still
// reads lines but no longer touches the server.
bool g_bStopping = false;

// Does nothing but set the flag, since locking, printing or stopping the server is not allowed
// inside a signal handler. The loop in main notices the flag and does the work.
void OnSignal(int) {
    g_bStop = 1;
}

// "host:port" into its parts; false when it is not of that form.
bool SplitAddress(const std::string &sAddress, std::string *pHost, int *pPort) {
    // The last colon separates the port, so the host part may itself contain colons.
    const size_t nColon = sAddress.rfind(':');
    if (nColon == std::string::npos || nColon == 0 || nColon + 1 == sAddress.size() ||
        sAddress.find_first_not_of("0123456789", nColon + 1) != std::string::npos ||
        sAddress.size() - nColon > 6) {
        return false;
    }
    *pHost = sAddress.substr(0, nColon);
    *pPort = std::stoi(sAddress.substr(nColon + 1));
    // Five digits can still be too large: 65535 passes, 70000 does not. Both outputs are already
    // filled when this returns false, so callers must go by the result. Port 0 is accepted.
    return *pPort <= 65535;
}

// Returns the exit status so that main can report and leave in one statement, running the
// destructors of whatever it has built so far.
int Fail(const std::string &sText) {
    std::fprintf(stderr, "ovix-frontsim: %s\n", sText.c_str());
    return 1;
}

// What the command line asks for, as given.
struct TOptions {
    std::string sConfig;
    std::string sListen = "127.0.0.1:17001";
    std::string sState = "ovix-frontsim.db";
    std::string sTradingDay;
    std::string sAdmin = "off";
    std::string sLog = "-";
    std::string sMarketMaker = "off";
    std::string sTlsCertificate;
    std::string sTlsKey;
    std::string sTlsCa;
    std::string sMarketData = "off";
    std::string sDurability = "process";
};

// The options checked, in the form the start-up takes them.
struct TSettings {
    std::string sHost;
    int nPort = 0;
    bool bAdmin = false;
    std::string sAdminHost;
    int nAdminPort = 0;
    bool bMarketMaker = false;
    unsigned int nSeed = 0;
    bool bMarketData = false;
    EStoreDurability durability = EStoreDurability::PROCESS;
};

// The argument table: every option, its help and its default.
void AddOptions(CLI::App &app, TOptions *pOptions) {
    app.add_option("-c,--config", pOptions->sConfig,
                   "the TOML configuration: trading day, exchanges, instruments, brokers, users\n"
                   "and passwords, investors and funds, starting positions (see\n"
                   "tools/frontsim/frontsim.toml)")
        ->required()
        ->check(CLI::ExistingFile);
    app.add_option("-l,--listen", pOptions->sListen, "IPv4 address and port to serve clients on")
        ->capture_default_str();
    app.add_option("-s,--state", pOptions->sState,
                   "the SQLite file that keeps the state; ':memory:' keeps nothing")
        ->capture_default_str();
    app.add_option("-d,--trading-day", pOptions->sTradingDay,
                   "the trading day (YYYYMMDD); default: the day the state file is at, else the\n"
                   "configuration's. A day other than the state's starts a new day.");
    app.add_option("--admin", pOptions->sAdmin,
                   "the HTTP + JSON admin interface: a loopback host:port, or 'off'")
        ->capture_default_str();
    app.add_option("--market-maker", pOptions->sMarketMaker,
                   "'off', or a seed: a market maker keeps 10 lots on 3 ticks each side of\n"
                   "every instrument's reference price, which moves as a random walk from the\n"
                   "seed, so that a single client gets fills")
        ->capture_default_str();
    app.add_option("--tls-cert", pOptions->sTlsCertificate,
                   "serve TLS (clients connect to ssl://host:port) with this certificate (PEM;\n"
                   "intermediate CA certificates may follow it in the file); needs --tls-key");
    app.add_option("--tls-key", pOptions->sTlsKey,
                   "the private key of --tls-cert (PEM, not encrypted)");
    app.add_option("--tls-ca", pOptions->sTlsCa,
                   "with --tls-cert: clients must show a certificate that chains to a CA of\n"
                   "this PEM file, else the handshake refuses them");
    app.add_option("--market-data", pOptions->sMarketData,
                   "'on': every change of an instrument's best five levels a side or of its\n"
                   "trades publishes a market data update (0x5070) on the public topic; the\n"
                   "admin command 'market-data on|off' changes it while running")
        ->capture_default_str();
    app.add_option("--durability", pOptions->sDurability,
                   "'process': an answer or topic package leaves only once what it reports is\n"
                   "written to the state file, which a crash of the program then keeps;\n"
                   "'machine': also forced to the disk first, which a crash of the machine or a\n"
                   "power loss keeps too (slower: one disk flush per group of commits)")
        ->capture_default_str();
    app.add_option("--log", pOptions->sLog, "the package log: a file, or '-' for standard output")
        ->capture_default_str();
}

// The TLS options go together: a certificate with its key, a CA only with both.
bool CheckTlsOptions(const TOptions &options, std::string *pError) {
    if (options.sTlsCertificate.empty() != options.sTlsKey.empty()) {
        *pError = options.sTlsKey.empty()
                      ? "--tls-cert needs --tls-key, the certificate's private key"
                      : "--tls-key needs --tls-cert, the certificate it belongs to";
        return false;
    }
    if (!options.sTlsCa.empty() && options.sTlsCertificate.empty()) {
        *pError =
            "--tls-ca needs --tls-cert and --tls-key: client certificates are checked "
            "only over TLS";
        return false;
    }
    return true;
}

// The options checked one by one; false with the message of the first fault.
bool CheckOptions(const TOptions &options, TSettings *pSettings, std::string *pError) {
    if (!SplitAddress(options.sListen, &pSettings->sHost, &pSettings->nPort)) {
        *pError = "--listen '" + options.sListen + "' is not of the form host:port";
        return false;
    }
    pSettings->bAdmin = options.sAdmin != "off";
    if (pSettings->bAdmin &&
        !SplitAddress(options.sAdmin, &pSettings->sAdminHost, &pSettings->nAdminPort)) {
        *pError = "--admin '" + options.sAdmin + "' is not of the form host:port, nor 'off'";
        return false;
    }
    const std::string &sMaker = options.sMarketMaker;
    pSettings->bMarketMaker = sMaker != "off";
    if (pSettings->bMarketMaker && (sMaker.empty() || sMaker.size() > 9 ||
                                    sMaker.find_first_not_of("0123456789") != std::string::npos)) {
        *pError = "--market-maker '" + sMaker + "' is neither 'off' nor a seed (a number)";
        return false;
    }
    if (pSettings->bMarketMaker) {
        pSettings->nSeed = static_cast<unsigned int>(std::stoul(sMaker));
    }
    if (options.sMarketData != "on" && options.sMarketData != "off") {
        *pError = "--market-data '" + options.sMarketData + "' is neither 'on' nor 'off'";
        return false;
    }
    pSettings->bMarketData = options.sMarketData == "on";
    if (options.sDurability != "process" && options.sDurability != "machine") {
        *pError = "--durability '" + options.sDurability + "' is neither 'process' nor 'machine'";
        return false;
    }
    pSettings->durability =
        options.sDurability == "machine" ? EStoreDurability::MACHINE : EStoreDurability::PROCESS;
    if (!options.sTradingDay.empty() && !IsTradingDay(options.sTradingDay)) {
        *pError = "--trading-day '" + options.sTradingDay + "' is not a date YYYYMMDD";
        return false;
    }
    return CheckTlsOptions(options, pError);
}

// The state file opened, and the trading day: the one asked for, else the
// state file's, else the configuration's.
bool OpenState(const TOptions &options, const TSettings &settings, const TSimConfig &config,
               CStateStore *pStore, std::string *pTradingDay, std::string *pError) {
    if (!pStore->Open(options.sState, pError, settings.durability)) {
        return false;
    }
    *pTradingDay = options.sTradingDay;
    if (pTradingDay->empty() && !pStore->GetSetting("trading_day", pTradingDay)) {
        *pTradingDay = config.sTradingDay;
    }
    if (!IsTradingDay(*pTradingDay)) {
        *pError = options.sState + ": its trading day '" + *pTradingDay +
                  "' is not a date; give one with --trading-day";
        return false;
    }
    return true;
}

// The package log: standard output for "-", else the file opened for
// appending; null when it cannot be opened.
FILE *OpenLog(const std::string &sLog) {
    return sLog == "-" ? stdout : std::fopen(sLog.c_str(), "a");
}

// The server set up as the options say, listening and started on the day.
bool StartServer(CFrontServer &server, const TOptions &options, const TSettings &settings,
                 const std::string &sTradingDay, std::string *pError) {
    if (!options.sTlsCertificate.empty() &&
        !server.SetTls(options.sTlsCertificate, options.sTlsKey, options.sTlsCa, pError)) {
        return false;
    }
    if (settings.bMarketMaker) {
        server.SetMarketMaker(settings.nSeed);
    }
    server.SetMarketData(settings.bMarketData);
    return server.Start(settings.sHost, settings.nPort, sTradingDay, pError);
}

void PrintListening(const CFrontServer &server, const CAdminHttp &admin, const TOptions &options,
                    const TSettings &settings, const std::string &sTradingDay) {
    std::printf("ovix-frontsim listening on %s://%s:%d,%s trading day %s, state %s\n",
                server.IsTls() ? "ssl" : "tcp", settings.sHost.c_str(), server.GetPort(),
                options.sTlsCa.empty() ? "" : " client certificates required,", sTradingDay.c_str(),
                options.sState.c_str());
    if (settings.bAdmin) {
        std::printf("admin interface on http://%s:%d\n", settings.sAdminHost.c_str(),
                    admin.GetPort());
    }
    std::fflush(stdout);
}

// Commands on standard input, on a thread of their own; at its end the
// simulator goes on until a signal.
void ReadCommands(CFrontServer &server) {
    std::thread([&server] {
        std::string sLine;
        while (std::getline(std::cin, sLine)) {
            const std::vector<std::string> words = SplitCommand(sLine);
            std::lock_guard<std::mutex> guard(g_commandLock);
            if (!words.empty() && !g_bStopping) {
                std::printf("%s\n", RunAdminCommand(server, words).dump(2).c_str());
                std::fflush(stdout);
            }
        }
    }).detach();
}

// Until Ctrl-C or SIGTERM (the handlers are set before the program says it
// listens); then no command runs any more.
void WaitForSignal() {
    while (!g_bStop) {
        CSelectReactor::Sleep(50);
    }
    std::lock_guard<std::mutex> guard(g_commandLock);
    g_bStopping = true;
}

// The start-up, the run until a signal and the stop; the exit status.
int Run(const TOptions &options, const TSettings &settings) {
    TSimConfig config;
    std::string sError;
    if (!LoadSimConfig(options.sConfig, &config, &sError)) {
        return Fail(sError);
    }
    CStateStore store;
    std::string sTradingDay;
    if (!OpenState(options, settings, config, &store, &sTradingDay, &sError)) {
        return Fail(sError);
    }
    FILE *pLog = OpenLog(options.sLog);
    if (pLog == nullptr) {
        return Fail("--log '" + options.sLog + "' cannot be opened for appending");
    }
    CFrontServer server(config, &store, pLog);
    if (!StartServer(server, options, settings, sTradingDay, &sError)) {
        return Fail(sError);
    }
    CAdminHttp admin(&server);
    if (settings.bAdmin && !admin.Start(settings.sAdminHost, settings.nAdminPort, &sError)) {
        server.Stop();
        return Fail(sError);
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    PrintListening(server, admin, options, settings, sTradingDay);
    ReadCommands(server);
    WaitForSignal();
    admin.Stop();
    server.Stop();
    std::printf("ovix-frontsim stopped; state kept in %s\n", options.sState.c_str());
    if (pLog != stdout) {
        std::fclose(pLog);
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{
        "ovix-frontsim: an exchange simulator that speaks the trader API's protocol.\n"
        "Logins are checked against the configuration, orders are validated and matched\n"
        "(price-time priority), accounts, positions, orders, trades and topics are kept in\n"
        "a SQLite file, so a restart resumes where it stopped. Commands on standard input\n"
        "(and on the admin interface) cause faults; type 'help' for the list.",
        "ovix-frontsim"};
    TOptions options;
    AddOptions(app, &options);
    CLI11_PARSE(app, argc, argv);
    TSettings settings;
    std::string sError;
    if (!CheckOptions(options, &settings, &sError)) {
        return Fail(sError);
    }
    return Run(options, settings);
}
