// A write of entries another program made (an address book, a calendar) onto a standard
// handset: every field the handset does not keep as given is said, per entry and in the
// person's words, and the run ends "done, with losses" (exit 4).

#include "AgentProcess.h"
#include "MessagesFamily.h"
#include "support/Handset.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace std::chrono_literals;
using testing_support::AgentRun;
using testing_support::ChildProcess;
using testing_support::HandsetFixture;
using testing_support::RunAgent;
using testing_support::TempDir;

namespace {

// One entry per case: it is imported, written with the given arguments, and each text in said must
// turn up somewhere on standard error. Extra lines do not fail this check, unlike in the test of
// several entries further down.
struct Case {
    const char* family;
    const char* lines;                // imported into the PC table
    std::vector<std::string> write;   // the task
    std::vector<std::string> said;    // lines the person must see
};

// The '%' in the first note stands for a long run of letters that the test fills in. Its second
// expected text starts at "Hohenstein", which is enough because the lines are searched for as
// substrings.
const Case kCases[] = {
    {"phonebook",
     R"({"m_strName":"Zoë Adler-Brandenburg von Hohenstein","m_strNumber1":"0301","m_strNote":"%"})",
     {"write", "--mem", "me"},
     {"Zoë Adler-Brandenburg von Hohenstein: name cut to 30 characters", "Hohenstein: note cut to 100 characters"}},
    {"phonebook", R"({"m_strName":"Ömer","m_strNumber1":"0301","m_strNumber2":"0302","m_strUrl":"http://o.example"})",
     {"write", "--mem", "sm"},
     {"Ömer: number 2 not kept (the SIM keeps one number)", "Ömer: web address not kept (the SIM keeps a name and one number)"}},
    {"organiser",
     R"({"m_eClass":0,"m_strText":"Team meeting","m_strCategory":"Arbeit","m_dtStart":"2007-03-07T09:00:00","m_dtEnd":"2007-03-07T10:00:00","m_nRepeat":2,"m_strText2":"Agenda: budget"})",
     {"write"},
     {"Team meeting: category 'Arbeit' is not one of the handset's four, stored as 'Personal'",
      "Team meeting: repeat 'every week' cannot be held, stored as 'none'", "Team meeting: second text not kept"}},
};

}  // namespace

TEST(WriteLosses, EachFieldNotKeptIsSaidAndTheRunIsDoneWithLosses) {
    for (const Case& c : kCases) {
        TempDir dir;
        SCOPED_TRACE(std::string(c.family) + " " + c.write.front());
        // The emulator is given a copy, so nothing it does to its fixture file can reach the one
        // other tests read.
        std::filesystem::copy_file(std::string(ZDZ_FIXTURE_DIR) + "/sample-standard.json", dir.path() + "/handset.json");
        std::string lines = c.lines;
        // 150 letters are well over the 100 that a note can hold, so the cut is certain to be
        // reported. Cases without a '%' pass through unchanged.
        if (const auto at = lines.find('%'); at != std::string::npos) lines.replace(at, 1, std::string(150, 'n'));
        std::ofstream(dir.path() + "/pc.jsonl") << lines << "\n";
        ChildProcess emulator(ZDZ_EMULATOR_BIN, {"--fixture", dir.path() + "/handset.json", "--link", dir.path() + "/tty"});
        ASSERT_TRUE(testing_support::WaitForPath(dir.path() + "/tty", 5s));
        const std::map<std::string, std::string> env{{"ZEDUDUZA_DATA", dir.path() + "/data"}, {"ZEDUDUZA_PORT", ""}};
        const std::string port = dir.path() + "/tty";
        std::vector<std::string> load{"--port", port, c.family, "load"};
        // Only the phonebook has memories to choose from here; the organiser's load is run without
        // the option.
        if (std::string(c.family) == "phonebook") load.insert(load.end(), {"--mem", "all"});
        ASSERT_EQ(testing_support::Run(ZDZ_AGENT_BIN, load, env).status, 0);
        const auto imported = testing_support::Run(ZDZ_AGENT_BIN, {c.family, "import", dir.path() + "/pc.jsonl"}, env);
        // The import has to end clean: the PC table takes the entry whole, so the losses checked
        // below come from the write alone.
        ASSERT_EQ(imported.status, 0) << imported.err;
        std::vector<std::string> args{"--port", port, c.family};
        args.insert(args.end(), c.write.begin(), c.write.end());
        const auto r = testing_support::Run(ZDZ_AGENT_BIN, args, env);
        EXPECT_EQ(r.status, 4) << r.out << r.err;
        for (const std::string& line : c.said) EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
        EXPECT_EQ(r.err.find("m_"), std::string::npos) << r.err;  // never a member's name
    }
}

