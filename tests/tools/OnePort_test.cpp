// One agent per port: a run opens the port once, and a second agent on a port another one is
// using is told so and leaves the first one's work alone.

#include "Server.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::TempDir;

namespace {

// The opens of a device, as the system sees them: by any program, through any path to it.
class Opens {
public:
    explicit Opens(const std::string& device)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(m_fd, 0);
        EXPECT_GE(::inotify_add_watch(m_fd, device.c_str(), IN_OPEN), 0) << device;
    }
    ~Opens() { ::close(m_fd); }
    Opens(const Opens&) = delete;
    Opens& operator=(const Opens&) = delete;

    // The opens since the last call.
    int Take() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                count += (event->mask & IN_OPEN) != 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return count;
    }

private:
    int m_fd;
};

}  // namespace

// The identification and the start-up share one link: the port is opened (and locked) once and
// echo is turned off once, whether the handset is asked who it is or the settings say it.
TEST(OnePort, ARunOpensThePortOnceAndTurnsEchoOffOnce) {
    TempDir dir;
    const std::string tty = dir.path() + "/tty";
    emulator::Server handset(emulator::Handset::Load(ZDZ_SAMPLE_FIXTURE));
    handset.Start(tty);
    Opens opens(handset.SlavePath());
    const std::map<std::string, std::string> asked{{"ZEDUDUZA_DATA", dir.path() + "/data"}, {"ZEDUDUZA_PORT", ""},
                                                   {"ZEDUDUZA_TRACE", ""}, {"ZEDUDUZA_MODEL", ""}, {"ZEDUDUZA_SERIAL", ""}};
    auto told = asked;
    told["ZEDUDUZA_MODEL"] = "TX-100";
    told["ZEDUDUZA_SERIAL"] = "350000000000001";
    struct Case { const char* what; const std::map<std::string, std::string>* env; int opens = 0; };
    Case cases[] = {{"asking the handset", &asked}, {"told by the settings", &told}, {"asking it again", &asked}};
    for (auto& c : cases) {
        const int before = handset.CommandCount();
        opens.Take();
        const auto run = testing_support::Run(ZDZ_AGENT_BIN, {"phonebook", "--port", tty}, *c.env);  // start-up alone
        ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
        c.opens = opens.Take();
        const auto all = handset.Commands();
        const std::vector<std::string> commands(all.begin() + before, all.end());
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "ATE0"), 1) << c.what << ": " << ::testing::PrintToString(commands);
        EXPECT_NE(std::find(commands.begin(), commands.end(), "AT#PMODE=1"), commands.end()) << c.what;
    }
    EXPECT_GT(cases[1].opens, 0);
    // Asking the handset who it is opens the port no more often than being told.
    EXPECT_EQ(cases[0].opens, cases[1].opens);
    EXPECT_EQ(cases[2].opens, cases[1].opens);
}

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
