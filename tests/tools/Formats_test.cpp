// The agent's files and its table, end to end against the emulator: export to vCard,
// iCalendar, JSON lines and a transcript, import back, each exported file read by an
// independent parser; list as an aligned table on a terminal and JSON lines elsewhere.

#include "AgentProcess.h"
#include "OrganiserFamily.h"
#include "organiser/ICal.h"
#include "phonebook/VCard.h"
#include "support/Handset.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::AgentRun;
using testing_support::HandsetFixture;
using testing_support::ParseJsonLines;
using testing_support::ReadFile;
using testing_support::RunAgent;
using testing_support::TempDir;
using nlohmann::json;

namespace {

// The rows as a file can carry them, in one order: without the memory they were listed from,
// the organiser's slots (the PC table numbers its items apart from the handset's slots), and
// the type of a number that is empty (no file keeps one).
std::vector<json> Comparable(std::vector<json> rows) {
    for (auto& r : rows) {
        r.erase("memory");
        if (r.contains("m_eClass")) r.erase("m_nIndex");
        for (int k = 1; k <= 5; ++k)
            if (r.value("m_strNumber" + std::to_string(k), std::string()).empty() && r.contains("m_nNumberType" + std::to_string(k)))
                r["m_nNumberType" + std::to_string(k)] = 0;
    }
    std::sort(rows.begin(), rows.end(), [](const json& a, const json& b) { return a.dump() < b.dump(); });
    return rows;
}

std::size_t Characters(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// A check written in the system's Python, run on a file; nothing when its module is missing.
std::optional<testing_support::RunResult> Python(const std::string& module, const std::string& script, const std::string& file) {
    TempDir dir;
    std::ofstream(dir.path() + "/check.py") << script;
    return testing_support::RunPythonScript(module, dir.path() + "/check.py", file);
}

class FormatsTest : public testing::TestWithParam<bool> {
protected:
    FormatsTest() : phone(testing_support::SampleHandset(GetParam())) {}

    void Load(const char* family) {
        std::vector<std::string> args{family, "load"};
        if (std::string(family) != "organiser") args.insert(args.end(), {"--mem", "all"});
        const AgentRun run = RunAgent(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    static std::vector<json> List(const char* family, const char* table) { return testing_support::ListRows(family, table); }
    // The mirror exported to a file, imported into the (empty) PC table, listed from there.
    void RoundTrip(const char* family, const std::string& file) {
        const AgentRun exported = RunAgent({family, "export", file});
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        const AgentRun imported = RunAgent({family, "import", file});
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
        EXPECT_EQ(imported.err.find("skipped"), std::string::npos) << imported.err;
        EXPECT_EQ(Comparable(List(family, "pc")), Comparable(List(family, "mirror")));
    }

    HandsetFixture phone;
    TempDir files;
};

}  // namespace

TEST_P(FormatsTest, ContactsGoToVCardAndBackUnchanged) {
    Load("phonebook");
    const std::string file = files.path() + "/contacts.vcf";
    RoundTrip("phonebook", file);
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("X-ZEDUDUZA-MEMORY:SM\r\n"), std::string::npos) << text;

    // Another address book reads every card, its name and its typed numbers.
    const auto check = Python("vobject", R"(
import sys, vobject
for card in vobject.readComponents(open(sys.argv[1], encoding='utf-8').read()):
    tels = ['%s%s' % (t.value, t.params.get('TYPE', [''])) for t in card.contents.get('tel', [])]
    print(card.fn.value, '|', ' '.join(tels))
)", file);
    if (!check) GTEST_SKIP() << "python3-vobject is not installed";
    ASSERT_EQ(check->status, 0) << check->out;
    EXPECT_NE(check->out.find("Zo\xC3\xAB Adler | +49301234"), std::string::npos) << check->out;
    EXPECT_NE(check->out.find("J\xC3\xBCrgen Brandt |"), std::string::npos) << check->out;
    EXPECT_EQ(std::count(check->out.begin(), check->out.end(), '\n'), 4) << check->out;
    if (GetParam()) {
        EXPECT_NE(check->out.find("+49301234['WORK']"), std::string::npos) << check->out;
    }
    // Every number has a type, on a model that keeps none too (the vCard default, VOICE).
    EXPECT_EQ(check->out.find("['']"), std::string::npos) << check->out;
}

TEST_P(FormatsTest, TheOrganiserGoesToICalendarAndBackUnchanged) {
    Load("organiser");
    const std::string file = files.path() + "/organiser.ics";
    RoundTrip("organiser", file);

    const auto check = Python("icalendar", R"(
import sys, icalendar
cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
for c in cal.walk():
    if c.name in ('VEVENT', 'VTODO', 'VJOURNAL'):
        print(c.name, '|', c.get('SUMMARY'), '|', 'RRULE' in c, '|', len(c.walk('VALARM')))
)", file);
    if (!check) GTEST_SKIP() << "python3-icalendar is not installed";
    ASSERT_EQ(check->status, 0) << check->out;
    const auto items = List("organiser", "mirror");
    EXPECT_EQ(static_cast<std::size_t>(std::count(check->out.begin(), check->out.end(), '\n')), items.size()) << check->out;
    EXPECT_NE(check->out.find("VTODO | "), std::string::npos) << check->out;
    EXPECT_NE(check->out.find("VJOURNAL | "), std::string::npos) << check->out;
}

TEST_P(FormatsTest, MessagesGoToJsonLinesAndATranscript) {
    Load("messages");
    const auto mirror = List("messages", "mirror");
    ASSERT_FALSE(mirror.empty());
    const std::string file = files.path() + "/messages.jsonl";
    ASSERT_EQ(RunAgent({"messages", "export", file}).exitCode, 0);
    EXPECT_EQ(ParseJsonLines(ReadFile(file)), mirror);

    const AgentRun txt = RunAgent({"messages", "export", "--format", "txt"});
    ASSERT_EQ(txt.exitCode, 0) << txt.err;
    // One block a message: where it is, its date, who sent it or whom it goes to, its text.
    std::vector<std::string> blocks;
    std::istringstream in(txt.out);
    std::string block;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) {
            blocks.push_back(block);
            block.clear();
        } else {
            block += line + "\n";
        }
    }
    blocks.push_back(block);
    ASSERT_EQ(blocks.size(), mirror.size()) << txt.out;
    const json& first = mirror.front();
    const std::string box = first["m_eClass"] == 0 ? "inbox" : first["m_eClass"] == 1 ? "drafts" : "outbox";
    EXPECT_EQ(blocks.front().rfind(first["memory"].get<std::string>() + " " + box + " " + first["m_nIndex"].dump() + "\n", 0), 0u)
        << blocks.front();
    EXPECT_NE(blocks.front().find(first["m_strText"].get<std::string>()), std::string::npos) << blocks.front();
    EXPECT_NE(txt.out.find("\nfrom: "), std::string::npos);
    EXPECT_NE(txt.out.find("\nto: "), std::string::npos);

