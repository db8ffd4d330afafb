// zeduduza-agent: the sample data agent a person runs.

#include "CommandLine.h"
#include "Tasks.h"

#include <cstdio>

int main(int argc, char** argv) {
    const agent::Parsed parsed = agent::ParseCommandLine(argc, argv);
    if (parsed.exitCode >= 0) {
        std::fputs(parsed.text.c_str(), parsed.exitCode == 0 ? stdout : stderr);
        return parsed.exitCode;
    }
    return agent::Execute(parsed.request);
}
