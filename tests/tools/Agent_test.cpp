// The agent end to end, run as a child process against the emulator on a pty: the command
// line's two forms, the phonebook tasks, list and import, and what happens before a handset
// was ever seen.

#include "AgentProcess.h"
#include "Family.h"
#include "Tasks.h"
#include "support/Handset.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

using testing_support::AgentRun;
using testing_support::HandsetFixture;
using testing_support::ParseJsonLines;
using testing_support::RunAgent;
using testing_support::TempDir;
using nlohmann::json;

namespace {

// JSON lines as list prints them: an export's lines less the "uid" each ends with.
std::string WithoutUids(const std::string& lines) {
    std::string out;
    std::size_t at = 0;
    // Each turn takes one line without its newline; at then moves past that newline.
    for (std::size_t end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = lines.substr(at, end - at);
        // The last ,"uid":" of the line is searched for, since the key comes at its end:
        // {"a":1,"uid":"x"} is cut before the comma and closed again as {"a":1}. A line without a
        // uid passes unchanged.
        if (const auto uid = line.rfind(",\"uid\":\""); uid != std::string::npos && line.back() == '}') line = line.substr(0, uid) + "}";
        out += line + "\n";
    }
    // Text after the last newline is kept, so an export that lacks its final newline does not
    // compare equal to a list that has it.
    return out + lines.substr(at);
}

// The rows keep their order, so a caller may rely on the order list printed them in.
std::vector<json> OfMemory(const std::vector<json>& rows, const char* memory) {
    std::vector<json> out;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(out), [&](const json& r) { return r["memory"] == memory; });
    return out;
}

// The first row with the name, as a pointer into rows: the vector must outlive it, so callers keep
// the list in a variable first. Null when no row matches, which the tests assert against before
// they read a field.
const json* Named(const std::vector<json>& rows, const char* name) {
    for (const auto& r : rows)
        if (r["m_strName"] == name) return &r;
    return nullptr;
}

bool IsEmptyDirectory(const std::string& path) {
    // A path that does not exist gives false, not an error, because is_directory is asked first.
    return std::filesystem::is_directory(path) && std::filesystem::is_empty(path);
}

// Counts the entries whose name begins with "phone-". The directory must exist, since the iterator
// throws otherwise.
std::size_t MirrorFiles(const std::string& dir) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        n += e.path().filename().string().rfind("phone-", 0) == 0;
    return n;
}

// The agent on one of the sample handsets.
class AgentTest : public testing::TestWithParam<bool> {
protected:
    // The test parameter picks the sample handset: true is the long-record model, which also keeps
    // number types, false the standard one.
    AgentTest() : phone(testing_support::SampleHandset(GetParam())) {}

