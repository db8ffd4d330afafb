// Handsets of the family answer an empty location in one of three forms ("OK" alone, a reply
// with empty fields, a plain ERROR). Under each: a LOAD stops at the handset's own count, and
// one refusal on an occupied location never lets a WRITE write over what it hides.

#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::TempDir;

namespace {

const char* const kDialects[] = {"ok", "fields", "error"};

nlohmann::json Contact(int location, const std::string& name, const std::string& number) {
    return {{"location", location}, {"index", location}, {"name", name}, {"numbers", {{{"number", number}, {"type", 0}}}},
            {"number", number}};
}

// A handset memory of 1000 locations holding 50 contacts in its first 60 (every sixth empty),
// a SIM of 6 with two, and two schedule entries.
nlohmann::json Handset() {
    nlohmann::json me = nlohmann::json::array(), sm = nlohmann::json::array();
    for (int location = 1; location <= 60; ++location)
        if (location % 6 != 0) me.push_back(Contact(location, "M" + std::to_string(location), "030" + std::to_string(location)));
    sm.push_back(Contact(0, "Cy", "0303"));
    sm.push_back(Contact(3, "Di", "0304"));
    const auto entry = [](int slot, const std::string& text) {
        return nlohmann::json{{"slot", slot}, {"start", "20070305T123000"}, {"end", "20070305T133000"}, {"created", "20070301T090000"},
                              {"alarm", "0"}, {"text", text}, {"category", "0"}, {"contact", ""}, {"alarmTime", ""}};
    };
    return {{"model", "TX-100"},
            {"serial", "350000000000077"},
            {"phonebook", {{"me", {{"slots", 1000}, {"contacts", me}}}, {"sm", {{"slots", 6}, {"contacts", sm}}}}},
            {"organiser", {{"schedule", {entry(0, "Mittagessen"), entry(1, "Kundentermin")}}}}};
}

class Dialects : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override { std::ofstream(dir.path() + "/handset.json") << Handset().dump(1); }

    // One agent run against an emulator of the dialect with the faults given; the handset as
    // the emulator saved it afterwards.
    testing_support::RunResult Run(const std::vector<std::string>& agent, const std::vector<std::string>& faults = {}) {
        std::vector<std::string> args{"--fixture", dir.path() + "/handset.json", "--link", dir.path() + "/tty", "--save",
                                      "--empty-answer", GetParam()};
        args.insert(args.end(), faults.begin(), faults.end());
        ChildProcess emulator(ZDZ_EMULATOR_BIN, args);
        EXPECT_TRUE(testing_support::WaitForPath(dir.path() + "/tty", 5s));
        std::vector<std::string> line{"--port", dir.path() + "/tty"};
        line.insert(line.end(), agent.begin(), agent.end());
        auto r = testing_support::Run(ZDZ_AGENT_BIN, line,
                                      {{"ZEDUDUZA_DATA", dir.path() + "/data"}, {"ZEDUDUZA_PORT", ""},
                                       {"ZEDUDUZA_TRACE", dir.path() + "/trace"}, {"ZEDUDUZA_TIMEOUT_MS", "500"}});
        emulator.Signal(SIGTERM);
        EXPECT_TRUE(emulator.Wait(5s).has_value());
        std::filesystem::remove(dir.path() + "/tty");
        return r;
    }

    int Sent(const std::string& prefix) {
        std::istringstream in(testing_support::ReadFile(dir.path() + "/trace"));
        int n = 0;
        for (std::string line; std::getline(in, line);) n += line.rfind("> " + prefix, 0) == 0;
        std::filesystem::remove(dir.path() + "/trace");
        return n;
    }

    nlohmann::json Saved() { return nlohmann::json::parse(testing_support::ReadFile(dir.path() + "/handset.json")); }

    TempDir dir;
};

}  // namespace

TEST_P(Dialects, ALoadReadsUpToTheHandsetsCount) {
    const auto me = Run({"phonebook", "load", "--mem", "me"});
    ASSERT_EQ(me.status, 0) << me.err;
    EXPECT_NE(me.out.find("loaded 50 contacts from the handset memory"), std::string::npos) << me.out;
    EXPECT_LE(Sent("AT#PBOKR="), 70);
    const auto sm = Run({"phonebook", "load", "--mem", "sm"});
    ASSERT_EQ(sm.status, 0) << sm.err;
    EXPECT_NE(sm.out.find("loaded 2 contacts from the SIM"), std::string::npos) << sm.out;
    EXPECT_EQ(Sent("AT#PBSCR="), 7);  // the memory answer and each location once, at start-up
}

