// The organiser's sync interrupted: from a start with changes on both sides of the to-do list
// (an edit, an add and a delete on each), syncs killed at random moments, or run against a
// handset that refuses a write, hangs up or stays silent, then a clean sync. The end must be
// the one a clean run from the same start gives: the handset's items, the PC table's rows, no
// conflict, and a sync after it that sends no write. The seed is fixed, so that a failure
// comes back.

#include "AgentProcess.h"
#include "OrganiserFamily.h"
#include "support/Handset.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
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

#if defined(__SANITIZE_ADDRESS__)
constexpr int kRounds = 2;
#else
constexpr int kRounds = 5;
#endif
constexpr int kKillsARound = 4;
constexpr const char* kWrite = "AT#PITDW=";
const std::vector<std::string> kSync{"organiser", "sync", "--kind", "todo"};

AgentRun Agent(const std::string& data, std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--data", data});
    return testing_support::RunAgent(args, input);
}

std::vector<json> PcRows(const std::string& data) { return ParseJsonLines(Agent(data, {"organiser", "list", "--table", "pc"}).out); }

bool Has(const std::string& out, const char* start) {
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

emulator::Json Todo(const char* text, const char* due) {
    return {{"param", "0"}, {"due", due}, {"created", "20070301T100000"}, {"text", text}, {"alarm", "0"}};
}

// What a sync leaves: the to-do items by their content (the slot the handset chose and the
// stamp of its write may differ), the PC table's rows without the indexes the table gave them.
struct Outcome {
    std::multiset<std::string> handset, pc;
    bool operator==(const Outcome&) const = default;
};
Outcome OutcomeOf(const emulator::Server& server, const std::string& data) {
    Outcome o;
    auto organiser = server.Snapshot<emulator::OrganiserState>();
    for (const auto& [slot, item] : organiser.items["todo"])
        o.handset.insert(item.value("text", "") + "|" + item.value("param", "") + "|" + item.value("due", "") + "|" + item.value("alarm", ""));
    for (json row : PcRows(data)) {
        row.erase("m_nIndex");
        o.pc.insert(row.dump());
    }
    return o;
}
std::string Show(const Outcome& o) {
    std::string text;
    for (const auto* part : {&o.handset, &o.pc}) {
        text += "\n--";
        for (const auto& line : *part) text += "\n  " + line;
    }
    return text;
}

class OrgSyncKillTest : public testing::Test {
protected:
    // The sample handset with three to-do entries more, synced once; then the changes on
    // both sides, in their own copy of the data.
    void SetUp() override {
        emulator::Handset start = testing_support::SampleHandset(false);
        auto& todo = emulator::Organiser(start).items["todo"];
        todo[3] = Todo("T Eins", "20070401T000000");
        todo[4] = Todo("T Zwei", "20070402T000000");
        todo[5] = Todo("T Drei", "20070403T000000");
        HandsetFixture phone(start);
        const AgentRun run = Agent(base.path(), {"organiser", "sync"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        synced = phone.server().Snapshot();
    }

    emulator::Handset Changed(const std::string& dir) {
        fs::copy(base.path(), dir, fs::copy_options::recursive);
        for (const json& r : PcRows(dir)) {
            const std::string text = r["m_strText"];
            if (text != "T Zwei" && text != "T Drei") continue;
            EXPECT_EQ(Agent(dir, {"organiser", "delete", "--mem", "pc", "--kind", "todo", "--index", std::to_string(r["m_nIndex"].get<int>())})
                          .exitCode,
                      0);
            if (text != "T Zwei") continue;
            json row = r;
            row["m_strText"] = "T Zwei, geändert";
            EXPECT_EQ(Agent(dir, {"organiser", "import"}, row.dump() + "\n").exitCode, 0);
        }
        EXPECT_EQ(Agent(dir, {"organiser", "import"},
                        R"({"m_eClass":2,"m_strText":"Pia anrufen","m_dtStart":"2007-04-09T00:00:00","m_dtEnd":"2007-04-09T00:00:00"})" "\n")
                      .exitCode,
                  0);
        emulator::Handset h = synced;
        auto& todo = emulator::Organiser(h).items["todo"];
        todo[0]["text"] = "Steuererklärung abgeben, sofort";
        todo.erase(3);
        todo[8] = Todo("Neu Handy", "20070410T000000");
        return h;
    }

    Outcome Reference(int* exchanges = nullptr) {
        const std::string dir = scratch.path() + "/reference";
        HandsetFixture phone(Changed(dir));
        const AgentRun run = Agent(dir, kSync);
        if (exchanges) *exchanges = phone.server().CommandCount();
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_TRUE(Has(run.out, "→")) << run.out;
        return OutcomeOf(phone.server(), dir);
    }

    void Finish(const emulator::Handset& handset, const std::string& dir, const Outcome& reference) {
        HandsetFixture phone(handset);
        const AgentRun run = Agent(dir, kSync);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_FALSE(Has(run.out, "conflict")) << run.out;
        const Outcome got = OutcomeOf(phone.server(), dir);
        EXPECT_TRUE(got == reference) << "got:" << Show(got) << "\nexpected:" << Show(reference);
        const int sent = phone.server().CommandCount();
        const AgentRun again = Agent(dir, kSync);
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

TEST_F(OrgSyncKillTest, SyncsKilledAtRandomMomentsEndAsACleanRun) {
    std::mt19937 random(20261226);
    int exchanges = 0;
    const Outcome reference = Reference(&exchanges);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string dir = scratch.path() + "/killed-" + std::to_string(round);
        emulator::Handset handset;
        {
            HandsetFixture phone(Changed(dir));
            std::vector<std::string> args{"--data", dir};
            args.insert(args.end(), kSync.begin(), kSync.end());
            for (int run = 0; run < kKillsARound; ++run) {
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
        Finish(handset, dir, reference);
    }
}

// A handset that refuses a write, hangs up or stays silent in the middle of the handset's
// changes (the update, the delete and the create, in that order, each an AT#PITDW).
TEST_F(OrgSyncKillTest, ASyncCutShortByTheHandsetEndsAsACleanRun) {
    struct Fault {
        const char* what;
        emulator::Faults faults;
    };
    const auto at = [](auto emulator::Faults::*field, int n) {
        emulator::Faults f;
        f.*field = {kWrite, n};
        return f;
    };
    const Fault kFaults[] = {
        {"the first write refused", at(&emulator::Faults::failAt, 1)},
        {"a hang-up at the second write", at(&emulator::Faults::hangUpAt, 2)},
        {"the first write unanswered", at(&emulator::Faults::silentAt, 1)},
        {"the second write unanswered", at(&emulator::Faults::silentAt, 2)},
        {"the third write unanswered", at(&emulator::Faults::silentAt, 3)},
    };
    const Outcome reference = Reference();
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.what);
        const std::string dir = scratch.path() + "/" + fault.what;
        emulator::Handset handset;
        {
            HandsetFixture phone(Changed(dir), fault.faults);
            const AgentRun run = Agent(dir, kSync);
            EXPECT_TRUE(run.exitCode >= 0 && run.exitCode <= 4) << run.out << run.err;
            handset = phone.server().Snapshot();
        }
        Finish(handset, dir, reference);
    }
}