    // The arguments after the family name, in either form: "load --mem me" or "/OP:LOAD /MEM:ME".
    static AgentRun Phonebook(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), "phonebook");
        return RunAgent(args, input);
    }
    // The rows of the mirror unless another table is named; the PC table must be asked for as
    // "pc".
    static std::vector<json> List(const char* table = "mirror") { return testing_support::ListRows("phonebook", table); }
    static void Import(const std::string& lines) { testing_support::ImportLines("phonebook", lines); }
    // list and import need a handset seen once: start-up alone remembers it.
    static void SeeHandset() {
        // A family with no task runs the start-up and nothing else, so the mirror gets no rows
        // from it.
        const AgentRun run = RunAgent({"phonebook"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    // One handset for each test, so what one test writes or deletes is not seen by the next.
    HandsetFixture phone;
};

// The cases of one family, and their lines as one import's input.
template <class Case, std::size_t N>
std::pair<std::vector<const Case*>, std::string> FamilyLines(const Case (&cases)[N], const std::string& family) {
    // The pointers and the input are filled in step: the case at position i of the first is line i
    // + 1 of the second, which is how the tests work out the line number a report must name. The
    // pointers go into the caller's array, which has to outlive them.
    std::pair<std::vector<const Case*>, std::string> out;
    for (const auto& c : cases)
        if (c.family == family) {
            out.first.push_back(&c);
            out.second += c.line + "\n";
        }
    return out;
}

}  // namespace

TEST_P(AgentTest, LoadReadsBothMemoriesIntoTheMirror) {
    const AgentRun run = Phonebook({"load", "--mem", "all"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The port is named on standard error, so standard output carries only results.
    EXPECT_NE(run.err.find("connecting to " + phone.server().SlavePath()), std::string::npos) << run.err;

    const auto rows = List();
    const auto me = OfMemory(rows, "ME");
    ASSERT_EQ(me.size(), 2u);
    const json* zoe = Named(me, "Zo\xC3\xAB Adler");
    ASSERT_NE(zoe, nullptr);
    EXPECT_EQ((*zoe)["m_strNumber1"], "+49301234");
    EXPECT_EQ((*zoe)["m_strNumber2"], "0171555");
    EXPECT_EQ((*zoe)["m_strEmail2"], "z@work.example");
    // The handset's type numbers are not the PC's: here 2 is shown as 3 and 3 as 5. The standard
    // model is left out of this check.
    if (GetParam()) {  // long-record: the handset's types 2 and 3, shown in the PC coding
        EXPECT_EQ((*zoe)["m_nNumberType1"], 3);
        EXPECT_EQ((*zoe)["m_nNumberType2"], 5);
    }
    const json* jurgen = Named(me, "J\xC3\xBCrgen Brandt");
    ASSERT_NE(jurgen, nullptr);
    // The index is the mirror's own number for the row and not the handset's location: this
    // contact is stored at location 4, and the delete test reaches it as index 7.
    EXPECT_EQ((*jurgen)["m_nIndex"], 7);
    EXPECT_EQ((*jurgen)["m_strNumber3"], "0309876");
    EXPECT_EQ(OfMemory(rows, "SM").size(), 2u);
    EXPECT_EQ(rows.size(), 4u);

    // Reading stops once the memory has given all it holds.
    const auto commands = phone.server().Commands();
    // The handset memory's last contact is at location 4, so a read of location 5 would mean that
    // the load went on after it had found both contacts.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "AT#PBOKR=5"), 0);

    // A second LOAD of one memory replaces that memory's rows only.
    ASSERT_EQ(Phonebook({"/OP:LOAD", "/MEM:ME"}).exitCode, 0);
    // Still two rows: the second load neither added the contacts again nor touched the SIM's rows.
    EXPECT_EQ(OfMemory(List(), "ME").size(), 2u);
    EXPECT_EQ(OfMemory(List(), "SM").size(), 2u);
}

TEST_P(AgentTest, AWrittenContactLoadsBackTheSame) {
    SeeHandset();
    // The first contact fills nearly every field, with a carriage return inside its note; the
    // second has only a third number and no first one. The two show what each memory does with a
    // full record and with a gap in the numbers.
    Import(R"({"m_strName":"Neu Kontakt","m_strNumber1":"+4930999","m_nNumberType1":2,"m_strNumber2":"0171222","m_nNumberType2":5,"m_strEmail1":"neu@example.org","m_strEmail2":"b@example.org","m_strUrl":"http://n.example","m_strNote":"two\rlines"}
{"m_strName":"Ömer","m_strNumber3":"0612"}
)");
    ASSERT_EQ(Phonebook({"write", "--mem", "me"}).exitCode, 0);
    const emulator::PhonebookState h = phone.server().Snapshot<emulator::PhonebookState>();
    // The two contacts already there and the two just written.
    ASSERT_EQ(h.me.contacts.size(), 4u);
    EXPECT_EQ(h.me.contacts.at(1).name, "Zo\xC3\xAB Adler");  // used locations untouched
    EXPECT_EQ(h.me.contacts.at(4).name, "J\xC3\xBCrgen Brandt");

    // The mirror is read again from the handset, so the checks below see what the handset stored
    // and not what the import was given.
    ASSERT_EQ(Phonebook({"load", "--mem", "me"}).exitCode, 0);
    const auto me = OfMemory(List(), "ME");
    EXPECT_EQ(me.size(), 4u);
    const json* neu = Named(me, "Neu Kontakt");
    ASSERT_NE(neu, nullptr);
    EXPECT_EQ((*neu)["m_strNumber1"], "+4930999");
    EXPECT_EQ((*neu)["m_strNumber2"], "0171222");
    EXPECT_EQ((*neu)["m_strEmail1"], "neu@example.org");
    EXPECT_EQ((*neu)["m_strEmail2"], "b@example.org");
    EXPECT_EQ((*neu)["m_strUrl"], "http://n.example");
    // The carriage return does not survive the way to the handset and back; the words on either
    // side of it join.
    EXPECT_EQ((*neu)["m_strNote"], "twolines");
    // Types 2 and 5 are among those the handset can hold, so they must come back as they were;
    // this is the reverse of the conversion seen in the load test.
    if (GetParam()) {  // the PC's types 2 and 5 went as the handset's 1 and 3, and came back
        EXPECT_EQ((*neu)["m_nNumberType1"], 2);
        EXPECT_EQ((*neu)["m_nNumberType2"], 5);
    }
    EXPECT_NE(Named(me, "Ömer"), nullptr);

    // The SIM keeps a name and one number: what it drops is said per contact, done with losses.
    const AgentRun toSim = Phonebook({"write", "--mem", "sm"});
    // Exit 4 means that the work was done but something was not kept: both contacts are written
    // all the same.
    ASSERT_EQ(toSim.exitCode, 4) << toSim.err;
    EXPECT_NE(toSim.err.find("Neu Kontakt: number 2 not kept (the SIM keeps one number)"), std::string::npos) << toSim.err;
    EXPECT_NE(toSim.err.find("Neu Kontakt: e-mail not kept (the SIM keeps a name and one number)"), std::string::npos) << toSim.err;
    // The reports name fields in plain words, so no field key may show up in them.
    EXPECT_EQ(toSim.err.find("m_str"), std::string::npos) << toSim.err;
    ASSERT_EQ(Phonebook({"load", "--mem", "sm"}).exitCode, 0);
    const auto sm = OfMemory(List(), "SM");
    EXPECT_EQ(sm.size(), 4u);
    const json* neuSim = Named(sm, "Neu Kontakt");
    ASSERT_NE(neuSim, nullptr);
    EXPECT_EQ((*neuSim)["m_strNumber1"], "+4930999");
    const json* omer = Named(sm, "Ömer");
    ASSERT_NE(omer, nullptr);
    // The contact's only number was its third. With room for one number the SIM gets that one, and
    // it is read back as number 1.
    EXPECT_EQ((*omer)["m_strNumber1"], "0612");
}

TEST_P(AgentTest, NoContactGoesTwiceWhereTheProfileOrTheCommandLineAsks) {
    SeeHandset();
    // The first number is present but empty and the other two are filled, so the duplicate check
    // must recognise a contact whose number 1 says nothing.
    Import(R"({"m_strName":"Twice","m_strNumber1":"","m_strNumber2":"0301","m_strNumber3":"0302"})" "\n");
    // Counts by name alone, so a copy that lost some of its numbers is counted as well.
    const auto count = [](const emulator::PhonebookMemory& m) {
        return std::count_if(m.contacts.begin(), m.contacts.end(), [](const auto& c) { return c.second.name == "Twice"; });
    };
    // The handset memory as the profile has it: only the long-record sample model checks.
    ASSERT_EQ(Phonebook({"write", "--mem", "me"}).exitCode, 0);
    // The same PC table is written a second time, with nothing changed between the two runs.
    ASSERT_EQ(Phonebook({"write", "--mem", "me"}).exitCode, 0);
    // The long-record model finds the contact from the first run and keeps one copy; the standard
    // one takes the second as well and holds two.
    EXPECT_EQ(count(phone.server().Snapshot<emulator::PhonebookState>().me), GetParam() ? 1 : 2);
    // The SIM with --skip-duplicates, in either form: one copy on every model.
    ASSERT_EQ(Phonebook({"write", "--mem", "sm", "--skip-duplicates"}).exitCode, 4);  // its third number stays behind
    // The second write compares with the contact as the SIM keeps it, with one number where the
    // PC's has two. It must still count as the same, and since nothing is written, nothing is
    // lost: the exit is 0 and not 4.
    const AgentRun again = Phonebook({"/OP:WRITE", "/MEM:SM", "--skip-duplicates"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.out.find("skipped 1 already there"), std::string::npos) << again.out;
    EXPECT_EQ(count(phone.server().Snapshot<emulator::PhonebookState>().sm), 1);
}

TEST_P(AgentTest, WriteStopsWhenTheMemoryIsFull) {
    SeeHandset();
    std::string lines;
    // Twelve contacts, C0 to C11 with the numbers 100 to 111, against eight free locations: the
    // ninth is the first that finds no room.
    for (int i = 0; i < 12; ++i)
        lines += R"({"m_strName":"C)" + std::to_string(i) + R"(","m_strNumber1":")" + std::to_string(100 + i) + "\"}\n";
    Import(lines);
    const AgentRun run = Phonebook({"write", "--mem", "sm"});  // 10 locations, 2 used
    // Exit 3 sets a task that could not be finished apart from a write done with losses, which is
    // 4.
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("full"), std::string::npos) << run.err;
    // What fitted stays: the two contacts of before and eight new ones. A full memory does not
    // undo the writes already made.
    EXPECT_EQ(phone.server().Snapshot<emulator::PhonebookState>().sm.contacts.size(), 10u);
    // Location 0 was in use, so the contact there must not have been written over.
    EXPECT_EQ(phone.server().Snapshot<emulator::PhonebookState>().sm.contacts.at(0).name, "S\xC3\xB8ren D.");
}

TEST_P(AgentTest, ADeleteRemovesOneEntryAndSaysWhenItFindsNone) {
    ASSERT_EQ(Phonebook({"load", "--mem", "all"}).exitCode, 0);
    // The index comes from the mirror, which is why the load has to come first: index 7 stands for
    // location 4 of the handset.
    ASSERT_EQ(Phonebook({"delete", "--mem", "me", "--index", "7"}).exitCode, 0);
    EXPECT_EQ(phone.server().Snapshot<emulator::PhonebookState>().me.contacts.count(4), 0u);
    // The mirror row goes together with the handset's entry, with no new load needed.
    EXPECT_EQ(OfMemory(List(), "ME").size(), 1u);

    const AgentRun missing = Phonebook({"delete", "--mem", "me", "--index", "99"});
    // An index with no entry is a failure of the task, exit 3, and not a wrong command line, which
    // is 2.
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_NE(missing.err.find("no entry 99"), std::string::npos) << missing.err;

    ASSERT_EQ(Phonebook({"deleteall", "--mem", "sm"}).exitCode, 0);
    EXPECT_TRUE(phone.server().Snapshot<emulator::PhonebookState>().sm.contacts.empty());
    EXPECT_TRUE(OfMemory(List(), "SM").empty());
    // Deleting everything on the SIM leaves the handset memory's remaining row in place.
    EXPECT_EQ(OfMemory(List(), "ME").size(), 1u);

    // The PC table: one entry by its index, a missing one said, then every entry.
    Import("{\"m_strName\":\"P1\",\"m_nIndex\":5,\"m_strNumber1\":\"1\"}\n{\"m_strName\":\"P2\",\"m_strNumber1\":\"2\"}\n");
    // Index 4 lies just below the one P1 was given, so a delete that took the nearest entry would
    // be noticed: both entries must still be there.
    const AgentRun pcMissing = Phonebook({"/OP:DELETE", "/MEM:PC", "--index", "4"});
    EXPECT_EQ(pcMissing.exitCode, 3);
    EXPECT_NE(pcMissing.err.find("no entry 4"), std::string::npos) << pcMissing.err;
    EXPECT_EQ(List("pc").size(), 2u);
    ASSERT_EQ(Phonebook({"delete", "--mem", "pc", "--index", "5"}).exitCode, 0);
    const auto left = List("pc");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["m_strName"], "P2");
    ASSERT_EQ(Phonebook({"delete", "--mem", "pc", "--all"}).exitCode, 0);
    EXPECT_TRUE(List("pc").empty());
    EXPECT_EQ(OfMemory(List(), "ME").size(), 1u);  // the mirror untouched
}

TEST_P(AgentTest, ImportReportsEveryLineItChangesOrRefuses) {
    SeeHandset();
    const std::string longName(60, 'N');
    // The cases are sent as one input in this order, so a case's position is the line number its
    // report names; adding one in the middle shifts the numbers of those after it.
    struct Case {
        std::string line;
        const char* report;  // "" when the line goes in as it is
    };
    // A line is refused when its content cannot be kept, and then takes no index. A name that is
    // too long, or an index that is taken or out of range, is put right and reported instead, and
    // the line goes in.
    const Case cases[] = {
        {R"({"m_strName":"A","m_strNumber1":"1","m_nIndex":3})", ""},
        {R"({"m_strName":"B","m_strNumber1":"2","m_nIndex":3})", "line 2: m_nIndex 3 is already in the PC table; given 4"},
        {R"({"m_strName":")" + longName + R"(","m_strNumber1":"3"})", "line 3: name cut to 50 characters"},
        {"not json", "line 4 skipped: not JSON"},
        {"[1,2]", "line 5 skipped: not a JSON object"},
        {R"({"m_strName":"C","m_strEmail1":"a@x;b@y"})", "line 6 skipped: e-mail holds ';'"},
        {R"({"m_strName":"x\u0000y","m_strNumber1":"4"})", "line 7 skipped: name holds a NUL"},
        {R"({"m_strNmae":"D"})", "line 8 skipped: unknown key 'm_strNmae'"},
        {R"({"m_strName":"E","m_nNumberType1":9})", "line 9 skipped: number 1's type must be a type"},
        {R"({"m_strName":5})", "line 10 skipped: name must be a string"},
        {"{}", "line 11 skipped: no name, number"},
        {R"({"m_strName":"F","m_strNumber1":"5","m_nIndex":70000})", "line 12: m_nIndex 70000 is not an index from 1 to 65535; given 6"},
        {R"({"m_strName":"G","m_strNumber2":"x[2]0171"})", "line 13 skipped: number 2 holds '['"},
        {"   ", ""},
    };
    std::string input;
    // The blank last line is part of the input, to show that it is neither reported nor counted as
    // skipped.
    for (const auto& c : cases) input += c.line + "\n";
    const AgentRun run = Phonebook({"import", "-"}, input);
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_NE(run.out.find("imported 4 contacts into the PC table; 9 lines skipped"), std::string::npos) << run.out;
    for (const auto& c : cases) {
        if (!*c.report) continue;
        EXPECT_NE(run.err.find(c.report), std::string::npos) << c.report << "\n" << run.err;
    }
    // Fourteen cases less the two with no report make twelve lines on standard error.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 12) << run.err;  // nothing else reported

    const auto pc = List("pc");
    ASSERT_EQ(pc.size(), 4u);
    // A keeps 3. B asked for 3 as well and gets 4, the cut name follows with 5, and F, whose 70000
    // is out of range, gets 6: the refused lines between them used up no index.
    const std::pair<const char*, int> kept[] = {{"A", 3}, {"B", 4}, {"F", 6}};
    for (const auto& [name, index] : kept) {
        const json* row = Named(pc, name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ((*row)["m_nIndex"], index) << name;
        EXPECT_EQ((*row)["memory"], "PC");
    }
    // The third row by index is the contact whose name was cut: 50 of its 60 letters are left.
    EXPECT_EQ(pc[2]["m_strName"], std::string(50, 'N'));
    EXPECT_EQ(pc[2]["m_nIndex"], 5);

    // A file is read as standard input is; one that cannot be opened changes nothing.
    const std::string file = phone.dataDir() + "/more.jsonl";
    // A file in the data directory itself, next to the agent's own files.
    std::ofstream(file) << R"({"m_strName":"G","m_strNumber1":"7"})" << "\n";
    EXPECT_EQ(Phonebook({"import", file}).exitCode, 0);
    const AgentRun missing = Phonebook({"import", file + ".missing"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
    // Four contacts from standard input and one from the file; the file that could not be opened
    // added none.
    EXPECT_EQ(List("pc").size(), 5u);
}

TEST_P(AgentTest, WhatListPrintsImportTakesBackUnchanged) {
    ASSERT_EQ(Phonebook({"load", "--mem", "all"}).exitCode, 0);
    // One contact with both typed numbers and most other fields, and one with a chosen index of
    // 40, which has to survive the export and the import.
    Import(R"({"m_strName":"Typed","m_strNumber1":"+4930","m_nNumberType1":2,"m_strNumber2":"0171","m_nNumberType2":4,"m_strEmail1":"t@example.org","m_strEmail2":"u@example.org","m_strNote":"n","m_strUrl":"http://t.example","m_nDialIndex":12}
{"m_strName":"Plain","m_strNumber1":"0301","m_nIndex":40}
)");
    // This output is both the input of the import below and what the second directory's list is
    // compared with, byte for byte.
    const AgentRun pc = RunAgent({"phonebook", "list", "--table", "pc"});
    ASSERT_EQ(pc.exitCode, 0) << pc.err;
    const AgentRun mirror = RunAgent({"phonebook", "list"});
    ASSERT_EQ(mirror.exitCode, 0) << mirror.err;

    // Into data directories that know the same handset: the PC rows come back alike, and the
    // mirror's rows go in with no field changed.
    const auto knowingTheHandset = [this](const TempDir& dir) {
        // The copied file is the agent's memory of the handset it last saw. The directory starts
        // with that and nothing else: no mirror and no PC rows.
        std::filesystem::copy_file(phone.dataDir() + "/last-phone.json", dir.path() + "/last-phone.json");
        return testing_support::EnvChanges{{"ZEDUDUZA_DATA", dir.path()}};
    };
    // Two directories, so that the mirror's rows do not meet the PC's rows and their indexes. Both
    // must live until the last run that uses them, because they are removed at the end of their
    // scope.
    TempDir second, third;
    const auto inSecond = knowingTheHandset(second), inThird = knowingTheHandset(third);
    const AgentRun back = RunAgent({"phonebook", "import", "-"}, pc.out, inSecond);
    ASSERT_EQ(back.exitCode, 0) << back.err;
    // Nothing on standard error means that no line was refused, cut or given another index.
    EXPECT_EQ(back.err, "");
    EXPECT_EQ(RunAgent({"phonebook", "list", "--table", "pc"}, "", inSecond).out, pc.out);

    // Without a "-" import reads standard input just the same.
    const AgentRun fromMirror = RunAgent({"phonebook", "import"}, mirror.out, inThird);
    ASSERT_EQ(fromMirror.exitCode, 0) << fromMirror.err;
    EXPECT_EQ(fromMirror.err, "");
    // The PC table lists its rows by index, the mirror by memory and location.
    const auto rows = ParseJsonLines(RunAgent({"phonebook", "list", "--table", "pc", "--sort", "index"}, "", inThird).out);
    // Both lists are sorted by index, so that row i of the one is row i of the other; in their
    // default orders the positions would differ.
    const auto mirrored = ParseJsonLines(RunAgent({"phonebook", "list", "--sort", "index"}).out);
    ASSERT_EQ(mirrored.size(), 4u);
    ASSERT_EQ(rows.size(), mirrored.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Whole rows are compared. Only the memory may differ, so it is set to "PC" in the
        // expected row first, and a field the import dropped or changed shows as a difference.
        json expected = mirrored[i];
        expected["memory"] = "PC";
        EXPECT_EQ(rows[i], expected);
    }
}

TEST_P(AgentTest, AHandsetThatDoesNotAnswerGetsNoMirror) {
    // The port given on the command line does not exist, though a handset is running in this test:
    // it must be the one tried, with no fall back to the other.
    const AgentRun run = Phonebook({"--port", phone.dataDir() + "/no-such-tty", "load", "--mem", "me"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("connecting to " + phone.dataDir() + "/no-such-tty"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no handset at"), std::string::npos) << run.err;
    // A mirror belongs to a handset that answered, so a failed connection must leave no file
    // behind.
    EXPECT_EQ(MirrorFiles(phone.dataDir()), 0u);
}

// Both sample models, with names for the test report in place of true and false.
INSTANTIATE_TEST_SUITE_P(Models, AgentTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "LongRecord" : "Standard"; });

// Text, flags and lists a message or an organiser item cannot keep as given: each refuses its
// line, with the first problem its keys give (in the keys' order), and the rest go in.
TEST(ImportFields, WhatTheTableCannotKeepRefusesItsLineOnly) {
    // One long-record handset serves both families; their PC tables do not share rows.
    HandsetFixture phone(testing_support::SampleHandset(true));
    ASSERT_EQ(RunAgent({"phonebook"}).exitCode, 0);  // import needs a handset seen once
    struct Case {
        std::string family;
        std::string line;
        std::string refusal;  // "" when the line goes in
    };
    // The families stand in one array and are sorted out by FamilyLines. Each has exactly one line
    // that goes in, which the counts below depend on. The lines with two faults show the order of
    // the checks: m_strText is given before m_bMark1, yet the mark is reported, since it comes
    // first in the keys' order.
    const Case cases[] = {
        {"messages", R"({"m_strText":"M good","m_bMark2":true,"m_strRecipient":["+4930"]})", ""},
        {"messages", R"({"m_strText":"x\u0000y"})", "text must be a string without NUL"},
        {"messages", R"({"m_strText":"M","m_strCallback":5})", "callback number must be a string without NUL"},
        {"messages", R"({"m_strText":"M","m_bMark1":1})", "mark 1 must be true or false"},
        {"messages", R"({"m_strText":"M","m_strRecipient":"123"})", "destinations must be a list of at most ten numbers"},
        {"messages", R"({"m_strText":"M","m_strRecipient":["1","2","3","4","5","6","7","8","9","10","11"]})",
         "destinations must be a list of at most ten numbers"},
        {"messages", R"({"m_strText":"M","m_strRecipient":["1",2]})", "destinations must hold strings"},
        {"messages", R"({"m_strText":"M","m_strRecipient":["1;2"]})", "destinations holds ';', which separates the stored destinations"},
        {"messages", R"({"m_strText":"M","m_eClass":3})", "box must be 0 (received), 1 (drafts) or 2 (sent)"},
        {"messages", R"({"m_strText":"M","m_dtTime":"2007-03-05"})", "time must be a time as YYYY-MM-DDTHH:MM:SS (or empty)"},
        {"messages", R"({"m_strText":"M","memory":1})", "memory must be a string"},
        {"messages", R"({"m_strText":"M","uid":"u"})", "unknown key 'uid'"},
        {"messages", R"({"m_strText":"x\u0000","m_bMark1":1})", "mark 1 must be true or false"},
        {"organiser", R"({"m_eClass":4,"m_strText":"O good","m_strContact":"Ann","m_dtEnd":null,"uid":"u1"})", ""},
        {"organiser", R"({"m_eClass":4,"m_strText":"O","m_strContact":"Ann;Bob"})",
         "contact holds ';', which separates the stored contact from the alarm time"},
        {"organiser", R"({"m_eClass":4,"m_strText":"x\u0000y"})", "text holds a NUL character"},
        {"organiser", R"({"m_eClass":4,"m_strText":5})", "text must be a string"},
        {"organiser", R"({"m_eClass":4,"m_strText":"O","uid":7})", "UID must be a string"},
        {"organiser", R"({"m_strText":"O"})", "no class (0 schedule, 1 anniversary, 2 to-do, 3 alarm, 4 memo, 5 countdown)"},
        {"organiser", R"({"m_eClass":4,"m_strText":"O","m_strCategoyr":"x"})", "unknown key 'm_strCategoyr'"},
        {"organiser", R"({"m_eClass":4,"m_dtStart":"2007-02-30","m_strText":"x\u0000"})",
         "start must be a date-time such as 2007-03-05T08:30:00 (or null)"},
    };
    for (const std::string family : {"messages", "organiser"}) {
        // The line numbers count within the family's own input and not in the array above.
        const auto [lines, input] = FamilyLines(cases, family);
        const AgentRun run = RunAgent({family, "import", "-"}, input);
        EXPECT_EQ(run.exitCode, 4) << family << ": " << run.err;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i]->refusal.empty()) continue;
            // The whole line is matched, from the program's name to the newline, so a report with
            // more text after the expected words fails too.
            const std::string expected = "zeduduza-agent: line " + std::to_string(i + 1) + " skipped: " + lines[i]->refusal + "\n";
            EXPECT_NE(run.err.find(expected), std::string::npos) << expected << run.err;
        }
        // One report for each refused line and none for the good one, hence one less than the
        // number of lines.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), static_cast<long>(lines.size() - 1)) << run.err;
        EXPECT_NE(run.out.find("imported 1 "), std::string::npos) << run.out;
        // The table agrees with the printed count: the good line alone went in.
        EXPECT_EQ(ParseJsonLines(RunAgent({family, "list", "--table", "pc"}).out).size(), 1u) << family;
    }
}

// A number that does not fit its field, in every family's import: no double holds it (1e400),
// it has a fraction, it is a string, it is negative or too large for its bits, or it is a date
// past the calendar. Its line alone is refused, with its number; the rest go in as given, the
// exit is the one for refused lines, and the agent never aborts.
TEST(ImportNumbers, ANumberThatDoesNotFitRefusesItsLineOnly) {
    // The handset only has to be seen once here; the imports below work on the PC tables.
    HandsetFixture phone(testing_support::SampleHandset(true));
    ASSERT_EQ(RunAgent({"phonebook"}).exitCode, 0);  // import needs a handset seen once
    struct Case {
        std::string family;
        std::string line;
        std::string report;  // after "line N"; "" when the line goes in as it is
    };
    // The start of the message for a number too large for a double. Each case adds the number as
    // it was written, so the report must quote the input.
    const std::string overflow = " skipped: number overflow parsing ";
    // Several values sit right at a limit. 4294967296 is one past 32 bits and would become 0, a
    // value in range, if its upper bits were dropped, so it must be refused before that happens.
    // The organiser's first line holds the two extremes that do fit, 4294967295 and -2147483648.
    // The last line of each family has an unusable index but goes in with the next one: 3 after 2
    // in the phonebook, 2 after 1 in the others.
    const Case cases[] = {
        {"phonebook", R"({"m_strName":"P good","m_nIndex":2})", ""},
        {"phonebook", R"({"m_strName":"P","m_nIndex":1e400})", overflow + "'1e400'"},
        {"phonebook", R"({"m_strName":"P","m_nIndex":-1e400})", overflow + "'-1e400'"},
        {"phonebook", R"({"m_strName":"P","m_nIndex":1.5})", " skipped: index must be an integer"},
        {"phonebook", R"({"m_strName":"P","m_nDialIndex":"12"})", " skipped: location must be an integer from 0 to 65535"},
        {"phonebook", R"({"m_strName":"P","m_nDialIndex":4294967296})", " skipped: location must be an integer from 0 to 65535"},
        {"phonebook", R"({"m_strName":"P","m_nNumberType1":-1})", " skipped: number 1's type must be a type from 1 to 5"},
        {"phonebook", R"({"m_strName":"P","m_nNumberType2":18446744073709551615})", " skipped: number 2's type must be a type"},
        {"phonebook", R"({"m_strName":"P next","m_nIndex":-5})", ": m_nIndex -5 is not an index from 1 to 65535; given 3"},

        {"messages", R"({"m_strText":"M good","m_nIndex":1,"m_nExtra":65535})", ""},
        {"messages", R"({"m_strText":"M","m_nExtra":1e400})", overflow + "'1e400'"},
        {"messages", R"({"m_strText":"M","m_nIndex":1.5})", " skipped: index must be an integer"},
        {"messages", R"({"m_strText":"M","m_nKeyBits":"12"})", " skipped: key bits must be an integer from 0 to 255"},
        {"messages", R"({"m_strText":"M","m_nKeyBits":-1})", " skipped: key bits must be an integer from 0 to 255"},
        {"messages", R"({"m_strText":"M","m_eStorage":8})", " skipped: storage must be an integer from 0 to 7"},
        {"messages", R"({"m_strText":"M","m_nExtra":4294967296})", " skipped: extra value must be an integer from 0 to 65535"},
        {"messages", R"({"m_strText":"M","m_dtTime":"99999-01-01T00:00:00"})", " skipped: time must be a time"},
        {"messages", R"({"m_strText":"M","m_dtTime":-1e400})", overflow + "'-1e400'"},
        {"messages", R"({"m_strText":"M next","m_nIndex":70000})", ": m_nIndex 70000 is not an index from 1 to 65535; given 2"},

        {"organiser", R"({"m_eClass":4,"m_strText":"O good","m_nIndex":1,"m_dwTag":4294967295,"m_nRepeat":-2147483648})", ""},
        {"organiser", R"({"m_eClass":4,"m_strText":"O","m_nAlarm":1e400})", overflow + "'1e400'"},
        {"organiser", R"({"m_eClass":1.5,"m_strText":"O"})", " skipped: class must be a class from 0 to 5"},
        {"organiser", R"({"m_eClass":4,"m_strText":"O","m_nIndex":1.5})", " skipped: index must be an integer"},
        {"organiser", R"({"m_eClass":4,"m_strText":"O","m_nRepeat":"12"})", " skipped: repeat must be a 32-bit integer"},
        {"organiser", R"({"m_eClass":4,"m_strText":"O","m_nAlarm":4294967296})", " skipped: alarm setting must be a 32-bit integer"},
        {"organiser", R"({"m_eClass":4,"m_strText":"O","m_dwTag":-1})", " skipped: tag must be an integer from 0 to 4294967295"},
        {"organiser", R"({"m_eClass":4,"m_strText":"O","m_dwTag":4294967296})", " skipped: tag must be an integer from 0 to 4294967295"},
        {"organiser", R"({"m_eClass":4,"m_strText":"O","m_nKind":256})", " skipped: kind must be an integer from 0 to 255"},
        {"organiser", R"({"m_eClass":0,"m_strText":"O","m_dtStart":"10000-01-01T00:00:00"})", " skipped: start must be a date-time"},
        {"organiser", R"({"m_eClass":0,"m_strText":"O","m_dtEnd":20070305})", " skipped: end must be a date-time"},
        {"organiser", R"({"m_eClass":4,"m_strText":"O next","m_nIndex":-1})", ": m_nIndex -1 is not an index from 1 to 65535; given 2"},
    };
    for (const std::string family : {"phonebook", "messages", "organiser"}) {
        // The field that tells the rows apart: a contact has a name where the other two families
        // have a text.
        const char* textKey = family == "phonebook" ? "m_strName" : "m_strText";
        const auto [lines, input] = FamilyLines(cases, family);
        const AgentRun run = RunAgent({family, "import", "-"}, input);
        EXPECT_EQ(run.exitCode, 4) << family << ": " << run.err;
        // Two separate counts, because a line with a changed index is both reported and imported.
        // The phonebook's nine lines give eight reports and two imports.
        std::size_t reported = 0, imported = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& report = lines[i]->report;
            if (!report.empty()) {
                ++reported;
                const std::string expected = "zeduduza-agent: line " + std::to_string(i + 1) + report;
                EXPECT_NE(run.err.find(expected), std::string::npos) << expected << "\n" << run.err;
            }
            // A line counts as imported unless its report begins with " skipped", so an empty
            // report and one about a changed index both add one.
            imported += report.rfind(" skipped", 0) != 0;
        }
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), static_cast<long>(reported)) << run.err;
        // The lines that are not imported are the skipped ones: 9 - 2 = 7 for the phonebook.
        EXPECT_NE(run.out.find("; " + std::to_string(lines.size() - imported) + " lines skipped"), std::string::npos) << run.out;

        // The lines taken hold what they gave; nothing of a refused line went in.
        const auto rows = ParseJsonLines(RunAgent({family, "list", "--table", "pc"}).out);
        EXPECT_EQ(rows.size(), imported) << family;
        for (const Case* c : lines) {
            // Refused lines are passed over before they are parsed, because json::parse throws on
            // a number such as 1e400.
            if (c->report.rfind(" skipped", 0) == 0) continue;
            const json given = json::parse(c->line);
            // The row is found by its text. The accepted lines have texts of their own, such as "P
            // good" and "P next", while the refused ones share the plain "P", so a refused line
            // cannot be taken for an accepted one.
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const json& r) { return r[textKey] == given[textKey]; });
            ASSERT_NE(row, rows.end()) << c->line;
            // Only the keys the line gave are compared; the row may hold more, filled in by the
            // table.
            for (const auto& [key, value] : given.items()) {
                if (key == "m_nIndex") continue;  // reported where it changed
                EXPECT_EQ((*row)[key], value) << key << " of " << c->line;
            }
        }
    }
}