// One refusal of an occupied location, in each family, just before a WRITE: what the
// location holds stays, and the written entries go elsewhere.
TEST_P(Dialects, OneRefusalOnAnOccupiedLocationWritesNothingOverIt) {
    std::ofstream(dir.path() + "/pc.jsonl") << "{\"m_strName\":\"Pia\",\"m_strNumber1\":\"0401\"}\n";
    std::ofstream(dir.path() + "/org.jsonl") << "{\"m_eClass\":0,\"m_strText\":\"Neu\",\"m_dtStart\":\"2007-03-07T09:00:00\",\"m_dtEnd\":\"2007-03-07T10:00:00\"}\n";
    ASSERT_EQ(Run({"phonebook", "load", "--mem", "all"}).status, 0);
    ASSERT_EQ(testing_support::Run(ZDZ_AGENT_BIN, {"phonebook", "import", dir.path() + "/pc.jsonl"},
                                   {{"ZEDUDUZA_DATA", dir.path() + "/data"}, {"ZEDUDUZA_PORT", ""}}).status, 0);
    const auto org = testing_support::Run(ZDZ_AGENT_BIN, {"organiser", "import", dir.path() + "/org.jsonl"},
                                          {{"ZEDUDUZA_DATA", dir.path() + "/data"}, {"ZEDUDUZA_PORT", ""}});
    ASSERT_EQ(org.status, 0) << org.err;
    struct Case {
        std::vector<std::string> agent;
        std::string fault;  // the first read of this occupied location is refused with a plain ERROR
    };
    const Case cases[] = {
        {{"phonebook", "write", "--mem", "me"}, "AT#PBOKR=1:1"},
        {{"phonebook", "write", "--mem", "sm"}, "AT#PBSCR=0:1"},
        {{"organiser", "write"}, "AT#PISHR=0:1"},
    };
    for (const Case& c : cases) {
        const nlohmann::json before = Saved();
        const auto r = Run(c.agent, {"--fail-nth", c.fault});
        SCOPED_TRACE(c.fault + ": exit " + std::to_string(r.status) + ": " + r.err);
        EXPECT_TRUE(r.status == 0 || r.status == 3);
        if (r.status != 0) {
            EXPECT_NE(r.err.find("zeduduza-agent: "), std::string::npos);
        }
        const nlohmann::json after = Saved();
        for (const char* memory : {"me", "sm"})
            for (const auto& held : before["phonebook"][memory]["contacts"]) {
                bool kept = false;
                for (const auto& now : after["phonebook"][memory]["contacts"])
                    kept = kept || (now["location"] == held["location"] && now["name"] == held["name"]);
                EXPECT_TRUE(kept) << memory << " " << held["location"] << " " << held["name"];
            }
        for (const auto& held : before["organiser"]["schedule"]) {
            bool kept = false;
            for (const auto& now : after["organiser"]["schedule"]) kept = kept || (now["slot"] == held["slot"] && now["text"] == held["text"]);
            EXPECT_TRUE(kept) << "schedule slot " << held["slot"];
        }
    }
}

// Locations that hold what the phonebook does not keep (a name alone, a note alone; on the SIM a
// name without a number) are no empty locations: however the handset answers an empty one, a
// LOAD and a WRITE of either memory run cleanly, and what those locations hold stays.
TEST_P(Dialects, EntriesThePhonebookSkipsSayNothingOfTheEmptyAnswer) {
    nlohmann::json handset = Handset();
    auto& me = handset["phonebook"]["me"]["contacts"];
    me[1] = {{"location", 2}, {"index", 2}, {"name", "Nur Name"}};
    me[2] = {{"location", 3}, {"index", 3}, {"email1", "only@mail.example"}};
    me[3] = {{"location", 4}, {"index", 4}, {"note", "a note alone"}};
    auto& sm = handset["phonebook"]["sm"]["contacts"];
    sm.push_back({{"location", 1}, {"index", 1}, {"name", "Ohne Nummer"}});
    std::ofstream(dir.path() + "/handset.json") << handset.dump(1);
    std::ofstream(dir.path() + "/pc.jsonl") << "{\"m_strName\":\"Pia\",\"m_strNumber1\":\"0401\"}\n";

    const auto load = Run({"phonebook", "load", "--mem", "all"});
    ASSERT_EQ(load.status, 0) << load.err;
    EXPECT_NE(load.out.find("loaded 48 contacts from the handset memory"), std::string::npos) << load.out;
    EXPECT_NE(load.out.find("loaded 2 contacts from the SIM"), std::string::npos) << load.out;
    const auto list = testing_support::Run(ZDZ_AGENT_BIN, {"phonebook", "list", "--json"},
                                           {{"ZEDUDUZA_DATA", dir.path() + "/data"}, {"ZEDUDUZA_PORT", ""}});
    EXPECT_NE(list.out.find("only@mail.example"), std::string::npos) << list.out;
    ASSERT_EQ(testing_support::Run(ZDZ_AGENT_BIN, {"phonebook", "import", dir.path() + "/pc.jsonl"},
                                   {{"ZEDUDUZA_DATA", dir.path() + "/data"}, {"ZEDUDUZA_PORT", ""}}).status, 0);
    for (const char* memory : {"me", "sm"}) {
        const auto write = Run({"phonebook", "write", "--mem", memory});
        EXPECT_EQ(write.status, 0) << memory << ": " << write.err;
    }
    const nlohmann::json after = Saved();
    const auto holds = [&](const char* memory, int location, const char* key, const std::string& text) {
        for (const auto& c : after["phonebook"][memory]["contacts"])
            if (c["location"] == location) return c.value(key, "") == text;
        return false;
    };
    EXPECT_TRUE(holds("me", 2, "name", "Nur Name"));
    EXPECT_TRUE(holds("me", 3, "email1", "only@mail.example"));
    EXPECT_TRUE(holds("me", 4, "note", "a note alone"));
    EXPECT_TRUE(holds("sm", 1, "name", "Ohne Nummer"));
    for (const char* memory : {"me", "sm"}) {
        bool written = false;
        for (const auto& c : after["phonebook"][memory]["contacts"]) written = written || c.value("name", "") == "Pia";
        EXPECT_TRUE(written) << memory;
    }
}

INSTANTIATE_TEST_SUITE_P(EmptyAnswer, Dialects, testing::ValuesIn(kDialects),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
