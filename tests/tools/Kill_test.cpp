// A LOAD killed at any moment leaves the phone mirror as it was or as the handset holds it,
// never a part of either, and the next run reads the handset right even when the replies owed to
// the killed one reach it first: the agent and the emulator run as the programs a person runs.

#include "Server.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::PhoneFiles;
using testing_support::TempDir;

namespace {

// A handset whose memory holds count contacts named prefix 1, prefix 2, ...
void WriteFixture(const std::string& path, const std::string& prefix, int count, int simSlots = 5) {
    nlohmann::json contacts = nlohmann::json::array();
    for (int k = 1; k <= count; ++k)
        contacts.push_back({{"location", k}, {"index", k}, {"name", prefix + " " + std::to_string(k)},
                            {"numbers", {{{"number", "0301" + std::to_string(k)}, {"type", 0}}}}});
    const nlohmann::json doc{{"model", "TX-100"}, {"serial", "350000000000077"},
                             {"phonebook", {{"me", {{"slots", 200}, {"contacts", contacts}}}, {"sm", {{"slots", simSlots}}}}}};
    std::ofstream(path) << doc.dump(1);
}

// The names of the handset-memory rows of the first mirror; "corrupt" when the file is not sound.
std::multiset<std::string> MirrorNames(const std::string& dataDir) {
    std::multiset<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dataDir)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("phone-", 0) != 0 || entry.path().extension() != ".db") continue;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(entry.path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return {"corrupt"};
        }
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* check = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
        const bool sound = check && sqlite3_step(check) == SQLITE_ROW &&
                           std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
        sqlite3_finalize(check);
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db, "SELECT Name FROM Phonebook WHERE ((EntryId >> 28) & 7) = 0", -1, &rows, nullptr);
        while (rows && sqlite3_step(rows) == SQLITE_ROW) names.insert(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)));
        sqlite3_finalize(rows);
        sqlite3_close(db);
        if (!sound) return {"corrupt"};
    }
    return names;
}

class KillTest : public testing::Test {
protected:
    std::map<std::string, std::string> Env() const {
        return {{"ZEDUDUZA_DATA", data}, {"ZEDUDUZA_PORT", ""}, {"ZEDUDUZA_TIMEOUT_MS", "2000"}, {"ZEDUDUZA_TRACE", ""}};
    }
    // An emulator serving the fixture on a link in the test's directory.
    std::unique_ptr<ChildProcess> Serve(const std::string& fixture, const std::string& link,
                                        std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--fixture", fixture, "--link", link};
        args.insert(args.end(), extra.begin(), extra.end());
        auto child = std::make_unique<ChildProcess>(ZDZ_EMULATOR_BIN, args);
        EXPECT_TRUE(testing_support::WaitForPath(link, 5s)) << "the emulator made no link at " << link;
        return child;
    }
    int Load(const std::string& link) {
        return testing_support::Run(ZDZ_AGENT_BIN, {"phonebook", "--port", link, "/OP:LOAD", "/MEM:ME"}, Env()).status;
    }

    TempDir dir;
    std::string data = dir.path() + "/data";
};

}  // namespace

TEST_F(KillTest, AKilledLoadLeavesTheOldMirrorOrTheNew) {
    std::filesystem::create_directories(data);
    WriteFixture(dir.path() + "/old.json", "Old", 5);
    WriteFixture(dir.path() + "/new.json", "New", 120);
    const auto oldHandset = Serve(dir.path() + "/old.json", dir.path() + "/old-tty");
    // Each reply a millisecond late, so that a kill finds the LOAD at every stage.
    const auto newHandset = Serve(dir.path() + "/new.json", dir.path() + "/new-tty", {"--delay", "1"});

    ASSERT_EQ(Load(dir.path() + "/new-tty"), 0);
    const auto fresh = MirrorNames(data);
    ASSERT_EQ(fresh.size(), 120u);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Load(dir.path() + "/old-tty"), 0);
    ASSERT_EQ(Load(dir.path() + "/new-tty"), 0);
    const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

    std::mt19937 random(20261222);
    for (int run = 0; run < 20; ++run) {
        ASSERT_EQ(Load(dir.path() + "/old-tty"), 0);
        const auto before = MirrorNames(data);
        ASSERT_EQ(before.size(), 5u);
        ChildProcess load(ZDZ_AGENT_BIN, {"phonebook", "--port", dir.path() + "/new-tty", "/OP:LOAD", "/MEM:ME"}, Env());
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<long>(0, whole.count())(random)));
        load.Signal(run % 4 == 3 ? SIGINT : SIGKILL);
        ASSERT_TRUE(load.Wait(10s).has_value());
        const auto after = MirrorNames(data);
        EXPECT_TRUE(after == before || after == fresh) << "run " << run << ": " << after.size() << " rows";
    }
}

