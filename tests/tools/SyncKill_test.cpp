// The phonebook's sync interrupted: from a start with changes on both sides (an edit, an add and
// a delete on each), syncs killed at random moments, or run against a handset that refuses a
// write or hangs up, then a clean sync. The end must be the one a clean run from the same start
// gives: each memory's contacts, the PC table's rows, no conflict, and a sync after it that sends
// no write. The seed is fixed, so that a failure comes back.

#include "AgentProcess.h"
#include "support/Handset.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using testing_support::AgentRun;
using testing_support::ChildProcess;
using testing_support::HandsetFixture;
using testing_support::ParseJsonLines;
using testing_support::TempDir;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Kills a memory gets: rounds from the same start, each of a few kills and a clean sync. The
// sanitizers make every run several times slower: fewer rounds there.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRounds = 2;
#else
constexpr int kRounds = 5;
#endif
constexpr int kKillsARound = 4;

emulator::Contact NewContact(int index, const char* name, const char* number) {
    emulator::Contact c;
    c.index = index;
    c.name = name;
    c.numbers[0] = number;
    return c;
}

AgentRun Agent(const std::string& data, std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--data", data});
    return testing_support::RunAgent(args, input);
}

std::vector<json> PcRows(const std::string& data) { return ParseJsonLines(Agent(data, {"phonebook", "list", "--table", "pc"}).out); }

// A sync that did its job: exit 0, or 4 when all it has to say is what the memory could not keep
// of a contact it created (the added contact's long name).
bool Done(const AgentRun& run) {
    if (run.exitCode == 0) return true;
    return run.exitCode == 4 && run.err.find("name cut to") != std::string::npos && run.err.find("conflict") == std::string::npos &&
           run.err.find("not done") == std::string::npos;
}

