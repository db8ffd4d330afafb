// A write of entries another program made (an address book, a calendar) onto a standard
// handset: every field the handset does not keep as given is said, per entry and in the
// person's words, and the run ends "done, with losses" (exit 4).

#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::TempDir;

namespace {

// The family is the agent's first word and write holds the words after it. Each text in said is
// looked for anywhere in the error output, so a part of a line is enough.
struct Case {
    const char* family;
    const char* lines;                // imported into the PC table
    std::vector<std::string> write;   // the task
    std::vector<std::string> said;    // lines the person must see
};

// The limits are passed on purpose: the first name has 36 characters against 30 kept, and the "%"
// in its note grows to 150 against 100. The SIM case loses its second number and web address, and
// the organiser case a category, a repeat and a second text.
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
        // The emulator gets a copy, so the shared fixture stays as it is for each case.
        std::filesystem::copy_file(std::string(ZDZ_FIXTURE_DIR) + "/sample-standard.json", dir.path() + "/handset.json");
        std::string lines = c.lines;
        if (const auto at = lines.find('%'); at != std::string::npos) lines.replace(at, 1, std::string(150, 'n'));
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the agent reads it.
        std::ofstream(dir.path() + "/pc.jsonl") << lines << "\n";
        ChildProcess emulator(ZDZ_EMULATOR_BIN, {"--fixture", dir.path() + "/handset.json", "--link", dir.path() + "/tty"});
        // The link's appearance shows that the emulator can be reached; the agent must not be
        // started earlier.
        ASSERT_TRUE(testing_support::WaitForPath(dir.path() + "/tty", 5s));
        // The load, the import and the write share this environment, so they work on the same data
        // directory.
        const std::map<std::string, std::string> env{{"ZEDUDUZA_DATA", dir.path() + "/data"}, {"ZEDUDUZA_PORT", ""}};
        const std::string port = dir.path() + "/tty";
        std::vector<std::string> load{"--port", port, c.family, "load"};
        if (std::string(c.family) == "phonebook") load.insert(load.end(), {"--mem", "all"});
        // Load and import must both end with 0, so that the 4 expected below can only come from
        // the write.
        ASSERT_EQ(testing_support::Run(ZDZ_AGENT_BIN, load, env).status, 0);
        const auto imported = testing_support::Run(ZDZ_AGENT_BIN, {c.family, "import", dir.path() + "/pc.jsonl"}, env);
        ASSERT_EQ(imported.status, 0) << imported.err;
        std::vector<std::string> args{"--port", port, c.family};
        args.insert(args.end(), c.write.begin(), c.write.end());
        const auto r = testing_support::Run(ZDZ_AGENT_BIN, args, env);
        EXPECT_EQ(r.status, 4) << r.out << r.err;
        for (const std::string& line : c.said) EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
        // A "m_" in the messages would mean that a JSON key such as m_strNote was shown in place
        // of a word like "note".
        EXPECT_EQ(r.err.find("m_"), std::string::npos) << r.err;  // never a member's name
    }
}
