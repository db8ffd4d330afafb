// A hang-up, a silence and a refusal at every exchange of a LOAD and of a WRITE of both
// memories. Whatever the fault, the person gets a typed error (or the work done whole), every
// database stays sound, the PC table keeps its rows, the mirror is the old one or the handset's,
// and no contact the handset held is written over.

#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

nlohmann::json Contact(int location, const std::string& name, const std::string& number) {
    return {{"location", location}, {"index", location}, {"name", name}, {"numbers", {{{"number", number}, {"type", 0}}}},
            {"number", number}};
}

// The handset the runs talk to; the variant (other names) made the old mirror.
nlohmann::json Handset(bool variant) {
    const std::string p = variant ? "Old " : "";
    return {{"model", "TX-100"},
            {"serial", "350000000000042"},
            {"phonebook",
             {{"me", {{"slots", 10}, {"contacts", {Contact(2, p + "Ada", "0301"), Contact(5, p + "Bo", "0302")}}}},
              {"sm", {{"slots", 6}, {"contacts", {Contact(0, p + "Cy", "0303"), Contact(3, p + "Di", "0304")}}}}}}};
}

struct Row {
    int storage;
    std::string name;
    bool operator<(const Row& o) const { return std::tie(storage, name) < std::tie(o.storage, o.name); }
    bool operator==(const Row& o) const { return storage == o.storage && name == o.name; }
    friend void PrintTo(const Row& r, std::ostream* os) { *os << r.storage << ":" << r.name; }
};

// Rows of one table of one database file; nullopt when the file is not sound.
std::optional<std::multiset<Row>> Rows(const fs::path& file, const char* table) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, 10000);
    std::multiset<Row> rows;
    bool sound = false;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        sound = std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) == "ok";
    sqlite3_finalize(s);
    const std::string sql = std::string("SELECT (EntryId >> 28) & 7, Name FROM ") + table;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK)
        while (sqlite3_step(s) == SQLITE_ROW)
            rows.insert({sqlite3_column_int(s, 0), reinterpret_cast<const char*>(sqlite3_column_text(s, 1))});
    sqlite3_finalize(s);
    sqlite3_close(db);
    if (!sound) return std::nullopt;
    return rows;
}

fs::path MirrorFile(const fs::path& data) {
    for (const auto& e : fs::directory_iterator(data))
        if (e.path().filename().string().rfind("phone-", 0) == 0 && e.path().extension() == ".db") return e.path();
    return {};
}

// The contacts a saved fixture holds: memory and location -> name.
std::map<std::pair<std::string, int>, std::string> HandsetContacts(const std::string& path) {
    std::map<std::pair<std::string, int>, std::string> out;
    const auto doc = nlohmann::json::parse(testing_support::ReadFile(path));
    for (const char* memory : {"me", "sm"})
        for (const auto& c : doc.at("phonebook").at(memory).at("contacts"))
            out[{memory, c.at("location").get<int>()}] = c.value("name", "");
    return out;
}

enum class Fault { HangUp, Silence, Refusal };

struct Scenario {
    const char* name;
    std::vector<std::string> args;  // after "phonebook --port TTY"
    bool write;
    int storage;
};

const Scenario kScenarios[] = {
    {"LoadMe", {"/OP:LOAD", "/MEM:ME"}, false, 0},
    {"LoadSm", {"/OP:LOAD", "/MEM:SM"}, false, 1},
    {"WriteMe", {"/OP:WRITE", "/MEM:ME"}, true, 0},
    {"WriteSm", {"/OP:WRITE", "/MEM:SM"}, true, 1},
};

// What one run left behind.
struct Outcome {
    int status = -1;
    std::string err;
    std::optional<std::multiset<Row>> mirror, pc;
    std::map<std::pair<std::string, int>, std::string> handset;
};