namespace {

// The entries a handset holds in one place of its fixture: "/phonebook/me/contacts",
// "/messages/me/drafts", "/organiser" (every kind).
std::size_t EntriesAt(const emulator::Handset& handset, const std::string& place) {
    // The place is copied out of the document, since ToJson's result may be gone after this
    // statement. A pointer that leads nowhere throws, so a mistyped place cannot pass as zero
    // entries.
    const emulator::Json at = handset.ToJson().at(emulator::Json::json_pointer(place));
    // A single list gives its own length. Otherwise the place is an object of lists by kind and
    // their lengths are added: two memos and three events would count as 5.
    if (at.is_array()) return at.size();
    std::size_t n = 0;
    for (const auto& [kind, items] : at.items()) n += items.size();
    return n;
}

// Every loss line on standard error ("zeduduza-agent: ENTRY: what"), of the entries named.
std::vector<std::string> LossLines(const std::string& err, const std::vector<std::string>& entries) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        for (const std::string& entry : entries)
            if (line.starts_with("zeduduza-agent: " + entry + ": ")) lines.push_back(line.substr(16));
    // The prefix "zeduduza-agent: " is 16 characters long, so what is left starts at the entry's
    // name: "Ann: number 2 not kept ...". The ": " required after the name keeps "message 1" from
    // matching "message 10". Sorting makes the order of reporting irrelevant, but repeated lines
    // stay, so a loss said twice still shows up as a difference.
    std::sort(lines.begin(), lines.end());
    return lines;
}

struct SeveralCase {
    const char* what;
    const char* family;
    std::vector<std::string> lines;    // imported into the PC table, in this order
    std::vector<std::string> write;    // the task
    const char* place;                 // where the handset keeps them (EntriesAt)
    // Entries without losses belong here too: LossLines looks only at the names listed, so a
    // needless complaint about "Whole" is noticed only because that name is included.
    std::vector<std::string> entries;  // how the report names each entry
    std::vector<std::string> said;     // every loss line, each entry's
    // The names as they stand after the write, so a shortened name is listed in its shortened
    // form.
    std::vector<std::string> kept;     // each entry's name or text in the mirror
};

}  // namespace

// A write of several entries that each lose something: every entry's every loss is its own
// line, the entries without losses say nothing, each entry reaches the handset and the
// mirror, and the run ends "done, with losses".
TEST(WriteLosses, EveryEntryOfAWriteHasItsLossesSaid) {
    // 36 characters, of which 30 are kept: the cut falls after "Hohe". The limit counts characters
    // and not bytes, as "ë" takes two bytes in UTF-8 and still counts as one.
    const std::string longName = "Zoë Adler-Brandenburg von Hohenstein";
    // The note is 20 characters over its limit of 100 and gets cut. The address comes to 60 + 12 =
    // 72 characters and is dropped whole, as the expected line "e-mail not kept" says.
    const std::string note(120, 'n'), mail = std::string(60, 'm') + "@example.org";
    // Every case mixes entries that lose something with what passes untouched. In the first
    // message, "+4930123456" and "+4917012345" have 11 characters and are cut to 6, while "0302"
    // fits; so destinations 1 and 3 are reported and 2 is not. The names must not already be in
    // the sample handset, because the mirror is expected to hold each exactly once.
    const SeveralCase cases[] = {
        {"contacts to the handset memory",
         "phonebook",
         {R"({"m_strName":")" + longName + R"(","m_strNumber1":"0301","m_strNote":")" + note + R"("})",
          R"({"m_strName":"Whole","m_strNumber1":"0302"})",
          R"({"m_strName":"Ömer","m_strNumber1":"0303","m_strEmail1":")" + mail + R"(","m_strNote":")" + note + R"("})"},
         {"write", "--mem", "me"},
         "/phonebook/me/contacts",
         {longName, "Whole", "Ömer"},
         {longName + ": name cut to 30 characters", longName + ": note cut to 100 characters",
          "Ömer: e-mail not kept", "Ömer: note cut to 100 characters"},
         {"Zoë Adler-Brandenburg von Hohe", "Whole", "Ömer"}},
        {"contacts to the SIM",
         "phonebook",
         {R"({"m_strName":"Ann","m_strNumber1":"0611","m_strNumber2":"0612"})",
          R"({"m_strName":"Bo","m_strNumber1":"0621","m_strNumber3":"0623","m_strUrl":"http://b.example"})",
          R"({"m_strName":"Cy","m_strNumber1":"0631"})"},
         {"write", "--mem", "sm"},
         "/phonebook/sm/contacts",
         {"Ann", "Bo", "Cy"},
         {"Ann: number 2 not kept (the SIM keeps one number)", "Bo: number 3 not kept (the SIM keeps one number)",
          "Bo: web address not kept (the SIM keeps a name and one number)"},
         {"Ann", "Bo", "Cy"}},
        {"organiser items",
         "organiser",
         {R"({"m_eClass":0,"m_strText":"Team meeting","m_strCategory":"Arbeit","m_dtStart":"2007-03-07T09:00:00","m_dtEnd":"2007-03-07T10:00:00","m_nRepeat":2})",
          R"({"m_eClass":0,"m_strText":"Lunch","m_dtStart":"2007-03-08T12:00:00","m_dtEnd":"2007-03-08T13:00:00"})",
          R"({"m_eClass":0,"m_strText":"Review","m_strCategory":"Büro","m_dtStart":"2007-03-09T09:00:00","m_dtEnd":"2007-03-09T10:00:00","m_strText2":"Agenda"})"},
         {"write"},
         "/organiser",
         {"Team meeting", "Lunch", "Review"},
         {"Team meeting: category 'Arbeit' is not one of the handset's four, stored as 'Personal'",
          "Team meeting: repeat 'every week' cannot be held, stored as 'none'",
          "Review: category 'Büro' is not one of the handset's four, stored as 'Personal'", "Review: second text not kept"},
         {"Team meeting", "Lunch", "Review"}},
        // A handset whose number field holds 6 characters (the fixture's numberLen below).
        {"messages to the drafts",
         "messages",
         {R"({"m_eClass":1,"m_strRecipient":["+4930123456","0302","+4917012345"],"m_strText":"First"})",
          R"({"m_eClass":1,"m_strRecipient":["0302"],"m_strText":"Second"})",
          R"({"m_eClass":1,"m_strRecipient":["+33612345678"],"m_strCallback":"+4930999999","m_strText":"Third"})"},
         {"write", "--mem", "me"},
         "/messages/me/drafts",
         {"message 1", "message 2", "message 3"},
         {"message 1: destination 1 cut to 6 characters", "message 1: destination 3 cut to 6 characters",
          "message 3: destination 1 cut to 6 characters", "message 3: callback number cut to 6 characters"},
         {"First", "Second", "Third"}},
    };
    for (const SeveralCase& c : cases) {
        SCOPED_TRACE(c.what);
        emulator::Handset handset = testing_support::SampleHandset(false);
        // This has to be set before the fixture starts its server from the handset. It applies to
        // every case, though only the messages are expected to feel it.
        emulator::Messages(handset).numberLen = 6;
        HandsetFixture phone(handset);
        const std::size_t before = EntriesAt(phone.server().Snapshot(), c.place);
        std::string lines;
        for (const std::string& line : c.lines) lines += line + "\n";
        testing_support::ImportLines(c.family, lines);
        std::vector<std::string> args{c.family};
        args.insert(args.end(), c.write.begin(), c.write.end());
        const AgentRun run = RunAgent(args);
        EXPECT_EQ(run.exitCode, 4) << run.out << run.err;
        std::vector<std::string> said = c.said;
        std::sort(said.begin(), said.end());
        // Equality of the whole sorted lists, not a search: a missing line, an additional one or
        // one said twice for these entries all fail.
        EXPECT_EQ(LossLines(run.err, c.entries), said) << run.err;
        // The sample already holds entries, so the growth is what counts. A shortened entry is
        // stored like any other; a loss does not mean that the entry was left out.
        EXPECT_EQ(EntriesAt(phone.server().Snapshot(), c.place), before + c.lines.size()) << run.err;
        const auto mirror = testing_support::ListRows(c.family, "mirror");
        for (const std::string& kept : c.kept)
            EXPECT_EQ(std::count_if(mirror.begin(), mirror.end(),
                                    [&](const nlohmann::json& row) {
                                        // Contacts carry m_strName, while items and messages carry
                                        // m_strText, so the nested default lets one check serve
                                        // every family.
                                        return row.value("m_strName", row.value("m_strText", "")) == kept;
                                    }),
                      1)
                << kept;
    }
}

