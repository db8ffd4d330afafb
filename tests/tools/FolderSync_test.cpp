// The phonebook's sync with a folder of vCard files as the PC side, end to end against the
// emulator, one scenario a row: the sample handset's phone memory synced once into an empty
// folder, then one side or both changed, then a dry run, the sync, and a sync right after it.
// Each row checks the handset and the folder afterwards; the dry run's lines are the sync's,
// and the sync after changes nothing.

#include "AgentProcess.h"
#include "support/Handset.h"
#include "support/Process.h"
#include "support/SyncRuns.h"
#include "support/TempDir.h"
#include "support/TestName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

using testing_support::AgentOn;
using testing_support::AgentRun;
using testing_support::FileHolding;
using testing_support::FolderBytes;
using testing_support::HandsetFixture;
using testing_support::LinesStarting;
using testing_support::SyncOnce;
using testing_support::TempDir;
using testing_support::WriteFile;
namespace fs = std::filesystem;

namespace {

using Folder = std::map<std::string, std::string>;  // file name: its bytes

// Counts files, not occurrences, so a text found twice in one file still counts once. The search
// runs over the raw bytes of the whole file, and the folder is read afresh on each call, so a
// count taken after a sync sees its result.
int FilesWith(const std::string& dir, const std::string& what) {
    const Folder files = FolderBytes(dir);
    return static_cast<int>(std::count_if(files.begin(), files.end(), [&](const auto& f) { return f.second.find(what) != std::string::npos; }));
}

// Returns a pointer into the map itself, so a caller can edit the contact in place; it is good
// only until that contact is erased. The whole name must match: "Jürgen Brand" does not find
// "Jürgen Brandt". With duplicate names the first in the map's order wins, and no match gives
// null.
emulator::Contact* Find(emulator::PhonebookMemory& m, const std::string& name) {
    for (auto& [location, c] : m.contacts)
        if (c.name == name) return &c;
    return nullptr;
}

// One row of the table. The two edits may be left empty and are then skipped, but handsetHas and
// folderHas are called without a check, so every row must set both: calling an empty std::function
// throws.
struct Scenario {
    const char* what;
    std::function<void(emulator::PhonebookState&)> onHandset = {};
    std::function<void(const std::string& dir)> onFolder = {};
    // Counts the lines starting with an arrow, which the dry run and the real sync must both
    // print. The conflict row leaves it at 0, since a conflict plans no change.
    int changes = 0;  // lines of the plan
    bool conflict = false;
    std::function<bool(emulator::PhonebookState&)> handsetHas = {};
    std::function<bool(const std::string& dir)> folderHas = {};
};

// Changes the first occurrence only. The text must be there: otherwise find gives npos and replace
// throws std::out_of_range, so a row whose edit no longer fits the file fails instead of syncing
// an unchanged folder.
void Replace(const std::string& path, const std::string& from, const std::string& to) {
    std::string s = testing_support::ReadFile(path);
    s.replace(s.find(from), from.size(), to);
    WriteFile(path, s);
}

// The rows rely on the sample handset holding "Zoë Adler" and "Jürgen Brandt", each with a file
// after the first sync. Where one name is the start of another, the check includes the line's end:
// "FN:Jürgen Brand\r" does not match a file still saying "FN:Jürgen Brandt".
const Scenario kScenarios[] = {
    {.what = "a handset edit goes into its file",
     .onHandset = [](auto& p) { Find(p.me, "Zoë Adler")->numbers[0] = "0309999"; },
     .changes = 1,
     .handsetHas = [](auto& p) { return Find(p.me, "Zoë Adler")->numbers[0] == "0309999"; },
     .folderHas = [](const std::string& d) { return FilesWith(d, "0309999") == 1 && FilesWith(d, "Zoë Adler") == 1; }},
    {.what = "a file edit goes to the handset",
     .onFolder = [](const std::string& d) { Replace(d + "/" + FileHolding(d, "FN:Jürgen Brandt"), "FN:Jürgen Brandt", "FN:Jürgen Brand"); },
     .changes = 1,
     .handsetHas = [](auto& p) { return Find(p.me, "Jürgen Brand") && !Find(p.me, "Jürgen Brandt"); },
     .folderHas = [](const std::string& d) { return FilesWith(d, "FN:Jürgen Brand\r") == 1; }},
    {.what = "a file removed is deleted on the handset",
     .onFolder = [](const std::string& d) { fs::remove(d + "/" + FileHolding(d, "Jürgen Brandt")); },
     .changes = 1,
     .handsetHas = [](auto& p) { return !Find(p.me, "Jürgen Brandt") && Find(p.me, "Zoë Adler"); },
     .folderHas = [](const std::string& d) { return FilesWith(d, "Jürgen Brandt") == 0; }},
    {.what = "a handset delete removes its file",
     .onHandset = [](auto& p) { std::erase_if(p.me.contacts, [](const auto& c) { return c.second.name == "Zoë Adler"; }); },
     .changes = 1,
     .handsetHas = [](auto& p) { return !Find(p.me, "Zoë Adler"); },
     .folderHas = [](const std::string& d) { return FilesWith(d, "Zoë Adler") == 0 && FilesWith(d, "Jürgen Brandt") == 1; }},
    {.what = "a new file goes to the handset under its own name",
     .onFolder = [](const std::string& d) { WriteFile(d + "/from-elsewhere.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:elsewhere-1\r\nFN:Neu Person\r\nN:Person;Neu;;;\r\nTEL;TYPE=CELL:0407777\r\nEND:VCARD\r\n"); },
     .changes = 1,
     .handsetHas = [](auto& p) { return Find(p.me, "Neu Person") && Find(p.me, "Neu Person")->numbers[0] == "0407777"; },
     .folderHas = [](const std::string& d) { return FileHolding(d, "Neu Person") == "from-elsewhere.vcf"; }},
    {.what = "a new handset contact becomes a file named by its UID",
     .onHandset = [](auto& p) { p.me.contacts[5] = testing_support::NewContact(5, "Neu Handy", "0408888"); },
     .changes = 1,
     .handsetHas = [](auto& p) { return Find(p.me, "Neu Handy") != nullptr; },
     .folderHas = [](const std::string& d) {
         const std::string name = FileHolding(d, "Neu Handy");
         // 36 characters are a 32-character UID plus the 4 of ".vcf". The line end after the UID
         // in the search makes the file's UID exactly those 32 characters, not merely begin with
         // them.
         return name.size() == 36 && name.ends_with(".vcf") && FilesWith(d, "UID:" + name.substr(0, 32) + "\r\n") == 1 &&
                FilesWith(d, "X-ZEDUDUZA-LOCATION") == 0;
     }},
    {.what = "both sides changed: a conflict, nothing changes",
     .onHandset = [](auto& p) { Find(p.me, "Zoë Adler")->numbers[0] = "0301111"; },
     .onFolder = [](const std::string& d) { Replace(d + "/" + FileHolding(d, "FN:Zoë Adler"), "FN:Zoë Adler", "FN:Zoë Adlerin"); },
     .conflict = true,
     .handsetHas = [](auto& p) { return Find(p.me, "Zoë Adler")->numbers[0] == "0301111"; },
     .folderHas = [](const std::string& d) { return FilesWith(d, "Zoë Adlerin") == 1 && FilesWith(d, "0301111") == 0; }},
};

// gtest finds this by argument-dependent lookup, so it must stay in Scenario's namespace. A
// failing row is then shown by its description instead of a dump of the struct's bytes.
void PrintTo(const Scenario& s, std::ostream* out) { *out << s.what; }

class FolderScenario : public testing::TestWithParam<Scenario> {};

TEST_P(FolderScenario, BothSidesAfterTheSync) {
    const Scenario& s = GetParam();
    TempDir data, dir;
    const std::vector<std::string> sync{"phonebook", "sync", "--mem", "me", "--with", dir.path()};
    emulator::Handset edited = testing_support::SampleHandset(false);
    // A fatal failure inside a helper only returns from that helper; this wrapper ends the test as
    // well, so no row goes on from a first sync that failed.
    ASSERT_NO_FATAL_FAILURE(SyncOnce(edited, data.path(), {sync}));
    ASSERT_EQ(FilesWith(dir.path(), "Zoë Adler"), 1);
    // The edits come after the first sync, so that they are differences from a state both sides
    // shared, and before the fixture below is built from the edited handset.
    if (s.onHandset) s.onHandset(emulator::Phonebook(edited));
    if (s.onFolder) s.onFolder(dir.path());

    HandsetFixture phone(edited);
    // The folder is passed as a callable, so the helper reads it at the moment it asks, not as it
    // was before the call. Exit code 4 stands for a conflict, in the dry run as in the sync.
    const AgentRun plan =
        testing_support::ExpectDryRun(phone.server(), data.path(), sync, s.conflict ? 4 : 0, [&dir] { return FolderBytes(dir.path()); });
    EXPECT_EQ(LinesStarting(plan.out, "→").size(), static_cast<std::size_t>(s.changes)) << plan.out;

    const AgentRun run = AgentOn(data.path(), sync);
    EXPECT_EQ(run.exitCode, s.conflict ? 4 : 0) << run.err;
    // Compares the lines themselves and their order, not just how many there are.
    EXPECT_EQ(LinesStarting(run.out, "→"), LinesStarting(plan.out, "→")) << run.out;
    // Compares two truth values: a conflict line must appear in the conflict row and must not
    // appear in the others.
    EXPECT_EQ(LinesStarting(run.out, "conflict").empty(), !s.conflict) << run.out;
    auto after = phone.server().Snapshot<emulator::PhonebookState>();
    EXPECT_TRUE(s.handsetHas(after)) << after.ToJson().dump();
    EXPECT_TRUE(s.folderHas(dir.path()));

    // Right after: nothing to do.
    const Folder settled = FolderBytes(dir.path());
    const AgentRun again = AgentOn(data.path(), sync);
    // A conflict is not settled by having been reported once, so that row ends with 4 again, still
    // without any planned change.
    EXPECT_EQ(again.exitCode, s.conflict ? 4 : 0) << again.err;
    EXPECT_EQ(LinesStarting(again.out, "→"), std::vector<std::string>{}) << again.out;
    EXPECT_EQ(FolderBytes(dir.path()), settled);
}

// gtest wants test names that are unique within the suite and free of spaces and punctuation, so
// two descriptions must not come out as the same name.
std::string Named(const testing::TestParamInfo<Scenario>& info) {
    return testing_support::TestName(info.param.what);
}

INSTANTIATE_TEST_SUITE_P(Phonebook, FolderScenario, testing::ValuesIn(kScenarios), Named);

// A file another program wrote (folded lines, CRLF, an address, a photo, categories, an X-
// property, parameters the handset keeps none of): a handset edit changes its number's value
// alone; the number keeps its line's own parameters, every other line stays byte for byte.
TEST(FolderSync, AnotherProgramsFileKeepsWhatTheHandsetDoesNotHold) {
    TempDir data, dir;
    // Built from this source file's own path, not from the working directory the test is started
    // in.
    const std::string script = (fs::path(__FILE__).parent_path() / "folder" / "write_card.py").string();
    const auto wrote = testing_support::RunPythonScript("vobject", script, dir.path() + "/other-program.vcf");
    if (!wrote) GTEST_SKIP() << "python3-vobject is not installed (scripts/setup installs it)";
    ASSERT_EQ(wrote->status, 0) << wrote->err;
    const std::string original = FolderBytes(dir.path()).at("other-program.vcf");
    // A line break followed by a space is how a vCard continues a long line. Without one in the
    // input, the test would pass without trying folded lines at all.
    ASSERT_NE(original.find("\r\n "), std::string::npos) << "the photo's line is folded";
    const std::vector<std::string> sync{"phonebook", "sync", "--mem", "me", "--with", dir.path()};
    emulator::Handset edited = testing_support::SampleHandset(false);
    ASSERT_NO_FATAL_FAILURE(SyncOnce(edited, data.path(), {sync}));
    ASSERT_EQ(FolderBytes(dir.path()).at("other-program.vcf"), original) << "taken as it is";
    // Looked up in the handset after the first sync, which has to have brought the card over from
    // the file.
    emulator::Contact* held = Find(emulator::Phonebook(edited).me, "Ada Fremd");
    ASSERT_TRUE(held);
    held->numbers[0] = "0305555";
    HandsetFixture phone(edited);
    const AgentRun run = AgentOn(data.path(), sync);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string now = FolderBytes(dir.path()).at("other-program.vcf");
    // Every line but the changed number's is the file's own.
    std::vector<std::string> was = testing_support::LogicalLines(original), is = testing_support::LogicalLines(now);
    const auto tel = [](const std::string& l) { return l.rfind("TEL", 0) == 0; };
    // An iterator into the original list, which is why the erasing below works on copies: erasing
    // from the list itself would shift the line being compared against.
    const auto telWas = std::find_if(was.begin(), was.end(), tel);
    ASSERT_NE(telWas, was.end());
    std::vector<std::string> wasRest = was, isRest = is;
    std::erase_if(wasRest, [&](const std::string& l) { return l == *telWas; });
    // Dropped by the new number and not by the full expected line, so wrong parameters on it show
    // up in the check made for them further down.
    std::erase_if(isRest, [&](const std::string& l) { return l.find("0305555") != std::string::npos; });
    EXPECT_EQ(isRest, wasRest) << now;
    EXPECT_EQ(FilesWith(dir.path(), "0305555"), 1) << now;
    // The expected line is the old one with its 7 digits swapped, leaving everything before and
    // after the number as it was.
    std::string telNow = *telWas;
    telNow.replace(telNow.find("0304444"), 7, "0305555");
    EXPECT_EQ(std::count(is.begin(), is.end(), telNow), 1) << now;
    EXPECT_EQ(AgentOn(data.path(), sync).out.find("→"), std::string::npos);
}

// A file that cannot be read is named and left alone; its contact stays on the handset.
TEST(FolderSync, AnUnreadableFileIsNamedAndLeftAlone) {
    TempDir data, dir;
    const std::vector<std::string> sync{"phonebook", "sync", "--mem", "me", "--with", dir.path()};
    emulator::Handset edited = testing_support::SampleHandset(false);
    ASSERT_NO_FATAL_FAILURE(SyncOnce(edited, data.path(), {sync}));
    const std::string paired = FileHolding(dir.path(), "Zoë Adler");
    // The card still names the contact but lacks its END:VCARD line, so the file is present yet
    // incomplete.
    const std::string broken = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zoë Adler\r\n";  // no end
    WriteFile(dir.path() + "/" + paired, broken);
    WriteFile(dir.path() + "/notes.txt", "not a card");
    WriteFile(dir.path() + "/junk.vcf", "\xff\xfe garbage");
    HandsetFixture phone(edited);
    // The dry run goes first, and both runs must report the same trouble and plan nothing. The
    // files are compared after both.
    for (const bool dryRun : {true, false}) {
        std::vector<std::string> args = sync;
        if (dryRun) args.push_back("--dry-run");
        const AgentRun run = AgentOn(data.path(), args);
        EXPECT_NE(run.exitCode, 0);
        // The message must name the full path, joined the way std::filesystem joins it.
        EXPECT_NE(run.err.find("zeduduza-agent: cannot read " + (fs::path(dir.path()) / paired).string()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("junk.vcf"), std::string::npos) << run.err;
        EXPECT_EQ(LinesStarting(run.out, "→"), std::vector<std::string>{}) << run.out;
    }
    auto after = phone.server().Snapshot<emulator::PhonebookState>();
    // An unreadable file must not count as a removed one, which would delete its contact from the
    // handset.
    EXPECT_TRUE(Find(after.me, "Zoë Adler"));
    const Folder files = FolderBytes(dir.path());
    EXPECT_EQ(files.at(paired), broken);
    EXPECT_EQ(files.at("notes.txt"), "not a card");
    EXPECT_EQ(files.at("junk.vcf"), "\xff\xfe garbage");
}

}  // namespace
