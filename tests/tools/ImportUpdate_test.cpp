// An import of a record whose UID the PC table holds is an edit of that entry: the same index,
// the same UID, the new fields, in the import's one transaction; --as-new adds instead. End to
// end with the emulator, an edited card carries its edit to the handset through a sync.

#include "AgentProcess.h"
#include "support/Handset.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

using testing_support::AgentRun;
using testing_support::HandsetFixture;
using testing_support::ParseJsonLines;
using testing_support::ReadFile;
using testing_support::TempDir;
using nlohmann::json;

namespace {

// A contact's number as the PC table's vCard writes it, up to the number.
const std::string kTel = "TEL;TYPE=VOICE;X-ZEDUDUZA-TYPE=0:";

// The change lines a sync printed.
std::vector<std::string> Changes(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("→", 0) == 0) lines.push_back(line);
    return lines;
}

// The agent on a data directory of the test's own.
class PcTable {
public:
    AgentRun Run(std::vector<std::string> args, const std::string& input = "", const testing_support::EnvChanges& env = {}) const {
        args.insert(args.begin(), {"--data", m_dir.path() + "/data"});
        return testing_support::RunAgent(args, input, env);
    }
    std::vector<json> Rows(const std::string& family) const { return ParseJsonLines(Run({family, "list", "--table", "pc"}).out); }
    std::string File(const std::string& name) const { return m_dir.path() + "/" + name; }
    std::string Data() const { return m_dir.path() + "/data"; }

private:
    TempDir m_dir;
};

// Every "UID:" of a vCard or iCalendar file, in order.
std::vector<std::string> Uids(const std::string& text) {
    std::vector<std::string> uids;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("UID:", 0) == 0) uids.push_back(line.substr(4));
    }
    return uids;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The rows by index.
std::map<int, json> ByIndex(const std::vector<json>& rows) {
    std::map<int, json> out;
    for (const json& r : rows) out[r["m_nIndex"].get<int>()] = r;
    return out;
}

struct FormatCase {
    const char* what;
    const char* family;
    const char* extension;  // the export's format: "vcf", "ics", "jsonl"
    const char* seed;       // JSON lines imported first (the jsonl case's carry their UIDs)
    const char* key;        // the field edited in the file, as list shows it
    const char* before;
    const char* after;
    const char* noun;
};

// The exported file with one field edited; a JSON-lines export carries each entry's UID, which
// the edit keeps.
std::string Edited(const FormatCase& c, const std::string& exported) {
    if (std::string(c.extension) != "jsonl") return Replaced(exported, c.before, c.after);
    std::string out;
    for (json line : ParseJsonLines(exported)) {
        EXPECT_TRUE(line.contains("uid")) << line.dump();
        if (line[c.key] == c.before) line[c.key] = c.after;
        out += line.dump() + "\n";
    }
    return out;
}

// Every "uid" of a JSON-lines file, in order.
std::vector<std::string> LineUids(const std::string& text) {
    std::vector<std::string> uids;
    for (const json& line : ParseJsonLines(text)) uids.push_back(line.value("uid", std::string()));
    return uids;
}

}  // namespace

