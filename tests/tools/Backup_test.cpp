// A whole handset to a directory and back, end to end against the emulator: each backup goes
// into a folder of its own and never over another; a backup of the sample handset restored
// onto an empty one of the same model gives the same LOAD; restoring again, or restoring a
// backup of what was restored, changes neither the PC tables nor the handset; restore takes
// a backup folder, an earlier version's (the files directly in it) or a DIR holding one, and
// lists the backups of a DIR holding several instead of picking one.

#include "AgentProcess.h"
#include "support/Handset.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <regex>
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

// The folders in dir, by name.
std::vector<std::string> Folders(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each file of a folder by name, with its text.
std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = testing_support::ReadFile(entry.path());
    return files;
}

// Every family's PC table, a row a line as list prints it.
std::map<std::string, std::vector<std::string>> PcTables() {
    std::map<std::string, std::vector<std::string>> tables;
    for (const char* family : kFamilies) {
        const AgentRun pc = RunAgent({family, "list", "--table", "pc"});
        EXPECT_EQ(pc.exitCode, 0) << pc.err;
        for (const json& row : ParseJsonLines(pc.out)) tables[family].push_back(row.dump());
    }
    return tables;
}

// The rows one has that the other has not: "+ family row" added, "- family row" gone.
std::string Changes(const std::map<std::string, std::vector<std::string>>& before,
                    const std::map<std::string, std::vector<std::string>>& after) {
    std::string text;
    for (const char* family : kFamilies) {
        const auto& was = before.count(family) ? before.at(family) : std::vector<std::string>{};
        const auto& is = after.count(family) ? after.at(family) : std::vector<std::string>{};
        for (const auto& row : is)
            if (std::find(was.begin(), was.end(), row) == was.end()) text += "+ " + std::string(family) + " " + row + "\n";
        for (const auto& row : was)
            if (std::find(is.begin(), is.end(), row) == is.end()) text += "- " + std::string(family) + " " + row + "\n";
    }
    return text;
}

// The only backup folder a backup into dir made; "" (and a failure) when it is not one.
std::string OnlyFolder(const std::string& dir) {
    const auto names = Folders(dir);
    EXPECT_EQ(names.size(), 1u);
    return names.size() == 1 ? dir + "/" + names.front() : "";
}

// A backup folder's name for the time stamp of another's, some seconds later.
std::string SecondsLater(const std::string& name, int seconds) {
    const std::string stamp = name.substr(name.size() - 15);
    std::tm utc {};
    std::istringstream(stamp) >> std::get_time(&utc, "%Y%m%dT%H%M%S");
    const std::time_t later = ::timegm(&utc) + seconds;
    ::gmtime_r(&later, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
    return name.substr(0, name.size() - 15) + text;
}

class BackupTest : public testing::TestWithParam<bool> {};

}  // namespace

