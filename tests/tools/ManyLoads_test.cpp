// One handset loaded again and again, each LOAD an agent process of its own, as a person who
// syncs every day would: no database's log grows with the runs, and the mirrors stay the
// handset's.

#include "AgentProcess.h"
#include "support/Handset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using testing_support::AgentRun;
using testing_support::HandsetFixture;
using testing_support::ListRows;
using testing_support::RunAgent;

namespace {

struct Log {
    std::string file;
    std::uintmax_t bytes = 0;
};

// The longest log (FILE-wal) in the data directory.
Log LongestLog(const std::string& dir) {
    Log longest;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with("-wal")) continue;
        if (const auto bytes = entry.file_size(); bytes > longest.bytes) longest = {name, bytes};
    }
    return longest;
}

// The long-record sample with 200 contacts in the handset memory: each of its LOADs replaces
// more than a page or two of the mirror, in one commit.
emulator::Handset FullerHandset() {
    std::ifstream in(testing_support::SampleFixture(true));
    nlohmann::json doc = nlohmann::json::parse(in);
    nlohmann::json& me = doc["phonebook"]["me"];
    nlohmann::json contacts = nlohmann::json::array();
    for (int k = 1; k <= 200; ++k)
        contacts.push_back({{"location", k}, {"index", k}, {"name", "Contact " + std::to_string(k)},
                            {"numbers", {{{"number", "0301" + std::to_string(100000 + k)}, {"type", 0}}}}});
    me["slots"] = 200;
    me["contacts"] = contacts;
    return emulator::Handset::FromJson(doc);
}

}  // namespace

// Each LOAD reads one memory or kind and makes one commit: a log only copied at a commit, never
// emptied, would grow with every run.
TEST(ManyLoads, EveryLogStaysUnderAMegabyteAfterThreeHundredLoads) {
    HandsetFixture phone(FullerHandset());
    const std::vector<std::vector<std::string>> loads = {
        {"phonebook", "load", "--mem", "me"}, {"messages", "load", "--mem", "me"}, {"organiser", "load", "--kind", "schedule"}};
    const char* const families[] = {"phonebook", "messages", "organiser"};
    std::vector<std::size_t> rows;
    Log longest;
    for (int run = 0; run < 300; ++run) {
        const AgentRun load = RunAgent(loads[run % loads.size()]);
        ASSERT_EQ(load.exitCode, 0) << "run " << run << ": " << load.err;
        if (run < 3) rows.push_back(ListRows(families[run], "mirror").size());
        if (const Log log = LongestLog(phone.dataDir()); log.bytes > longest.bytes) longest = log;
    }
    EXPECT_LT(longest.bytes, 1u << 20) << longest.file;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_GT(rows[k], 0u) << families[k];
        EXPECT_EQ(ListRows(families[k], "mirror").size(), rows[k]) << families[k];
    }
}

// A LOAD reads the handset into its mirror and uses no PC table: it leaves the PC database
// unopened, so that a LOAD costs no open, schema check or log of a file it does not use. An
// import then makes the file, by the name looked for here.
TEST(ManyLoads, ALoadLeavesThePcDatabaseUnopened) {
    struct Case {
        std::vector<std::string> load;
        const char* family;
        const char* pcFile;
        const char* line;
    };
    const Case cases[] = {
        {{"phonebook", "load", "--mem", "all"}, "phonebook", "pim.db", R"({"m_strName": "Row", "m_strNumber1": "0401"})"},
        {{"messages", "load", "--mem", "all"}, "messages", "messages.db",
         R"({"m_eClass": 2, "m_strRecipient": ["+4930"], "m_strText": "t", "m_dtTime": "2007-03-01T08:00:00"})"},
        {{"organiser", "load"}, "organiser", "pim.db",
         R"({"m_eClass": 0, "m_nKind": 0, "m_strText": "t", "m_dtStart": "2007-03-01T08:30:00", "m_dtEnd": "2007-03-01T09:30:00"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        HandsetFixture phone(testing_support::SampleHandset(true));
        const std::filesystem::path pc = std::filesystem::path(phone.dataDir()) / c.pcFile;
        const AgentRun load = RunAgent(c.load);
        ASSERT_EQ(load.exitCode, 0) << load.err;
        EXPECT_FALSE(std::filesystem::exists(pc));
        EXPECT_FALSE(ListRows(c.family, "mirror").empty());
        RunAgent({c.family, "import", "-"}, std::string(c.line) + "\n");
        EXPECT_TRUE(std::filesystem::exists(pc));
    }
}
