// A whole handset to a directory and back, end to end against the emulator: a backup of the
// sample handset restored onto an empty one of the same model gives the same LOAD, a second
// restore adds nothing, and a directory that holds no backup restores nothing.

#include "AgentProcess.h"
#include "support/Handset.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using testing_support::AgentRun;
using testing_support::HandsetFixture;
using testing_support::ParseJsonLines;
using testing_support::RunAgent;
using testing_support::TempDir;
using nlohmann::json;

namespace {

// What the handset gives back of a family after a fresh LOAD, without what the handset itself
// assigns on a write: indexes and locations, a draft's time and a memo's, the type of an empty
// number. Messages: the drafts, the only box a write reaches.
std::vector<std::string> Loaded(const char* family) {
    std::vector<std::string> args{family, "load"};
    if (std::string(family) != "organiser") args.insert(args.end(), {"--mem", "all"});
    const AgentRun load = RunAgent(args);
    EXPECT_EQ(load.exitCode, 0) << load.err;
    const AgentRun list = RunAgent({family, "list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    std::vector<std::string> rows;
    for (json r : ParseJsonLines(list.out)) {
        r.erase("m_nIndex");
        r.erase("m_nDialIndex");
        if (std::string(family) == "messages") {
            if (r["m_eClass"] != 1) continue;
            for (const char* key : {"m_dtTime", "m_nKeyBits"}) r.erase(key);
        }
        if (std::string(family) == "organiser" && r["m_eClass"] == 4)
            for (const char* key : {"m_dtStart", "m_dtEnd", "m_dtAlarm"}) r.erase(key);
        for (int k = 1; k <= 5; ++k)
            if (r.value("m_strNumber" + std::to_string(k), std::string("-")).empty()) r["m_nNumberType" + std::to_string(k)] = 0;
        rows.push_back(r.dump());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

constexpr const char* kFamilies[] = {"phonebook", "messages", "organiser"};

// The sample fixture with every contact, message and organiser item taken out.
std::string EmptyFixture(bool longRecord, const std::string& dir) {
    std::ifstream in(testing_support::SampleFixture(longRecord));
    json fixture = json::parse(in);
    for (const char* memory : {"me", "sm"}) fixture["phonebook"][memory]["contacts"] = json::array();
    for (auto& [memory, boxes] : fixture["messages"].items())
        if (boxes.is_object())
            for (auto& [box, messages] : boxes.items()) messages = json::array();
    for (auto& [kind, items] : fixture["organiser"].items()) items = json::array();
    const std::string path = dir + "/empty.json";
    std::ofstream(path) << fixture.dump();
    return path;
}

class BackupTest : public testing::TestWithParam<bool> {};

}  // namespace

TEST_P(BackupTest, ABackupRestoredOntoAnEmptyHandsetGivesTheSameLoad) {
    TempDir files;
    const std::string dir = files.path() + "/backup";
    std::map<std::string, std::vector<std::string>> before;
    {
        HandsetFixture phone(testing_support::SampleHandset(GetParam()));
        const AgentRun backup = RunAgent({"backup", dir});
        ASSERT_EQ(backup.exitCode, 0) << backup.err;
        EXPECT_NE(backup.err.find("== backup step 4 of 4"), std::string::npos) << backup.err;
        for (const char* family : kFamilies) before[family] = Loaded(family);
    }
    for (const char* file : {"contacts.vcf", "organiser.ics", "messages.jsonl", "manifest.json"})
        EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/" + file)) << file;
    std::ifstream manifestFile(dir + "/manifest.json");
    const json manifest = json::parse(manifestFile);
    EXPECT_EQ(manifest["model"], GetParam() ? "TX-310 NORTH_ALPHA" : testing_support::SampleHandset(false).model);
    EXPECT_FALSE(manifest["serial"].get<std::string>().empty());
    EXPECT_EQ(manifest["counts"]["phonebook"], 4);
    EXPECT_GT(manifest["counts"]["messages"], 0);
    EXPECT_GT(manifest["counts"]["organiser"], 0);

    HandsetFixture empty(emulator::Handset::Load(EmptyFixture(GetParam(), files.path())));
    const AgentRun restore = RunAgent({"restore", dir});
    ASSERT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_NE(restore.out.find("restored " + dir), std::string::npos) << restore.out;
    EXPECT_NE(restore.err.find("phonebook write --mem sm --skip-duplicates --only"), std::string::npos) << restore.err;
    for (const char* family : kFamilies) EXPECT_EQ(Loaded(family), before[family]) << family;

    // Again: the handset and the PC table hold it all, and nothing is added twice.
    const AgentRun again = RunAgent({"restore", dir});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    for (const char* family : kFamilies) EXPECT_EQ(Loaded(family), before[family]) << family;
    for (const char* family : kFamilies) {
        const AgentRun pc = RunAgent({family, "list", "--table", "pc"});
        EXPECT_EQ(ParseJsonLines(pc.out).size(), manifest["counts"][family].get<std::size_t>()) << family;
    }
}

INSTANTIATE_TEST_SUITE_P(Models, BackupTest, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LongRecord" : "Standard"; });

TEST(Backup, WhatCannotBeDoneIsToldWithANonzeroExit) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    TempDir files;
    const AgentRun none = RunAgent({"restore", files.path()});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("holds no backup"), std::string::npos) << none.err;

    const AgentRun noPort = RunAgent({"backup", files.path() + "/b"}, "", {{"ZEDUDUZA_PORT", std::nullopt}});
    EXPECT_EQ(noPort.exitCode, 1);
    EXPECT_NE(noPort.err.find("no handset device is set"), std::string::npos) << noPort.err;

    // A handset that is not there: the first LOAD fails and no file is written.
    const std::string gone = files.path() + "/gone";
    const AgentRun unplugged = RunAgent({"backup", gone}, "", {{"ZEDUDUZA_PORT", files.path() + "/no-such-tty"}});
    EXPECT_EQ(unplugged.exitCode, 1) << unplugged.err;
    EXPECT_NE(unplugged.err.find("backup stopped: the phonebook load failed (exit 1); nothing written"), std::string::npos)
        << unplugged.err;
    EXPECT_TRUE(std::filesystem::is_empty(gone));

    // A file where the directory should be.
    std::ofstream(files.path() + "/file") << "x";
    const AgentRun blocked = RunAgent({"backup", files.path() + "/file"});
    EXPECT_EQ(blocked.exitCode, 1);
    EXPECT_NE(blocked.err.find("cannot make the directory"), std::string::npos) << blocked.err;

    const AgentRun usage = RunAgent({"backup"});
    EXPECT_EQ(usage.exitCode, 2) << usage.err;
}
