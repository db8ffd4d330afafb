// The server on a pty, spoken to raw: the faults apply to every family's commands, the counted
// faults hit exactly the command they name, and the waits follow the server's progress.

#include "Server.h"
#include "link/Frame.h"
#include "support/Handset.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const std::string kHungUp = "(hung up)";

// The agent's end of the line, without the connection manager.
class RawLine {
public:
    explicit RawLine(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (m_fd < 0) return;
        termios tio{};
        ::tcgetattr(m_fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_fd, TCSANOW, &tio);
    }
    ~RawLine() {
        if (m_fd >= 0) ::close(m_fd);
    }
    RawLine(const RawLine&) = delete;
    RawLine& operator=(const RawLine&) = delete;
    bool open() const { return m_fd >= 0; }

    // Sends the command and reads up to its final line ("OK", "ERROR", "+CME ERROR: n"), or
    // kHungUp when the line drops first; a bounded wait, so a missing reply fails the test.
    std::string Exchange(const std::string& command) {
        if (!Send(command)) return "(write failed)";
        std::string got;
        for (;;) {
            if (Final(got)) return got;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 3000) <= 0) return got + "(no final line)";
            char buf[512];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0) return n < 0 && errno == EAGAIN ? got : kHungUp;
            got.append(buf, static_cast<std::size_t>(n));
        }
    }

    bool Send(const std::string& command) { return Write(command + "\r"); }
    bool Write(const std::string& bytes) {
        return ::write(m_fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // What arrives until it ends with `ending`; a bounded wait.
    std::string ReadUntil(const std::string& ending) {
        std::string got;
        while (!got.ends_with(ending)) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 3000) <= 0) break;
            char buf[512];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    static bool Final(const std::string& got) {
        if (got.ends_with("\r\nOK\r\n") || got.ends_with("\r\nERROR\r\n")) return true;
        const auto cme = got.rfind("\r\n+CME ERROR: ");
        return cme != std::string::npos && got.ends_with("\r\n") && cme + 2 < got.size() - 2;
    }
    int m_fd;
};

struct Step {
    const char* command;
    std::string reply;  // echo off; kHungUp when the line drops
};

struct Case {
    const char* what;
    emulator::Faults faults;
    std::vector<Step> steps;
};

emulator::Faults With(void (*set)(emulator::Faults&)) {
    emulator::Faults f;
    set(f);
    return f;
}

TEST(EmulatorServer, FaultsHitTheCommandsTheyName) {
    const std::string ok = "\r\nOK\r\n", error = "\r\nERROR\r\n", maker = "\r\nTarlo\r\n" + ok,
                      serial = "\r\n350000000000001\r\n" + ok;
    const std::string read1 = "\r\n#PBOKR: 1,1,0,0,\"Zo\xC3\xAB Adler\",+49301234,0,0171555,0,,0,,0,,0,"
                              "\"zoe@example.org\",\"z@work.example\",\"\",\"Met at the fair\",\"200\",\"\",20090315T101500\r\n" + ok;
    const Case cases[] = {
        {"no fault", {}, {{"AT+CGMI", maker}, {"AT#PBOKR=1", read1}, {"AT+CPIN?", error}}},
        {"a refused prefix, identification included",
         With([](emulator::Faults& f) { f.failPrefix = "AT+CG"; }),
         {{"AT+CGMI", error}, {"AT#PBOKR=1", read1}, {"AT+CGSN", error}}},
        {"the second read refused with a code",
         With([](emulator::Faults& f) { f.failAt = {"AT#PBOKR=", 2}; f.failCme = 10; }),
         {{"AT#PBOKR=1", read1}, {"AT+CGMI", maker}, {"AT#PBOKR=1", "\r\n+CME ERROR: 10\r\n"}, {"AT#PBOKR=1", read1}}},
        {"the third command refused",
         With([](emulator::Faults& f) { f.failAt = {"", 3}; }),
         {{"AT+CGMI", maker}, {"AT+CGMI", maker}, {"AT+CGMI", error}, {"AT+CGMI", maker}}},
        {"garbage ahead of one reply",
         With([](emulator::Faults& f) { f.garbage = "RING\r\n"; f.garbageAt = {"AT+CGSN", 1}; }),
         {{"AT+CGMI", maker}, {"AT+CGSN", "RING\r\n" + serial}, {"AT+CGSN", serial}}},
        {"garbage ahead of every reply",
         With([](emulator::Faults& f) { f.garbage = "+CMTI: \"SM\",1\r\n"; }),
         {{"AT+CGMI", "+CMTI: \"SM\",1\r\n" + maker}}},
        {"one command never answered: the next reply is the next command's alone",
         With([](emulator::Faults& f) { f.silentAt = {"AT+CGMM", 1}; }),
         {{"AT+CGMM", ""}, {"AT+CGMI", maker}, {"AT+CGMM", "\r\nTX-100\r\n" + ok}}},
        {"a hang-up at the second read",
         With([](emulator::Faults& f) { f.hangUpAt = {"AT#PBOKR=", 2}; }),
         {{"AT#PBOKR=1", read1}, {"AT#PBOKR=1", kHungUp}}},
        {"a hang-up after three commands (ATE0 the first)",
         With([](emulator::Faults& f) { f.hangUpAfter = 3; }),
         {{"AT", ok}, {"AT", ok}, {"AT", kHungUp}}},
    };
    for (const auto& c : cases) {
        emulator::Server server(testing_support::SampleHandset(false));
        server.Start();
        RawLine line(server.SlavePath());
        ASSERT_TRUE(line.open()) << c.what;
        ASSERT_EQ(line.Exchange("ATE0"), "ATE0\r" + ok) << c.what;
        server.SetFaults(c.faults);  // counted faults count from here
        int sent = 1;
        for (const auto& step : c.steps) {
            ++sent;
            if (step.reply.empty()) {
                // Withheld: once the server is done with it, the next exchange shows no trace of it.
                ASSERT_TRUE(line.Send(step.command)) << c.what;
                EXPECT_TRUE(server.WaitForReplies(sent, 2s)) << c.what;
                continue;
            }
            EXPECT_EQ(line.Exchange(step.command), step.reply) << c.what << ": " << step.command;
        }
        EXPECT_TRUE(server.WaitForReplies(sent, 2s)) << c.what;
        EXPECT_EQ(server.CommandCount(), sent) << c.what;
    }
}

