// Syncs interrupted, for every family and every PC side (tests/support/SyncCases.h): from a
// start with changes on both sides (adds, edits, deletes, a conflict the sync's --prefer
// settles), syncs killed at random moments, or run against a handset that fails at one
// exchange, then a clean sync. The end must be the one a clean run from the same start gives:
// both sides' entries, none lost or doubled, no conflict, and a sync after it that has nothing
// to do and sends no write. And the phonebook's own: a handset that refuses a write or hangs up
// in the middle of its changes, a change killed after the handset stored it.

#include "AgentProcess.h"
#include "support/Handset.h"
#include "support/Process.h"
#include "support/SyncCases.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <thread>

using namespace std::chrono_literals;
using testing_support::AgentRun;
using testing_support::ChildProcess;
using testing_support::HandsetFixture;
using testing_support::SyncBench;
using testing_support::SyncCase;
using testing_support::SyncState;

namespace {

// Kills a case gets: rounds from the same start, each of a few kills and a clean sync (20 in
// all). The sanitizers make every run several times slower: fewer rounds there.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRounds = 2;
#else
constexpr int kRounds = 5;
#endif
constexpr int kKillsARound = 4;

bool FullMatrix() {
    const char* mode = std::getenv("ZDZ_FAULT_MATRIX");
    return mode && std::string(mode) == "full";
}

// Which runs of the full sweep this process takes: ZDZ_FAULT_MATRIX_SHARD="k/n" takes every
// n-th from the k-th (scripts/fault-matrix runs the shards side by side); unset, all of them.
std::pair<int, int> Shard() {
    const char* given = std::getenv("ZDZ_FAULT_MATRIX_SHARD");
    int k = 0, n = 1;
    if (given && std::sscanf(given, "%d/%d", &k, &n) == 2 && n > 0 && k >= 0 && k < n) return {k, n};
    return {0, 1};
}

// The number of failed checks so far in this test.
int Failures() {
    const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
    int failed = 0;
    for (int i = 0; i < result->total_part_count(); ++i) failed += result->GetTestPartResult(i).failed();
    return failed;
}

struct Fault {
    const char* what;
    std::function<emulator::Faults(int at)> faults;
};
// Each fault the emulator can make of one exchange; the reduced sweep takes the first three.
const Fault kFaults[] = {
    {"a hang-up", [](int at) { emulator::Faults f; f.hangUpAt = {"", at}; return f; }},
    {"a silence", [](int at) { emulator::Faults f; f.silentAt = {"", at}; return f; }},
    {"ERROR", [](int at) { emulator::Faults f; f.failAt = {"", at}; return f; }},
    {"+CME ERROR", [](int at) { emulator::Faults f; f.failAt = {"", at}; f.failCme = 10; return f; }},
    {"a junk line", [](int at) { emulator::Faults f; f.garbage = "\r\n#JUNK: 1\r\n"; f.garbageAt = {"", at}; return f; }},
    {"a stray OK", [](int at) { emulator::Faults f; f.garbage = "\r\nOK\r\n"; f.garbageAt = {"", at}; return f; }},
    {"a hang-up halfway through the reply", [](int at) { emulator::Faults f; f.hangUpMidReply = at; return f; }},
};
constexpr emulator::EmptyAnswer kDialects[] = {emulator::EmptyAnswer::Ok, emulator::EmptyAnswer::Fields, emulator::EmptyAnswer::Error};

// How many exchanges apart the reduced sweep's faults fall: about this many runs a case, so
// that each case is touched from its first exchange to its last within the suite's time.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kReducedRuns = 6;
#else
constexpr int kReducedRuns = 16;
#endif

class SyncCaseTest : public testing::TestWithParam<SyncCase> {};

std::string Named(const testing::TestParamInfo<SyncCase>& info) { return info.param.name; }

}  // namespace

