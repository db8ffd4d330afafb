// The agent speaks in the person's words: no report, error or help names a record's member
// (m_dtAlarm, m_nNumberType1), a value the record does not use raises no alarm, and a refused
// read names the command the handset refused.

#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testing_support::TempDir;

namespace {

// Each instance has its own temporary directory, and every command run through it gets the same
// environment, so a later list or export sees what an earlier import stored, while another Agent
// starts from nothing. Members are initialised in declaration order: dir must stay above env,
// because env's initialiser already calls dir.path().
struct Agent {
    TempDir dir;
    std::map<std::string, std::string> env{{"ZEDUDUZA_DATA", dir.path() + "/data"}, {"ZEDUDUZA_PORT", ""}};

    // The stream is a temporary, closed at the end of its statement, so the text is on disk before
    // the path is handed to the agent. A second call with the same name overwrites the first file.
    std::string File(const std::string& name, const std::string& text) const {
        const std::string path = dir.path() + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    testing_support::RunResult Run(const std::vector<std::string>& args) const { return testing_support::Run(ZDZ_AGENT_BIN, args, env); }
};

// An emulated standard handset at dir/tty for as long as it lives.
struct Handset {
    // The emulator's link lies inside the Agent's directory, so a Handset has to be declared after
    // its Agent: it is then destroyed first, while the directory is still there.
    testing_support::ChildProcess emulator;
    // The argument list is built by a lambda called on the spot, because the child process starts
    // in the initialiser, before the constructor's body. Faults go in last, after the fixture and
    // the link.
    Handset(const Agent& a, std::vector<std::string> faults = {})
        : emulator(ZDZ_EMULATOR_BIN, [&] {
              std::vector<std::string> args{"--fixture", std::string(ZDZ_FIXTURE_DIR) + "/sample-standard.json", "--link", a.dir.path() + "/tty"};
              args.insert(args.end(), faults.begin(), faults.end());
              return args;
          }()) {
        // The link appears some time after the process starts, and a command sent before that
        // would find no port. A constructor cannot hold a fatal gtest assertion, so a timeout is
        // recorded here and the test runs on.
        EXPECT_TRUE(testing_support::WaitForPath(a.dir.path() + "/tty", 5s));
    }
};

// Both streams are searched for the bare prefix "m_", which catches any member without a list of
// them. Test data must therefore keep "m_" out of names and texts, since the agent may quote a
// value in its report.
void ExpectNoMemberName(const testing_support::RunResult& r, const std::string& what) {
    EXPECT_EQ(r.out.find("m_"), std::string::npos) << what << "\n" << r.out;
    EXPECT_EQ(r.err.find("m_"), std::string::npos) << what << "\n" << r.err;
}

// A line with one bad value of each key of a family: every key's complaint is in words.
struct BadField {
    const char* family;
    const char* line;
    // Matched as a substring of standard error, so a phrase may stop before the part that lists
    // the permitted values.
    const char* said;  // what the report says instead of the key
};

// Each line breaks one rule, so the phrase expected can only be that key's complaint. Some values
// have the wrong type (a number as a name), some are out of range (type 9), and some hold a
// character that is refused: "1[2" in m_strNumber2 must give "number 2 holds '['". A new key needs
// a row here to be covered.
const BadField kBadFields[] = {
    {"phonebook", R"({"m_strName":"a","m_nIndex":1.5})", "index must be an integer"},
    {"phonebook", R"({"m_strName":"a","m_nDialIndex":-1})", "location must be"},
    {"phonebook", R"({"m_strName":"a","m_nNumberType1":9})", "number 1's type must be"},
    {"phonebook", R"({"m_strName":"a","m_strNumber2":"1[2"})", "number 2 holds '['"},
    {"phonebook", R"({"m_strName":7})", "name must be a string"},
    {"phonebook", R"({"m_strName":"a","m_strEmail2":"x;y"})", "second e-mail holds ';'"},
    {"phonebook", R"({"m_strName":"a","m_strUrl":1})", "web address must be a string"},
    {"organiser", R"({"m_eClass":9})", "class must be"},
    {"organiser", R"({"m_eClass":0,"m_dtAlarm":5})", "alarm must be a date-time"},
    {"organiser", R"({"m_eClass":0,"m_nAlarm":"x"})", "alarm setting must be"},
    {"organiser", R"({"m_eClass":0,"m_strContact":"a;b"})", "contact holds ';'"},
    {"organiser", R"({"m_eClass":0,"m_dtRepeatEnd":"x"})", "repeat end must be"},
    {"organiser", R"({"m_strText":"no class"})", "no class"},
    {"messages", R"({"m_eClass":7})", "box must be"},
    {"messages", R"({"m_strRecipient":"x"})", "destinations must be"},
    {"messages", R"({"m_strText":1})", "text must be"},
    {"messages", R"({"m_dtTime":"x"})", "time must be"},
    {"messages", R"({"m_bMark1":1})", "mark 1 must be"},
};

}  // namespace

TEST(Words, ImportsOfBadFieldsSayTheFieldInWords) {
    for (const BadField& c : kBadFields) {
        SCOPED_TRACE(c.line);
        // A fresh Agent for each row keeps what one import stored from affecting the next.
        const Agent a;
        // The exit status is left unasserted: this test is about the wording alone.
        const auto r = a.Run({c.family, "import", a.File("in.jsonl", std::string(c.line) + "\n")});
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        ExpectNoMemberName(r, c.line);
    }
}

TEST(Words, WritesBackupsAndRestoresNameNoMember) {
    const Agent a;
    const Handset h(a);
    const std::string port = a.dir.path() + "/tty";
    // The load comes before the import so that the agent has already met this handset. A number's
    // type is kept as given until a handset is seen, and the second contact below depends on that
    // difference.
    ASSERT_EQ(a.Run({"--port", port, "phonebook", "load", "--mem", "all"}).status, 0);
    // A name that cannot travel and a number's type the handset does not keep as given.
    ASSERT_EQ(a.Run({"phonebook", "import", a.File("pc.jsonl", R"({"m_strName":"Ab\",c","m_strNumber1":"1"})"
                                                               "\n"
                                                               R"({"m_strName":"Typed","m_strNumber1":"2","m_nNumberType1":4})"
                                                               "\n")})
                  .status,
              0);
    // The raw string keeps its backslash, so JSON decodes the first contact's name to Ab",c with a
    // quote and a comma in it. The write has to name that as the trouble; its exit status is not
    // asserted, since one contact is meant to be held back.
    const auto write = a.Run({"--port", port, "phonebook", "write", "--mem", "me"});
    EXPECT_NE(write.err.find("its name holds"), std::string::npos) << write.err;
    ExpectNoMemberName(write, "write");
    // This one must succeed, because the restore below reads the directory it fills.
    const auto backup = a.Run({"--port", port, "backup", a.dir.path() + "/bk"});
    ASSERT_EQ(backup.status, 0) << backup.err;
    ExpectNoMemberName(backup, "backup");
    const auto restore = a.Run({"--port", port, "restore", a.dir.path() + "/bk"});
    ExpectNoMemberName(restore, "restore");
    // Its own backup: nothing in it was lost on the way back.
    EXPECT_EQ(restore.err.find("stored as"), std::string::npos) << restore.err;
}

