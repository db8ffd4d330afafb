// One agent per port: a second agent on a port another one is using is told so and leaves
// the first one's work alone.

#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::TempDir;

TEST(OnePort, ASecondAgentIsToldWhoHasThePort) {
    TempDir dir;
    const std::string tty = dir.path() + "/tty";
    // Slow replies, so that the first agent is still at work when the second comes.
    ChildProcess emulator(ZDZ_EMULATOR_BIN, {"--fixture", ZDZ_SAMPLE_FIXTURE, "--link", tty, "--delay", "60"});
    ASSERT_TRUE(testing_support::WaitForPath(tty, 5s));
    const std::map<std::string, std::string> env{{"ZEDUDUZA_DATA", dir.path() + "/data"}, {"ZEDUDUZA_PORT", ""},
                                                 {"ZEDUDUZA_TRACE", ""}};
    auto firstEnv = env;
    firstEnv["ZEDUDUZA_TRACE"] = dir.path() + "/first.trace";
    ChildProcess first(ZDZ_AGENT_BIN, {"phonebook", "--port", tty, "/OP:LOAD", "/MEM:ME"}, firstEnv,
                       dir.path() + "/first.out", dir.path() + "/first.err");
    // The first agent holds the port once it has switched the handset.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (testing_support::ReadFile(dir.path() + "/first.trace").find("AT#PMODE=1") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the first agent never switched the handset";
        std::this_thread::sleep_for(2ms);
    }
    const auto second = testing_support::Run(ZDZ_AGENT_BIN, {"phonebook", "--port", tty, "/OP:LOAD", "/MEM:ME"}, env);
    EXPECT_EQ(second.status, 1);
    // The holder is named when the system's lock table shows it; never a wrong one.
    EXPECT_NE(second.err.find(" is in use by "), std::string::npos) << second.err;
    if (second.err.find("is in use by process ") != std::string::npos) {
        EXPECT_NE(second.err.find("is in use by process " + std::to_string(first.Pid())), std::string::npos) << second.err;
    }

    const auto done = first.Wait(60s);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(*done, 0) << testing_support::ReadFile(dir.path() + "/first.err");
    EXPECT_NE(testing_support::ReadFile(dir.path() + "/first.out").find("contacts from the handset memory"), std::string::npos);
}
