// The emulator program as a child process: its command line, and its save on SIGTERM and
// SIGINT within the time a caller waits for it.

#include "PhonebookFamily.h"
#include "support/Handset.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// How long after the signal the emulator may take to save and exit. The sanitizers' own work at
// exit (the leak check) gets more.
#if defined(__SANITIZE_ADDRESS__)
constexpr auto kExitBound = 1000ms;
#else
constexpr auto kExitBound = 200ms;
#endif

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void Reset(int fd = -1) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Reads until the descriptor ends, the text read ends with `ending` (when given), or the wait is over.
std::string ReadFrom(int fd, std::string_view ending = {}, std::chrono::milliseconds wait = 5000ms) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (!ending.empty() && got.ends_with(ending)) return got;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return got;
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return got;
        got.append(buf, static_cast<std::size_t>(n));
    }
}

// The emulator running as a child, its standard output and error on pipes.
class Child {
public:
    explicit Child(std::vector<std::string> args) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
        m_out.Reset(out[0]);
        m_err.Reset(err[0]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        args.insert(args.begin(), ZDZ_EMULATOR_BIN);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, ZDZ_EMULATOR_BIN, &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        if (m_pid > 0) m_pidfd.Reset(static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0)));
    }
    ~Child() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return m_pid > 0 && m_pidfd.get() >= 0; }
    pid_t pid() const { return m_pid; }
    int out() const { return m_out.get(); }
    int err() const { return m_err.get(); }
    void Signal(int signal) const { ::kill(m_pid, signal); }
    // The exit status once the child has ended, within the wait; -1 when it is still running.
    int Wait(std::chrono::milliseconds wait) {
        pollfd p{m_pidfd.get(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return -1;
        int status = 0;
        if (::waitpid(m_pid, &status, 0) != m_pid) return -1;
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    Fd m_out, m_err, m_pidfd;
};

TEST(EmulatorProgram, ACommandLineItCannotUseIsOneLineAndExit2) {
    const std::vector<std::vector<std::string>> cases = {
        {"--pmode", "SLEEP"}, {"--pmode=ok"}, {"--bogus"}, {"stray"}, {"--delay"}, {"--delay=abc"},
        {"--fail-nth", "AT#PBOKR=:0"}, {"--hangup-at", "AT"}, {"--save"}, {"--save=yes", "--fixture", "x.json"},
        {"--garbage-at", "1"}, {"--chunk", "-3"}, {"--empty-answer", "blank"}, {"--empty-answer"}, {"--late-replies=yes"},
    };
    for (const auto& args : cases) {
        Child child(args);
        ASSERT_TRUE(child.started());
        const std::string err = ReadFrom(child.err()), out = ReadFrom(child.out());
        EXPECT_EQ(child.Wait(5000ms), 2) << args[0];
        EXPECT_TRUE(err.starts_with("zeduduza-emulator: ")) << err;
        EXPECT_TRUE(err.ends_with(" (try --help)\n")) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        EXPECT_EQ(out, "") << args[0];
    }
}

TEST(EmulatorProgram, VersionHelpAndAMissingFixture) {
    {
        Child child({"--version"});
        ASSERT_TRUE(child.started());
        EXPECT_TRUE(ReadFrom(child.out()).starts_with("zeduduza-emulator "));
        EXPECT_EQ(child.Wait(5000ms), 0);
    }
    {
        Child child({"--help"});
        ASSERT_TRUE(child.started());
        EXPECT_NE(ReadFrom(child.out()).find("--fail-nth [PREFIX:]N"), std::string::npos);
        EXPECT_EQ(child.Wait(5000ms), 0);
    }
    {
        testing_support::TempDir dir;
        Child child({"--fixture", dir.path() + "/none.json"});
        ASSERT_TRUE(child.started());
        EXPECT_NE(ReadFrom(child.err()).find("cannot open fixture"), std::string::npos);
        EXPECT_EQ(child.Wait(5000ms), 1);
    }
}

// Writes a SIM contact over the pty, then stops the emulator with the signal: the fixture holds
// the handset as it was at the signal, and the emulator was gone within the bound.
TEST(EmulatorProgram, SavesOnTheSignalAndExitsPromptly) {
    for (const int signal : {SIGTERM, SIGINT}) {
        testing_support::TempDir dir;
        const std::string fixture = dir.path() + "/handset.json";
        std::filesystem::copy_file(testing_support::SampleFixture(false), fixture);
        Child child({"--fixture", fixture, "--save", "--link", dir.path() + "/tty"});
        ASSERT_TRUE(child.started());
        std::string pty = ReadFrom(child.out(), "\n");
        ASSERT_TRUE(pty.ends_with("\n")) << pty << ReadFrom(child.err());
        pty.pop_back();
        EXPECT_EQ(std::filesystem::read_symlink(dir.path() + "/tty"), pty);

        Fd line(::open(pty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        ASSERT_GE(line.get(), 0) << pty;
        termios tio{};
        ::tcgetattr(line.get(), &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(line.get(), TCSANOW, &tio);
        const std::string commands = "ATE0\rAT#PBSRT=S\rAT#PBSCW=2,\"Neu\",0301\rAT#PBEND=E\r";
        ASSERT_EQ(::write(line.get(), commands.data(), commands.size()), static_cast<ssize_t>(commands.size()));
        const std::string replies = "ATE0\r\r\nOK\r\n\r\nOK\r\n\r\nOK\r\n\r\nOK\r\n";
        ASSERT_EQ(ReadFrom(line.get(), replies), replies);

        const auto sent = std::chrono::steady_clock::now();
        child.Signal(signal);
        EXPECT_EQ(child.Wait(kExitBound), 0) << "signal " << signal;
        EXPECT_LE(std::chrono::steady_clock::now() - sent, kExitBound);

        emulator::Handset expected = testing_support::SampleHandset(false);
        emulator::Contact neu;
        neu.index = 1;  // location + 1 is the first SIM contact's index: the lowest free one
        neu.name = "Neu";
        neu.numbers[0] = "0301";
        emulator::Phonebook(expected).sm.contacts[2] = neu;
        const emulator::Handset saved = emulator::Handset::Load(fixture);
        EXPECT_TRUE(saved == expected) << "signal " << signal;
        EXPECT_FALSE(std::filesystem::exists(dir.path() + "/tty"));  // the link goes with the emulator
    }
}

// A second emulator on a link in use refuses, naming the process that serves it, and neither
// takes the link over nor removes it; a link a stopped emulator left is taken; a file or a link
// to no pty is the person's and is left alone.
TEST(EmulatorProgram, ALinkInUseIsRefusedAndLeftToItsEmulator) {
    testing_support::TempDir dir;
    const std::string link = dir.path() + "/tty";
    Child first({"--link", link});
    ASSERT_TRUE(first.started());
    std::string pty = ReadFrom(first.out(), "\n");
    ASSERT_TRUE(pty.ends_with("\n")) << ReadFrom(first.err());
    pty.pop_back();
    {
        Child second({"--link", link});
        ASSERT_TRUE(second.started());
        EXPECT_EQ(second.Wait(5000ms), 1);
        const std::string err = ReadFrom(second.err());
        EXPECT_NE(err.find("cannot link " + link + ": it is in use, " + pty + " served by process " + std::to_string(first.pid())),
                  std::string::npos)
            << err;
    }
    EXPECT_EQ(std::filesystem::read_symlink(link), pty);
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(kExitBound), 0);
    EXPECT_FALSE(std::filesystem::exists(link));

    // A link a killed emulator left behind points to a pty no one serves (its number may serve
    // another by now: one no machine reaches stands for it): the next one takes it.
    std::filesystem::create_symlink("/dev/pts/999999", link);
    {
        Child next({"--link", link});
        ASSERT_TRUE(next.started());
        std::string own = ReadFrom(next.out(), "\n");
        ASSERT_TRUE(own.ends_with("\n")) << ReadFrom(next.err());
        own.pop_back();
        EXPECT_EQ(std::filesystem::read_symlink(link), own);
        next.Signal(SIGTERM);
        EXPECT_EQ(next.Wait(kExitBound), 0);
    }
    for (const bool file : {true, false}) {
        SCOPED_TRACE(file ? "a file" : "a link to no pty");
        std::filesystem::remove(link);
        if (file) std::ofstream(link) << "mine";
        else std::filesystem::create_symlink(dir.path() + "/elsewhere", link);
        Child refused({"--link", link});
        ASSERT_TRUE(refused.started());
        EXPECT_EQ(refused.Wait(5000ms), 1);
        EXPECT_NE(ReadFrom(refused.err()).find("it is left as it is"), std::string::npos);
        EXPECT_EQ(std::filesystem::is_symlink(link), !file);
    }
}

// --save writes back the handset's contents, not what this run's command line overrode.
TEST(EmulatorProgram, SaveKeepsTheFixturesOwnAnswers) {
    testing_support::TempDir dir;
    const std::string fixture = dir.path() + "/handset.json";
    std::filesystem::copy_file(testing_support::SampleFixture(false), fixture);
    Child child({"--fixture", fixture, "--save", "--pmode", "LOCK", "--empty-answer", "error"});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(ReadFrom(child.out(), "\n").ends_with("\n"));
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(kExitBound), 0);
    const emulator::Handset saved = emulator::Handset::Load(fixture);
    EXPECT_EQ(saved.pmode, "OK");
    EXPECT_TRUE(saved == testing_support::SampleHandset(false));
}

}  // namespace