// Export, one field changed, import: the same index holds the new value, nothing is added, the
// report says updated and every UID stays. --as-new adds the file beside, each with a UID of its own.
TEST(ImportUpdate, AnEditedFileUpdatesItsEntriesInPlace) {
    const FormatCase cases[] = {
        {"vCard", "phonebook", "vcf",
         R"({"m_strName":"Ada","m_strNumber1":"0301111"}
{"m_strName":"Bob","m_strNumber1":"0302222","m_strNumber2":"0171222"}
{"m_strName":"Cem","m_strNumber1":"0303333"}
)",
         "m_strNumber2", "0171222", "0171299", "contacts"},
        {"iCalendar", "organiser", "ics",
         R"({"m_eClass":0,"m_strText":"Zahnarzt","m_dtStart":"2007-05-02T10:00:00","m_dtEnd":"2007-05-02T11:00:00"}
{"m_eClass":2,"m_strText":"Antrag abgeben","m_nTaskParam":3}
{"m_eClass":4,"m_strText":"Notiz eins"}
)",
         "m_strText", "Antrag abgeben", "Antrag morgen abgeben", "items"},
        {"JSON lines", "phonebook", "jsonl",
         R"({"uid":"seed-1","m_nIndex":1,"m_strName":"Ada","m_strNumber1":"0301111"}
{"uid":"seed-2","m_nIndex":2,"m_strName":"Bob","m_strNumber1":"0302222"}
{"uid":"seed-3","m_nIndex":3,"m_strName":"Cem","m_strNumber1":"0303333"}
)",
         "m_strName", "Cem", "Cem Yilmaz", "contacts"},
        {"JSON lines of the organiser", "organiser", "jsonl",
         R"({"uid":"seed-1","m_nIndex":1,"m_eClass":0,"m_strText":"Zahnarzt","m_dtStart":"2007-05-02T10:00:00"}
{"uid":"seed-2","m_nIndex":2,"m_eClass":4,"m_strText":"Notiz eins"}
)",
         "m_strText", "Notiz eins", "Notiz zwei", "items"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.what);
        const PcTable pc;
        ASSERT_EQ(pc.Run({c.family, "import", "-"}, c.seed).exitCode, 0);
        const std::map<int, json> before = ByIndex(pc.Rows(c.family));
        const std::string file = pc.File(std::string("pc.") + c.extension);
        ASSERT_EQ(pc.Run({c.family, "export", "--table", "pc", file}).exitCode, 0);
        const std::string exported = ReadFile(file);
        Write(file, Edited(c, exported));

        const AgentRun update = pc.Run({c.family, "import", file});
        ASSERT_EQ(update.exitCode, 0) << update.err;
        const std::string count = std::to_string(before.size());
        EXPECT_NE(update.out.find("imported " + count + " " + c.noun + " into the PC table: 0 added, " + count + " updated"), std::string::npos)
            << update.out;
        std::map<int, json> expected = before;
        for (auto& [index, row] : expected)
            if (row[c.key] == c.before) row[c.key] = c.after;
        EXPECT_NE(expected, before) << "the edit names no field of the table";
        EXPECT_EQ(ByIndex(pc.Rows(c.family)), expected);
        ASSERT_EQ(pc.Run({c.family, "export", "--table", "pc", file}).exitCode, 0);
        if (std::string(c.extension) != "jsonl") EXPECT_EQ(Uids(ReadFile(file)), Uids(exported));
        else EXPECT_EQ(LineUids(ReadFile(file)), LineUids(exported));

        Write(file, Edited(c, exported));
        const AgentRun added = pc.Run({c.family, "import", "--as-new", file});
        ASSERT_EQ(added.exitCode, 0) << added.err;
        EXPECT_NE(added.out.find("imported " + count + " " + c.noun + " into the PC table\n"), std::string::npos) << added.out;
        const std::vector<json> rows = pc.Rows(c.family);
        EXPECT_EQ(rows.size(), 2 * before.size());
        for (const auto& [index, row] : expected) EXPECT_EQ(ByIndex(rows).at(index), row) << index;
        const std::string cards = pc.File(std::string("again.") + (std::string(c.family) == "organiser" ? "ics" : "vcf"));
        ASSERT_EQ(pc.Run({c.family, "export", "--table", "pc", cards}).exitCode, 0);
        const std::vector<std::string> uids = Uids(ReadFile(cards));
        EXPECT_EQ(uids.size(), rows.size());
        EXPECT_EQ(std::set<std::string>(uids.begin(), uids.end()).size(), uids.size()) << "two entries share a UID";
    }
}