bool Has(const std::string& out, const char* start) {
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

// What a sync leaves: each memory's contacts by their content (a location the handset chose may
// differ), and the PC table's rows without the indexes the table gave them.
struct Outcome {
    std::multiset<std::string> me, sm, pc;
    bool operator==(const Outcome&) const = default;
};
std::multiset<std::string> Contents(const emulator::PhonebookMemory& m) {
    std::multiset<std::string> out;
    for (const auto& [location, c] : m.contacts) {
        std::string text = c.name;
        for (const auto& n : c.numbers) text += "|" + n;
        out.insert(text + "|" + c.email1 + "|" + c.email2 + "|" + c.url + "|" + c.note);
    }
    return out;
}
Outcome OutcomeOf(const emulator::Server& server, const std::string& data) {
    const auto pb = server.Snapshot<emulator::PhonebookState>();
    Outcome o{Contents(pb.me), Contents(pb.sm), {}};
    for (json row : PcRows(data)) {
        row.erase("m_nIndex");
        row.erase("m_nDialIndex");
        o.pc.insert(row.dump());
    }
    return o;
}
std::string Show(const Outcome& o) {
    std::string text;
    for (const auto* part : {&o.me, &o.sm, &o.pc}) {
        text += "\n--";
        for (const auto& line : *part) text += "\n  " + line;
    }
    return text;
}

// A change of one memory on both sides: made on the handset, and on the PC table by the agent.
struct Changes {
    const char* memory;
    std::vector<std::string> sync;  // the sync's arguments
    const char* write;              // the memory's write command
    std::function<void(emulator::PhonebookState&)> onHandset;
    const char* pcEdited;           // the PC entry whose first number changes
    const char* pcDeleted;
    const char* pcAdded;            // a JSON line imported: a name longer than the memory keeps
};

const Changes kChanges[] = {
    {"me", {"phonebook", "sync", "--mem", "me"}, "AT#PBOKW=",
     [](emulator::PhonebookState& p) {
         p.me.contacts[1].numbers[1] = "0171556";
         p.me.contacts.erase(6);
         p.me.contacts[10] = NewContact(30, "Neu Handy", "0301111");
     },
     "Me Zwei", "Me Drei", R"({"m_strName":"Pia Sternberg-Hallenstein von Lohe","m_strNumber1":"0302222"})"},
    {"sm", {"phonebook", "sync", "--mem", "sm", "--new-to", "sm"}, "AT#PBSCW=",
     [](emulator::PhonebookState& p) {
         p.sm.contacts[5].numbers[0] = "0612346";
         p.sm.contacts.erase(1);
         p.sm.contacts[7] = NewContact(17, "Neu Sim", "0301112");
     },
     "Sim Zwei", "Sim Drei", R"({"m_strName":"Pio Sternberg-Hallenstein","m_strNumber1":"0302223"})"},
};

class SyncKillTest : public testing::Test {
protected:
    // The sample handset with three contacts more in each memory, synced once both ways; then
    // the row's changes on both sides, in their own copy of the data.
    void SetUp() override {
        emulator::Handset start = testing_support::SampleHandset(false);
        auto& pb = emulator::Phonebook(start);
        pb.me.contacts[6] = NewContact(6, "Me Eins", "0401");
        pb.me.contacts[7] = NewContact(7, "Me Zwei", "0402");
        pb.me.contacts[8] = NewContact(8, "Me Drei", "0403");
        pb.sm.contacts[1] = NewContact(11, "Sim Eins", "0501");
        pb.sm.contacts[2] = NewContact(12, "Sim Zwei", "0502");
        pb.sm.contacts[3] = NewContact(13, "Sim Drei", "0503");
        // The SIM keeps two characters of a name fewer than it says: its own form of a contact
        // is not the one the limits foretell.
        pb.sm.nameKept = pb.sm.nameLen - 2;
        HandsetFixture phone(start);
        for (const char* memory : {"me", "sm"}) {
            const AgentRun run = Agent(base.path(), {"phonebook", "sync", "--mem", memory});
            ASSERT_EQ(run.exitCode, 0) << run.err;
        }
        synced = phone.server().Snapshot();
    }

    // The start of a row: its handset, and its data in dir.
    emulator::Handset Changed(const Changes& c, const std::string& dir) {
        fs::copy(base.path(), dir, fs::copy_options::recursive);
        for (const json& r : PcRows(dir)) {
            const std::string name = r["m_strName"];
            if (name != c.pcEdited && name != c.pcDeleted) continue;
            EXPECT_EQ(Agent(dir, {"phonebook", "delete", "--mem", "pc", "--index", std::to_string(r["m_nIndex"].get<int>())}).exitCode, 0);
            if (name != c.pcEdited) continue;
            json row = r;
            row["m_strNumber1"] = "0309999";
            EXPECT_EQ(Agent(dir, {"phonebook", "import"}, row.dump() + "\n").exitCode, 0);
        }
        EXPECT_EQ(Agent(dir, {"phonebook", "import"}, std::string(c.pcAdded) + "\n").exitCode, 0);
        emulator::Handset h = synced;
        c.onHandset(emulator::Phonebook(h));
        return h;
    }

    // What a clean sync of the row gives, and how many exchanges it takes.
    Outcome Reference(const Changes& c, int* exchanges = nullptr) {
        const std::string dir = scratch.path() + "/reference-" + c.memory;
        HandsetFixture phone(Changed(c, dir));
        const AgentRun run = Agent(dir, c.sync);
        if (exchanges) *exchanges = phone.server().CommandCount();
        EXPECT_EQ(run.exitCode, 4) << run.out << run.err;
        EXPECT_TRUE(Done(run)) << run.out << run.err;
        EXPECT_TRUE(Has(run.out, "→")) << run.out;
        return OutcomeOf(phone.server(), dir);
    }

    // The clean sync after the interrupted ones: it ends the job, without a conflict, as the
    // clean run did; the sync after it has nothing to do and sends no write.
    void Finish(const Changes& c, const emulator::Handset& handset, const std::string& dir, const Outcome& reference) {
        HandsetFixture phone(handset);
        const AgentRun run = Agent(dir, c.sync);
        EXPECT_TRUE(Done(run)) << run.out << run.err;
        EXPECT_FALSE(Has(run.out, "conflict")) << run.out;
        const Outcome got = OutcomeOf(phone.server(), dir);
        EXPECT_TRUE(got == reference) << "got:" << Show(got) << "\nexpected:" << Show(reference);
        const int sent = phone.server().CommandCount();
        const AgentRun again = Agent(dir, c.sync);
        EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
        EXPECT_FALSE(Has(again.out, "→")) << again.out;
        const auto commands = phone.server().Commands();
        for (std::size_t i = static_cast<std::size_t>(sent); i < commands.size(); ++i)
            EXPECT_EQ(commands[i].find("W="), std::string::npos) << commands[i];
    }

    TempDir base, scratch;
    emulator::Handset synced;
};

}  // namespace