    // A transcript is for reading: it does not come back in.
    const AgentRun back = RunAgent({"messages", "import", "--format", "txt", file});
    EXPECT_EQ(back.exitCode, 2);
    EXPECT_NE(back.err.find("import takes jsonl"), std::string::npos) << back.err;
}

// The UID of each item of a file, by the item's text (a contact's name).
std::map<std::string, std::string> UidsOf(const char* family, const std::string& file) {
    const std::string text = ReadFile(file);
    std::vector<std::string> problems, uids, names;
    if (std::string(family) == "organiser") {
        for (const COrgItem& item : zdz::ical::Read(text, problems, &uids)) names.push_back(ToUtf8(item.m_strText.str()));
    } else {
        std::vector<zdz::vcard::CardMark> marks;
        for (const CPboItem& contact : zdz::vcard::Read(text, problems, &marks)) {
            names.push_back(ToUtf8(contact.m_strName.str()));
            uids.push_back(marks.at(names.size() - 1).uid);
        }
    }
    std::map<std::string, std::string> byName;
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_TRUE(byName.emplace(names[i], uids.at(i)).second) << names[i];
    return byName;
}

// Each item of a file has a UID of its own, made from the handset's serial: the same in every
// export, kept by import (and so by restore), a new one for another item in its slot, and
// another handset's items never share one with these.
TEST_P(FormatsTest, EachItemKeepsAUidOfItsOwn) {
    Load("organiser");
    Load("phonebook");
    std::map<std::string, std::map<std::string, std::string>> first;  // by family
    for (const auto& [family, extension] : {std::pair{"organiser", "ics"}, std::pair{"phonebook", "vcf"}}) {
        SCOPED_TRACE(family);
        const auto file = [this, extension = std::string(extension)](const char* name) { return files.path() + "/" + name + "." + extension; };
        ASSERT_EQ(RunAgent({family, "export", file("a")}).exitCode, 0);
        first[family] = UidsOf(family, file("a"));
        ASSERT_FALSE(first[family].empty());
        std::set<std::string> unique;
        for (const auto& [name, uid] : first[family]) {
            EXPECT_EQ(uid.rfind("350000000000001-", 0), 0u) << name << ": " << uid;
            EXPECT_TRUE(unique.insert(uid).second) << uid;
        }
        ASSERT_EQ(RunAgent({family, "export", file("again")}).exitCode, 0);
        EXPECT_EQ(UidsOf(family, file("again")), first[family]);
        const AgentRun imported = RunAgent({family, "import", file("a")});
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
        ASSERT_EQ(RunAgent({family, "export", "--table", "pc", file("pc")}).exitCode, 0);
        EXPECT_EQ(UidsOf(family, file("pc")), first[family]);
    }

    // Another item in slot 1 of the schedule: another text and another start.
    const std::vector<json> mirror = List("organiser", "mirror");
    const auto slot1 = std::find_if(mirror.begin(), mirror.end(), [](const json& row) { return row["m_eClass"] == 0 && row["m_nIndex"] == 1; });
    ASSERT_NE(slot1, mirror.end());
    json other = *slot1;
    other.erase("memory");
    const std::string before = other["m_strText"];
    other["m_strText"] = "Elternabend";
    other["m_dtStart"] = "2007-04-02T19:00:00";
    other["m_dtEnd"] = "2007-04-02T21:00:00";
    ASSERT_EQ(RunAgent({"organiser", "modify", "--kind", "schedule", "--index", "1"}, other.dump() + "\n").exitCode, 0);
    Load("organiser");
    ASSERT_EQ(RunAgent({"organiser", "export", files.path() + "/b.ics"}).exitCode, 0);
    std::map<std::string, std::string> now = UidsOf("organiser", files.path() + "/b.ics");
    ASSERT_TRUE(now.count("Elternabend"));
    for (const auto& [name, uid] : first["organiser"]) EXPECT_NE(now["Elternabend"], uid) << name;
    now.erase("Elternabend");
    std::map<std::string, std::string> kept = first["organiser"];
    kept.erase(before);
    EXPECT_EQ(now, kept);
}

