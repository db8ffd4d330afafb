#include "AgentProcess.h"

#include "support/TempDir.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

extern char** environ;

namespace testing_support {

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// posix_spawn's file actions, released on every path.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    void Open(int fd, const std::string& path, int flags) {
        posix_spawn_file_actions_addopen(&m_actions, fd, path.c_str(), flags, 0600);
    }
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

}  // namespace

AgentRun RunAgent(const std::vector<std::string>& args, const std::string& input, const EnvChanges& env) {
    TempDir files;
    const std::string in = files.path() + "/in", out = files.path() + "/out", err = files.path() + "/err";
    std::ofstream(in, std::ios::binary) << input;

    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool changed = false;
        for (const auto& [n, v] : env) changed = changed || n == name;
        if (!changed) environment.push_back(entry);
    }
    for (const auto& [name, value] : env)
        if (value) environment.push_back(name + "=" + *value);

    std::vector<std::string> words{ZDZ_AGENT_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    FileActions actions;
    actions.Open(0, in, O_RDONLY);
    actions.Open(1, out, O_WRONLY | O_CREAT | O_TRUNC);
    actions.Open(2, err, O_WRONLY | O_CREAT | O_TRUNC);
    pid_t pid = 0;
    if (posix_spawn(&pid, ZDZ_AGENT_PATH, actions.get(), nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("cannot start " ZDZ_AGENT_PATH);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw std::runtime_error("cannot wait for " ZDZ_AGENT_PATH);
    AgentRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Slurp(out);
    run.err = Slurp(err);
    return run;
}

}  // namespace testing_support