// A slow handset still answering a killed LOAD sends the reply it owes to the next run, ahead of
// that run's own answers: the run must still know the handset (one mirror file, named by its
// model and serial) and read every contact. The emulator runs in this process, so that each
// kill comes while a reply is owed: at each stage of the LOAD in turn, early or late in the
// reply's delay (the owed reply then comes before or just after the next run's first question).
TEST_F(KillTest, TheNextRunReadsPastTheReplyOwedToAKilledOne) {
    std::filesystem::create_directories(data);
    WriteFixture(dir.path() + "/handset.json", "New", 2, 1);
    const std::string tty = dir.path() + "/tty";
    // Slow from the kill until the next run knows the handset, quick elsewhere to keep it short.
    emulator::Faults quick, slow;
    quick.lateReplies = slow.lateReplies = true;
    slow.delayMs = 40;
    const int identified = 6;  // the start-up's exchanges: echo off and its check, identity, PC-sync mode
    emulator::Server handset(emulator::Handset::Load(dir.path() + "/handset.json"), quick);
    handset.Start(tty);

    const int before = handset.CommandCount();
    ASSERT_EQ(Load(tty), 0);
    const int exchanges = handset.CommandCount() - before;
    const auto files = PhoneFiles(data);
    ASSERT_EQ(files.size(), 1u);
    const auto fresh = MirrorNames(data);
    ASSERT_EQ(fresh.size(), 2u);

    const std::vector<std::string> load{"phonebook", "--port", tty, "/OP:LOAD", "/MEM:ME"};
    for (int run = 0; run < 20; ++run) {
        const int at = 1 + run * exchanges / 20;  // from the start-up's first exchange to the last read
        const auto late = std::chrono::milliseconds(run % 10 * slow.delayMs / 10);
        const int base = handset.CommandCount();
        int owed = 0;
        {
            handset.SetFaults(at == 1 ? slow : quick);
            ChildProcess killed(ZDZ_AGENT_BIN, load, Env());
            if (at > 1) {
                ASSERT_TRUE(handset.WaitForReplies(base + at - 1, 10s)) << "run " << run;
                handset.SetFaults(slow);
            }
            // The first command that came in slow and is not answered yet: its reply is owed.
            for (owed = base + at; handset.WaitForCommands(owed, 10s) && handset.WaitForReplies(owed, 0ms);) ++owed;
            std::this_thread::sleep_for(late);
            killed.Signal(SIGKILL);
            ASSERT_TRUE(killed.Wait(10s).has_value());
        }
        const std::string out = dir.path() + "/out", err = dir.path() + "/err";
        ChildProcess next(ZDZ_AGENT_BIN, load, Env(), out, err);
        EXPECT_TRUE(handset.WaitForReplies(owed + identified, 10s));
        handset.SetFaults(quick);
        const auto status = next.Wait(60s);
        const std::string where = "run " + std::to_string(run) + " (killed " + std::to_string(late.count()) +
                                  " ms after exchange " + std::to_string(owed - base) + " came in)";
        // The first wrong run says it all: a wrong identity leaves its mirror file for every later one.
        ASSERT_EQ(status, std::optional<int>(0)) << where << ": " << testing_support::ReadFile(err);
        ASSERT_EQ(PhoneFiles(data), files) << where << ": " << testing_support::ReadFile(out);
        ASSERT_EQ(MirrorNames(data), fresh) << where;
    }
}