// Every fault at every exchange under each way a handset answers the read of an empty
// location, then a clean sync: it ends as a clean run does. A run the fault cut short said so
// and ended nonzero. The reduced sweep (the suite's) takes a hang-up, a silence and a refusal in
// turn at exchanges spread over the whole sync, the dialects in turn; ZDZ_FAULT_MATRIX=full
// (scripts/fault-matrix) takes every fault at every exchange under every dialect.
TEST_P(SyncCaseTest, EveryFaultAtEveryExchangeThenACleanSync) {
    const bool full = FullMatrix();
    const auto [shard, shards] = full ? Shard() : std::pair{0, 1};
    SyncBench bench(GetParam());
    ASSERT_FALSE(HasFailure());
    int exchanges = 0, runs = 0, broken = 0, ordinal = 0;
    const SyncState reference = bench.Reference(&exchanges);
    ASSERT_FALSE(HasFailure());
    const int step = full ? 1 : std::max(1, (exchanges + kReducedRuns - 1) / kReducedRuns);
    for (int at = 1; at <= exchanges; at += step) {
        for (std::size_t f = 0; f < (full ? std::size(kFaults) : 1); ++f) {
            for (std::size_t d = 0; d < (full ? std::size(kDialects) : 1); ++d) {
                if (ordinal++ % shards != shard) continue;
                const std::size_t turn = static_cast<std::size_t>(at / step);
                const Fault& fault = full ? kFaults[f] : kFaults[turn % 3];
                const emulator::EmptyAnswer dialect = full ? kDialects[d] : kDialects[(turn / 3 + turn) % std::size(kDialects)];
                SCOPED_TRACE(std::string(GetParam().name) + ": " + fault.what + " at exchange " + std::to_string(at) + ", " +
                             std::string(emulator::NameOf(dialect)));
                const int failedBefore = Failures();
                ++runs;
                emulator::Handset handset = bench.Start();
                handset.emptyAnswer = dialect;
                {
                    HandsetFixture phone(handset, fault.faults(at));
                    const AgentRun run = testing_support::RunAgent(bench.Args());
                    EXPECT_TRUE(run.exitCode >= 0 && run.exitCode <= 4) << run.out << run.err;
                    if (run.exitCode != 0) {
                        EXPECT_NE(run.err.find("zeduduza-agent: "), std::string::npos) << run.err;
                    }
                    handset = phone.server().Snapshot();
                }
                bench.Finish(handset, reference);
                if (Failures() == failedBefore) continue;
                ++broken;
                // The suite's sweep stops at the first; the full one goes on and counts them.
                if (!full) return;
            }
        }
    }
    std::cout << "sync sweep " << GetParam().name << " " << shard << "/" << shards << ": " << runs << " runs over " << exchanges
              << " exchanges, " << broken << " broken" << std::endl;
}

// Syncs killed (SIGKILL) at random moments, then a clean sync. A few rounds from the start, so
// that kills find the changes at more stages than a single series would (its first run that
// gets through leaves nothing to do).
TEST_P(SyncCaseTest, KilledAtRandomMomentsThenACleanSync) {
    SyncBench bench(GetParam());
    ASSERT_FALSE(HasFailure());
    int exchanges = 0;
    const SyncState reference = bench.Reference(&exchanges);
    ASSERT_FALSE(HasFailure());
    std::mt19937 random = testing_support::SeededRandom(20261225);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(std::string(GetParam().name) + ", round " + std::to_string(round));
        emulator::Handset handset;
        {
            HandsetFixture phone(bench.Start());
            for (int run = 0; run < kKillsARound; ++run) {
                // The moment is drawn over a clean run's exchanges rather than its time: a run
                // after a kill spends most of its time making sure of the line first.
                const int at = phone.server().CommandCount() + std::uniform_int_distribution<int>(1, exchanges)(random);
                const auto late = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random));
                ASSERT_TRUE(testing_support::KillAtCommand(phone.server(), bench.Args(), at, late, bench.Scratch())) << "run " << run;
            }
            handset = phone.server().Snapshot();
        }
        bench.Finish(handset, reference);
    }
}

