// The organiser agent end to end, run as a child process against the emulator on a pty, for
// both model families: LOAD of every kind, items imported, written and loaded back, MODIFY,
// the deletes, a full day and a full kind, and the free-slot answers of handset and table.

#include "AgentProcess.h"
#include "OrganiserFamily.h"
#include "app/BaseApp.h"
#include "organiser/OrgItem.h"
#include "support/Handset.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

using testing_support::AgentRun;
using testing_support::HandsetFixture;
using testing_support::ParseJsonLines;
using testing_support::RunAgent;
using nlohmann::json;

namespace {

// Copies the rows whose m_eClass is one of the given classes, in their original order. Each row
// must hold an integer m_eClass, because get<int>() throws on a value of another type.
std::vector<json> OfClass(const std::vector<json>& rows, std::initializer_list<int> classes) {
    std::vector<json> out;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(out), [&](const json& r) {
        return std::find(classes.begin(), classes.end(), r["m_eClass"].get<int>()) != classes.end();
    });
    return out;
}

// Finds a row by class and slot together, since a slot number alone is ambiguous: slot 0 is used
// by the schedule, the countdowns, the to-dos and the memos at once. The result points into the
// caller's vector, so that vector must outlive it, which is why most tests keep List() in a local
// first. Without a match the result is null.
const json* AtSlot(const std::vector<json>& rows, int cls, int slot) {
    for (const auto& r : rows)
        if (r["m_eClass"] == cls && r["m_nIndex"] == slot) return &r;
    return nullptr;
}

// Emptying touches only the organiser's items; the rest of the sample handset stays in place, so
// both variants still answer as the same model.
emulator::Handset Sample(bool longRecord, bool withOrganiser = true) {
    emulator::Handset h = testing_support::SampleHandset(longRecord);
    if (!withOrganiser) emulator::Organiser(h).items.clear();
    return h;
}

// The bool parameter chooses the model family, true for the long record, and each test body runs
// once for either. gtest builds a new fixture for each run, so what one test writes or deletes on
// the handset does not reach the next.
class OrgAgentTest : public testing::TestWithParam<bool> {
protected:
    // The default argument lets gtest construct the fixture without arguments; the derived fixture
    // passes false. GetParam() may already be used here, as gtest sets the parameter before it
    // constructs the object.
    explicit OrgAgentTest(bool withOrganiser = true) : phone(Sample(GetParam(), withOrganiser)) {}

    // Puts the subcommand in front of the arguments and starts one agent process. Successive calls
    // share nothing in memory, only what the handset and the stored tables keep. The input text
    // serves MODIFY when no item file is named.
    static AgentRun Org(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), "organiser");
        return RunAgent(args, input);
    }
    static std::vector<json> List(const char* table = "mirror") { return testing_support::ListRows("organiser", table); }
    static void Import(const std::string& lines) { testing_support::ImportLines("organiser", lines); }
    // Reads the emulator's own state, keyed by slot, rather than the agent's tables, so a test can
    // tell what reached the handset from what the agent merely recorded. The map is a copy of one
    // moment; ask again after each agent run.
    std::map<int, emulator::Json> Items(const char* kind) {
        return phone.server().Snapshot<emulator::OrganiserState>().items[kind];
    }
    static bool LongRecord() { return GetParam(); }

    HandsetFixture phone;
};

// The agent on a handset whose organiser starts empty.
class OrgAgentEmptyTest : public OrgAgentTest {
protected:
    OrgAgentEmptyTest() : OrgAgentTest(false) {}
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with a handset
    // the agent has not seen.
    void SetUp() override {
        const AgentRun seen = Org({});  // list and import need a handset seen once
        ASSERT_EQ(seen.exitCode, 0) << seen.err;
    }
};

}  // namespace

