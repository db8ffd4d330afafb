/*
 * Runs the agent with files in a temporary directory as its standard streams, then hands back exit
 * code and outputs, which the list and import helpers check and parse.
 */
#include "AgentProcess.h"

#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace testing_support {

AgentRun RunAgent(const std::vector<std::string>& args, const std::string& input, const EnvChanges& env) {
    TempDir files;
    const std::string in = files.path() + "/in", out = files.path() + "/out", err = files.path() + "/err";
    std::ofstream(in, std::ios::binary) << input;
    std::map<std::string, std::string> changes;
    for (const auto& [name, value] : env) changes[name] = value.value_or("");  // "" unsets
    AgentRun run;
    {
        // The block ends the child, killing it after a timeout, before its output files are read.
        ChildProcess agent(ZDZ_AGENT_PATH, args, changes, out, err, in);
        const auto status = agent.Wait(std::chrono::minutes(5));
        // A timeout and a death by signal (128 + n, so 137 for signal 9) both become -1.
        run.exitCode = status && *status < 128 ? *status : -1;
    }
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}

std::vector<nlohmann::json> ParseJsonLines(const std::string& text) {
    std::vector<nlohmann::json> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) rows.push_back(nlohmann::json::parse(line));
    return rows;
}

std::vector<nlohmann::json> ListRows(const std::string& family, const std::string& table) {
    const AgentRun run = RunAgent({family, "list", "--table", table});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return ParseJsonLines(run.out);
}

void ImportLines(const std::string& family, const std::string& lines) {
    const AgentRun run = RunAgent({family, "import", "-"}, lines);
    // ASSERT_EQ leaves only this function; the calling test goes on.
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

}  // namespace testing_support