// The UIDs of a backup's two files.
std::map<std::string, std::string> BackupUids(const std::string& directory) {
    std::map<std::string, std::string> uids;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        for (const auto& [name, uid] : UidsOf("organiser", entry.path().string() + "/organiser.ics")) uids["item " + name] = uid;
        for (const auto& [name, uid] : UidsOf("phonebook", entry.path().string() + "/contacts.vcf")) uids["contact " + name] = uid;
    }
    return uids;
}

// A backup restored onto the handset emptied, from a PC that never saw it: a backup of the
// restored handset names each item by the UID it had. Restored onto another handset, the
// items are that handset's, with UIDs of its own.
TEST(FormatsUids, ARestoredHandsetKeepsItsUidsAnotherGetsItsOwn) {
    TempDir files;
    const std::string first = files.path() + "/first";
    {
        HandsetFixture phone(testing_support::SampleHandset(true));
        ASSERT_EQ(RunAgent({"backup", first}).exitCode, 0);
    }
    const std::map<std::string, std::string> before = BackupUids(first);
    ASSERT_GE(before.size(), 10u);
    const std::string folder = std::filesystem::directory_iterator(first)->path().string();
    for (const char* serial : {"350000000000001", "350000000000002"}) {
        SCOPED_TRACE(serial);
        emulator::Handset empty = testing_support::SampleHandset(true);
        empty.serial = serial;
        emulator::Phonebook(empty).me.contacts.clear();
        emulator::Phonebook(empty).sm.contacts.clear();
        for (auto& [kind, items] : emulator::Organiser(empty).items) items.clear();
        HandsetFixture phone(empty);
        const AgentRun restore = RunAgent({"restore", folder});
        ASSERT_EQ(restore.exitCode, 0) << restore.err;
        const std::string again = files.path() + "/after-" + serial;
        ASSERT_EQ(RunAgent({"backup", again}).exitCode, 0);
        const std::map<std::string, std::string> after = BackupUids(again);
        ASSERT_EQ(after.size(), before.size());
        for (const auto& [name, uid] : before) {
            if (std::string(serial) == "350000000000001") EXPECT_EQ(after.at(name), uid) << name;
            else EXPECT_EQ(after.at(name).rfind("350000000000002-", 0), 0u) << name << ": " << after.at(name);
        }
    }
}