TEST_F(SyncKillTest, SyncsKilledAtRandomMomentsEndAsACleanRun) {
    std::mt19937 random(20261225);
    for (const Changes& c : kChanges) {
        int exchanges = 0;
        const Outcome reference = Reference(c, &exchanges);
        // A few rounds from the start, so that kills find the handset's changes at more stages
        // than a single series would (its first run that gets through leaves nothing to do).
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(std::string(c.memory) + ", round " + std::to_string(round));
            const std::string dir = scratch.path() + "/killed-" + c.memory + std::to_string(round);
            emulator::Handset handset;
            {
                HandsetFixture phone(Changed(c, dir));
                std::vector<std::string> args{"--data", dir};
                args.insert(args.end(), c.sync.begin(), c.sync.end());
                for (int run = 0; run < kKillsARound; ++run) {
                    // The moment is drawn over a clean run's exchanges rather than its time: a
                    // run after a kill spends most of its time making sure of the line first.
                    const int at = phone.server().CommandCount() + std::uniform_int_distribution<int>(1, exchanges)(random);
                    const auto late = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random));
                    ChildProcess sync(ZDZ_AGENT_BIN, args, {}, scratch.path() + "/out", scratch.path() + "/err");
                    while (!phone.server().WaitForCommands(at, 5ms) && !sync.Wait(0ms)) {
                    }
                    std::this_thread::sleep_for(late);
                    sync.Signal(SIGKILL);
                    ASSERT_TRUE(sync.Wait(10s).has_value()) << "run " << run;
                }
                handset = phone.server().Snapshot();
            }
            Finish(c, handset, dir, reference);
        }
    }
}

// A handset that refuses a write, hangs up, stays silent or sends a line out of place, in the
// middle of the handset's changes.
TEST_F(SyncKillTest, ASyncCutShortByTheHandsetEndsAsACleanRun) {
    struct Fault {
        const char* what;
        std::function<emulator::Faults(const std::string& write)> faults;
    };
    const Fault kFaults[] = {
        {"the first write refused", [](const std::string& w) { emulator::Faults f; f.failAt = {w, 1}; return f; }},
        {"the second write refused with a CME error",
         [](const std::string& w) { emulator::Faults f; f.failAt = {w, 2}; f.failCme = 10; return f; }},
        {"a hang-up at the first write", [](const std::string& w) { emulator::Faults f; f.hangUpAt = {w, 1}; return f; }},
        {"a hang-up at the third write", [](const std::string& w) { emulator::Faults f; f.hangUpAt = {w, 3}; return f; }},
        // The writes are the update, the delete and the create, in that order. The delete made
        // but never answered: the sync state keeps the intent for the next run to settle.
        {"the second write unanswered", [](const std::string& w) { emulator::Faults f; f.silentAt = {w, 2}; return f; }},
        {"the third write unanswered", [](const std::string& w) { emulator::Faults f; f.silentAt = {w, 3}; return f; }},
        {"a junk line ahead of the second write's answer",
         [](const std::string& w) { emulator::Faults f; f.garbage = "\r\n#JUNK: 1\r\n"; f.garbageAt = {w, 2}; return f; }},
        {"a stray OK ahead of the first write's answer",
         [](const std::string& w) { emulator::Faults f; f.garbage = "\r\nOK\r\n"; f.garbageAt = {w, 1}; return f; }},
    };
    for (const Changes& c : kChanges) {
        const Outcome reference = Reference(c);
        for (const Fault& fault : kFaults) {
            SCOPED_TRACE(std::string(c.memory) + ": " + fault.what);
            const std::string dir = scratch.path() + "/" + c.memory + "-" + fault.what;
            emulator::Handset handset;
            {
                HandsetFixture phone(Changed(c, dir), fault.faults(c.write));
                // Cut short or got through: the next sync is judged.
                const AgentRun run = Agent(dir, c.sync);
                EXPECT_TRUE(run.exitCode >= 0 && run.exitCode <= 4) << run.out << run.err;
                handset = phone.server().Snapshot();
            }
            Finish(c, handset, dir, reference);
        }
    }
}

// A handset change killed after the handset stored it in its own form (the added contact's
// long name cut shorter than the memory says) and before the sync read it back: the next sync
// settles it by what the handset holds, neither a duplicate nor a false conflict.
TEST_F(SyncKillTest, AChangeKilledAfterTheHandsetStoredItIsSettled) {
    // The writes are the update, the delete and the create, in that order.
    for (const Changes& c : kChanges) {
        const Outcome reference = Reference(c);
        for (const int write : {1, 3}) {
            SCOPED_TRACE(std::string(c.memory) + ": write " + std::to_string(write));
            const std::string dir = scratch.path() + "/stored-" + c.memory + std::to_string(write);
            emulator::Handset handset;
            {
                // The write is stored but never answered: the sync waits for its answer, and is
                // killed there.
                emulator::Faults faults;
                faults.silentAt = {c.write, write};
                HandsetFixture phone(Changed(c, dir), faults);
                std::vector<std::string> args{"--data", dir};
                args.insert(args.end(), c.sync.begin(), c.sync.end());
                ChildProcess sync(ZDZ_AGENT_BIN, args, {}, scratch.path() + "/out", scratch.path() + "/err");
                const auto writes = [&] {
                    const auto commands = phone.server().Commands();
                    return std::count_if(commands.begin(), commands.end(), [&](const std::string& s) { return s.rfind(c.write, 0) == 0; });
                };
                for (int i = 0; i < 500 && writes() < write && !sync.Wait(0ms); ++i) std::this_thread::sleep_for(10ms);
                ASSERT_EQ(writes(), write);
                std::this_thread::sleep_for(50ms);
                sync.Signal(SIGKILL);
                ASSERT_TRUE(sync.Wait(10s).has_value());
                handset = phone.server().Snapshot();
            }
            Finish(c, handset, dir, reference);
        }
    }
}

