#pragma once
// The steps the sync tests share: the agent on a data directory, the lines a run printed, the
// writes the handset was sent, and the checks every scenario makes of a dry run, of a conflict
// settled and of the sync right after one: the handset and the PC side compared before and
// after through a snapshot of the test's own (the PC table's rows, or a folder's files).

#include "AgentProcess.h"
#include "Server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace testing_support {

// The agent on the data directory given.
AgentRun AgentOn(const std::string& data, std::vector<std::string> args, const std::string& input = "");

// "FAMILY list --table pc" on the data directory, as its rows.
std::vector<nlohmann::json> PcRowsOn(const std::string& data, const std::string& family);

// The handset as a first sync leaves it: each run (the agent's arguments on data) against the
// emulator serving handset, each to end with exit 0, or 4 where losses are allowed (what the
// handset does not keep). Fatal on failure: call it in ASSERT_NO_FATAL_FAILURE.
void SyncOnce(emulator::Handset& handset, const std::string& data, const std::vector<std::vector<std::string>>& runs,
              bool lossesAllowed = false);

// The lines of out that start with start.
std::vector<std::string> LinesStarting(const std::string& out, const char* start);
inline bool HasLine(const std::string& out, const char* start) { return !LinesStarting(out, start).empty(); }

// The handset's commands from the from-th on that store or delete something, of any family.
std::vector<std::string> WritesSince(const emulator::Server& server, int from);
inline void ExpectNoWriteSince(const emulator::Server& server, int from) { EXPECT_EQ(WritesSince(server, from), std::vector<std::string>{}); }

// A vCard or iCalendar text's logical lines (a folded line is one), each with its line end.
std::vector<std::string> LogicalLines(const std::string& text);

// The name of the one file of dir whose bytes hold what: "" when none, kMoreThanOne when more do.
inline constexpr const char* kMoreThanOne = "(more than one)";
std::string FileHolding(const std::string& dir, const std::string& what);

// A dry run of sync: it ends with exit and leaves the handset and the PC side (pcSide() a
// snapshot of it) as they were. Its output, for the plan's lines.
template <class PcSnapshot>
AgentRun ExpectDryRun(const emulator::Server& server, const std::string& data, std::vector<std::string> sync, int exit,
                      const PcSnapshot& pcSide) {
    sync.push_back("--dry-run");
    const auto handset = server.Snapshot().ToJson();
    const auto pc = pcSide();
    const AgentRun plan = AgentOn(data, sync);
    EXPECT_EQ(plan.exitCode, exit) << plan.err;
    EXPECT_EQ(server.Snapshot().ToJson(), handset);
    EXPECT_EQ(pcSide(), pc);
    return plan;
}

// A sync right after one: nothing to do, no write sent, the PC side as it was; a conflict left
// is shown again, and only then does it end with 4.
template <class PcSnapshot>
void ExpectQuiet(const emulator::Server& server, const std::string& data, const std::vector<std::string>& sync,
                 const std::vector<std::string>& conflicts, const PcSnapshot& pcSide) {
    const int sent = server.CommandCount();
    const auto before = pcSide();
    const AgentRun again = AgentOn(data, sync);
    EXPECT_EQ(again.exitCode, conflicts.empty() ? 0 : 4) << again.err;
    EXPECT_EQ(LinesStarting(again.out, "→"), std::vector<std::string>{}) << again.out;
    EXPECT_EQ(LinesStarting(again.out, "conflict"), conflicts) << again.out;
    ExpectNoWriteSince(server, sent);
    EXPECT_EQ(pcSide(), before);
}

// The sync on data: it ends with exit and prints the changes and the conflicts given, line by
// line. Its output, for what else it must say.
AgentRun ExpectSync(const std::string& data, const std::vector<std::string>& sync, int exit, const std::vector<std::string>& changes,
                    const std::vector<std::string>& conflicts);

// The sync with --prefer side settles the one conflict left: exit 0, no conflict, one change.
void ExpectSettled(const std::string& data, std::vector<std::string> sync, const char* side);

}  // namespace testing_support