// Only the entry its UID was given to is updated: not one deleted since (its card comes back
// as a new entry), nor another contact put at a deleted entry's index. The later of two cards
// with one UID is the entry's version.
TEST(ImportUpdate, OnlyTheEntryTheUidWasGivenToIsUpdated) {
    const PcTable pc;
    ASSERT_EQ(pc.Run({"phonebook", "import", "-"}, "{\"m_strName\":\"Ada\",\"m_strNumber1\":\"1\"}\n{\"m_strName\":\"Bob\",\"m_strNumber1\":\"2\"}\n").exitCode, 0);
    const std::string file = pc.File("pc.vcf");
    ASSERT_EQ(pc.Run({"phonebook", "export", "--table", "pc", file}).exitCode, 0);
    const std::string cards = ReadFile(file);
    const std::string bob = cards.substr(cards.find("BEGIN:VCARD", cards.find("FN:Ada")));

    // Bob (index 2, the highest) deleted, another contact takes index 2: Bob's card adds.
    ASSERT_EQ(pc.Run({"phonebook", "delete", "--mem", "pc", "--index", "2"}).exitCode, 0);
    ASSERT_EQ(pc.Run({"phonebook", "import", "-"}, "{\"m_strName\":\"Cem\",\"m_strNumber1\":\"3\"}\n").exitCode, 0);
    ASSERT_EQ(ByIndex(pc.Rows("phonebook")).at(2)["m_strName"], "Cem");
    Write(file, bob);
    AgentRun run = pc.Run({"phonebook", "import", file});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("imported 1 contact into the PC table\n"), std::string::npos) << run.out;
    std::map<int, json> rows = ByIndex(pc.Rows("phonebook"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.at(2)["m_strName"], "Cem");
    EXPECT_EQ(rows.at(3)["m_strName"], "Bob");
    ASSERT_EQ(pc.Run({"phonebook", "export", "--table", "pc", pc.File("now.vcf")}).exitCode, 0);
    const std::vector<std::string> now = Uids(ReadFile(pc.File("now.vcf")));
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[2], Uids(bob).front()) << "Bob's card keeps its UID";
    EXPECT_NE(now[1], Uids(bob).front());

    // Ada deleted: her card adds her again (at the index it names, free again).
    ASSERT_EQ(pc.Run({"phonebook", "delete", "--mem", "pc", "--index", "1"}).exitCode, 0);
    Write(file, cards.substr(0, cards.find("BEGIN:VCARD", cards.find("FN:Ada"))));
    run = pc.Run({"phonebook", "import", file});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("imported 1 contact into the PC table\n"), std::string::npos) << run.out;
    rows = ByIndex(pc.Rows("phonebook"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.at(1)["m_strName"], "Ada");

    // Bob twice in one file, edited differently: the later card is his version, and he stays one entry.
    Write(file, Replaced(bob, kTel + "2", kTel + "21") + Replaced(bob, kTel + "2", kTel + "22"));
    run = pc.Run({"phonebook", "import", file});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("imported 2 contacts into the PC table: 0 added, 2 updated"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("card 2: the same UID as card 1; the entry takes this later one"), std::string::npos) << run.err;
    rows = ByIndex(pc.Rows("phonebook"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.at(3)["m_strName"], "Bob");
    EXPECT_EQ(rows.at(3)["m_strNumber1"], "22");
    // In a file new to the table too: the first card adds, the second updates it.
    const std::string fresh = Replaced(Replaced(bob, "FN:Bob", "FN:Dana"), "N:;Bob;;;", "N:;Dana;;;");
    const std::string uid = Uids(fresh).front();
    Write(file, Replaced(fresh, uid, "elsewhere-1") + Replaced(Replaced(fresh, uid, "elsewhere-1"), kTel + "2", kTel + "23"));
    run = pc.Run({"phonebook", "import", file});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("imported 2 contacts into the PC table: 1 added, 1 updated"), std::string::npos) << run.out;
    rows = ByIndex(pc.Rows("phonebook"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.at(4)["m_strName"], "Dana");
    EXPECT_EQ(rows.at(4)["m_strNumber1"], "23");
}

// One import lands whole or not at all, its updates too: a full disk from each write to the PC
// database on leaves every entry as it was, or the import done whole. A refused card leaves its
// own entry as it was and the rest lands.
TEST(ImportUpdate, AFailedImportUpdatesNothing) {
    const std::string seed = "{\"m_strName\":\"Ada\",\"m_strNumber1\":\"1\"}\n{\"m_strName\":\"Bob\",\"m_strNumber1\":\"2\"}\n";
    const std::string added = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:New\r\nTEL:3\r\nEND:VCARD\r\n";
    // A table of Ada and Bob, and its export with both numbers edited and a new card after them.
    const auto seeded = [&](const PcTable& pc, std::string& edited) {
        ASSERT_EQ(pc.Run({"phonebook", "import", "-"}, seed).exitCode, 0);
        ASSERT_EQ(pc.Run({"phonebook", "export", "--table", "pc", pc.File("pc.vcf")}).exitCode, 0);
        edited = Replaced(Replaced(ReadFile(pc.File("pc.vcf")), kTel + "1", kTel + "11"), kTel + "2", kTel + "22");
    };
    std::map<int, json> whole;  // the import done
    std::vector<json> before;
    {
        const PcTable pc;
        std::string edited;
        seeded(pc, edited);
        before = pc.Rows("phonebook");
        Write(pc.File("pc.vcf"), edited + added);
        ASSERT_EQ(pc.Run({"phonebook", "import", pc.File("pc.vcf")}).exitCode, 0);
        whole = ByIndex(pc.Rows("phonebook"));
        ASSERT_EQ(whole.size(), 3u);
        ASSERT_EQ(whole.at(1)["m_strNumber1"], "11");
    }
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";  // the shim comes first
    int rolledBack = 0;
    for (int k = 0; k < 200; ++k) {
        SCOPED_TRACE("the disk full from write " + std::to_string(k));
        const PcTable pc;
        std::string edited;
        seeded(pc, edited);
        Write(pc.File("pc.vcf"), edited + added);
        const std::string mark = pc.File("full");
        const AgentRun run = pc.Run({"phonebook", "import", pc.File("pc.vcf")}, "",
                                    {{"LD_PRELOAD", ZDZ_NOSPACE_LIB}, {"ZDZ_NOSPACE_FILE", "pim.db"}, {"ZDZ_NOSPACE_AFTER", std::to_string(k)},
                                     {"ZDZ_NOSPACE_MARK", mark}, {"ASAN_OPTIONS", asan}});
        if (!std::filesystem::exists(mark)) break;  // it wrote fewer times than that
        const std::vector<json> rows = pc.Rows("phonebook");
        if (run.exitCode == 0) {
            EXPECT_EQ(ByIndex(rows), whole);
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("zeduduza-agent: "), std::string::npos) << run.err;
        EXPECT_EQ(rows, before) << run.err;
        rolledBack += run.err.find("nothing imported") != std::string::npos;
    }
    EXPECT_GT(rolledBack, 0) << "no full disk met the import's transaction";

    // Bob's card refused (a number holding "["): Bob stays as he was, Ada and the new card land.
    const PcTable pc;
    std::string edited;
    seeded(pc, edited);
    Write(pc.File("pc.vcf"), Replaced(edited, kTel + "22", kTel + "2[2") + added);
    const AgentRun refused = pc.Run({"phonebook", "import", pc.File("pc.vcf")});
    EXPECT_EQ(refused.exitCode, 4) << refused.err;
    EXPECT_NE(refused.err.find("card 2 skipped"), std::string::npos) << refused.err;
    EXPECT_NE(refused.out.find("imported 2 contacts into the PC table: 1 added, 1 updated; 1 card skipped"), std::string::npos) << refused.out;
    const std::map<int, json> rows = ByIndex(pc.Rows("phonebook"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.at(1)["m_strNumber1"], "11");
    EXPECT_EQ(rows.at(2), ByIndex(before).at(2));
    EXPECT_EQ(rows.at(3)["m_strName"], "New");
}

// End to end: both memories synced, the PC table exported, a number edited in the card and the
// card imported: the sync carries the edit to the handset as an update, neither side gains a
// contact, and a sync right after sends no write.
TEST(ImportUpdate, AnEditedCardReachesTheHandsetThroughASync) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    const PcTable pc;
    for (const char* memory : {"me", "sm"}) {
        const AgentRun run = pc.Run({"phonebook", "sync", "--mem", memory});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    const std::size_t handsetMe = phone.server().Snapshot<emulator::PhonebookState>().me.contacts.size();
    const std::size_t handsetSm = phone.server().Snapshot<emulator::PhonebookState>().sm.contacts.size();
    const std::map<int, json> before = ByIndex(pc.Rows("phonebook"));
    const std::string file = pc.File("contacts.vcf");
    ASSERT_EQ(pc.Run({"phonebook", "export", "--table", "pc", file}).exitCode, 0);
    Write(file, Replaced(ReadFile(file), "0171555", "0171559"));
    const AgentRun import = pc.Run({"phonebook", "import", file});
    ASSERT_EQ(import.exitCode, 0) << import.err;
    EXPECT_NE(import.out.find(": 0 added, " + std::to_string(before.size()) + " updated"), std::string::npos) << import.out;

    const AgentRun sync = pc.Run({"phonebook", "sync", "--mem", "me"});
    ASSERT_EQ(sync.exitCode, 0) << sync.err;
    EXPECT_EQ(Changes(sync.out), std::vector<std::string>{"→ handset  update  Zoë Adler: number 2 0171555 → 0171559"}) << sync.out;
    const emulator::PhonebookState after = phone.server().Snapshot<emulator::PhonebookState>();
    EXPECT_EQ(after.me.contacts.size(), handsetMe);
    EXPECT_EQ(after.sm.contacts.size(), handsetSm);
    EXPECT_EQ(std::count_if(after.me.contacts.begin(), after.me.contacts.end(), [](const auto& c) { return c.second.name == "Zoë Adler"; }), 1);
    EXPECT_TRUE(std::any_of(after.me.contacts.begin(), after.me.contacts.end(),
                            [](const auto& c) { return c.second.name == "Zoë Adler" && c.second.numbers[1] == "0171559"; }));
    std::map<int, json> expected = before;
    for (auto& [index, row] : expected)
        if (row["m_strNumber2"] == "0171555") row["m_strNumber2"] = "0171559";
    EXPECT_EQ(ByIndex(pc.Rows("phonebook")), expected);

    const int sent = phone.server().CommandCount();
    const AgentRun again = pc.Run({"phonebook", "sync", "--mem", "me"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Changes(again.out), std::vector<std::string>{}) << again.out;
    const auto commands = phone.server().Commands();
    for (std::size_t i = static_cast<std::size_t>(sent); i < commands.size(); ++i) EXPECT_EQ(commands[i].find("W="), std::string::npos) << commands[i];
}

// A restore imports a backup beside the PC table's entries: a backed-up card whose UID names
// an entry the PC has edited since adds a contact and leaves the PC's version as it is.
TEST(ImportUpdate, ARestoreNeverReplacesAnEntryOfThePcTable) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    const PcTable pc;
    ASSERT_EQ(pc.Run({"phonebook", "sync", "--mem", "me"}).exitCode, 0);
    const std::string file = pc.File("contacts.vcf");
    ASSERT_EQ(pc.Run({"phonebook", "export", "--table", "pc", file}).exitCode, 0);  // the PC's UIDs, which the backup's cards take
    const AgentRun backup = pc.Run({"backup", pc.File("backups")});
    ASSERT_EQ(backup.exitCode, 0) << backup.err;
    const std::string backedUp = ReadFile(std::filesystem::directory_iterator(pc.File("backups"))->path().string() + "/contacts.vcf");
    const std::string zoe = Uids(ReadFile(file)).front();
    ASSERT_NE(backedUp.find("UID:" + zoe), std::string::npos) << "the backup names Zoë as the PC table does";
    Write(file, Replaced(ReadFile(file), "0171555", "0171559"));
    ASSERT_EQ(pc.Run({"phonebook", "import", file}).exitCode, 0);
    const std::map<int, json> edited = ByIndex(pc.Rows("phonebook"));

    const AgentRun restore = pc.Run({"restore", pc.File("backups")});
    ASSERT_EQ(restore.exitCode, 0) << restore.err;
    const std::map<int, json> rows = ByIndex(pc.Rows("phonebook"));
    for (const auto& [index, row] : edited) EXPECT_EQ(rows.at(index), row) << index;
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.second["m_strNumber2"] == "0171555"; }), 1);
}