class FaultMatrix : public testing::TestWithParam<std::tuple<int, Fault>> {
protected:
    void SetUp() override {
        std::ofstream(dir.path() + "/handset.json") << Handset(false).dump(1);
        std::ofstream(dir.path() + "/variant.json") << Handset(true).dump(1);
        std::ofstream(dir.path() + "/pc.jsonl") << "{\"m_strName\":\"Pia\",\"m_strNumber1\":\"0401\"}\n"
                                                   "{\"m_strName\":\"Quinn\",\"m_strNumber1\":\"0402\"}\n"
                                                   "{\"m_strName\":\"Rui\",\"m_strNumber1\":\"0403\"}\n";
        // The data directory every run starts from: an old mirror of both memories and a PC table.
        const std::string tty = dir.path() + "/variant-tty";
        ChildProcess variant(ZDZ_EMULATOR_BIN, {"--fixture", dir.path() + "/variant.json", "--link", tty});
        ASSERT_TRUE(testing_support::WaitForPath(tty, 5s));
        ASSERT_EQ(Agent(start, {"phonebook", "--port", tty, "/OP:LOAD", "/MEM:ALL"}).status, 0);
        ASSERT_EQ(Agent(start, {"phonebook", "import", dir.path() + "/pc.jsonl"}).status, 0);
        clean = RunOnce({});
        ASSERT_EQ(clean.status, 0) << clean.err;
        ASSERT_TRUE(clean.mirror && clean.pc);
    }

    testing_support::RunResult Agent(const std::string& data, const std::vector<std::string>& args) {
        return testing_support::Run(ZDZ_AGENT_BIN, args,
                                    {{"ZEDUDUZA_DATA", data}, {"ZEDUDUZA_PORT", ""}, {"ZEDUDUZA_TRACE", ""},
                                     {"ZEDUDUZA_TIMEOUT_MS", "300"}});
    }

    // One run of the scenario from the start state, with the emulator's fault options.
    Outcome RunOnce(const std::vector<std::string>& fault) {
        const Scenario& s = kScenarios[std::get<0>(GetParam())];
        const std::string run = dir.path() + "/run";
        fs::remove_all(run);
        fs::create_directories(run);
        fs::copy(start, run + "/data", fs::copy_options::recursive);
        fs::copy_file(dir.path() + "/handset.json", run + "/handset.json");
        std::vector<std::string> args{"--fixture", run + "/handset.json", "--link", run + "/tty", "--save"};
        args.insert(args.end(), fault.begin(), fault.end());
        Outcome o;
        {
            ChildProcess emulator(ZDZ_EMULATOR_BIN, args);
            EXPECT_TRUE(testing_support::WaitForPath(run + "/tty", 5s));
            std::vector<std::string> agent{"phonebook", "--port", run + "/tty"};
            agent.insert(agent.end(), s.args.begin(), s.args.end());
            const auto r = Agent(run + "/data", agent);
            o.status = r.status;
            o.err = r.err;
            emulator.Signal(SIGTERM);  // saves what the handset holds now
            EXPECT_TRUE(emulator.Wait(5s).has_value());
        }
        const auto mirror = Rows(MirrorFile(run + "/data"), "Phonebook");
        if (mirror) {
            o.mirror.emplace();
            for (const Row& r : *mirror)
                if (r.storage == s.storage) o.mirror->insert(r);
        }
        o.pc = Rows(run + "/data/pim.db", "Phonebook");
        o.handset = HandsetContacts(run + "/handset.json");
        return o;
    }

    TempDir dir;
    std::string start = dir.path() + "/start";
    Outcome clean;
};

// How many exchanges a clean run makes: the fault goes to each of them in turn.
int Exchanges(const std::string& trace) {
    int n = 0;
    std::istringstream in(testing_support::ReadFile(trace));
    for (std::string line; std::getline(in, line);) n += line.rfind("> ", 0) == 0;
    return n;
}

}  // namespace