TEST(Words, AValueTheRecordDoesNotUseRaisesNoAlarm) {
    // The '%' marks where a component goes and must stay the only one in this text, as the lambda
    // below replaces the first it finds. It works on a copy, so the frame can be used for each
    // case.
    const std::string calendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n%END:VCALENDAR\r\n";
    const auto ics = [&](const std::string& component) {
        std::string text = calendar;
        return text.replace(text.find('%'), 1, component);
    };
    struct Case {
        const char* what;
        const char* name;
        std::string text;
        // A word that must be absent from standard error. The search is case-sensitive: "alarm"
        // would not match the property name X-ZEDUDUZA-ALARM if a message quoted it.
        const char* unsaid;
    };
    // The cases are alarms that are absent or agree with the rest of the entry. A TRIGGER of PT0S
    // rings at the start itself. In the ten-minute case the start is 10:00 and -PT10M gives 09:50,
    // exactly the time in X-ZEDUDUZA-ALARM-TIME, so nothing is in conflict. The to-do at its start
    // appears twice with the same text, once to rule out "stored as" and once to rule out "alarm".
    const Case cases[] = {
        {"an event without an alarm", "e.ics",
         ics("BEGIN:VEVENT\r\nUID:a1\r\nDTSTAMP:20270101T000000Z\r\nSUMMARY:Lunch\r\nDTSTART:20270305T120000\r\n"
             "DTEND:20270305T130000\r\nEND:VEVENT\r\n"),
         "alarm"},
        {"a to-do whose alarm rings at its start", "t.ics",
         ics("BEGIN:VTODO\r\nUID:t1\r\nDTSTAMP:20270101T000000Z\r\nSUMMARY:Taxes\r\nDTSTART:20070331T000000\r\n"
             "DUE:20070331T000000\r\nX-ZEDUDUZA-ALARM:11\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Taxes\r\n"
             "TRIGGER:PT0S\r\nEND:VALARM\r\nEND:VTODO\r\n"),
         "stored as"},
        {"an event beside our own code of an alarm at its start", "e.ics",
         ics("BEGIN:VEVENT\r\nUID:e1\r\nDTSTAMP:20270101T000000Z\r\nSUMMARY:Lunch\r\nDTSTART:20270305T120000\r\n"
             "X-ZEDUDUZA-ALARM:11\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Lunch\r\nTRIGGER:PT0S\r\nEND:VALARM\r\n"
             "END:VEVENT\r\n"),
         "alarm"},
        {"a to-do beside our own code of an alarm at its start", "t.ics",
         ics("BEGIN:VTODO\r\nUID:t1\r\nDTSTAMP:20270101T000000Z\r\nSUMMARY:Taxes\r\nDTSTART:20070331T000000\r\n"
             "DUE:20070331T000000\r\nX-ZEDUDUZA-ALARM:11\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Taxes\r\n"
             "TRIGGER:PT0S\r\nEND:VALARM\r\nEND:VTODO\r\n"),
         "alarm"},
        {"our own code of an alarm ten minutes ahead, at its own time", "t.ics",
         ics("BEGIN:VTODO\r\nUID:t1\r\nDTSTAMP:20270101T000000Z\r\nSUMMARY:Taxes\r\nDTSTART:20070331T100000\r\n"
             "X-ZEDUDUZA-ALARM:11\r\nX-ZEDUDUZA-ALARM-TIME:20070331T095000\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
             "DESCRIPTION:Taxes\r\nTRIGGER:-PT10M\r\nEND:VALARM\r\nEND:VTODO\r\n"),
         "alarm"},
        {"a JSON line of an event without an alarm", "e.jsonl",
         R"({"m_eClass":0,"m_strText":"Dentist","m_dtStart":"2027-03-05T08:30:00","m_dtAlarm":null,"m_nAlarm":0})"
         "\n",
         "alarm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Agent a;
        const auto r = a.Run({"organiser", "import", a.File(c.name, c.text)});
        // Without this check a refused import could pass too, by failing without the unwanted
        // word.
        EXPECT_NE(r.out.find("imported 1 item"), std::string::npos) << r.out << r.err;
        EXPECT_EQ(r.err.find(c.unsaid), std::string::npos) << r.err;
    }
}

TEST(Words, ARefusedReadNamesTheCommandRefused) {
    // The third command of the SIM's kind is the read of location 1 (after the memory
    // information and location 0), which start-up makes to count the SIM.
    const Agent a;
    // The fault counts commands that begin with AT#PBSCR=, whatever follows: the information query
    // is the first, location 0 the second and location 1 the third. If start-up sent one more or
    // one fewer of these, the 3 would have to change with it.
    const Handset h(a, {"--fail-nth", "AT#PBSCR=:3", "--cme", "10"});
    const auto r = a.Run({"--port", a.dir.path() + "/tty", "phonebook", "load", "--mem", "sm"});
    // A refusal by the handset ends the run with status 3, unlike the 4 of a run that finishes
    // with losses.
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("the handset refused the read of location 1 of the SIM (AT#PBSCR=1)"), std::string::npos) << r.err;
    // The information query shares the prefix and went out earlier, so the message must not blame
    // that one.
    EXPECT_EQ(r.err.find("AT#PBSCR=?"), std::string::npos) << r.err;
}