namespace {

// What one run of a form leaves behind: its outputs, the commands the handset received, the
// handset's contents and the mirror.
struct Outcome {
    // Standard error is left out on purpose: it names the port, which belongs to the handset of
    // that one run.
    int exitCode;
    std::string out;
    std::vector<std::string> commands;
    std::string handset;
    std::string mirror, pc;
};

// No handset in the fixture, unlike AgentTest: each form needs a fresh one, which the test makes
// itself.
class AgentForms : public testing::TestWithParam<bool> {};

}  // namespace

TEST_P(AgentForms, TheFriendlyAndTheSwitchFormDoTheSameWork) {
    struct Pair {
        std::vector<std::string> friendly, switches;
    };
    // The same task in both forms, with switches in capitals and in small letters, since their
    // case must not matter.
    const Pair pairs[] = {
        {{"load", "--mem", "all"}, {"/OP:LOAD", "/MEM:ALL"}},
        {{"write", "--mem", "sm"}, {"/op:write", "/mem:sm"}},
        {{"delete", "--mem", "me", "--index", "7"}, {"/OP:DELETE", "/MEM:ME", "--index", "7"}},
        {{"deleteall", "--mem", "sm"}, {"/OP:DELETEALL", "/MEM:SM"}},
    };
    // Each form on a fresh handset whose mirror was read and whose PC table holds a contact.
    const auto run = [&](const std::vector<std::string>& form) {
        // The handset lives only as long as this call, so everything compared later has to be
        // copied into the Outcome before it returns.
        HandsetFixture phone(testing_support::SampleHandset(GetParam()));
        EXPECT_EQ(RunAgent({"phonebook", "/OP:LOAD", "/MEM:ALL"}).exitCode, 0);
        EXPECT_EQ(RunAgent({"phonebook", "import"}, "{\"m_strName\":\"New\",\"m_strNumber1\":\"0123\"}\n").exitCode, 0);
        // The number of commands the preparation took. They are cut off below, so that only the
        // form's own commands are compared.
        const int before = phone.server().CommandCount();
        std::vector<std::string> args{"phonebook"};
        args.insert(args.end(), form.begin(), form.end());
        const AgentRun r = RunAgent(args);
        auto commands = phone.server().Commands();
        commands.erase(commands.begin(), commands.begin() + before);
        // The command list shows how the work was done, the snapshot and the two tables what came
        // of it. Two forms that reach the same end by different commands are still told apart.
        return Outcome{r.exitCode, r.out, commands, phone.server().Snapshot().ToJson().dump(),
                       RunAgent({"phonebook", "list"}).out, RunAgent({"phonebook", "list", "--table", "pc"}).out};
    };
    for (const auto& p : pairs) {
        const Outcome a = run(p.friendly), b = run(p.switches);
        const std::string name = p.switches[0];
        // Success is asked for as well as equality, or two runs that failed alike would pass.
        EXPECT_EQ(a.exitCode, 0) << name;
        EXPECT_EQ(a.exitCode, b.exitCode) << name;
        EXPECT_EQ(a.out, b.out) << name;
        EXPECT_EQ(a.commands, b.commands) << name;
        EXPECT_EQ(a.handset, b.handset) << name;
        EXPECT_EQ(a.mirror, b.mirror) << name;
        EXPECT_EQ(a.pc, b.pc) << name;
        // Each of these tasks has to talk to the handset; two empty command lists would be equal
        // without showing anything.
        EXPECT_FALSE(a.commands.empty()) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Models, AgentForms, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "LongRecord" : "Standard"; });

