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
#include <functional>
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
    EXPECT_NE(restore.err.find("phonebook write --mem sm --only"), std::string::npos) << restore.err;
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

namespace {

// A UTC time text, as the folder name ("%Y%m%dT%H%M%S") or the manifest ("%Y-%m-%dT%H:%M:%SZ")
// gives it, as seconds; -1 when it is not that text.
std::time_t UtcSeconds(const std::string& text, const char* format) {
    std::tm utc {};
    std::istringstream in(text);
    in >> std::get_time(&utc, format);
    if (in.fail()) return -1;
    return ::timegm(&utc);
}

// The sample long-record handset (its numbers keep their types) as a model whose profile
// does not ask a write to pass over contacts of the same name and numbers.
emulator::Handset LongRecordHandset() {
    emulator::Handset handset = testing_support::SampleHandset(true);
    handset.model = "QX-R204";
    return handset;
}

// That handset with its phonebook changed.
emulator::Handset SampleWith(const std::function<void(emulator::PhonebookState&)>& change) {
    emulator::Handset handset = LongRecordHandset();
    change(emulator::Phonebook(handset));
    return handset;
}

// Whether a memory holds a contact of that name whose fields are those given.
bool Holds(const emulator::PhonebookMemory& memory, const emulator::Contact& wanted) {
    return std::any_of(memory.contacts.begin(), memory.contacts.end(), [&](const auto& at) {
        const emulator::Contact& c = at.second;
        for (int k = 0; k < 5; ++k)
            if (c.numbers[k] != wanted.numbers[k] || (!c.numbers[k].empty() && c.types[k] != wanted.types[k])) return false;
        return c.name == wanted.name && c.email1 == wanted.email1 && c.email2 == wanted.email2 && c.url == wanted.url &&
               c.note == wanted.note;
    });
}

bool HoldsOnSim(const emulator::PhonebookMemory& sim, const std::string& name, const std::string& number) {
    return std::any_of(sim.contacts.begin(), sim.contacts.end(),
                       [&](const auto& at) { return at.second.name == name && at.second.numbers[0] == number; });
}

}  // namespace

// The folder's name and the manifest's time are UTC in every time zone, those of a quarter
// and a half hour off included: a local time would be hours away from the run's own time.
TEST(Backup, TheFolderNameAndTheManifestTimeAreUtcInEveryTimeZone) {
    const char* zones[] = {"Asia/Kathmandu", "America/St_Johns", "<+0545>-5:45", "UTC"};
    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        HandsetFixture phone(testing_support::SampleHandset(false));
        TempDir files;
        const std::time_t before = std::time(nullptr);
        const AgentRun backup = RunAgent({"backup", files.path()}, "", {{"TZ", zone}});
        const std::time_t after = std::time(nullptr);
        ASSERT_EQ(backup.exitCode, 0) << backup.err;
        const std::string folder = OnlyFolder(files.path());
        ASSERT_FALSE(folder.empty());
        const std::string name = std::filesystem::path(folder).filename().string();
        ASSERT_GE(name.size(), 15u);
        const std::time_t named = UtcSeconds(name.substr(name.size() - 15), "%Y%m%dT%H%M%S");
        EXPECT_GE(named, before) << name;
        EXPECT_LE(named, after) << name;
        std::ifstream manifestFile(folder + "/manifest.json");
        const json manifest = json::parse(manifestFile);
        ASSERT_TRUE(manifest["time"].is_string()) << manifest.dump();
        const std::string time = manifest["time"];
        EXPECT_EQ(time.back(), 'Z') << time;
        EXPECT_EQ(UtcSeconds(time, "%Y-%m-%dT%H:%M:%SZ"), named) << time << " beside " << name;
    }
}

// A contact the handset holds, but with one field the memory keeps changed since the backup,
// is not the backup's: restore writes the backup's one again, beside the changed one.
TEST(Backup, AContactChangedInAnyFieldTheMemoryKeepsIsRestoredAgain) {
    TempDir files;
    const emulator::Handset sample = LongRecordHandset();
    {
        HandsetFixture phone(sample);
        ASSERT_EQ(RunAgent({"backup", files.path() + "/b"}).exitCode, 0);
    }
    const std::string folder = OnlyFolder(files.path() + "/b");
    ASSERT_FALSE(folder.empty());
    const emulator::Contact zoe = emulator::Phonebook(sample).me.contacts.at(1);
    const emulator::Contact jurgen = emulator::Phonebook(sample).me.contacts.at(4);

    const struct {
        const char* field;
        std::function<void(emulator::Contact&)> change;
        emulator::Contact backedUp;  // the contact the change is made to
    } cases[] = {
        {"note", [](emulator::Contact& c) { c.note = "Met at the station"; }, zoe},
        {"note emptied", [](emulator::Contact& c) { c.note.clear(); }, zoe},
        {"e-mail", [](emulator::Contact& c) { c.email1 = "zoe@example.net"; }, zoe},
        {"second e-mail", [](emulator::Contact& c) { c.email2 = "zoe@home.example"; }, zoe},
        {"URL", [](emulator::Contact& c) { c.url = "https://example.net"; }, jurgen},
        {"a number's type", [](emulator::Contact& c) { c.types[1] = 4; }, zoe},
        {"a number", [](emulator::Contact& c) { c.numbers[1] = "0171556"; }, zoe},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const int location = c.backedUp.name == zoe.name ? 1 : 4;
        HandsetFixture phone(SampleWith([&](emulator::PhonebookState& p) { c.change(p.me.contacts.at(location)); }));
        const emulator::Contact changed = phone.server().Snapshot<emulator::PhonebookState>().me.contacts.at(location);
        ASSERT_FALSE(Holds(phone.server().Snapshot<emulator::PhonebookState>().me, c.backedUp));

        const AgentRun restore = RunAgent({"restore", folder});
        ASSERT_EQ(restore.exitCode, 0) << restore.err;
        EXPECT_NE(restore.out.find("phonebook: 4 in the backup, 1 offered to the handset, 3 it holds already"), std::string::npos)
            << restore.out;
        const auto after = phone.server().Snapshot<emulator::PhonebookState>();
        EXPECT_EQ(after.me.contacts.size(), 3u);
        EXPECT_TRUE(Holds(after.me, c.backedUp)) << "the backup's contact is not on the handset\n" << restore.err;
        EXPECT_TRUE(Holds(after.me, changed)) << "the handset's own contact is gone";
        EXPECT_EQ(after.sm, emulator::Phonebook(sample).sm);
        // The PC table holds the backup's four, the changed one among them as backed up.
        const auto pc = testing_support::ListRows("phonebook", "pc");
        EXPECT_EQ(pc.size(), 4u);
        EXPECT_EQ(std::count_if(pc.begin(), pc.end(), [&](const json& row) { return row.value("m_strName", "") == c.backedUp.name; }),
                  1);
    }
}