TEST_P(BackupTest, ABackupRestoredOntoAnEmptyHandsetGivesTheSameLoadAndRestoringAgainChangesNothing) {
    TempDir files;
    const std::string dir = files.path() + "/backups";  // made by the backup
    std::map<std::string, std::vector<std::string>> before;
    const emulator::Handset sample = testing_support::SampleHandset(GetParam());
    std::string folder;
    {
        HandsetFixture phone(sample);
        const AgentRun backup = RunAgent({"backup", dir});
        ASSERT_EQ(backup.exitCode, 0) << backup.err;
        EXPECT_NE(backup.err.find("== backup step 4 of 4"), std::string::npos) << backup.err;
        folder = OnlyFolder(dir);
        ASSERT_FALSE(folder.empty());
        EXPECT_NE(backup.out.find(" to " + folder + ": "), std::string::npos) << backup.out;
        for (const char* family : kFamilies) before[family] = Loaded(family);
    }
    EXPECT_TRUE(std::regex_match(std::filesystem::path(folder).filename().string(),
                                 std::regex(sample.model + "-" + sample.serial + "-20[0-9]{6}T[0-9]{6}")))
        << folder;
    for (const char* file : {"contacts.vcf", "organiser.ics", "messages.jsonl", "manifest.json"})
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/" + file)) << file;
    std::ifstream manifestFile(folder + "/manifest.json");
    const json manifest = json::parse(manifestFile);
    EXPECT_EQ(manifest["model"], sample.model);
    EXPECT_EQ(manifest["serial"], sample.serial);
    EXPECT_EQ(manifest["counts"]["phonebook"], 4);
    EXPECT_GT(manifest["counts"]["messages"], 0);
    EXPECT_GT(manifest["counts"]["organiser"], 0);

    HandsetFixture empty(emulator::Handset::Load(EmptyFixture(GetParam(), files.path())));
    const AgentRun restore = RunAgent({"restore", folder});
    ASSERT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_NE(restore.out.find("restored " + folder), std::string::npos) << restore.out;
    EXPECT_NE(restore.err.find("phonebook write --mem sm --skip-duplicates --only"), std::string::npos) << restore.err;
    for (const char* family : kFamilies) EXPECT_EQ(Loaded(family), before[family]) << family;
    const auto pc = PcTables();
    for (const char* family : kFamilies)
        EXPECT_EQ(pc.count(family) ? pc.at(family).size() : 0, manifest["counts"][family].get<std::size_t>()) << family;
    const auto handset = empty.server().Snapshot().ToJson();
    const auto handsetChanges = [&] { return emulator::Json::diff(handset, empty.server().Snapshot().ToJson()); };

    // The same backup again, then a backup of the restored handset: its contacts at other
    // locations, its drafts and memos stamped with the time they were written. Each finds
    // all it holds in the PC table and on the handset.
    const AgentRun again = RunAgent({"restore", folder});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Changes(pc, PcTables()), "");
    EXPECT_EQ(handsetChanges(), emulator::Json::array());
    EXPECT_NE(again.out.find("phonebook: 4 in the backup, 0 offered to the handset, 4 it holds already"), std::string::npos)
        << again.out;

    const AgentRun second = RunAgent({"backup", dir});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const auto names = Folders(dir);
    ASSERT_EQ(names.size(), 2u);
    const std::string restored = dir + "/" + (dir + "/" + names[0] == folder ? names[1] : names[0]);
    const AgentRun back = RunAgent({"restore", restored});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(Changes(pc, PcTables()), "");
    EXPECT_EQ(handsetChanges(), emulator::Json::array());
}