INSTANTIATE_TEST_SUITE_P(Syncs, SyncCaseTest, testing::ValuesIn(testing_support::SyncCases()), Named);

namespace {

// The phonebook's sync of each memory with the PC table.
class PhonebookSyncCut : public testing::TestWithParam<const char*> {
protected:
    const SyncCase& Case() const {
        const auto& cases = testing_support::SyncCases();
        return *std::find_if(cases.begin(), cases.end(), [&](const SyncCase& c) { return std::string(c.name) == GetParam(); });
    }
    bool Sim() const { return std::string(GetParam()).find("Sm") != std::string::npos; }
    const char* Write() const { return Sim() ? "AT#PBSCW=" : "AT#PBOKW="; }
    // The read of the location of "… Zwei", a contact the PC side changed.
    const char* ReadOfEdited() const { return Sim() ? "AT#PBSCR=2" : "AT#PBOKR=7"; }
};

}  // namespace

// A handset that refuses a write, hangs up, stays silent or sends a line out of place, in the
// middle of the handset's changes; or refuses the read of a contact where a refusal is also
// how it answers for an empty location.
TEST_P(PhonebookSyncCut, ASyncCutShortByTheHandsetEndsAsACleanRun) {
    struct CutFault {
        const char* what;
        std::function<emulator::Faults(const std::string& write, const std::string& read)> faults;
        emulator::EmptyAnswer dialect = emulator::EmptyAnswer::Ok;
    };
    using S = const std::string&;
    const CutFault kCutFaults[] = {
        {"the first write refused", [](S w, S) { emulator::Faults f; f.failAt = {w, 1}; return f; }},
        {"the second write refused with a CME error", [](S w, S) { emulator::Faults f; f.failAt = {w, 2}; f.failCme = 10; return f; }},
        {"a hang-up at the first write", [](S w, S) { emulator::Faults f; f.hangUpAt = {w, 1}; return f; }},
        {"a hang-up at the third write", [](S w, S) { emulator::Faults f; f.hangUpAt = {w, 3}; return f; }},
        // A write made but never answered: the sync state keeps the intent for the next run.
        {"the second write unanswered", [](S w, S) { emulator::Faults f; f.silentAt = {w, 2}; return f; }},
        {"the third write unanswered", [](S w, S) { emulator::Faults f; f.silentAt = {w, 3}; return f; }},
        {"a junk line ahead of the second write's answer",
         [](S w, S) { emulator::Faults f; f.garbage = "\r\n#JUNK: 1\r\n"; f.garbageAt = {w, 2}; return f; }},
        {"a stray OK ahead of the first write's answer",
         [](S w, S) { emulator::Faults f; f.garbage = "\r\nOK\r\n"; f.garbageAt = {w, 1}; return f; }},
        // The handset's empty locations answer ERROR: a refused read of a contact the PC side
        // changed looks like its delete on the handset, which --prefer would then carry out.
        {"the read of a contact the PC changed refused, as an empty location is",
         [](S, S r) { emulator::Faults f; f.failAt = {r, 1}; return f; }, emulator::EmptyAnswer::Error},
    };
    SyncBench bench(Case());
    const SyncState reference = bench.Reference();
    ASSERT_FALSE(HasFailure());
    for (const CutFault& fault : kCutFaults) {
        SCOPED_TRACE(fault.what);
        emulator::Handset handset = bench.Start();
        handset.emptyAnswer = fault.dialect;
        {
            HandsetFixture phone(handset, fault.faults(Write(), ReadOfEdited()));
            // Cut short or got through: the next sync is judged.
            const AgentRun run = testing_support::RunAgent(bench.Args());
            EXPECT_TRUE(run.exitCode >= 0 && run.exitCode <= 4) << run.out << run.err;
            handset = phone.server().Snapshot();
        }
        bench.Finish(handset, reference);
    }
}

