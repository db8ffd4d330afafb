// The organiser's sync of the to-do list interrupted: from a start with changes on both sides
// (an edit, an add and a delete on each; the organiser's case of tests/support/SyncCases.h,
// synced by --kind todo), syncs killed at random moments, or run against a handset that
// refuses a write, hangs up or stays silent, then a clean sync. The end must be the one a clean
// run from the same start gives: the handset's items, the PC table's rows, no conflict, and a
// sync after it that sends no write.

#include "AgentProcess.h"
#include "support/Handset.h"
#include "support/SyncCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using testing_support::AgentRun;
using testing_support::HandsetFixture;
using testing_support::SyncBench;
using testing_support::SyncCase;
using testing_support::SyncState;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kRounds = 2;
#else
constexpr int kRounds = 5;
#endif
constexpr int kKillsARound = 4;
constexpr const char* kWrite = "AT#PITDW=";

// The organiser's case, its sync held to the to-do list. --prefer handset: a to-do item the PC
// changed whose slot the handset fails to read must not pass for one the handset deleted.
SyncCase TodoSync() {
    const auto& cases = testing_support::SyncCases();
    SyncCase c = *std::find_if(cases.begin(), cases.end(), [](const SyncCase& k) { return std::string(k.name) == "OrganiserTable"; });
    c.name = "OrganiserTodoTable";
    c.first = {"organiser", "sync"};
    c.sync = {"organiser", "sync", "--kind", "todo", "--prefer", "handset"};
    return c;
}

class OrgSyncKillTest : public testing::Test {
protected:
    OrgSyncKillTest() : bench(todo) {}
    const SyncCase todo = TodoSync();
    SyncBench bench;
};

}  // namespace

TEST_F(OrgSyncKillTest, SyncsKilledAtRandomMomentsEndAsACleanRun) {
    std::mt19937 random = testing_support::SeededRandom(20261226);
    int exchanges = 0;
    const SyncState reference = bench.Reference(&exchanges);
    ASSERT_FALSE(HasFailure());
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        emulator::Handset handset;
        {
            HandsetFixture phone(bench.Start());
            for (int run = 0; run < kKillsARound; ++run) {
                const int at = phone.server().CommandCount() + std::uniform_int_distribution<int>(1, exchanges)(random);
                const auto late = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random));
                ASSERT_TRUE(testing_support::KillAtCommand(phone.server(), bench.Args(), at, late, bench.Scratch())) << "run " << run;
            }
            handset = phone.server().Snapshot();
        }
        bench.Finish(handset, reference);
    }
}

// A handset that refuses a write, hangs up or stays silent in the middle of the handset's
// changes (the update, the delete and the create, in that order, each an AT#PITDW); or refuses
// the read of the slot of an item the PC changed, as it answers an empty slot.
TEST_F(OrgSyncKillTest, ASyncCutShortByTheHandsetEndsAsACleanRun) {
    struct Fault {
        const char* what;
        emulator::Faults faults;
    };
    const auto at = [](auto emulator::Faults::*field, const char* command, int n) {
        emulator::Faults f;
        f.*field = {command, n};
        return f;
    };
    const Fault kFaults[] = {
        {"the first write refused", at(&emulator::Faults::failAt, kWrite, 1)},
        {"a hang-up at the second write", at(&emulator::Faults::hangUpAt, kWrite, 2)},
        {"the first write unanswered", at(&emulator::Faults::silentAt, kWrite, 1)},
        {"the second write unanswered", at(&emulator::Faults::silentAt, kWrite, 2)},
        {"the third write unanswered", at(&emulator::Faults::silentAt, kWrite, 3)},
        {"the read of the slot of \"T Zwei\" refused", at(&emulator::Faults::failAt, "AT#PITDR=4", 1)},
    };
    const SyncState reference = bench.Reference();
    ASSERT_FALSE(HasFailure());
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.what);
        emulator::Handset handset;
        {
            HandsetFixture phone(bench.Start(), fault.faults);
            const AgentRun run = testing_support::RunAgent(bench.Args());
            EXPECT_TRUE(run.exitCode >= 0 && run.exitCode <= 4) << run.out << run.err;
            if (run.exitCode != 0) {
                EXPECT_NE(run.err.find("zeduduza-agent: "), std::string::npos) << run.err;
            }
            handset = phone.server().Snapshot();
        }
        bench.Finish(handset, reference);
    }
}
