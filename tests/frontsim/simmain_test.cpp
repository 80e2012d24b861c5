// The ovix-frontsim program run as a user runs it: wrong arguments and
// certificate files that do not load, and a state file it cannot resume,
// end it with a message and status 1 before it listens; with good
// certificate files it serves TLS.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "frontsim/exchangerun.h"
#include "ovixuserapi/flowdir.h"
#include "sslnetwork/tlstestkit.h"
#include "statestore.h"

namespace {

struct TRun {
    int nStatus = -1;  // the exit status, -1 when the program did not exit
    std::string output;
};

// Runs the program with the arguments after the sample configuration and the
// state (by default kept in memory), for at most the given seconds; then it
// is stopped as by Ctrl-C, and its own exit status is the run's.
TRun RunSimulator(const std::string &arguments, int nSeconds,
                  const std::string &sState = ":memory:") {
    const std::string command = "timeout --preserve-status -s INT " + std::to_string(nSeconds) +
                                " " + OVIX_SIM_PROGRAM + " --config " + OVIX_SIM_CONFIG +
                                " --state " + sState + " --log /dev/null " + arguments +
                                " < /dev/null 2>&1";
    TRun run;
    FILE *pOutput = popen(command.c_str(), "r");
    if (pOutput == nullptr) {
        return run;
    }
    char szBuffer[256];
    while (std::fgets(szBuffer, sizeof(szBuffer), pOutput) != nullptr) {
        run.output += szBuffer;
    }
    const int nStatus = pclose(pOutput);
    run.nStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    return run;
}

struct TArgumentCase {
    const char *pszArguments;  // {name} stands for the test CA's file of that name
    const char *pszMessage;
};

const TArgumentCase ARGUMENT_ERRORS[] = {
    {"--listen 127.0.0.1", "--listen '127.0.0.1' is not of the form host:port"},
    {"--market-maker often", "--market-maker 'often' is neither 'off' nor a seed"},
    {"--market-data yes", "--market-data 'yes' is neither 'on' nor 'off'"},
    {"--durability disk", "--durability 'disk' is neither 'process' nor 'machine'"},
    {"--tls-cert {front.pem}", "--tls-cert needs --tls-key"},
    {"--tls-key {front.key}", "--tls-key needs --tls-cert"},
    {"--tls-ca {ca.pem}", "--tls-ca needs --tls-cert and --tls-key"},
    {"--tls-cert {missing.pem} --tls-key {front.key}", "cannot load the certificate file '"},
    {"--tls-cert {garbage.pem} --tls-key {front.key}", "cannot load the certificate file '"},
    {"--tls-cert {front.pem} --tls-key {garbage.pem}", "cannot load the private key file '"},
    // Under a pass phrase, which the simulator has no way to ask for.
    {"--tls-cert {client.pem} --tls-key {client.key}", "cannot load the private key file '"},
    {"--tls-cert {front.pem} --tls-key {rogue.key}", "' does not belong to the certificate in '"},
    {"--tls-cert {front.pem} --tls-key {front.key} --tls-ca {garbage.pem}",
     "cannot load the CA file '"},
};

// The arguments with every {name} replaced by the path of the test CA's file.
std::string WithPaths(const CTestPki &pki, std::string arguments) {
    for (size_t nOpen = arguments.find('{'); nOpen != std::string::npos;
         nOpen = arguments.find('{', nOpen)) {
        const size_t nClose = arguments.find('}', nOpen);
        const std::string name = arguments.substr(nOpen + 1, nClose - nOpen - 1);
        arguments.replace(nOpen, nClose - nOpen + 1, pki.Path(name.c_str()));
    }
    return arguments;
}

}  // namespace

TEST(SimulatorProgram, WrongArgumentsEndItWithAMessageAndStatus1) {
    const CTestPki &pki = CTestPki::Get();
    ASSERT_TRUE(pki.IsReady()) << pki.GetError();
    for (const TArgumentCase &argumentCase : ARGUMENT_ERRORS) {
        SCOPED_TRACE(argumentCase.pszArguments);
        // Bounded in case it listened after all.
        const TRun run = RunSimulator(WithPaths(pki, argumentCase.pszArguments), 10);
        EXPECT_EQ(1, run.nStatus) << run.output;
        EXPECT_NE(std::string::npos, run.output.find(argumentCase.pszMessage)) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("listening")) << run.output;
    }
}

TEST(SimulatorProgram, GoodCertificateFilesServeTlsUntilStopped) {
    const CTestPki &pki = CTestPki::Get();
    ASSERT_TRUE(pki.IsReady()) << pki.GetError();
    const TRun run = RunSimulator(
        WithPaths(
            pki,
            "--listen 127.0.0.1:0 --tls-cert {front.pem} --tls-key {front.key} --tls-ca {ca.pem}"),
        1);
    EXPECT_EQ(0, run.nStatus) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("listening on ssl://127.0.0.1:")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(", client certificates required,")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("ovix-frontsim stopped")) << run.output;
}

// A state file that holds a resting order of an instrument the configuration
// no longer lists.
TEST(SimulatorProgram, AStateFileHoldingAnUnlistedInstrumentEndsItWithAMessageAndStatus1) {
    CFlowDirectory dir;
    const std::string sState = dir.File("state.db");
    {
        CStateStore store;
        std::string sError;
        ASSERT_TRUE(store.Open(sState, &sError)) << sError;
        TExchangeRun run(&store, "20270104", SimTestConfig(true));
        ASSERT_EQ(SIM_OK, run.Order(RUN_U1, "90001", SIM_BUY, 1, SIM_OFFSET_OPEN, "ef2703"));
    }
    const TRun run = RunSimulator("--listen 127.0.0.1:0", 10, sState);
    EXPECT_EQ(1, run.nStatus) << run.output;
    EXPECT_NE(std::string::npos,
              run.output.find("ovix-frontsim: the state file '" + sState +
                              "' holds instrument ef2703, which the configuration does not list:"
                              " on trading day 20270104, the resting order 1;"))
        << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("listening")) << run.output;
}