TEST(AgentCommandLine, ABadCommandLineIsAUsageErrorFoundBeforeThePort) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Each case gives the words its one-line message must contain, not the whole message. Where
    // both forms can make the same mistake, the hint is in the words of the form used: a missing
    // box is "--box drafts or outbox" for the one and "/TSMS:DRAFTS or /TSMS:OUTBOX" for the
    // other. The last case has no arguments of its own.
    const Case cases[] = {
        {{"phonebook", "/OP:WRTIE", "/MEM:ME"}, "unknown operation 'WRTIE'"},
        {{"phonebook", "/OP:MOVEALL", "/MEM:ME"}, "unknown operation 'MOVEALL'"},
        {{"phonebook", "/OP:LOAD", "/MEM:PC", "--all"}, "(/MEM:PC) goes only with DELETE"},
        {{"phonebook", "/OP:LOAD", "/MEM:PC"}, "(/MEM:PC) goes only with DELETE"},
        {{"phonebook", "deleteall", "--mem", "pc"}, "(/MEM:PC) goes only with DELETE"},
        {{"phonebook", "/OP:LOAD", "/MEM:MEX"}, "unknown memory 'MEX'"},
        {{"phonebook", "load", "--mem", "sim"}, "unknown memory 'sim'"},
        {{"phonebook", "/OP:LOAD"}, "LOAD needs a memory"},
        {{"phonebook", "/MEM:ME"}, "give the operation"},
        {{"phonebook", "/OP:DELETE", "/MEM:ME"}, "DELETE needs --index N"},
        {{"phonebook", "delete", "--mem", "pc"}, "DELETE needs --index N or --all"},
        {{"phonebook", "delete", "--mem", "me", "--all"}, "--all goes only with the PC table"},
        {{"phonebook", "delete", "--mem", "me", "--index", "70000"}, "65535"},
        {{"phonebook", "delete", "--mem", "me", "--index", "four"}, "--index takes a number from 0 to 65535, not 'four'"},
        {{"phonebook", "load", "--mem", "me", "--index", "3"}, "--index goes only with DELETE"},
        {{"phonebook", "load", "--mem", "all", "--skip-duplicates"}, "--skip-duplicates goes only with WRITE"},
        {{"phonebook", "write", "--mem", "all"}, "WRITE works on ME or SM, not ALL"},
        {{"phonebook", "/OP:MODIFY", "/MEM:ME"}, "does not do MODIFY"},
        {{"phonebook", "send"}, "does not do SEND"},
        {{"phonebook", "load", "--mem", "all", "/MEM:ME"}, "not both"},
        {{"phonebook", "/OP:LOAD", "/OP:WRITE", "/MEM:ME"}, "'/OP:' is given twice"},
        {{"phonebook", "/WND:xyz", "/OP:LOAD", "/MEM:ME"}, "'/WND:' needs a window handle"},
        {{"phonebook", "/OP:LOAD", "/MEM:ME", "/TSMS:SENT"}, "LOAD takes no message box"},
        {{"messages", "/OP:DELETE", "/MEM:ME", "/TSMS:SENT", "--index", "1"}, "DELETE needs a box: /TSMS:DRAFTS or /TSMS:OUTBOX"},
        {{"phonebook", "/OPS:LOAD"}, "unknown switch"},
        {{"phonebook", "load", "--mem"}, "--mem"},
        {{"phonebook", "load", "--mem", "me", "--bogus"}, "unknown option '--bogus'"},
        {{"phonebook", "list", "--table", "sim"}, "unknown table 'sim'"},
        {{"phonebook", "list", "/OP:LOAD"}, "unexpected argument '/OP:LOAD'"},
        {{"messages", "send", "--text", "hi"}, "SEND needs --to NUMBER beside --text"},
        {{"messages", "send", "--to", "0301"}, "SEND needs --text TEXT beside --to"},
        {{"messages", "send", "--to", "0301,0302", "--text", "hi"}, "a number holds only digits, +, *, #, P, W"},
        // Found by the handset's tasks once, after start-up; now by the command line.
        {{"messages", "delete", "--index", "1"}, "DELETE needs a box: --box drafts or outbox"},
        {{"messages", "deleteall", "--mem", "sm"}, "DELETEALL needs a box: --box drafts or outbox"},
        {{"messages", "delete", "--mem", "me", "--box", "inbox", "--index", "0"}, "DELETE cannot delete received messages"},
        {{"messages", "/OP:DELETE", "/MEM:ME", "--index", "1"}, "DELETE needs a box: /TSMS:DRAFTS or /TSMS:OUTBOX"},
        {{"messages", "write", "--mem", "sm"}, "WRITE works on ME, not SM"},
        {{"messages", "load", "--mem", "me", "--box", "sent"}, "the boxes are inbox, drafts or outbox"},
        {{"phonebook", "lod", "--mem", "me"}, "unknown task 'lod'; did you mean load?"},
        {{"mesages", "load", "--mem", "me"}, "unknown family 'mesages'; did you mean messages?"},
        {{"messages", "/OP:LOAD", "/MEM:ME", "--to", "1"}, "--to and --text go only with SEND"},
        {{"messages", "/OP:WRITE", "/MEM:ME", "/TSMS:DRAFTS"}, "WRITE takes no message box"},
        {{"organiser", "load", "--mem", "me"}, "--mem does not go with organiser load"},
        {{"contacts", "load"}, "unknown family 'contacts'"},
        {{}, "name the agent"},
    };
    TempDir dir;
    // A path inside the temporary directory that is not created, so that its absence at the end
    // shows that the agent made nothing.
    const std::string data = dir.path() + "/data";
    const testing_support::EnvChanges env{{"ZEDUDUZA_DATA", data}, {"ZEDUDUZA_PORT", std::nullopt}};
    for (const auto& c : cases) {
        // Each command line also gets a port that cannot be opened. An agent that tried it before
        // checking the rest would end with 1 for the missing handset and not with 2.
        std::vector<std::string> args{"--port", dir.path() + "/no-such-tty"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const AgentRun run = RunAgent(args, "", env);
        EXPECT_EQ(run.exitCode, 2) << c.says << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.says << "\n" << run.err;
        // The message begins with the program's name, is a single line and ends with the pointer
        // to the help, whatever the mistake was.
        EXPECT_EQ(run.err.rfind("zeduduza-agent: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;  // one line
        EXPECT_NE(run.err.find(" (try --help)\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << c.says;
    }
    EXPECT_FALSE(std::filesystem::exists(data));  // nothing was opened or created
}

TEST(AgentCommandLine, VersionAndHelpEndWithZero) {
    const AgentRun version = RunAgent({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Only the beginning is checked, so the test does not change with the version number.
    EXPECT_EQ(version.out.rfind("zeduduza-agent ", 0), 0u) << version.out;
    const AgentRun help = RunAgent({"phonebook", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("deleteall"), std::string::npos) << help.out;
}

namespace {

// A data directory no handset was ever seen in, and no port: the settings of a person who has
// only just installed the agent.
testing_support::EnvChanges Fresh(const std::string& data) {
    // The last three variables are removed and not merely left alone, so that a port, model or
    // serial set where the tests are run cannot reach the agent.
    return {{"ZEDUDUZA_DATA", data}, {"ZEDUDUZA_PORT", std::nullopt}, {"ZEDUDUZA_MODEL", std::nullopt}, {"ZEDUDUZA_SERIAL", std::nullopt}};
}

}  // namespace

TEST(AgentWithoutHandset, OnlyTheMirrorsNeedAHandsetAndNothingIsMadeToReadThem) {
    TempDir dir;
    const std::string missing = dir.path() + "/data";
    // A directory that is missing and one that is there but empty must give the same answers, and
    // both must be left as they were.
    for (const std::string& data : {missing, dir.path()}) {  // no data directory yet; an empty one
        for (const auto& args : {std::vector<std::string>{"phonebook", "list"},
                                 std::vector<std::string>{"messages", "list", "--table", "mirror2"},
                                 std::vector<std::string>{"organiser", "export", "-"}}) {
            // Three ways to read a mirror: list with its default table, a mirror named outright,
            // and an export. None can be answered without a handset, so each ends with 1 and says
            // why.
            const AgentRun run = RunAgent(args, "", Fresh(data));
            EXPECT_EQ(run.exitCode, 1) << args[0] << " " << args[1];
            EXPECT_NE(run.err.find("no handset has been seen yet"), std::string::npos) << run.err;
        }
        // The PC table is there without one: empty, until something is imported.
        for (const char* family : {"phonebook", "messages", "organiser"})
            for (const char* task : {"list", "export"}) {
                // An empty PC table is a normal result: exit 0 and nothing on either output.
                const AgentRun run = RunAgent({family, task, "--table", "pc"}, "", Fresh(data));
                EXPECT_EQ(run.exitCode, 0) << family << " " << task << ": " << run.err;
                EXPECT_EQ(run.out, "") << family << " " << task;
                EXPECT_EQ(run.err, "") << family << " " << task;
            }
    }
    // Checked after all the runs, so any of them that created the directory or left a file would
    // be noticed.
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(IsEmptyDirectory(dir.path()));
}

// Import, list, export and the friendly delete --mem pc on a data directory where no handset
// was ever seen, with no port: the PC table is the PC's own.
TEST(AgentWithoutHandset, ThePcTableIsUsedWithoutAHandset) {
    // What differs between the families. The organiser's delete also takes a kind, here "memo",
    // beside the index.
    struct Case {
        const char* family;
        std::string lines;            // two records
        std::vector<std::string> one;  // delete's options for the first record (index 1)
        const char* key;              // the key that tells the records apart
    };
    const Case cases[] = {
        {"phonebook", "{\"m_strName\":\"Ada\",\"m_strNumber1\":\"0301\"}\n{\"m_strName\":\"Bo\",\"m_strNumber1\":\"0302\"}\n",
         {"--index", "1"}, "m_strName"},
        {"messages", "{\"m_strText\":\"first\",\"m_eClass\":1}\n{\"m_strText\":\"second\",\"m_eClass\":1}\n", {"--index", "1"}, "m_strText"},
        {"organiser", "{\"m_eClass\":4,\"m_strText\":\"first\"}\n{\"m_eClass\":4,\"m_strText\":\"second\"}\n",
         {"--kind", "memo", "--index", "1"}, "m_strText"},
    };
    TempDir dir;
    // The first import has to create the directory. The families then share it, each with its own
    // table.
    const std::string data = dir.path() + "/data";  // not made yet
    const auto env = Fresh(data);
    for (const auto& c : cases) {
        const std::string family = c.family;
        const AgentRun imported = RunAgent({family, "import"}, c.lines, env);
        ASSERT_EQ(imported.exitCode, 0) << family << ": " << imported.err;
        EXPECT_NE(imported.out.find("imported 2 "), std::string::npos) << imported.out;

        const AgentRun listed = RunAgent({family, "list", "--table", "pc"}, "", env);
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        const auto rows = ParseJsonLines(listed.out);
        ASSERT_EQ(rows.size(), 2u) << family;
        EXPECT_EQ(rows[0]["memory"], "PC");
        // The lines gave no index, so the first record gets 1, which the delete below relies on.
        EXPECT_EQ(rows[0]["m_nIndex"], 1);
        const std::string file = dir.path() + "/" + family + ".jsonl";
        ASSERT_EQ(RunAgent({family, "export", "--table", "pc", file}, "", env).exitCode, 0) << family;
        std::ifstream in(file);
        const std::string exported(std::istreambuf_iterator<char>(in), {});
        // Each exported line carries its entry's UID where the family has them, so that the
        // file imported again edits its entries.
        EXPECT_EQ(WithoutUids(exported), listed.out) << family;
        // Says in one line which families have UIDs: the export differs from the list for the
        // phonebook and the organiser, and is the same for messages.
        EXPECT_EQ(exported != listed.out, family != "messages") << exported;

        std::vector<std::string> one{family, "delete", "--mem", "pc"};
        one.insert(one.end(), c.one.begin(), c.one.end());
        const AgentRun deleted = RunAgent(one, "", env);
        ASSERT_EQ(deleted.exitCode, 0) << family << ": " << deleted.err;
        const auto left = ParseJsonLines(RunAgent({family, "list", "--table", "pc"}, "", env).out);
        ASSERT_EQ(left.size(), 1u) << family;
        // The first record was deleted, so the one left must be the second of the earlier list.
        EXPECT_EQ(left[0][c.key], rows[1][c.key]) << family;
        const AgentRun all = RunAgent({family, "delete", "--mem", "pc", "--all"}, "", env);
        EXPECT_EQ(all.exitCode, 0) << family << ": " << all.err;
        EXPECT_EQ(RunAgent({family, "list", "--table", "pc"}, "", env).out, "") << family;
        // The earlier runs are looked at together: in none of them may the agent have tried a
        // port.
        for (const AgentRun* run : {&imported, &listed, &deleted, &all})
            EXPECT_EQ(run->err.find("connecting"), std::string::npos) << family << ": " << run->err;
    }
    // Working on the PC tables creates neither a mirror nor a record of a handset.
    EXPECT_EQ(MirrorFiles(data), 0u);
    EXPECT_FALSE(std::filesystem::exists(data + "/last-phone.json"));

    // The suite's window's form keeps its start-up: it connects, and without a handset stops
    // there, the PC table untouched.
    ASSERT_EQ(RunAgent({"phonebook", "import"}, cases[0].lines, env).exitCode, 0);
    // The same delete as above, written with switches. This form connects first, so with a port
    // that does not exist it ends with 1 before it reaches the table, and both contacts imported
    // again just before are still there.
    const AgentRun switches = RunAgent({"--port", dir.path() + "/no-such-tty", "phonebook", "/OP:DELETE", "/MEM:PC", "--all"}, "", env);
    EXPECT_EQ(switches.exitCode, 1);
    EXPECT_NE(switches.err.find("connecting to " + dir.path() + "/no-such-tty"), std::string::npos) << switches.err;
    EXPECT_EQ(ParseJsonLines(RunAgent({"phonebook", "list", "--table", "pc"}, "", env).out).size(), 2u);
}

// A draft keeps its callback in the PC table and in list; its destinations, which the table
// pads to ten, are no change to report.
TEST(AgentWithoutHandset, ADraftKeepsItsCallbackAndItsDestinationsAreNoChange) {
    TempDir dir;
    const auto env = Fresh(dir.path() + "/data");
    // Two destinations and a callback number on a draft, in an import that must go through without
    // a word.
    const AgentRun run = RunAgent({"messages", "import"},
                                  R"({"m_eClass":1,"m_strText":"hi","m_strRecipient":["0301","0302"],"m_strCallback":"0309"})" "\n", env);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Silence is the point here: filling the list of destinations up to ten must not be reported
    // as a change to the line.
    EXPECT_EQ(run.err, "");
    const auto rows = ParseJsonLines(RunAgent({"messages", "list", "--table", "pc"}, "", env).out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["m_strCallback"], "0309");
    // The destinations keep their places, the second number still in second place.
    EXPECT_EQ(rows[0]["m_strRecipient"][1], "0302");
}

// A PC table holds 65,535 indexes: once they are all taken, each further line is refused on
// its own, with its number, and the run counts them.
TEST(AgentWithoutHandset, AFullPcTableRefusesTheLinesPastIt) {
    TempDir dir;
    const auto env = Fresh(dir.path() + "/data");
    std::string lines;
    for (int i = 0; i < 65537; ++i) lines += "{\"m_strName\":\"C" + std::to_string(i) + "\",\"m_strNumber1\":\"1\"}\n";
    const AgentRun run = RunAgent({"phonebook", "import"}, lines, env);
    // Exit 4 as for other refused lines: the rest of the import stands.
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_NE(run.out.find("imported 65535 contacts into the PC table; 2 lines skipped"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("line 65536 skipped: the PC table has no free index left"), std::string::npos);
    EXPECT_NE(run.err.find("line 65537 skipped: the PC table has no free index left"), std::string::npos);
}

// A data directory the agent cannot make or write is told, with its path and the system's
// reason, before the port is opened or any input read: the handset is never asked.
TEST(AgentDataDirectory, OneThatCannotBeUsedIsToldBeforeThePort) {
    // A handset that would answer, so that the count of its commands at the end shows that it was
    // left alone.
    HandsetFixture phone(testing_support::SampleHandset(false));
    TempDir dir;
    const std::string file = dir.path() + "/a-file";
    std::ofstream(file) << "not a directory\n";
    struct Place {
        std::string data;
        const char* reason;
    };
    // A directory cannot be made below a plain file, which gives the system's "Not a directory"
    // for any user, root included.
    std::vector<Place> places{{file + "/data", "Not a directory"}};
    const std::string locked = dir.path() + "/locked";
    std::filesystem::create_directory(locked);
    // The directory can be listed and entered but not written to, so it is found and fails only
    // when a file is to be made in it.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (::geteuid() != 0) places.push_back({locked, "Permission denied"});  // root writes there all the same
    // Commands that need the handset and commands that work on the PC table alone: both kinds must
    // find out about the directory first.
    const std::vector<std::string> commands[] = {
        {"phonebook", "load", "--mem", "all"}, {"messages"}, {"organiser", "deleteall"},
        {"phonebook", "import", "-"},          {"phonebook", "delete", "--mem", "pc", "--all"},
    };
    for (const Place& place : places)
        for (const auto& args : commands) {
            const AgentRun run = RunAgent(args, "{\"m_strName\":\"A\",\"m_strNumber1\":\"1\"}\n", {{"ZEDUDUZA_DATA", place.data}});
            EXPECT_EQ(run.exitCode, 1) << args[0] << ": " << run.err;
            EXPECT_NE(run.err.find(place.data), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(place.reason), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("connecting"), std::string::npos) << run.err;
            // One line in all, so the problem is told once and nothing is printed before or after
            // it.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
    EXPECT_EQ(phone.server().CommandCount(), 0);
    // Write permission is given back so that whatever the directory may hold can be removed with
    // the rest of the temporary directory.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// list prints a table by place (memory, then location, slot or index) unless --sort asks for
// another key; JSON lines and the table alike.
TEST(ListOrder, RowsComeByPlaceOrByTheKeyAsked) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    // The SIM loaded first: the mirror holds its rows ahead of the handset memory's.
    ASSERT_EQ(RunAgent({"phonebook", "load", "--mem", "sm"}).exitCode, 0);
    // Loaded second, these rows must still be listed first: the order comes from the place and not
    // from the order of loading.
    ASSERT_EQ(RunAgent({"phonebook", "load", "--mem", "me"}).exitCode, 0);
    // Runs a list and returns one field of its rows in the order printed, which is all these tests
    // compare.
    const auto names = [](const std::vector<std::string>& args, const char* key) {
        const AgentRun run = RunAgent(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> out;
        for (const auto& row : ParseJsonLines(run.out)) out.push_back(row[key].get<std::string>());
        return out;
    };
    using Names = std::vector<std::string>;
    const Names place{"Zo\xC3\xAB Adler", "J\xC3\xBC" "rgen Brandt", "S\xC3\xB8ren D.", "Ana"};  // ME 1, 4; SM 0, 5
    EXPECT_EQ(names({"phonebook", "list"}, "m_strName"), place);
    EXPECT_EQ(names({"phonebook", "export", "-"}, "m_strName"), place);
    EXPECT_EQ(names({"phonebook", "list", "--sort", "name"}, "m_strName"),
              (Names{"Ana", "J\xC3\xBC" "rgen Brandt", "S\xC3\xB8ren D.", "Zo\xC3\xAB Adler"}));
    EXPECT_EQ(names({"phonebook", "list", "--sort", "index"}, "m_strName"),  // indexes 1, 3, 7, 9
              (Names{"Zo\xC3\xAB Adler", "S\xC3\xB8ren D.", "J\xC3\xBC" "rgen Brandt", "Ana"}));
    const AgentRun table = RunAgent({"phonebook", "list", "--width", "100", "--sort", "name"});
    // The table for a terminal has to follow --sort too; comparing where two names stand in the
    // text is enough to see it.
    EXPECT_LT(table.out.find("Ana"), table.out.find("Zo\xC3\xAB")) << table.out;

    // The PC tables: messages by box, then index, or by time or by number; organiser items by
    // kind, then slot, or by start or by text. A row with no key comes last.
    struct Case {
        std::vector<std::string> args;
        const char* lines;
        Names texts;
    };
    // The indexes run against the boxes, the times against the indexes and the numbers against
    // both, so that each key gives an order of its own. The draft has no time.
    const char* messages =
        "{\"m_nIndex\":4,\"m_eClass\":2,\"m_strText\":\"sent\",\"m_dtTime\":\"2026-01-03T08:00:00\",\"m_strRecipient\":[\"0303\"]}\n"
        "{\"m_nIndex\":2,\"m_eClass\":0,\"m_strText\":\"in late\",\"m_dtTime\":\"2026-01-02T08:00:00\",\"m_strCallback\":\"0302\"}\n"
        "{\"m_nIndex\":3,\"m_eClass\":0,\"m_strText\":\"in early\",\"m_dtTime\":\"2026-01-01T08:00:00\",\"m_strCallback\":\"0304\"}\n"
        "{\"m_nIndex\":1,\"m_eClass\":1,\"m_strText\":\"draft\",\"m_strRecipient\":[\"0301\"]}\n";
    // The capital C is there for the sort by text, and the memo has no start.
    const char* items =
        "{\"m_nIndex\":2,\"m_eClass\":4,\"m_strText\":\"b memo\"}\n"
        "{\"m_nIndex\":3,\"m_eClass\":0,\"m_strText\":\"C meeting\",\"m_dtStart\":\"2026-05-01T10:00:00\",\"m_dtEnd\":\"2026-05-01T11:00:00\"}\n"
        "{\"m_nIndex\":1,\"m_eClass\":0,\"m_strText\":\"a lunch\",\"m_dtStart\":\"2026-04-01T12:00:00\",\"m_dtEnd\":\"2026-04-01T13:00:00\"}\n";
    // By number, the draft's destination 0301 comes before the callback 0302, the destination 0303
    // and the callback 0304: a received message counts by who sent it, the others by whom they go
    // to. By time the draft comes last, having none. For the organiser's texts "C meeting" follows
    // "b memo", so capitals are not sorted ahead of small letters as their byte values would have
    // it.
    const Case cases[] = {
        {{"messages", "list", "--table", "pc"}, messages, {"in late", "in early", "draft", "sent"}},
        {{"messages", "list", "--table", "pc", "--sort", "time"}, messages, {"in early", "in late", "sent", "draft"}},
        {{"messages", "list", "--table", "pc", "--sort", "name"}, messages, {"draft", "in late", "sent", "in early"}},
        {{"messages", "list", "--table", "pc", "--sort", "index"}, messages, {"draft", "in late", "in early", "sent"}},
        {{"organiser", "list", "--table", "pc"}, items, {"a lunch", "C meeting", "b memo"}},
        {{"organiser", "list", "--table", "pc", "--sort", "time"}, items, {"a lunch", "C meeting", "b memo"}},
        {{"organiser", "list", "--table", "pc", "--sort", "name"}, items, {"a lunch", "b memo", "C meeting"}},
    };
    for (const char* family : {"messages", "organiser"})
        ASSERT_EQ(RunAgent({family, "import"}, family == std::string("messages") ? messages : items).exitCode, 0) << family;
    // Each case only reads, so they can all share the one import above.
    for (const auto& c : cases) EXPECT_EQ(names(c.args, "m_strText"), c.texts) << c.args[0] << " " << c.args.back();
}

// On a terminal the table lines up by the columns each character takes: a CJK character two,
// a combining mark none; the free text (a contact's name) is what gives way, cut at a
// character it fits before.
TEST(ListTable, WideCharactersLineUp) {
    TempDir dir;
    const auto env = Fresh(dir.path());
    // Three names whose bytes, characters and columns differ: the first has nine bytes, three
    // characters and six columns, the second six bytes, four characters and three columns, and the
    // last is plain ASCII.
    ASSERT_EQ(RunAgent({"phonebook", "import"},
                       "{\"m_strName\":\"\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E\",\"m_strNumber1\":\"0301\"}\n"  // 王小明
                       "{\"m_strName\":\"Zoe\xCC\x88\",\"m_strNumber1\":\"0302\"}\n"                           // Zoë, e and U+0308
                       "{\"m_strName\":\"Ada\",\"m_strNumber1\":\"0303\"}\n",
                       env)
                  .exitCode,
              0);
    const AgentRun run = RunAgent({"phonebook", "list", "--table", "pc", "--width", "60"}, "", env);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The widest name takes six columns, so the column is six wide with two spaces after it. "Zoë"
    // and "Ada" take three each and get five spaces, whatever their length in bytes. A row ends
    // after its last value, with no spaces for the empty e-mail column.
    EXPECT_EQ(run.out,
              "memory  index  name    numbers  e-mail\n"
              "PC      1      \xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E  0301\n"
              "PC      2      Zoe\xCC\x88     0302\n"
              "PC      3      Ada     0303\n");

    // Thirty CJK characters (60 columns) on a terminal of 60: the name keeps what the other
    // columns leave (28), cut after 13 characters and the ellipsis.
    std::string longName;
    // Two columns each, so the name alone would fill the whole width.
    for (int i = 0; i < 30; ++i) longName += "\xE6\x9D\xB1";  // 東
    ASSERT_EQ(RunAgent({"phonebook", "import"}, "{\"m_strName\":\"" + longName + "\",\"m_strNumber1\":\"0304\"}\n", env).exitCode, 0);
    const AgentRun cut = RunAgent({"phonebook", "list", "--table", "pc", "--width", "60"}, "", env);
    ASSERT_EQ(cut.exitCode, 0) << cut.err;
    // The other columns take 6, 5, 7 and 6, and the four gaps two each: 32 of the 60, which leaves
    // 28 for the name.
    const std::string pad(24, ' ');  // after 王小明: 28 - 6 + 2
    EXPECT_NE(cut.out.find("PC      1      \xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E" + pad + "0301\n"), std::string::npos) << cut.out;
    // Thirteen characters take 26 columns and the ellipsis one, 27 of the 28; a fourteenth would
    // need 29. One space of filling and the gap of two make the three before the number. Each
    // character is three bytes, hence 13 * 3.
    EXPECT_NE(cut.out.find("PC      4      " + longName.substr(0, 13 * 3) + "\xE2\x80\xA6   0304\n"), std::string::npos) << cut.out;
}

// Results (standard output) and reports (standard error) sharing one pipe come in the order
// they happened: start-up's result before the task's report.
TEST(AgentOutput, ResultsAndReportsKeepTheirOrderInOnePipe) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    TempDir files;
    const std::string both = files.path() + "/both";
    {
        // The shell joins the two outputs with 2>&1 and then replaces itself by the agent: $0 is
        // the program and "$@" its arguments. Because of exec the exit code waited for is the
        // agent's own. RunAgent cannot serve here, as it keeps the two outputs apart.
        testing_support::ChildProcess agent("/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>&1", ZDZ_AGENT_BIN, "phonebook", "delete", "--mem", "me", "--index", "99"},
                                            {}, both);
        // The delete of an entry that is not there supplies the report: exit 3, after a start-up
        // that went well.
        ASSERT_EQ(agent.Wait(std::chrono::minutes(1)), 3);
    }
    const std::string out = testing_support::ReadFile(both);
    // The first and the last of these are reports and the middle one is a result, so the order is
    // checked in both directions.
    const auto connecting = out.find("connecting to"), started = out.find("in PC-sync mode"), report = out.find("no entry 99");
    // Only the last needs this check. A text that is not found gives the largest possible
    // position, so a missing earlier one fails the comparisons below by itself.
    ASSERT_NE(report, std::string::npos) << out;
    EXPECT_LT(connecting, started) << out;
    EXPECT_LT(started, report) << out;
}

TEST(AgentWithoutHandset, WithoutHomeTheDataDirectoryMustBeGiven) {
    TempDir dir;
    // All the ways to find a data directory are taken away: the agent's own variable, the
    // desktop's and the home directory.
    const testing_support::EnvChanges env{{"HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt},
                                          {"ZEDUDUZA_DATA", std::nullopt}, {"ZEDUDUZA_PORT", std::nullopt}};
    // A command that only reads and one that would use the port; both must stop at the missing
    // directory, before any connection.
    for (const auto& args : {std::vector<std::string>{"phonebook", "list"},
                             std::vector<std::string>{"--port", dir.path() + "/tty", "phonebook", "load", "--mem", "me"}}) {
        const AgentRun run = RunAgent(args, "", env);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("give the data directory (--data DIR or ZEDUDUZA_DATA)"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("connecting"), std::string::npos) << run.err;
    }
    // --data names it: the list goes on (to say no handset was seen).
    const AgentRun given = RunAgent({"--data", dir.path(), "phonebook", "list"}, "", env);
    // The exit is again 1 but for another reason, so the message has to be looked at: the
    // directory was accepted, and only the handset is missing.
    EXPECT_EQ(given.exitCode, 1);
    EXPECT_NE(given.err.find("no handset has been seen yet"), std::string::npos) << given.err;
    EXPECT_TRUE(IsEmptyDirectory(dir.path()));
}

TEST(AgentWithoutHandset, MessagesAndOrganiserStartUpAlone) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    for (const char* family : {"messages", "organiser"}) {
        // The phonebook's start-up is used all through the tests above; here the other two
        // families do the same with no task.
        const AgentRun run = RunAgent({family});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("in PC-sync mode"), std::string::npos) << run.out;
    }
}

namespace {

// SQL text of stored bytes as they stand (any byte, invalid UTF-8 and NUL included).
std::string Bytes(const std::string& bytes) {
    // The two hex digits of each byte come from its upper and lower four bits. The casts to
    // unsigned char matter: a byte such as 0xC3 may be negative as a char and would then index
    // outside the table.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string sql = "CAST(x'";
    for (const char c : bytes) {
        sql += kHex[static_cast<unsigned char>(c) >> 4];
        sql += kHex[static_cast<unsigned char>(c) & 0xF];
    }
    // Written as a blob and cast to text, the bytes need no quoting: the single byte 41 becomes
    // CAST(x'41' AS TEXT).
    return sql + "' AS TEXT)";
}

// A reference to the agent's own entry. An unknown name throws, which ends the test with the name
// in the message.
const agent::Family& FamilyNamed(const std::string& name) {
    for (const agent::Family* f : agent::Families())
        if (name == f->name) return *f;
    throw std::runtime_error("no family " + name);
}

}  // namespace

// list writes JSON lines straight from the stored UTF-8, and through the record only for a row
// it cannot; either way each line is the record's, byte for byte, and in the record path's order.
TEST(ListFastPath, EveryRowIsWrittenAsItsRecordWritesIt) {
    // The texts cover what JSON has to escape, characters of two to four bytes, broken UTF-8
    // (stray bytes, a surrogate, an overlong form), and text shaped like the stored lists and
    // marks with ';' and '['. The one with a NUL gives its length of 12, since it would otherwise
    // end at the NUL.
    const std::vector<std::string> texts = {
        "plain", "", "quote \" and backslash \\ and slash /", std::string("controls \x01\x08\t\n\x0C\r\x1F\x7F end"),
        "Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80 non-BMP", std::string("nul \0 inside", 12), "bad \xFF\xC3 UTF-8",
        "\xED\xA0\x80 surrogate", "\xC0\xAF overlong", std::string(300, 'x'), "a;b;c;", ";lead", "a;;b", "Contact:12;MT:1,2",
        "[3]0301234", "12", "12x", " 7", "Contact:x;MT:2007,3,5,8,30,0,;Melody:3;",
    };
    // The database's table for a family, and the text columns that each get every one of the texts
    // in turn.
    struct Table {
        const char* family;
        const char* name;
        std::vector<std::string> columns;  // after the key
    };
    const std::vector<Table> tables = {
        {"phonebook", "Phonebook",
         {"Name", "Number1", "Number2", "Number3", "Number4", "Number5", "Emails", "Url", "Note", "Location"}},
        {"messages", "Sms", {"SmsCallback", "SmsRecipients", "SmsText"}},
        {"organiser", "Organiser", {"OrgCategory", "OrgText", "OrgText2", "OrgExtra"}},
    };
    // Keys of every class and memory; dates null, the epoch, valid, past the calendar, not a number.
    const std::vector<std::int64_t> keys = {1, 2, 0x10003, 0x20004, 0x30005, 0x40006, 0x50007, 0x10000008, 0x20000009,
                                            0x8001000A, 0x1020000B, -1};
    // Seven days against twelve keys: the two lists have no common factor, so each day meets each
    // key before a pair comes again, after 84 rows.
    const std::vector<std::string> days = {"NULL", "0", "39146.35416", "-1.5", "1e300", "2958465.99999", "0.99999999"};
    for (const Table& table : tables) {
        SCOPED_TRACE(table.family);
        // The tables are opened in the test's own process here and not by a child, so the data
        // directory is set in this process's environment, with a new one for each family.
        TempDir dir;
        ::setenv("ZEDUDUZA_DATA", (dir.path() + "/data").c_str(), 1);
        std::filesystem::create_directories(dir.path() + "/data");
        const agent::Family& family = FamilyNamed(table.family);
        auto codec = family.codec();
        std::string error;
        ASSERT_TRUE(codec->Open(agent::TableKind::Pc, error)) << error;
        // The rows are written by SQL and not by import, which would refuse or change many of
        // these values before they were stored.
        auto& db = *codec->Rows().GetDatabase();
        // Counts on through both loops, so that keys, days and flags go on changing from one text
        // to the next.
        std::size_t row = 0;
        for (std::size_t t = 0; t < texts.size(); ++t) {
            for (std::size_t c = 0; c < table.columns.size(); ++c, ++row) {
                // Each row stores one text in one column, with its key and day picked by the row's
                // number; the other fields are constants or follow from that number too.
                const std::string key = std::to_string(keys[row % keys.size()]), day = days[row % days.size()];
                std::string sql;
                // The organiser's rows also take numbers outside their usual range: the tag is
                // either -3 or 5e9, which is more than 32 bits hold, and the second date is taken
                // three places further on, so that start and end differ.
                if (std::string(table.family) == "phonebook")
                    sql = "INSERT INTO Phonebook (EntryId, Name, Number1, \"" + table.columns[c] + "\") VALUES (" + key +
                          ", 'n', '1', " + Bytes(texts[t]) + ")";
                else if (std::string(table.family) == "messages")
                    sql = "INSERT INTO Sms (SmsKey, SmsAttr, SmsTime, \"" + table.columns[c] + "\") VALUES (" + key + ", " +
                          std::to_string(row * 40503 % 0x100000) + ", " + day + ", " + Bytes(texts[t]) + ")";
                else
                    sql = "INSERT INTO Organiser (OrgKey, OrgStart, OrgEnd, OrgAlarm, OrgTag, OrgRepeat, OrgRepeatEnd, "
                          "OrgTaskParams, \"" + table.columns[c] + "\") VALUES (" + key + ", " + day + ", " +
                          days[(row + 3) % days.size()] + ", " + std::to_string(row % 3 == 0 ? 11 : 0) + ", " +
                          (row % 2 ? "-3" : "5e9") + ", " + (row % 4 ? "1" : "-1") + ", " + day + ", 65539, " +
                          Bytes(texts[t]) + ")";
                ASSERT_TRUE(db.Execute(sql)) << sql << ": " << db.LastError();
            }
        }
        std::size_t fast = 0, rows = 0;
        // Reads back in this process what was just stored, one row at a time; each is then written
        // in both ways from the same position of the reader.
        rowset::RowReader reader = codec->Rows().ReadRows();
        for (; reader.Next() == S_OK; ++rows) {
            // The line is begun here with the memory. AppendFields adds the rest up to the closing
            // brace, since the result is compared with a complete object.
            std::string line = R"({"memory":"PC")";
            agent::RowNumbers numbers;
            // False means that this row cannot be written straight from its stored bytes. The line
            // is then not used, whatever it holds by that time.
            const bool straight = codec->AppendFields(reader, line, numbers);
            codec->ReadFrom(reader);
            // The ordered kind of object keeps keys as they are put in, so the memory comes first
            // and the fields follow in the record's order; the plain kind would sort them.
            nlohmann::ordered_json record;
            record["memory"] = "PC";
            // Kept in a variable because items() refers to the object it is called on, which a
            // temporary would not outlive in the loop.
            const nlohmann::ordered_json fields = codec->Row();
            for (const auto& [k, v] : fields.items()) record[k] = v;
            if (!straight) continue;
            ++fast;
            // Compact, with UTF-8 left as it is. Invalid bytes are replaced and do not throw, so a
            // line from the fast path that should have fallen back shows up as a difference and
            // not as an exception.
            EXPECT_EQ(line, record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
            // The index handed out beside the line must be the one the record has.
            EXPECT_EQ(numbers.index, record["m_nIndex"].get<std::int64_t>());
        }
        // Every stored row was read: 19 texts in each column, so 190 for the phonebook, 57 for
        // messages and 76 for the organiser.
        EXPECT_EQ(rows, row);
        // Most rows go the fast way; the broken ones take the record's.
        EXPECT_GT(fast, rows / 2);
        // At least one row has to take the slower way, or the choice between the two would not be
        // tried at all.
        EXPECT_LT(fast, rows);

        // The whole list, in order, is what the record path (export's JSON lines) writes.
        std::ostringstream listed;
        // The rows compared one by one above say nothing of the order or of the rows that fell
        // back; the whole output covers both.
        ASSERT_EQ(agent::ListTable(family, agent::TableKind::Pc, listed), 0);
        const std::string exported = dir.path() + "/export.jsonl";
        ASSERT_EQ(agent::ExportTable(family, agent::TableKind::Pc, "jsonl", exported), 0);
        std::ifstream in(exported, std::ios::binary);
        // The export's UIDs are taken off first, as list does not print them.
        EXPECT_EQ(listed.str(), WithoutUids(std::string(std::istreambuf_iterator<char>(in), {})));
    }
}