INSTANTIATE_TEST_SUITE_P(Models, BackupTest, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LongRecord" : "Standard"; });

// Restore takes what it is given: a backup folder (above), a folder holding the files
// directly (as earlier versions wrote a backup), or the directory that holds one backup folder.
TEST(Backup, RestoreTakesEitherLayoutAndTheDirectoryOfOneBackup) {
    TempDir files;
    const std::string dir = files.path() + "/backups";
    std::map<std::string, std::vector<std::string>> before;
    {
        HandsetFixture phone(testing_support::SampleHandset(false));
        const AgentRun backup = RunAgent({"backup", dir});
        ASSERT_EQ(backup.exitCode, 0) << backup.err;
        for (const char* family : kFamilies) before[family] = Loaded(family);
    }
    const std::string folder = OnlyFolder(dir);
    ASSERT_FALSE(folder.empty());
    const std::string flat = files.path() + "/flat";
    std::filesystem::create_directory(flat);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::copy_file(entry.path(), flat + "/" + entry.path().filename().string());

    const struct {
        const char* what;
        std::string given, restored;
    } cases[] = {
        {"the files directly in the folder", flat, flat},
        {"the directory holding one backup", dir, folder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HandsetFixture empty(emulator::Handset::Load(EmptyFixture(false, files.path())));
        const AgentRun restore = RunAgent({"restore", c.given});
        ASSERT_EQ(restore.exitCode, 0) << restore.err;
        EXPECT_NE(restore.out.find("restored " + c.restored + ":"), std::string::npos) << restore.out;
        for (const char* family : kFamilies) EXPECT_EQ(Loaded(family), before[family]) << family;
    }
}

// A second backup never goes into a folder there already: the same second's name, taken,
// gets the next suffix. Restore then does not pick one of the two.
TEST(Backup, ASecondBackupMakesAFolderOfItsOwn) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    TempDir files;
    const std::string dir = files.path();
    const AgentRun first = RunAgent({"backup", dir});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string name = std::filesystem::path(OnlyFolder(dir)).filename().string();
    ASSERT_FALSE(name.empty());
    const auto written = Files(dir + "/" + name);
    // Every name of the next seconds taken, each folder holding something of its own.
    for (int s = 1; s <= 30; ++s) {
        std::filesystem::create_directory(dir + "/" + SecondsLater(name, s));
        std::ofstream(dir + "/" + SecondsLater(name, s) + "/mine") << s;
    }

    const AgentRun second = RunAgent({"backup", dir});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    std::string made;
    for (const auto& folder : Folders(dir))
        if (folder.size() > 2 && folder.compare(folder.size() - 2, 2, "-2") == 0) made = folder;
    ASSERT_FALSE(made.empty()) << second.out;
    EXPECT_NE(second.out.find(" to " + dir + "/" + made + ": "), std::string::npos) << second.out;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/" + made + "/manifest.json"));
    EXPECT_EQ(Folders(dir).size(), 32u);
    EXPECT_EQ(Files(dir + "/" + name), written);
    for (int s = 1; s <= 30; ++s) EXPECT_EQ(Files(dir + "/" + SecondsLater(name, s)).size(), 1u) << s;

    const AgentRun which = RunAgent({"restore", dir});
    EXPECT_EQ(which.exitCode, 2) << which.err;
    EXPECT_NE(which.err.find(dir + " holds 2 backups"), std::string::npos) << which.err;
    for (const auto& folder : {name, made}) EXPECT_NE(which.err.find("\n  " + dir + "/" + folder + "\n"), std::string::npos) << which.err;
}

// A model's '/' would make the folder's name a path, its control character a name no listing
// shows: each is replaced; the manifest keeps the model as the handset gave it.
TEST(Backup, AFolderNameFromAModelThatIsNoFileName) {
    emulator::Handset handset = testing_support::SampleHandset(false);
    handset.model = "TX/100\tB";
    HandsetFixture phone(handset);
    TempDir files;
    const AgentRun backup = RunAgent({"backup", files.path()});
    ASSERT_EQ(backup.exitCode, 0) << backup.err;
    const auto names = Folders(files.path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names.front().rfind("TX_100_B-" + handset.serial + "-", 0), 0u) << names.front();
    std::ifstream manifestFile(files.path() + "/" + names.front() + "/manifest.json");
    EXPECT_EQ(json::parse(manifestFile)["model"], handset.model);
}

TEST(Backup, WhatCannotBeDoneIsToldWithANonzeroExit) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    TempDir files;
    const AgentRun none = RunAgent({"restore", files.path()});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("holds no backup"), std::string::npos) << none.err;

    const AgentRun noPort = RunAgent({"backup", files.path() + "/b"}, "", {{"ZEDUDUZA_PORT", std::nullopt}});
    EXPECT_EQ(noPort.exitCode, 1);
    EXPECT_NE(noPort.err.find("no handset device is set"), std::string::npos) << noPort.err;

    // A handset that is not there: the first LOAD fails and nothing is made, not even a folder.
    const std::string gone = files.path() + "/gone";
    const AgentRun unplugged = RunAgent({"backup", gone}, "", {{"ZEDUDUZA_PORT", files.path() + "/no-such-tty"}});
    EXPECT_EQ(unplugged.exitCode, 1) << unplugged.err;
    EXPECT_NE(unplugged.err.find("backup stopped: the phonebook load failed (exit 1); nothing written"), std::string::npos)
        << unplugged.err;
    EXPECT_FALSE(std::filesystem::exists(gone));

    // A file where the directory should be.
    std::ofstream(files.path() + "/file") << "x";
    const AgentRun blocked = RunAgent({"backup", files.path() + "/file"});
    EXPECT_EQ(blocked.exitCode, 1);
    EXPECT_NE(blocked.err.find("cannot make the directory"), std::string::npos) << blocked.err;

    const AgentRun usage = RunAgent({"backup"});
    EXPECT_EQ(usage.exitCode, 2) << usage.err;
}
