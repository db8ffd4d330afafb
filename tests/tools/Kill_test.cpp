// A LOAD killed at any moment leaves the phone mirror as it was or as the handset holds it,
// never a part of either: the agent and the emulator run as the programs a person runs.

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
using testing_support::TempDir;

namespace {

// A handset whose memory holds count contacts named prefix 1, prefix 2, ...
void WriteFixture(const std::string& path, const std::string& prefix, int count) {
    nlohmann::json contacts = nlohmann::json::array();
    for (int k = 1; k <= count; ++k)
        contacts.push_back({{"location", k}, {"index", k}, {"name", prefix + " " + std::to_string(k)},
                            {"numbers", {{{"number", "0301" + std::to_string(k)}, {"type", 0}}}}});
    const nlohmann::json doc{{"model", "TX-100"}, {"serial", "350000000000077"},
                             {"phonebook", {{"me", {{"slots", 200}, {"contacts", contacts}}}, {"sm", {{"slots", 5}}}}}};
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