// A model whose profile takes no second contact of a name and numbers passes over the backup's
// contact beside the handset's changed copy: the restore says so and ends with exit 4 rather
// than passing for whole.
TEST(Backup, AContactTheHandsetPassesOverIsToldNotRestored) {
    TempDir files;
    const emulator::Handset sample = testing_support::SampleHandset(true);  // TX-310 NORTH_ALPHA
    {
        HandsetFixture phone(sample);
        ASSERT_EQ(RunAgent({"backup", files.path() + "/b"}).exitCode, 0);
    }
    const std::string folder = OnlyFolder(files.path() + "/b");
    ASSERT_FALSE(folder.empty());
    emulator::Handset changed = sample;
    emulator::Phonebook(changed).me.contacts.at(1).note = "Met at the station";
    HandsetFixture phone(changed);
    const AgentRun restore = RunAgent({"restore", folder});
    EXPECT_EQ(restore.exitCode, 4) << restore.err;
    EXPECT_NE(restore.err.find("\"Zoë Adler\" not restored: the handset holds a contact of that name"), std::string::npos) << restore.err;
    EXPECT_NE(restore.out.find("1 offered to the handset, 3 it holds already, 1 passed over"), std::string::npos) << restore.out;
    EXPECT_EQ(phone.server().Snapshot<emulator::PhonebookState>().me, emulator::Phonebook(changed).me);
}

// Each memory is compared with its own contents: a SIM contact the handset memory holds (the
// same name and number) is still restored to the SIM, and a handset-memory contact the SIM
// holds to the handset memory.
TEST(Backup, AContactIsRestoredToItsMemoryWhateverTheOtherMemoryHolds) {
    TempDir files;
    const emulator::Handset sample = LongRecordHandset();
    {
        HandsetFixture phone(sample);
        ASSERT_EQ(RunAgent({"backup", files.path() + "/b"}).exitCode, 0);
    }
    const std::string folder = OnlyFolder(files.path() + "/b");
    ASSERT_FALSE(folder.empty());
    const emulator::PhonebookState backedUp = emulator::Phonebook(sample);

    const struct {
        const char* what;
        std::function<void(emulator::PhonebookState&)> make;  // from the sample handset
        std::size_t me, sim;                                  // contacts after the restore
    } cases[] = {
        {"the SIM's contacts in the handset memory, the SIM empty",
         [](emulator::PhonebookState& p) {
             int location = 10;
             for (const auto& [at, contact] : p.sm.contacts) {
                 emulator::Contact copy;
                 copy.index = location;
                 copy.name = contact.name;
                 copy.numbers[0] = contact.numbers[0];
                 p.me.contacts[location++] = copy;
             }
             p.sm.contacts.clear();
         },
         4, 2},
        {"the handset memory's contacts on the SIM, the handset memory empty",
         [](emulator::PhonebookState& p) {
             int location = 6;
             for (const auto& [at, contact] : p.me.contacts) {
                 emulator::Contact copy;
                 copy.index = location + 10;
                 copy.name = contact.name;
                 for (const std::string& number : contact.numbers)
                     if (copy.numbers[0].empty()) copy.numbers[0] = number;
                 p.sm.contacts[location++] = copy;
             }
             p.me.contacts.clear();
         },
         2, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HandsetFixture phone(SampleWith(c.make));
        const AgentRun restore = RunAgent({"restore", folder});
        ASSERT_EQ(restore.exitCode, 0) << restore.err;
        EXPECT_NE(restore.out.find("phonebook: 4 in the backup, 2 offered to the handset, 2 it holds already"), std::string::npos)
            << restore.out;
        const auto after = phone.server().Snapshot<emulator::PhonebookState>();
        for (const auto& [at, contact] : backedUp.sm.contacts)
            EXPECT_TRUE(HoldsOnSim(after.sm, contact.name, contact.numbers[0])) << contact.name << " is not on the SIM";
        for (const auto& [at, contact] : backedUp.me.contacts)
            EXPECT_TRUE(Holds(after.me, contact)) << contact.name << " is not in the handset memory";
        // What the handset held stays, and nothing more is written.
        EXPECT_EQ(after.me.contacts.size(), c.me);
        EXPECT_EQ(after.sm.contacts.size(), c.sim);
        EXPECT_EQ(testing_support::ListRows("phonebook", "pc").size(), 4u);
    }
}
