/*
 * Runs the agent on a data directory and checks what it printed and what the handset was sent. The
 * runs go through AgentOn, and LinesStarting picks the change lines ("→") and the conflict lines
 * out of their output for ExpectSync and ExpectSettled to compare. SyncOnce gives the handset its
 * runs left back to the caller, as the start of a later sync.
 */
#include "support/SyncRuns.h"

#include "support/Handset.h"
#include "support/TempDir.h"

#include <sstream>

namespace testing_support {

AgentRun AgentOn(const std::string& data, std::vector<std::string> args, const std::string& input) {
    args.insert(args.begin(), {"--data", data});
    return RunAgent(args, input);
}

std::vector<nlohmann::json> PcRowsOn(const std::string& data, const std::string& family) {
    return ParseJsonLines(AgentOn(data, {family, "list", "--table", "pc"}).out);
}

void SyncOnce(emulator::Handset& handset, const std::string& data, const std::vector<std::vector<std::string>>& runs,
              bool lossesAllowed) {
    HandsetFixture first(handset);
    for (const auto& args : runs) {
        const AgentRun run = AgentOn(data, args);
        // A failed run returns from here, so the caller's handset is replaced only after every run
        // passed.
        ASSERT_TRUE(run.exitCode == 0 || (run.exitCode == 4 && lossesAllowed)) << run.exitCode << "\n" << run.out << run.err;
    }
    handset = first.server().Snapshot();
}

AgentRun ExpectSync(const std::string& data, const std::vector<std::string>& sync, int exit, const std::vector<std::string>& changes,
                    const std::vector<std::string>& conflicts) {
    const AgentRun run = AgentOn(data, sync);
    EXPECT_EQ(run.exitCode, exit) << run.err;
    EXPECT_EQ(LinesStarting(run.out, "→"), changes) << run.out;
    EXPECT_EQ(LinesStarting(run.out, "conflict"), conflicts) << run.out;
    return run;
}

void ExpectSettled(const std::string& data, std::vector<std::string> sync, const char* side) {
    sync.insert(sync.end(), {"--prefer", side});
    const AgentRun settled = AgentOn(data, sync);
    EXPECT_EQ(settled.exitCode, 0) << settled.err;
    EXPECT_EQ(LinesStarting(settled.out, "conflict"), std::vector<std::string>{});
    // Only the number of changes is checked, not which one was made.
    EXPECT_EQ(LinesStarting(settled.out, "→").size(), 1u) << settled.out;
}

std::vector<std::string> LinesStarting(const std::string& out, const char* start) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(start)) lines.push_back(line);
    return lines;
}

namespace {

// The commands that store or delete: a phonebook entry in each memory, an organiser item of
// each kind, a message (a draft or a sent one deleted, a message stored).
constexpr const char* kWriteCommands[] = {"AT#PBOKW=", "AT#PBSCW=", "AT#PISHW=", "AT#PIDYW=", "AT#PITDW=",
                                          "AT#PIMMW=", "AT#PSFMW=", "AT#PSSMW=", "AT#PSTRM="};

}  // namespace

std::vector<std::string> WritesSince(const emulator::Server& server, int from) {
    std::vector<std::string> writes;
    const auto commands = server.Commands();
    // A command count taken earlier serves as from: counted from 0, it is the place of the first
    // command sent after it.
    for (std::size_t i = static_cast<std::size_t>(from); i < commands.size(); ++i)
        for (const char* write : kWriteCommands)
            if (commands[i].starts_with(write)) writes.push_back(commands[i]);
    return writes;
}

std::vector<std::string> LogicalLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; start < text.size(); start = end) {
        // In "A:1\r\n 2\r\nB" the first line end is at 3, so end becomes 5; the space there marks
        // a folded line and moves end to 9, where 'B' starts the next logical line.
        end = text.find("\r\n", start);
        end = end == std::string::npos ? text.size() : end + 2;
        while (end < text.size() && text[end] == ' ') end = std::min(text.size(), text.find("\r\n", end) + 2);
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

std::string FileHolding(const std::string& dir, const std::string& what) {
    std::string found;
    // A second match replaces the name by kMoreThanOne, which further matches leave as it is.
    for (const auto& [name, bytes] : FolderBytes(dir))
        if (bytes.find(what) != std::string::npos) found = found.empty() ? name : kMoreThanOne;
    return found;
}

}  // namespace testing_support