TEST(EmulatorServer, WaitsFollowTheCommandsAndReplies) {
    emulator::Faults slow;
    slow.delayMs = 50;
    emulator::Server server(testing_support::SampleHandset(false), slow);
    server.Start();
    EXPECT_FALSE(server.WaitForCommands(1, 10ms));
    RawLine line(server.SlavePath());
    ASSERT_TRUE(line.open());
    EXPECT_EQ(line.Exchange("AT+CGMI"), "AT+CGMI\r\r\nTarlo\r\n\r\nOK\r\n");
    EXPECT_TRUE(server.WaitForCommands(1, 2s));
    EXPECT_TRUE(server.WaitForReplies(1, 2s));
    EXPECT_FALSE(server.WaitForReplies(2, 10ms));
    // The counted faults start again after SetFaults.
    emulator::Faults once;
    once.failAt = {"AT+CGMI", 1};
    server.SetFaults(once);
    EXPECT_EQ(line.Exchange("AT+CGMI"), "AT+CGMI\r\r\nERROR\r\n");
    server.SetFaults(once);
    EXPECT_EQ(line.Exchange("AT+CGMI"), "AT+CGMI\r\r\nERROR\r\n");
    EXPECT_EQ(line.Exchange("AT+CGMI"), "AT+CGMI\r\r\nTarlo\r\n\r\nOK\r\n");
}

// With late replies, a reply that comes due after its agent has closed the line is kept, and the
// next agent gets it ahead of the answer to its own first command.
TEST(EmulatorServer, ALateReplyGoesToTheNextPeerFirst) {
    emulator::Faults late;
    late.delayMs = 200;  // long enough for the first agent to be gone when the reply is due
    late.lateReplies = true;
    emulator::Server server(testing_support::SampleHandset(false), late);
    server.Start();
    {
        RawLine first(server.SlavePath());
        ASSERT_TRUE(first.open());
        ASSERT_TRUE(first.Send("AT+CGMI"));
        ASSERT_TRUE(server.WaitForCommands(1, 2s));
    }
    ASSERT_TRUE(server.WaitForReplies(1, 2s));
    EXPECT_EQ(server.HeldReplies(), 1);  // kept, not written into a line nobody holds

    RawLine next(server.SlavePath());
    ASSERT_TRUE(next.open());
    ASSERT_TRUE(next.Send("AT+CGMM"));
    const std::string both = "AT+CGMI\r\r\nTarlo\r\n\r\nOK\r\nAT+CGMM\r\r\nTX-100\r\n\r\nOK\r\n";
    EXPECT_EQ(next.ReadUntil(both), both);
    EXPECT_EQ(server.HeldReplies(), 0);
}

// A frame that follows "AT$QCDMG" in the same write is answered too, with its payload.
TEST(EmulatorServer, FramesRightAfterTheSwitchToDiagnosticMode) {
    emulator::Server server(testing_support::SampleHandset(false));
    server.Start();
    RawLine line(server.SlavePath());
    ASSERT_TRUE(line.open());
    ASSERT_EQ(line.Exchange("ATE0"), "ATE0\r\r\nOK\r\n");
    const unsigned char payload[] = {0x4B, 0x7E, 0x01};
    std::vector<unsigned char> frame = zdz::StuffFrame(payload, sizeof payload);
    frame.push_back(zdz::kFrameFlag);
    const std::string both = "AT$QCDMG\r" + std::string(frame.begin(), frame.end());
    ASSERT_TRUE(line.Write(both));
    const std::string answer = "\r\nOK\r\n" + std::string(frame.begin(), frame.end());
    EXPECT_EQ(line.ReadUntil(answer), answer);
    EXPECT_EQ(server.Commands(), (std::vector<std::string>{"ATE0", "AT$QCDMG", "frame"}));
}

TEST(EmulatorServer, CountedFaultsFromTheCommandLine) {
    struct Case { const char* text; bool ok; const char* prefix; int n; };
    const Case cases[] = {{"AT#PBOKR=:3", true, "AT#PBOKR=", 3}, {"5", true, "", 5}, {":1", true, "", 1},
                          {"AT:0", false, "", 0}, {"AT:", false, "", 0}, {"AT", false, "", 0}, {"-2", false, "", 0}};
    for (const auto& c : cases) {
        emulator::Nth nth;
        EXPECT_EQ(emulator::Nth::Parse(c.text, nth), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(nth.prefix, c.prefix) << c.text;
        EXPECT_EQ(nth.n, c.n) << c.text;
    }
}

}  // namespace