// The handset stamps a memo with the time it files it: a start (or end) the PC table gives
// a memo is no loss, and such a write is simply done.
TEST(WriteLosses, AMemoTakesTheHandsetsTimeWithoutALoss) {
    // The two cases differ only in the end time, so a report caused by the end alone would be told
    // apart from one caused by the start.
    const struct {
        const char* what;
        const char* line;
    } cases[] = {
        {"a start", R"({"m_eClass":4,"m_strText":"Call the plumber","m_dtStart":"2007-03-05T08:30:00"})"},
        {"a start and an end",
         R"({"m_eClass":4,"m_strText":"Call the plumber","m_dtStart":"2007-03-05T08:30:00","m_dtEnd":"2007-03-05T09:30:00"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HandsetFixture phone(testing_support::SampleHandset(false));
        // Only the memos are counted, so the check after the write also shows that the item was
        // filed under the right kind.
        const std::size_t before = EntriesAt(phone.server().Snapshot(), "/organiser/memo");
        testing_support::ImportLines("organiser", std::string(c.line) + "\n");
        const AgentRun run = RunAgent({"organiser", "write"});
        // Status 0 and not 4: a time replaced by the handset's own must not turn the run into one
        // with losses.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // Stricter than looking for a loss line about this memo: no message with the agent's
        // prefix may appear at all.
        EXPECT_EQ(run.err.find("zeduduza-agent:"), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("wrote 1 item"), std::string::npos) << run.out;
        EXPECT_EQ(EntriesAt(phone.server().Snapshot(), "/organiser/memo"), before + 1);
        const auto mirror = testing_support::ListRows("organiser", "mirror");
        // The row is looked up by its text alone, because the times in the mirror may differ from
        // those imported.
        EXPECT_EQ(std::count_if(mirror.begin(), mirror.end(),
                                [](const nlohmann::json& row) { return row.value("m_strText", "") == "Call the plumber"; }),
                  1);
    }
}