// A second handset with the same items in the same slots.
TEST(FormatsUids, TwoHandsetsNeverShareAUid) {
    std::map<std::string, std::string> uids[2];
    for (int n = 0; n < 2; ++n) {
        emulator::Handset handset = testing_support::SampleHandset(true);
        handset.serial = "35000000000000" + std::to_string(n + 1);
        HandsetFixture phone(handset);
        ASSERT_EQ(RunAgent({"organiser", "load"}).exitCode, 0);
        TempDir files;
        ASSERT_EQ(RunAgent({"organiser", "export", files.path() + "/o.ics"}).exitCode, 0);
        uids[n] = UidsOf("organiser", files.path() + "/o.ics");
    }
    ASSERT_EQ(uids[0].size(), uids[1].size());
    for (const auto& [name, uid] : uids[0]) {
        EXPECT_NE(uids[1][name], uid) << name;
        EXPECT_EQ(uids[1][name].rfind("350000000000002-", 0), 0u) << uids[1][name];
    }
}

INSTANTIATE_TEST_SUITE_P(Models, FormatsTest, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LongRecord" : "Standard"; });

// A card from another address book: what the contact cannot keep is told with its card, the
// rest imported; a card with nothing a contact holds is skipped.
TEST(VCardImport, WhatACardCannotKeepIsToldAndTheRestImported) {
    HandsetFixture phone(testing_support::SampleHandset(true));
    ASSERT_EQ(RunAgent({"phonebook"}).exitCode, 0);
    TempDir files;
    const std::string file = files.path() + "/outside.VCF";
    std::ofstream(file, std::ios::binary) << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Outside Person\r\nTEL;TYPE=CELL:+111\r\n"
                                             "EMAIL:a@x.example\r\nEMAIL:b@x.example\r\nEMAIL:c@x.example\r\nEND:VCARD\r\n"
                                             "BEGIN:VCARD\r\nVERSION:3.0\r\nEND:VCARD\r\n";
    const AgentRun run = RunAgent({"phonebook", "import", file});
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_NE(run.err.find("card 1"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("c@x.example"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("card 2 skipped: no name"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("imported 1 contact into the PC table; 1 card skipped"), std::string::npos) << run.out;
    const auto rows = ParseJsonLines(RunAgent({"phonebook", "list", "--table", "pc"}).out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["m_strName"], "Outside Person");
    EXPECT_EQ(rows[0]["m_strNumber1"], "+111");
    EXPECT_EQ(rows[0]["m_nNumberType1"], 1);
    EXPECT_EQ(rows[0]["m_strEmail2"], "b@x.example");
}

// A file of another kind than import reads is refused whole, in one line, and nothing is added.
TEST(ImportKinds, AFileOfAnotherKindIsRefusedInOneLine) {
    const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zoe\r\nTEL:0301\r\nEND:VCARD\r\n";
    const std::string calendar = "BEGIN:VCAL\r\n ENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nSUMMARY:Zug\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const struct {
        const char* family;
        const char* file;
        std::string text;
        std::vector<std::string> options;
        const char* error;  // "": read as the format it is, not refused
    } cases[] = {
        {"phonebook", "README", "# Read me\n\nSome words.\n", {},
         "README is not JSON lines (no line of it is a JSON object); phonebook import takes jsonl, vcf"},
        {"phonebook", "events.ics", calendar, {}, "events.ics is an iCalendar file, not JSON lines; phonebook import takes jsonl, vcf"},
        {"organiser", "contacts.vcf", card, {}, "contacts.vcf is a vCard file, not JSON lines; organiser import takes jsonl, ics"},
        {"phonebook", "cards.txt", card, {}, "cards.txt is a vCard file, not JSON lines; phonebook import takes jsonl, vcf (--format vcf reads this one)"},
        {"phonebook", "a.vcf", calendar, {}, "a.vcf is an iCalendar file, not a vCard file; phonebook import takes jsonl, vcf"},
        {"organiser", "notes", "just words\r", {"--format", "ics"},
         "notes is not an iCalendar file (it holds no BEGIN:VCALENDAR); organiser import takes jsonl, ics"},
        {"messages", "-", "[1, 2]\n", {}, "standard input is not JSON lines (no line of it is a JSON object); messages import takes jsonl"},
        // Its own kind: read, even with lines that are refused one by one, or folded openings.
        {"phonebook", "cards.txt", card, {"--format", "vcf"}, ""},
        {"organiser", "events.ics", calendar, {}, ""},
        {"phonebook", "some.jsonl", "junk\n {\"m_strName\":\"A\",\"m_strNumber1\":\"1\"}\n", {}, ""},
        {"phonebook", "empty", "\n\n", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + c.file);
        TempDir data;
        const std::string path = c.file == std::string("-") ? "-" : data.path() + "/" + c.file;
        if (path != "-") std::ofstream(path, std::ios::binary) << c.text;
        std::vector<std::string> args{c.family, "import", path};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const AgentRun run = RunAgent(args, path == "-" ? c.text : "", {{"ZEDUDUZA_DATA", data.path()}});
        if (*c.error) {
            EXPECT_EQ(run.exitCode, 2) << run.err;
            const std::string where = path == "-" ? "" : data.path() + "/";
            EXPECT_EQ(run.err, "zeduduza-agent: " + where + c.error + "\n");
            EXPECT_EQ(run.out, "");
        } else {
            EXPECT_NE(run.exitCode, 2) << run.err;
            EXPECT_EQ(run.err.find(" is not "), std::string::npos) << run.err;
        }
    }
}

TEST(ExportCommandLine, TheFormatComesFromTheOptionOrTheExtension) {
    const struct {
        std::vector<std::string> args;
        const char* error;  // "": accepted (and then told no handset was seen)
    } cases[] = {
        {{"phonebook", "export", "--format", "ics"}, "unknown format 'ics'; export takes jsonl, vcf"},
        {{"organiser", "import", "--format", "vcf", "x"}, "unknown format 'vcf'; import takes jsonl, ics"},
        {{"messages", "import", "x.txt"}, "messages import takes jsonl, not txt"},
        {{"phonebook", "export", "--table", "sim"}, "unknown table 'sim'"},
        {{"phonebook", "export", "--index", "3"}, "take no --index"},
        // restore's own choice of entries to write goes only with WRITE, and only as indexes.
        {{"phonebook", "load", "--mem", "me", "--only", "1"}, "--only goes only with WRITE"},
        {{"messages", "write", "--mem", "me", "--only", "3,0"}, "--only takes indexes from 1 to 65535"},
        // A name whose extension the family does not write is refused; --format still decides.
        {{"organiser", "export", "x.vcf"}, "organiser export writes jsonl, ics; not '.vcf'"},
        {{"phonebook", "export", "x.pdf"}, "phonebook export writes jsonl, vcf; not '.pdf'"},
        {{"messages", "export", "dir/x.ics"}, "messages export writes jsonl, txt; not '.ics'"},
        {{"phonebook", "export", "a.vcf"}, ""},
        {{"phonebook", "export", "a.JSONL"}, ""},
        {{"phonebook", "export", "x.pdf", "--format", "vcf"}, ""},
        {{"phonebook", "export", "my.folder/contacts"}, ""},
        {{"phonebook", "export", ".contacts"}, ""},
        {{"organiser", "export", "--format", "ICS"}, ""},
        {{"messages", "export", "--format", "txt", "-"}, ""},
        {{"messages", "export", "x.TXT"}, ""},
    };
    TempDir data;
    for (const auto& c : cases) {
        const AgentRun run = RunAgent(c.args, "", {{"ZEDUDUZA_DATA", data.path()}});
        if (*c.error) {
            EXPECT_EQ(run.exitCode, 2) << c.args[1] << " " << run.err;
            EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.exitCode, 1) << run.err;
            EXPECT_NE(run.err.find("no handset has been seen yet"), std::string::npos) << run.err;
        }
    }
}

namespace {

// The agent with its standard output on a terminal of the given width; what it printed,
// without the terminal's CRs.
std::string OnTerminal(const std::vector<std::string>& args, unsigned short columns) {
    int master = -1, slave = -1;
    winsize size{};
    size.ws_col = columns;
    size.ws_row = 40;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    const std::string terminal = ::ttyname(slave);
    std::string out;
    {
        testing_support::ChildProcess agent(ZDZ_AGENT_BIN, args, {}, terminal);
        ::close(slave);  // the agent holds the terminal's other side now
        char buffer[4096];
        for (;;) {  // until the agent's end closes the terminal's other side
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
            else if (n < 0 && errno == EINTR) continue;
            else break;
        }
        agent.Wait(std::chrono::seconds(30));
    }
    ::close(master);
    std::string text;
    for (const char c : out)
        if (c != '\r') text += c;
    return text;
}

}  // namespace

TEST(ListTable, APersonSeesATableAScriptGetsJson) {
    HandsetFixture phone(testing_support::SampleHandset(true));
    for (const char* family : {"phonebook", "messages"})
        ASSERT_EQ(RunAgent({family, "load", "--mem", "all"}).exitCode, 0);

    const std::string table = OnTerminal({"phonebook", "list"}, 70);
    std::istringstream lines(table);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 5u) << table;
    EXPECT_EQ(rows[0].rfind("memory  index  name", 0), 0u) << table;
    for (const auto& row : rows) EXPECT_LE(Characters(row), 70u) << row;
    // The numbers give way to the width; a wide terminal shows them whole.
    EXPECT_NE(table.find("Zo\xC3\xAB Adler      +49301234 (work), 0171\xE2\x80\xA6  zoe@example.org\n"), std::string::npos) << table;
    const std::string wide = OnTerminal({"phonebook", "list"}, 120);
    EXPECT_NE(wide.find("Zo\xC3\xAB Adler      +49301234 (work), 0171555 (fax)  zoe@example.org\n"), std::string::npos) << wide;
    // The columns line up under their headings.
    const auto column = rows[0].find("name");
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_NE(rows[i][column], ' ') << rows[i];

    // Messages: the text is what gives way to a narrow terminal, cut where it does not fit.
    const std::string narrow = OnTerminal({"messages", "list"}, 60);
    std::istringstream messageLines(narrow);
    std::size_t count = 0;
    for (std::string line; std::getline(messageLines, line); ++count) EXPECT_LE(Characters(line), 60u) << line;
    EXPECT_GT(count, 10u);
    EXPECT_NE(narrow.find("\xE2\x80\xA6\n"), std::string::npos) << narrow;

    // --json on a terminal, and any output that is not one, keep the JSON lines.
    EXPECT_EQ(ParseJsonLines(OnTerminal({"phonebook", "list", "--json"}, 70)).size(), 4u);
    EXPECT_EQ(ParseJsonLines(RunAgent({"phonebook", "list"}).out).size(), 4u);
    // The hidden --width forces the table where there is no terminal.
    EXPECT_EQ(RunAgent({"phonebook", "list", "--width", "70"}).out, table);
}
