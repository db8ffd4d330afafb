#pragma once
// Runs the built zeduduza-agent as a child process, as a person or the suite's window would:
// the exit code and both outputs, with standard input and the environment given.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct AgentRun {
    int exitCode = -1;  // -1: it did not exit normally
    std::string out, err;
};

// Environment changes on top of the test's own: a value sets, nullopt removes.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

AgentRun RunAgent(const std::vector<std::string>& args, const std::string& input = "", const EnvChanges& env = {});

// What list prints: one JSON object a line.
std::vector<nlohmann::json> ParseJsonLines(const std::string& text);

// "FAMILY list --table TABLE", which must succeed, as its rows.
std::vector<nlohmann::json> ListRows(const std::string& family, const std::string& table);
// "FAMILY import -" of the JSON lines given, which must succeed.
void ImportLines(const std::string& family, const std::string& lines);

}  // namespace testing_support
