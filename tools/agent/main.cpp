// zeduduza-agent: the sample data agent a person runs.

#include "ExitCodes.h"
#include "AgentVersion.h"
#include "CommandLine.h"
#include "Stop.h"
#include "Tasks.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <exception>
#include <string>

namespace {

// A failure nothing below expected, on one line of standard error.
int Unexpected(std::string what) {
    for (char& c : what)
        if (c == '\n' || c == '\r') c = ' ';
    std::fflush(stdout);
    std::fprintf(stderr, "zeduduza-agent: %s\n", what.c_str());
    return agent::kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    // Alone on the line, --version is answered before the command line's whole grammar (every
    // family's tasks and options) is built; anywhere else the parser answers it the same way.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("zeduduza-agent %s\n", agent::kAgentVersion);
        return agent::kExitDone;
    }
    // Results go to standard output, reports to standard error, and both in the order they
    // happened even when they share a pipe or a file: standard output goes out line by line
    // rather than when its buffer fills or the agent ends.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    // Every file the agent makes holds the person's data, the tables and their logs too (the
    // database library makes those with the umask's mode): the person's alone.
    ::umask(077);
    // Ctrl-C and SIGTERM stop a task at its next safe point rather than in the middle of it.
    agent::InstallStopHandlers();
    // The last guard: whatever escapes the tasks is reported and ends the run with exit 1,
    // never with an abort.
    try {
        const agent::Parsed parsed = agent::ParseCommandLine(argc, argv);
        if (parsed.exitCode >= 0) {
            std::fputs(parsed.text.c_str(), parsed.exitCode == 0 ? stdout : stderr);
            return parsed.exitCode;
        }
        return agent::Execute(parsed.request);
    } catch (const std::exception& e) {
        return Unexpected(e.what());
    } catch (...) {
        return Unexpected("an unexpected error (not a standard exception)");
    }
}