// Loads the whole organiser and checks the mirror field by field, then loads one kind again to see
// that the other kinds survive and how many commands it took.
TEST_P(OrgAgentTest, LoadReadsEveryKindInBothForms) {
    const AgentRun run = Org({"/OP:LOAD"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Anniversaries are stored in schedule slots, so the long-record count of 4 includes the 2 in
    // brackets.
    EXPECT_NE(run.out.find(LongRecord() ? "loaded 4 schedule entries (2 anniversaries) of 200 slots"
                                        : "loaded 3 schedule entries of 20 slots"),
              std::string::npos) << run.out;
    EXPECT_NE(run.out.find("loaded 2 memos of 10 slots"), std::string::npos) << run.out;
    const auto rows = List();
    // The long-record sample gives 4 schedule rows, 2 memos and 3 rows of countdowns and to-dos, 9
    // in all; the standard one has a schedule entry less, hence 8.
    ASSERT_EQ(rows.size(), LongRecord() ? 9u : 8u);

    const json* lunch = AtSlot(rows, ORG_SCHEDULE, 0);
    ASSERT_NE(lunch, nullptr);
    EXPECT_EQ((*lunch)["m_strText"], "Mittagessen mit Zoë");
    EXPECT_EQ((*lunch)["m_dtStart"], "2007-03-05T12:30:00");
    EXPECT_EQ((*lunch)["m_dtEnd"], "2007-03-05T13:30:00");
    // The same half-hour alarm arrives under different codes: a long-record handset sends 3, which
    // becomes 9 in the table, while a standard one sends 30, which becomes 5. The expectations
    // have to follow the family's own coding.
    if (LongRecord()) {
        EXPECT_EQ((*lunch)["m_nAlarm"], 9);
        EXPECT_EQ((*lunch)["m_dtAlarm"], "2007-03-05T12:00:00");
        EXPECT_EQ((*lunch)["m_nRepeat"], 1);
        // An anniversary keeps its schedule slot number but gets its own class, and its repeat
        // code is translated by that class: handset 1 becomes 5 here, and handset 2 becomes 4 in
        // slot 3.
        const json* wedding = AtSlot(rows, ORG_ANNIVERSARY, 2);
        ASSERT_NE(wedding, nullptr);
        EXPECT_EQ((*wedding)["m_strText"], "Hochzeitstag Åsa & Jürgen");
        EXPECT_EQ((*wedding)["m_nRepeat"], 5);
        EXPECT_EQ((*wedding)["m_nAlarm"], 8);
        EXPECT_EQ((*AtSlot(rows, ORG_ANNIVERSARY, 3))["m_nRepeat"], 4);
        EXPECT_EQ((*AtSlot(rows, ORG_COUNTDOWN, 0))["m_dtEnd"], "2007-12-26T00:00:00");
    } else {
        EXPECT_EQ((*lunch)["m_nAlarm"], 5);
        EXPECT_EQ((*lunch)["m_strCategory"], "Personal");
        EXPECT_EQ((*lunch)["m_strContact"], "1");
        const json* client = AtSlot(rows, ORG_SCHEDULE, 1);
        // Code 11 comes from handset code 1 and goes with a separately given alarm time, here
        // 08:15.
        EXPECT_EQ((*client)["m_nAlarm"], 11);
        EXPECT_EQ((*client)["m_dtAlarm"], "2007-03-06T08:15:00");
        EXPECT_EQ((*client)["m_strCategory"], "Business");
        EXPECT_EQ((*AtSlot(rows, ORG_COUNTDOWN, 0))["m_dtEnd"], "2007-12-24T00:00:00");
    }
    EXPECT_EQ((*AtSlot(rows, ORG_COUNTDOWN, 0))["m_strText"], "Weihnachten in Åre");
    const json* tax = AtSlot(rows, ORG_TASK, 0);
    EXPECT_EQ((*tax)["m_nTaskParam"], 1);
    // To-dos have a coding of their own, the same for both families: handset code 2 becomes 11.
    EXPECT_EQ((*tax)["m_nAlarm"], 11);
    EXPECT_EQ((*tax)["m_dtStart"], "2007-03-31T00:00:00");
    EXPECT_EQ((*AtSlot(rows, ORG_MEMO, 0))["m_strText"], "Einkauf: Brot, Käse, Äpfel");

    // One kind alone replaces that kind's rows and keeps the others'.
    const int before = phone.server().CommandCount();
    const AgentRun memos = Org({"load", "--kind", "memo"});
    ASSERT_EQ(memos.exitCode, 0) << memos.err;
    // The memo rows are replaced by the same number of rows, so neither a duplicate nor a loss in
    // another kind would keep this size.
    EXPECT_EQ(List().size(), rows.size());
    const auto commands = phone.server().Commands();
    // Counting starts at the command count taken before this run, so the reads of the first LOAD
    // are left out. rfind with position 0 is a prefix test.
    const auto reads = std::count_if(commands.begin() + before, commands.end(),
                                     [](const std::string& c) { return c.rfind("AT#PIMMR=", 0) == 0; });
    EXPECT_EQ(reads, 10);  // one read per slot, no second read of a slot that answered
}

// Sends items all the way round: import fills the PC table, WRITE carries them to the handset,
// LOAD brings them back into the mirror, and the mirror is compared with what was imported.
TEST_P(OrgAgentEmptyTest, ImportWriteThenLoadGivesTheSameItems) {
    // The codes must be ones the family can carry both ways, or the comparison fails: alarm 9 goes
    // out as 3 and returns as 9 on a long record, but a standard schedule would write it as 0. A
    // standard countdown carries a single date, so its start and end are equal here. Commas,
    // quotation marks and non-ASCII letters test the quoting and encoding of the text.
    std::vector<json> items = {
        {{"m_eClass", ORG_SCHEDULE}, {"m_strText", "Zahnarzt, Dr. Öztürk"}, {"m_dtStart", "2007-05-02T10:00:00"},
         {"m_dtEnd", "2007-05-02T11:00:00"}, {"m_dtAlarm", "2007-05-02T09:30:00"}, {"m_nAlarm", LongRecord() ? 9 : 11}},
        {{"m_eClass", ORG_COUNTDOWN}, {"m_strText", "Sommerferien ☀"}, {"m_dtStart", "2007-07-01T00:00:00"},
         {"m_dtEnd", LongRecord() ? "2007-07-14T00:00:00" : "2007-07-01T00:00:00"}, {"m_nAlarm", LongRecord() ? 10 : 1}},
        {{"m_eClass", ORG_TASK}, {"m_strText", "Antrag \"A\" abgeben"}, {"m_nTaskParam", 3},
         {"m_dtStart", "2007-06-30T00:00:00"}, {"m_dtEnd", "2007-06-30T00:00:00"}, {"m_nAlarm", 11}},
        {{"m_eClass", ORG_MEMO}, {"m_strText", "Passwort-Hinweis: Katze, 2 Mal"}},
    };
    // Category and contact travel with standard handsets; repetitions and anniversaries with long-record ones.
    if (!LongRecord()) {
        items[0]["m_strCategory"] = "Business";
        items[0]["m_strContact"] = "12";
    }
    if (LongRecord())
        items.push_back({{"m_eClass", ORG_ANNIVERSARY}, {"m_strText", "Jahrestag"}, {"m_dtStart", "2007-08-01T00:00:00"},
                         {"m_dtEnd", "2007-08-01T23:59:00"}, {"m_dtAlarm", "2007-07-31T20:00:00"}, {"m_nAlarm", 8},
                         {"m_nRepeat", 5}, {"m_dtRepeatEnd", "2030-12-31T00:00:00"}});
    std::string lines;
    for (const auto& i : items) lines += i.dump() + "\n";
    Import(lines);
    const AgentRun write = Org({"/OP:WRITE"});
    ASSERT_EQ(write.exitCode, 0) << write.err;
    EXPECT_NE(write.out.find("wrote " + std::to_string(items.size()) + " items"), std::string::npos) << write.out;
    // The anniversary takes a schedule slot too, so the long-record handset holds two entries
    // there and the standard one holds one.
    EXPECT_EQ(Items("schedule").size(), LongRecord() ? 2u : 1u);

    const AgentRun load = Org({"load"});
    ASSERT_EQ(load.exitCode, 0) << load.err;
    const auto rows = List();
    ASSERT_EQ(rows.size(), items.size());
    for (const auto& item : items) {
        const int cls = item["m_eClass"];
        // The list has just one item of each class, so the class is enough to find the row again;
        // the slot was chosen by WRITE and is not known here.
        const auto same = OfClass(rows, {cls});
        ASSERT_EQ(same.size(), 1u) << item.dump();
        // Only the imported fields are compared. A loaded row may hold further fields, such as a
        // memo's date, without failing.
        for (const auto& [key, value] : item.items()) {
            // The memo's own date is not sent: the handset keeps the moment of writing.
            EXPECT_EQ(same[0][key], value) << key << " of " << item.dump();
        }
    }
}

// Changes an entry that is already in the mirror, then tries an unreadable item and an empty slot,
// neither of which may alter the handset.
TEST_P(OrgAgentTest, ModifyKeepsTheContactAndTheAlarmTime) {
    ASSERT_EQ(Org({"load"}).exitCode, 0);
    // The row is copied out within this statement because the vector returned by List() is gone at
    // its end.
    json changed = *AtSlot(List(), ORG_SCHEDULE, 1);
    changed["m_strText"] = "Kundentermin verlegt";
    // A contact travels only with the standard record, so the long-record case expects an empty
    // one back.
    changed["m_strContact"] = LongRecord() ? "" : "42";
    // The alarm time is a field of its own, so the new 07:45 has to come back as given and not be
    // worked out again from the code.
    changed["m_nAlarm"] = LongRecord() ? 9 : 11;
    changed["m_dtAlarm"] = "2007-03-06T07:45:00";
    const AgentRun run = Org({"/OP:MODIFY", "--kind", "schedule", "--index", "1"}, changed.dump() + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Items("schedule").at(1)["text"], "Kundentermin verlegt");

    // No LOAD runs in between, so MODIFY itself must have brought the mirror up to date.
    const auto rows = List();
    const json* row = AtSlot(rows, ORG_SCHEDULE, 1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ((*row)["m_strText"], "Kundentermin verlegt");
    EXPECT_EQ((*row)["m_strContact"], changed["m_strContact"]);
    EXPECT_EQ((*row)["m_dtAlarm"], "2007-03-06T07:45:00");

    // A number no double holds is told on one line and changes nothing; it never aborts the agent.
    json overflow = changed;
    overflow["m_strText"] = "nicht geschrieben";
    std::string line = overflow.dump();
    // The field is inserted as text because a json value could not hold 1e400. Position size() - 1
    // is that of the closing brace, so {"a":1} would become {"a":1,"m_nMelody":1e400}.
    line.insert(line.size() - 1, R"(,"m_nMelody":1e400)");
    const AgentRun refused = Org({"modify", "--kind", "schedule", "--index", "1"}, line + "\n");
    EXPECT_GT(refused.exitCode, 0) << refused.err;  // -1: it did not exit
    // Drops the first line. Without any line break find gives npos, and npos + 1 wraps to 0, so
    // the whole text is kept and checked.
    const std::string told = refused.err.substr(refused.err.find('\n') + 1);  // after "connecting to ..."
    EXPECT_EQ(told.rfind("zeduduza-agent: ", 0), 0u) << refused.err;
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << refused.err;
    EXPECT_EQ(Items("schedule").at(1)["text"], "Kundentermin verlegt");

    // The task form from a file; an empty slot is not modified.
    const std::string file = phone.dataDir() + "/item.json";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // agent opens it.
    std::ofstream(file) << changed.dump() << "\n";
    // Slot 7 lies within the range of both families, so the refusal comes from the slot being
    // empty and not from its number.
    const AgentRun empty = Org({"modify", "--kind", "schedule", "--index", "7", file});
    EXPECT_EQ(empty.exitCode, 3);
    EXPECT_NE(empty.err.find("slot 7 of the schedule holds nothing"), std::string::npos) << empty.err;
    EXPECT_EQ(Items("schedule").count(7), 0u);
}

// Goes from one slot to one kind to the whole organiser, checking handset and mirror after each
// step. LOAD comes first so that the mirror has rows to lose.
TEST_P(OrgAgentTest, DeleteAndDeleteAll) {
    ASSERT_EQ(Org({"load"}).exitCode, 0);
    const AgentRun one = Org({"/OP:DELETE", "--kind", "memo", "--index", "3"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(Items("memo").count(3), 0u);
    EXPECT_EQ(AtSlot(List(), ORG_MEMO, 3), nullptr);  // compared, not used
    // Deleting an empty slot is reported with exit code 3, not passed over as already done.
    const AgentRun again = Org({"delete", "--kind", "memo", "--index", "3"});
    EXPECT_EQ(again.exitCode, 3);
    EXPECT_NE(again.err.find("holds nothing"), std::string::npos) << again.err;

    const AgentRun todo = Org({"deleteall", "--kind", "todo"});
    ASSERT_EQ(todo.exitCode, 0) << todo.err;
    EXPECT_TRUE(Items("todo").empty());
    EXPECT_TRUE(OfClass(List(), {ORG_TASK}).empty());
    // The memo in slot 0 is still there, which shows that --kind kept the deletion to the to-dos.
    EXPECT_FALSE(OfClass(List(), {ORG_MEMO}).empty());

    // Without --kind the deletion covers the four kinds together, anniversaries included, as they
    // sit in the schedule.
    const AgentRun all = Org({"/OP:DELETEALL"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    for (const char* kind : {"schedule", "countdown", "todo", "memo"}) EXPECT_TRUE(Items(kind).empty()) << kind;
    EXPECT_TRUE(List().empty());
}

// Offers 21 items, more than either family takes. A long record takes 10 schedule entries and 10
// memos, so 20 are written and 1 is not; a standard handset takes 9 and 10, so 19 are written and
// 2 are not. A refused item does not end the run, but it does make the exit code 3.
TEST_P(OrgAgentEmptyTest, AFullDayAndAFullKind) {
    std::string lines;
    for (int i = 0; i < 10; ++i)  // ten on one day: a standard handset takes nine
        lines += json{{"m_eClass", ORG_SCHEDULE}, {"m_strText", "Termin " + std::to_string(i)},
                      {"m_dtStart", "2007-05-01T0" + std::to_string(i) + ":00:00"}}.dump() + "\n";
    for (int i = 0; i < 11; ++i)  // eleven memos: the handset has ten slots
        lines += json{{"m_eClass", ORG_MEMO}, {"m_strText", "Notiz " + std::to_string(i)}}.dump() + "\n";
    Import(lines);
    const AgentRun run = Org({"write"});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find("\"Notiz 10\" not written: the memo list is full"), std::string::npos) << run.err;
    EXPECT_EQ(Items("memo").size(), 10u);
    if (LongRecord()) {
        EXPECT_EQ(Items("schedule").size(), 10u);
        EXPECT_NE(run.out.find("wrote 20 items, 1 not written"), std::string::npos) << run.out;
    } else {
        EXPECT_NE(run.err.find("\"Termin 9\" not written: its day already holds 9 schedule entries"), std::string::npos) << run.err;
        EXPECT_EQ(Items("schedule").size(), 9u);
        EXPECT_NE(run.out.find("wrote 19 items, 2 not written"), std::string::npos) << run.out;
    }
}

// Makes a LOAD fail halfway and checks that the rows of the previous one are still there.
TEST_P(OrgAgentTest, ARefusedReadLeavesTheMirrorAsItWas) {
    ASSERT_EQ(Org({"load"}).exitCode, 0);
    const auto before = List();
    emulator::Faults faults;
    // Picks the second memo read to fail. Slots are read from 0 upward, so that is slot 1, the one
    // the message names. The fault is set only after the first LOAD, which has to succeed to give
    // the mirror its content.
    ASSERT_TRUE(emulator::Nth::Parse("AT#PIMMR=:2", faults.failAt));
    faults.failCme = 515;
    phone.server().SetFaults(faults);
    const AgentRun run = Org({"load"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("the handset refused the read of slot 1 of the memo list; the mirror is left as it was"), std::string::npos)
        << run.err;
    // Compares all rows and not just the memos, so a kind that was read without trouble must not
    // be stored either.
    EXPECT_EQ(List(), before);
}

// Deletes rows of the PC table by kind and index, then all at once, in both command forms.
TEST_P(OrgAgentEmptyTest, DeletesFromThePcTable) {
    Import(json{{"m_eClass", ORG_MEMO}, {"m_strText", "a"}}.dump() + "\n" +
           json{{"m_eClass", ORG_TASK}, {"m_strText", "b"}}.dump() + "\n");
    const auto rows = List("pc");
    ASSERT_EQ(rows.size(), 2u);
    // The index was given out by the import, so it is looked up and not assumed.
    const std::string memo = std::to_string(OfClass(rows, {ORG_MEMO})[0]["m_nIndex"].get<int>());
    // The index exists but belongs to a memo, so asking for it as a to-do must fail and leave the
    // row for the next deletion to find.
    const AgentRun wrongKind = Org({"delete", "--mem", "pc", "--kind", "todo", "--index", memo});
    EXPECT_EQ(wrongKind.exitCode, 3) << wrongKind.err;
    ASSERT_EQ(Org({"/OP:DELETE", "/MEM:PC", "--kind", "memo", "--index", memo}).exitCode, 0);
    EXPECT_TRUE(OfClass(List("pc"), {ORG_MEMO}).empty());
    ASSERT_EQ(Org({"delete", "--mem", "pc", "--all"}).exitCode, 0);
    EXPECT_TRUE(List("pc").empty());
    EXPECT_TRUE(Items("memo").empty());  // the handset is not touched
}

TEST_P(OrgAgentTest, FreeSlotsOfTheHandsetAndOfTheTableAgree) {
    ASSERT_EQ(Org({"load"}).exitCode, 0);
    // Unlike the agent runs, the library works here inside the test process, so the current phone
    // is reset before the app starts.
    CurrentPhone().Reset();
    CBaseApp app;
    app.m_eEditorType = EDITOR_ORGANISER;
    app.m_strCmdLine = L"/OP:WRITE";
    ASSERT_NE(app.InitInstance(), 0);
    struct Case {
        OrgClass cls;
        int standard, longRecord;
    };
    // The answer is the first gap, not the number of entries: memos in slots 0 and 3 leave slot 1
    // free, and the three standard schedule entries still leave slot 2. The long record fills
    // slots 0 to 3, two of them with anniversaries, so 4 comes next.
    const Case cases[] = {{ORG_SCHEDULE, 2, 4}, {ORG_COUNTDOWN, 1, 1}, {ORG_TASK, 1, 1}, {ORG_MEMO, 1, 1}};
    for (const auto& c : cases) {
        const int expected = LongRecord() ? c.longRecord : c.standard;
        // One call answers from the handset and the other from the table. They can agree only
        // because the LOAD above brought the table level with the handset.
        EXPECT_EQ(app.GetFreeIndex(c.cls), expected) << c.cls;
        EXPECT_EQ(app.GetOrgFreeIndex(c.cls), expected) << c.cls;
    }
    CArray<int, int&> memos;
    ASSERT_TRUE(app.ReadOrgInfo(memos, PIM_OP_MEMO));
    ASSERT_EQ(memos.GetSize(), 2);
    // The array holds slot numbers, so the second memo appears as 3 and not as 1.
    EXPECT_EQ(memos[1], 3);
    app.ExitInstance();
}

INSTANTIATE_TEST_SUITE_P(Organiser, OrgAgentTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "LongRecord" : "Standard"; });
// A derived fixture is a suite of its own to gtest; without this line its tests would not run for
// either family.
INSTANTIATE_TEST_SUITE_P(Organiser, OrgAgentEmptyTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "LongRecord" : "Standard"; });

// No emulator is started, so these refusals have to come from the command line alone. They exit
// with 2, whereas work the agent could not carry out exits with 3.
TEST(OrgAgentCommandLine, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Slash and word forms are mixed on purpose of coverage, and each entry breaks one rule, so
    // the expected fragment names the rule that was hit.
    const Case cases[] = {
        {{"organiser", "/OP:MODIFY", "--index", "1"}, "MODIFY needs --kind schedule, countdown, todo or memo"},
        {{"organiser", "modify", "--kind", "memo"}, "MODIFY needs --index N"},
        {{"organiser", "delete", "--kind", "memo"}, "DELETE needs --index N"},
        {{"organiser", "/OP:DELETE", "--index", "2"}, "DELETE needs --kind"},
        {{"organiser", "load", "--kind", "alarm"}, "unknown kind 'alarm'"},
        {{"organiser", "/OP:WRITE", "--kind", "memo"}, "--kind does not go with WRITE"},
        {{"organiser", "/OP:LOAD", "--index", "2"}, "--index goes only with DELETE and MODIFY"},
        {{"organiser", "/OP:LOAD", "--input", "x.json"}, "an item file goes only with MODIFY"},
        {{"organiser", "/OP:LOAD", "/MEM:SM"}, "LOAD takes no memory"},
        {{"organiser", "/OP:DELETE", "/MEM:SM", "--kind", "memo", "--index", "1"}, "DELETE works on ME or PC, not SM"},
        {{"organiser", "/OP:SEND"}, "does not do SEND"},
    };
    for (const auto& c : cases) {
        const AgentRun run = RunAgent(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.says << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.says << "\n" << run.err;
    }
}