TEST_P(FaultMatrix, EveryExchange) {
    const Scenario& s = kScenarios[std::get<0>(GetParam())];
    const Fault fault = std::get<1>(GetParam());
    // Count the exchanges of a clean run through the trace.
    const std::string run = dir.path() + "/count";
    fs::create_directories(run);
    fs::copy(start, run + "/data", fs::copy_options::recursive);
    int exchanges = 0;
    {
        ChildProcess emulator(ZDZ_EMULATOR_BIN, {"--fixture", dir.path() + "/handset.json", "--link", run + "/tty"});
        ASSERT_TRUE(testing_support::WaitForPath(run + "/tty", 5s));
        std::vector<std::string> agent{"phonebook", "--port", run + "/tty"};
        agent.insert(agent.end(), s.args.begin(), s.args.end());
        const auto r = testing_support::Run(ZDZ_AGENT_BIN, agent,
                                            {{"ZEDUDUZA_DATA", run + "/data"}, {"ZEDUDUZA_PORT", ""},
                                             {"ZEDUDUZA_TRACE", run + "/trace"}});
        ASSERT_EQ(r.status, 0) << r.err;
        exchanges = Exchanges(run + "/trace");
    }
    ASSERT_GT(exchanges, 8);

    const auto before = HandsetContacts(dir.path() + "/handset.json");
    for (int n = 1; n <= exchanges; ++n) {
        const std::string at = std::to_string(n);
        const Outcome o = RunOnce(fault == Fault::HangUp    ? std::vector<std::string>{"--hangup-at", at}
                                  : fault == Fault::Silence ? std::vector<std::string>{"--silent-nth", at}
                                                            : std::vector<std::string>{"--fail-nth", at});
        SCOPED_TRACE(std::string(s.name) + " exchange " + at + ": exit " + std::to_string(o.status) + ": " + o.err);
        // Done whole, or a typed error with a message.
        if (o.status == 0) {
            EXPECT_EQ(o.mirror, clean.mirror);
            EXPECT_EQ(o.handset, clean.handset);
        } else {
            EXPECT_TRUE(o.status == 1 || o.status == 3);
            EXPECT_NE(o.err.find("zeduduza-agent: "), std::string::npos);
        }
        ASSERT_TRUE(o.mirror.has_value()) << "the mirror database is not sound";
        ASSERT_TRUE(o.pc.has_value()) << "the PC database is not sound";
        EXPECT_EQ(*o.pc, *clean.pc);  // every PC row kept
        // No contact the handset held is written over or lost.
        for (const auto& [where, name] : before) {
            const auto it = o.handset.find(where);
            ASSERT_NE(it, o.handset.end()) << where.first << " " << where.second;
            EXPECT_EQ(it->second, name) << where.first << " " << where.second;
        }
        const auto old = Rows(MirrorFile(start), "Phonebook");
        std::multiset<Row> oldRows;
        for (const Row& r : *old)
            if (r.storage == s.storage) oldRows.insert(r);
        // A LOAD the handset refuses PC-sync mode to empties the mirror, as the suite expects.
        const bool modeRefused = o.err.find("refused PC-sync mode") != std::string::npos;
        if (!s.write) {
            EXPECT_TRUE(*o.mirror == oldRows || *o.mirror == *clean.mirror || (modeRefused && o.mirror->empty()))
                << testing::PrintToString(*o.mirror);  // the old mirror or the new, whole
        } else if (*o.mirror != oldRows) {
            // Every row the mirror holds is a contact the handset holds.
            const char* memory = s.storage == 0 ? "me" : "sm";
            for (const Row& r : *o.mirror) {
                bool held = false;
                for (const auto& [where, name] : o.handset) held = held || (where.first == memory && name == r.name);
                EXPECT_TRUE(held) << r.name;
            }
        }
    }
}

std::string RunName(const testing::TestParamInfo<std::tuple<int, Fault>>& info) {
    static const char* const kFaults[] = {"HangUp", "Silence", "Refusal"};
    return std::string(kScenarios[std::get<0>(info.param)].name) + kFaults[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Phonebook, FaultMatrix,
                         testing::Combine(testing::Range(0, 4), testing::Values(Fault::HangUp, Fault::Silence, Fault::Refusal)),
                         RunName);