// A handset change killed after the handset stored it in its own form (the added contact's
// long name cut shorter than the memory says) and before the sync read it back: the next sync
// settles it by what the handset holds, neither a duplicate nor a false conflict. The first
// write and the last, the create of the PC's contact with the long name.
TEST_P(PhonebookSyncCut, AChangeKilledAfterTheHandsetStoredItIsSettled) {
    SyncBench bench(Case());
    int writes = 0;
    SyncState reference;
    {
        // The reference's own writes, counted as it makes them.
        HandsetFixture phone(bench.Start());
        const AgentRun run = testing_support::RunAgent(bench.Args());
        ASSERT_TRUE(Case().done(run)) << run.out << run.err;
        writes = static_cast<int>(testing_support::WritesSince(phone.server(), 0).size());
        reference = Case().state(phone.server(), bench.Side());
    }
    ASSERT_GE(writes, 2);
    for (const int write : {1, writes}) {
        SCOPED_TRACE("write " + std::to_string(write));
        emulator::Handset handset;
        {
            // The write is stored but never answered: the sync waits for its answer, and is
            // killed there.
            emulator::Faults faults;
            faults.silentAt = {Write(), write};
            HandsetFixture phone(bench.Start(), faults);
            ChildProcess sync(ZDZ_AGENT_BIN, bench.Args(), {}, bench.Scratch() + "/out", bench.Scratch() + "/err");
            ASSERT_GT(testing_support::WaitForNth(phone.server(), Write(), write, sync), 0);
            std::this_thread::sleep_for(50ms);
            sync.Signal(SIGKILL);
            ASSERT_TRUE(sync.Wait(10s).has_value());
            handset = phone.server().Snapshot();
        }
        bench.Finish(handset, reference);
    }
}

INSTANTIATE_TEST_SUITE_P(Phonebook, PhonebookSyncCut, testing::Values("PhonebookMeTable", "PhonebookSmTable"));

// A folder sync killed while it wrote a file leaves the file's temporary beside it: the next
// run that changes the folder removes it, a dry run leaves it, and no other file goes, however
// like one it is named.
TEST(KilledFolderSync, ATemporaryItLeftIsRemovedByTheNextRun) {
    const auto& cases = testing_support::SyncCases();
    const SyncCase& c = *std::find_if(cases.begin(), cases.end(), [](const SyncCase& k) { return std::string(k.name) == "PhonebookMeFolder"; });
    SyncBench bench(c);
    const std::string folder = bench.Side().folder;
    struct Planted {
        const char* name;
        bool removed;
    };
    const Planted kPlanted[] = {
        {"0123456789abcdef0123456789abcdef.vcf.part-Ab9xYz", true},
        {"added-elsewhere.vcf.part-QQQQQQ", true},
        {"notes.part-Ab9xYz", false},         // not a card's temporary
        {"card.vcf.part-Ab9xY", false},       // five characters, not mkstemp's six
        {"card.vcf.part-Ab9x-z", false},
        {"card.vcf.partial-Ab9xYz", false},
        {".card.vcf.part-Ab9xYz", false},     // hidden: no file of ours
        {"card.ics.part-Ab9xYz", false},      // another family's
    };
    HandsetFixture phone(bench.Start());
    for (const Planted& p : kPlanted) std::ofstream(folder + "/" + p.name) << "BEGIN:VCARD\r\n";
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "run");
        std::vector<std::string> args = bench.Args();
        if (dryRun) args.push_back("--dry-run");
        const AgentRun run = testing_support::RunAgent(args);
        EXPECT_TRUE(c.done(run)) << run.out << run.err;
        for (const Planted& p : kPlanted)
            EXPECT_EQ(std::filesystem::exists(folder + "/" + p.name), dryRun || !p.removed) << p.name;
    }
}