// Before any handset was seen, a number's type is kept as given, whichever number holds it and
// whichever format gives it; a model seen that keeps no types still decides for it.
TEST(Words, ANumbersTypeIsKeptAsGivenBeforeAnyHandsetIsSeen) {
    struct Case {
        const char* what;
        const char* name;
        std::string text;
        std::map<std::string, std::string> env;  // a handset's identity given in the settings
        // Position 0 belongs to number 1, hence the k - 1 in the check below. A number without a
        // type is listed as 0.
        int types[5];                            // the PC types listed after it
        const char* exported;                    // a part of the export, or of its first card
        bool reported;                           // a type not kept is reported
    };
    const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada\r\nTEL;TYPE=CELL:0171\r\nTEL;TYPE=WORK:0302\r\nEND:VCARD\r\n";
    // The card's CELL and WORK are listed as 1 and 3 and come back out under the same words; from
    // JSON, 5 is exported as FAX and 2 as HOME. In the last case the same card meets a model that
    // keeps no types: each becomes 0, and the export writes VOICE with X-ZEDUDUZA-TYPE=0.
    const Case cases[] = {
        {"a vCard's types", "a.vcf", card, {}, {1, 3, 0, 0, 0}, "TEL;TYPE=CELL:0171\r\nTEL;TYPE=WORK:0302", false},
        {"a JSON line's type on number 2 alone", "a.jsonl", R"({"m_strName":"Bob","m_strNumber1":"123","m_strNumber2":"456","m_nNumberType2":5})" "\n",
         {}, {0, 5, 0, 0, 0}, "TEL;TYPE=FAX:456", false},
        {"a JSON line's types on numbers 1 and 5", "a.jsonl",
         R"({"m_strName":"Cy","m_strNumber1":"1","m_strNumber5":"5","m_nNumberType1":2,"m_nNumberType5":4})" "\n", {}, {2, 0, 0, 0, 4},
         "TEL;TYPE=HOME:1", false},
        {"a model seen that keeps no types", "a.vcf", card, {{"ZEDUDUZA_MODEL", "TX-100"}, {"ZEDUDUZA_SERIAL", "350000000000001"}},
         {0, 0, 0, 0, 0}, "TEL;TYPE=VOICE;X-ZEDUDUZA-TYPE=0:0171", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Agent a;
        // The settings have to be in place before the first command, because the import already
        // decides which types are kept.
        for (const auto& [key, value] : c.env) a.env[key] = value;
        const auto imported = a.Run({"phonebook", "import", a.File(c.name, c.text)});
        ASSERT_EQ(imported.status, 0) << imported.err;
        // Comparing the two booleans checks both directions: the report must be there when a type
        // is lost and must be missing when it is kept. The import ends with 0 either way.
        EXPECT_EQ(imported.err.find("number 1's type stored as 0") != std::string::npos, c.reported) << imported.err;
        const auto listed = a.Run({"phonebook", "list", "--table", "pc", "--json"});
        ASSERT_EQ(listed.status, 0) << listed.err;
        // The listing has one JSON object per line and each case imports one contact, so the first
        // line is the whole answer.
        const auto row = nlohmann::json::parse(listed.out.substr(0, listed.out.find('\n')));
        for (int k = 1; k <= 5; ++k) EXPECT_EQ(row["m_nNumberType" + std::to_string(k)], c.types[k - 1]) << "number " << k;
        const std::string out = a.dir.path() + "/out.vcf";
        ASSERT_EQ(a.Run({"phonebook", "export", "--table", "pc", out}).status, 0);
        std::ifstream in(out);
        // Stream-buffer iterators skip no white space, so the CRLF between two TEL lines survives
        // for the comparison.
        const std::string exported((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(exported.find(c.exported), std::string::npos) << exported;
    }
}

// One rule for a UID's length in every format, said in the same words: 255 bytes are kept,
// 256 are not, and the entry is imported all the same with a UID of its own.
TEST(Words, AUidOfMoreThan255BytesIsLeftOutInTheSameWordsInEveryFormat) {
    struct Case {
        const char* what;
        const char* family;
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing. Each
        // builds the same small entry around whichever UID it is given.
        std::string (*text)(const std::string& uid);
        const char* words;  // what follows the UID shown
    };
    const char* const kContact = " is none a contact keeps (one line of UTF-8, at most 255 bytes); the contact gets one of its own";
    const char* const kItem = " is none an item keeps (one line of UTF-8, at most 255 bytes); the item gets one of its own";
    const Case cases[] = {
        {"a vCard", "phonebook", "in.vcf",
         [](const std::string& uid) { return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:Ada\r\nTEL:1\r\nEND:VCARD\r\n"; }, kContact},
        {"a contact's JSON line", "phonebook", "in.jsonl",
         [](const std::string& uid) { return R"({"uid":")" + uid + R"(","m_strName":"Ada"})" "\n"; }, kContact},
        {"an iCalendar event", "organiser", "in.ics",
         [](const std::string& uid) {
             return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:A\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
         },
         kItem},
        {"an item's JSON line", "organiser", "in.jsonl",
         [](const std::string& uid) { return R"({"uid":")" + uid + R"(","m_eClass":0,"m_strText":"A"})" "\n"; }, kItem},
    };
    // 254 letters and the "z" make exactly 255 bytes, the longest UID kept; adding "9" below makes
    // 256, the shortest one refused. The characters are all ASCII, so bytes and characters agree.
    const std::string longest = std::string(254, 'u') + "z";
    for (const Case& c : cases) {
        for (const std::string& uid : {longest, longest + "9"}) {
            const bool kept = uid.size() <= 255;
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(uid.size()) + " bytes");
            const Agent a;
            const auto imported = a.Run({c.family, "import", a.File(c.name, c.text(uid))});
            // Losing the UID counts as a loss, so the run ends with 4, yet the entry itself is
            // still imported, as the count checked below shows.
            EXPECT_EQ(imported.status, kept ? 0 : 4) << imported.err;
            // The report shows only the first 60 bytes of the UID and then "...", followed by the
            // words for a contact or an item. The same check demands that nothing is said about
            // the 255-byte UID.
            EXPECT_EQ(imported.err.find("UID \"" + uid.substr(0, 60) + "...\"" + c.words) != std::string::npos, !kept) << imported.err;
            EXPECT_NE(imported.out.find("imported 1 "), std::string::npos) << imported.out;
            // The "-" in place of a file name sends the export to standard output, where it is
            // parsed.
            const auto exported = a.Run({c.family, "export", "--table", "pc", "--format", "jsonl", "-"});
            ASSERT_EQ(exported.status, 0) << exported.err;
            const auto row = nlohmann::json::parse(exported.out.substr(0, exported.out.find('\n')));
            ASSERT_TRUE(row.contains("uid")) << exported.out;
            // For 256 bytes the UID must be present and different: the entry was given one of its
            // own and did not go without.
            EXPECT_EQ(row["uid"] == uid, kept) << row["uid"];
        }
    }
}
