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

volatile std::sig_atomic_t g_bStop = 0;
// The standard-input thread runs a command only while the server is up; the
// main thread takes the lock to say that it stops.
std::mutex g_commandLock;
bool g_bStopping = false;

void OnSignal(int) {
    g_bStop = 1;
}

// "host:port" into its parts; false when it is not of that form.
bool SplitAddress(const std::string &sAddress, std::string *pHost, int *pPort) {
    const size_t nColon = sAddress.rfind(':');
    if (nColon == std::string::npos || nColon == 0 || nColon + 1 == sAddress.size() ||
        sAddress.find_first_not_of("0123456789", nColon + 1) != std::string::npos ||
        sAddress.size() - nColon > 6) {
        return false;
    }
    *pHost = sAddress.substr(0, nColon);
    *pPort = std::stoi(sAddress.substr(nColon + 1));
    return *pPort <= 65535;
}

int Fail(const std::string &sText) {
    std::fprintf(stderr, "ovix-frontsim: %s\n", sText.c_str());
    return 1;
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
    app.add_option("-c,--config", sConfig,
                   "the TOML configuration: trading day, exchanges, instruments, brokers, users\n"
                   "and passwords, investors and funds, starting positions (see\n"
                   "tools/frontsim/frontsim.toml)")
        ->required()
        ->check(CLI::ExistingFile);
    app.add_option("-l,--listen", sListen, "IPv4 address and port to serve clients on")
        ->capture_default_str();
    app.add_option("-s,--state", sState,
                   "the SQLite file that keeps the state; ':memory:' keeps nothing")
        ->capture_default_str();
    app.add_option("-d,--trading-day", sTradingDay,
                   "the trading day (YYYYMMDD); default: the day the state file is at, else the\n"
                   "configuration's. A day other than the state's starts a new day.");
    app.add_option("--admin", sAdmin,
                   "the HTTP + JSON admin interface: a loopback host:port, or 'off'")
        ->capture_default_str();
    app.add_option("--market-maker", sMarketMaker,
                   "'off', or a seed: a market maker keeps 10 lots on 3 ticks each side of\n"
                   "every instrument's reference price, which moves as a random walk from the\n"
                   "seed, so that a single client gets fills")
        ->capture_default_str();
    app.add_option("--tls-cert", sTlsCertificate,
                   "serve TLS (clients connect to ssl://host:port) with this certificate (PEM;\n"
                   "intermediate CA certificates may follow it in the file); needs --tls-key");
    app.add_option("--tls-key", sTlsKey, "the private key of --tls-cert (PEM, not encrypted)");
    app.add_option("--tls-ca", sTlsCa,
                   "with --tls-cert: clients must show a certificate that chains to a CA of\n"
                   "this PEM file, else the handshake refuses them");
    app.add_option("--market-data", sMarketData,
                   "'on': every change of an instrument's best five levels a side or of its\n"
                   "trades publishes a market data update (0x5070) on the public topic; the\n"
                   "admin command 'market-data on|off' changes it while running")
        ->capture_default_str();
    app.add_option("--durability", sDurability,
                   "'process': an answer or topic package leaves only once what it reports is\n"
                   "written to the state file, which a crash of the program then keeps;\n"
                   "'machine': also forced to the disk first, which a crash of the machine or a\n"
                   "power loss keeps too (slower: one disk flush per group of commits)")
        ->capture_default_str();
    app.add_option("--log", sLog, "the package log: a file, or '-' for standard output")
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    std::string sHost;
    int nPort = 0;
    if (!SplitAddress(sListen, &sHost, &nPort)) {
        return Fail("--listen '" + sListen + "' is not of the form host:port");
    }
    std::string sAdminHost;
    int nAdminPort = 0;
    if (sAdmin != "off" && !SplitAddress(sAdmin, &sAdminHost, &nAdminPort)) {
        return Fail("--admin '" + sAdmin + "' is not of the form host:port, nor 'off'");
    }
    unsigned long nSeed = 0;
    if (sMarketMaker != "off" &&
        (sMarketMaker.empty() || sMarketMaker.size() > 9 ||
         sMarketMaker.find_first_not_of("0123456789") != std::string::npos)) {
        return Fail("--market-maker '" + sMarketMaker + "' is neither 'off' nor a seed (a number)");
    }
    if (sMarketMaker != "off") {
        nSeed = std::stoul(sMarketMaker);
    }
    if (sMarketData != "on" && sMarketData != "off") {
        return Fail("--market-data '" + sMarketData + "' is neither 'on' nor 'off'");
    }
    if (sDurability != "process" && sDurability != "machine") {
        return Fail("--durability '" + sDurability + "' is neither 'process' nor 'machine'");
    }
    if (!sTradingDay.empty() && !IsTradingDay(sTradingDay)) {
        return Fail("--trading-day '" + sTradingDay + "' is not a date YYYYMMDD");
    }
    if (sTlsCertificate.empty() != sTlsKey.empty()) {
        return Fail(sTlsKey.empty() ? "--tls-cert needs --tls-key, the certificate's private key"
                                    : "--tls-key needs --tls-cert, the certificate it belongs to");
    }
    if (!sTlsCa.empty() && sTlsCertificate.empty()) {
        return Fail(
            "--tls-ca needs --tls-cert and --tls-key: client certificates are checked "
            "only over TLS");
    }
    TSimConfig config;
    std::string sError;
    if (!LoadSimConfig(sConfig, &config, &sError)) {
        return Fail(sError);
    }
    CStateStore store;
    if (!store.Open(
            sState, &sError,
            sDurability == "machine" ? EStoreDurability::MACHINE : EStoreDurability::PROCESS)) {
        return Fail(sError);
    }
    if (sTradingDay.empty() && !store.GetSetting("trading_day", &sTradingDay)) {
        sTradingDay = config.sTradingDay;
    }
    if (!IsTradingDay(sTradingDay)) {
        return Fail(sState + ": its trading day '" + sTradingDay +
                    "' is not a date; give one with --trading-day");
    }
    FILE *pLog = stdout;
    if (sLog != "-") {
        pLog = std::fopen(sLog.c_str(), "a");
        if (pLog == nullptr) {
            return Fail("--log '" + sLog + "' cannot be opened for appending");
        }
    }
    CFrontServer server(config, &store, pLog);
    if (!sTlsCertificate.empty() && !server.SetTls(sTlsCertificate, sTlsKey, sTlsCa, &sError)) {
        return Fail(sError);
    }
    if (sMarketMaker != "off") {
        server.SetMarketMaker(static_cast<unsigned int>(nSeed));
    }
    server.SetMarketData(sMarketData == "on");
    if (!server.Start(sHost, nPort, sTradingDay, &sError)) {
        return Fail(sError);
    }
    CAdminHttp admin(&server);
    if (sAdmin != "off" && !admin.Start(sAdminHost, nAdminPort, &sError)) {
        server.Stop();
        return Fail(sError);
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("ovix-frontsim listening on %s://%s:%d,%s trading day %s, state %s\n",
                server.IsTls() ? "ssl" : "tcp", sHost.c_str(), server.GetPort(),
                sTlsCa.empty() ? "" : " client certificates required,", sTradingDay.c_str(),
                sState.c_str());
    if (sAdmin != "off") {
        std::printf("admin interface on http://%s:%d\n", sAdminHost.c_str(), admin.GetPort());
    }
    std::fflush(stdout);
    // Commands on standard input; at its end the simulator goes on until a signal.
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
    while (!g_bStop) {
        CSelectReactor::Sleep(50);
    }
    {
        std::lock_guard<std::mutex> guard(g_commandLock);
        g_bStopping = true;
    }
    admin.Stop();
    server.Stop();
    std::printf("ovix-frontsim stopped; state kept in %s\n", sState.c_str());
    if (pLog != stdout) {
        std::fclose(pLog);
    }
    return 0;
}