// Every fault at every exchange of a sync with changes on both sides, under each way a
// handset answers the read of an empty location, then a clean sync: it ends as a clean run
// does. The reduced sweep (the suite's) takes a hang-up, a silence and a refusal at every
// fourth exchange (every twelfth under the sanitizers), the dialects in turn;
// ZDZ_FAULT_MATRIX=full (scripts/fault-matrix) every fault at every exchange under every dialect.
class SyncFaultSweep : public SyncKillTest {
protected:
    void Sweep(const Changes& c) {
        const char* mode = std::getenv("ZDZ_FAULT_MATRIX");
        const bool full = mode && std::string(mode) == "full";
#if defined(__SANITIZE_ADDRESS__)
        const int step = full ? 1 : 12;
#else
        const int step = full ? 1 : 4;
#endif
        struct Fault {
            const char* what;
            std::function<emulator::Faults(int at)> faults;
        };
        const Fault kFaults[] = {
            {"a hang-up", [](int at) { emulator::Faults f; f.hangUpAt = {"", at}; return f; }},
            {"a silence", [](int at) { emulator::Faults f; f.silentAt = {"", at}; return f; }},
            {"ERROR", [](int at) { emulator::Faults f; f.failAt = {"", at}; return f; }},
            {"+CME ERROR", [](int at) { emulator::Faults f; f.failAt = {"", at}; f.failCme = 10; return f; }},
            {"a junk line", [](int at) { emulator::Faults f; f.garbage = "\r\n#JUNK: 1\r\n"; f.garbageAt = {"", at}; return f; }},
            {"a stray OK", [](int at) { emulator::Faults f; f.garbage = "\r\nOK\r\n"; f.garbageAt = {"", at}; return f; }},
            {"a hang-up halfway through the reply", [](int at) { emulator::Faults f; f.hangUpMidReply = at; return f; }},
        };
        const emulator::EmptyAnswer kDialects[] = {emulator::EmptyAnswer::Ok, emulator::EmptyAnswer::Fields, emulator::EmptyAnswer::Error};
        const std::size_t faults = full ? std::size(kFaults) : 3;
        int exchanges = 0, runs = 0;
        const Outcome reference = Reference(c, &exchanges);
        for (int at = 1; at <= exchanges; at += step) {
            for (std::size_t f = 0; f < faults; ++f) {
                for (std::size_t d = 0; d < std::size(kDialects); ++d) {
                    if (!full && d != static_cast<std::size_t>(at / step + static_cast<int>(f)) % std::size(kDialects)) continue;
                    SCOPED_TRACE(std::string(c.memory) + ": " + kFaults[f].what + " at exchange " + std::to_string(at) + ", " +
                                 std::string(emulator::NameOf(kDialects[d])));
                    const std::string dir = scratch.path() + "/sweep-" + c.memory + std::to_string(++runs);
                    emulator::Handset handset = Changed(c, dir);
                    handset.emptyAnswer = kDialects[d];
                    {
                        HandsetFixture phone(handset, kFaults[f].faults(at));
                        const AgentRun run = Agent(dir, c.sync);
                        EXPECT_TRUE(run.exitCode >= 0 && run.exitCode <= 4) << run.out << run.err;
                        if (run.exitCode != 0) {
                            EXPECT_NE(run.err.find("zeduduza-agent: "), std::string::npos) << run.err;
                        }
                        handset = phone.server().Snapshot();
                    }
                    Finish(c, handset, dir, reference);
                    fs::remove_all(dir);
                    if (HasFailure()) return;
                }
            }
        }
    }
};

TEST_F(SyncFaultSweep, TheHandsetMemory) { Sweep(kChanges[0]); }
TEST_F(SyncFaultSweep, TheSim) { Sweep(kChanges[1]); }
