/*
 * Runs other programs for the tests, with their streams sent to files and a limit on the wait.
 * ChildProcess forks in its constructor and keeps the decoded status in m_status once the child is
 * reaped; Wait(), Signal() and the destructor look there first, because the system may give a
 * reaped pid to another process. Run() builds on it to collect output, and the script helpers call
 * Run() twice, first to probe for a module.
 */
#include "support/Process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testing_support {

namespace {

// Follows the shell's convention: exit code 3 stays 3, while death by SIGKILL (9) gives 137.
int StatusOf(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1; }

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env, const std::string& out, const std::string& err,
                           const std::string& input) {
    // Everything the child needs is made before the fork: after it only async-signal-safe calls.
    std::vector<std::string> strings{program};
    strings.insert(strings.end(), args.begin(), args.end());
    // These pointers reach into the elements of strings, so that vector must not grow or be
    // destroyed before execve.
    std::vector<char*> argv;
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // An empty value removes an inherited variable instead of setting it to nothing.
    for (const auto& [k, v] : env) {
        if (v.empty()) merged.erase(k);
        else merged[k] = v;
    }
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : merged) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    // The close-on-exec flag drops these descriptors in the new program; the copies dup2 makes do
    // not carry it and stay open as its standard streams.
    const int in = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY | O_CLOEXEC);
    const int outFd = ::open(out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int errFd = ::open(err.empty() ? "/dev/null" : err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    m_pid = ::fork();
    if (m_pid < 0) throw std::runtime_error("cannot fork");
    // If execve fails, _exit leaves at once, without running the exit handlers or flushing the
    // stdio buffers copied from the parent. The caller sees status 127.
    if (m_pid == 0) {
        ::dup2(in, 0);
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    for (const int fd : {in, outFd, errFd})
        if (fd >= 0) ::close(fd);
}

// A child not yet reaped is killed and waited for, so that neither a running process nor a zombie
// outlives the object.
ChildProcess::~ChildProcess() {
    if (m_status || m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    int raw = 0;
    while (::waitpid(m_pid, &raw, 0) < 0 && errno == EINTR) {}
}

void ChildProcess::Signal(int signal) const {
    if (!m_status && m_pid > 0) ::kill(m_pid, signal);
}

// Returns nullopt when the limit passes with the child not reaped; it is left running and may be
// waited for again. The child is polled before the clock is read, so a zero limit still checks
// once.
std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
    if (m_status) return m_status;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int raw = 0;
        const pid_t r = ::waitpid(m_pid, &raw, WNOHANG);
        if (r == m_pid) {
            m_status = StatusOf(raw);
            return m_status;
        }
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env, std::chrono::milliseconds limit) {
    char outName[] = "/tmp/zdz-run-out.XXXXXX";
    char errName[] = "/tmp/zdz-run-err.XXXXXX";
    // mkstemp creates the files under unique names; the descriptors are not needed, since
    // ChildProcess opens the files by name.
    const int o = ::mkstemp(outName), e = ::mkstemp(errName);
    if (o >= 0) ::close(o);
    if (e >= 0) ::close(e);
    RunResult result;
    {
        // The block ends the child's life before its files are read: one that overran the limit is
        // killed here and reported as -1.
        ChildProcess child(program, args, env, outName, errName);
        const auto status = child.Wait(limit);
        result.status = status ? *status : -1;
    }
    result.out = ReadFile(outName);
    result.err = ReadFile(errName);
    ::unlink(outName);
    ::unlink(errName);
    return result;
}

std::optional<RunResult> RunPythonScript(const std::string& module, const std::string& script, const std::string& argument) {
    const std::string python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    // Nullopt tells a caller that the module cannot be loaded, apart from a script that ran and
    // failed, which gives a result with its own status.
    if (Run(python, {"-c", "import " + module}).status != 0) return std::nullopt;
    return Run(python, {script, argument});
}

std::optional<RunResult> RunPerlScript(const std::string& module, const std::string& script, const std::vector<std::string>& arguments) {
    const std::string perl = ::access("/usr/bin/perl", X_OK) == 0 ? "/usr/bin/perl" : "perl";
    if (Run(perl, {"-M" + module, "-e", "1"}).status != 0) return std::nullopt;
    std::vector<std::string> args{script};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return Run(perl, args);
}

bool WaitForPath(const std::string& path, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    struct stat st {};
    // lstat does not follow links, so a symbolic link counts as present even when its target is
    // missing.
    while (::lstat(path.c_str(), &st) != 0) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace testing_support
