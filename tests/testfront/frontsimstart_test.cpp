// The front simulator on a port that another listener holds: Start fails
// instead of ending the process, and the program says so and ends with 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "frontsim.h"

TEST(FrontSimulator, StartOnABusyPortFailsAndTheProgramEndsWithStatus1) {
    CFrontSimulator holder;
    ASSERT_TRUE(holder.Start());
    CFrontSimulator second;
    EXPECT_FALSE(second.Start(holder.GetPort()));
    second.Stop();

    // The program, bounded in case it listened after all.
    const std::string command = std::string("timeout 10 ") + OVIX_FRONTSIM_PROGRAM + " " +
                                std::to_string(holder.GetPort()) + " 2>&1";
    FILE *pOutput = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pOutput);
    std::string output;
    char szBuffer[256];
    while (std::fgets(szBuffer, sizeof(szBuffer), pOutput) != nullptr) {
        output += szBuffer;
    }
    const int nStatus = pclose(pOutput);
    ASSERT_TRUE(WIFEXITED(nStatus)) << output;
    EXPECT_EQ(1, WEXITSTATUS(nStatus)) << output;
    EXPECT_EQ("frontsim: cannot listen on port " + std::to_string(holder.GetPort()) + "\n", output);
}
