// A disk that fills during a sync, at every write in turn: the run ends with exit 1 and says
// what could not be written with the system's reason, never that the handset refused nor that
// it synced; the next sync, with room again, completes it, and both sides end as after a sync
// the disk never stopped.

#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testing_support::TempDir;

namespace {

struct Agent {
    TempDir dir;
    std::map<std::string, std::string> env{{"ZEDUDUZA_DATA", dir.path() + "/data"}, {"ZEDUDUZA_PORT", ""}};

    std::string Path(const std::string& name) const { return dir.path() + "/" + name; }
    std::string File(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name)) << text;
        return Path(name);
    }
    // args with "DIR" standing for the folder a sync may take as its PC side.
    testing_support::RunResult Run(std::vector<std::string> args, const std::map<std::string, std::string>& more = {}) const {
        for (std::string& a : args)
            if (a == "DIR") a = Path("folder");
        std::map<std::string, std::string> all = env;
        all.insert(more.begin(), more.end());
        return testing_support::Run(ZDZ_AGENT_BIN, args, all);
    }
    testing_support::RunResult Sync(const std::vector<std::string>& args, const std::map<std::string, std::string>& more = {}) const {
        std::vector<std::string> full{"--port", Path("tty")};
        full.insert(full.end(), args.begin(), args.end());
        return Run(full, more);
    }
};

// The emulated sample handset at dir/tty for as long as it lives, as the fixture holds it.
struct Handset {
    testing_support::ChildProcess emulator;
    explicit Handset(const Agent& a)
        : emulator(ZDZ_EMULATOR_BIN, {"--fixture", std::string(ZDZ_FIXTURE_DIR) + "/sample-standard.json", "--link", a.Path("tty")}) {
        EXPECT_TRUE(testing_support::WaitForPath(a.Path("tty"), 5s));
    }
};

struct Case {
    const char* what;
    std::vector<std::string> sync;  // the sync's arguments
    bool firstSync;                 // a clean sync first, so that this one has changes for the handset
    std::vector<std::string> added;  // "family line", imported into the PC table before this sync
    const char* file;                // the files the disk fills for, by the start of their names ("": the folder)
    const char* met;                 // what some run of the case says: the disk filled where it matters
    std::vector<std::vector<std::string>> shown;  // what both sides hold afterwards, as the agent lists it
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// What a list printed, and for a folder its cards' names, one a line.
std::string Shown(const Agent& a, const Case& c) {
    std::string out;
    for (const auto& args : c.shown) {
        const auto r = a.Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        out += r.out;
    }
    std::vector<std::string> names;
    if (std::filesystem::is_directory(a.Path("folder")))
        for (const auto& entry : std::filesystem::directory_iterator(a.Path("folder"))) {
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);)
                if (line.rfind("FN:", 0) == 0) names.push_back(entry.path().extension().string() + " " + line);
        }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) out += n + "\n";
    return out;
}

void Prepare(const Agent& a, const Case& c) {
    std::filesystem::create_directory(a.Path("folder"));
    if (c.firstSync) {
        ASSERT_EQ(a.Sync(c.sync).status, 0);
    }
    for (const std::string& added : c.added) {
        const std::string family = added.substr(0, added.find(' '));
        ASSERT_EQ(a.Run({family, "import", a.File("added.jsonl", added.substr(family.size() + 1) + "\n")}).status, 0);
    }
}

const char kMirror[] = "mirror";

const Case kCases[] = {
    {"the phonebook's PC table takes the handset's contacts", {"phonebook", "sync", "--mem", "me"}, false, {}, "pim.db",
     "cannot change the PC table or the sync state: cannot commit to ",
     {{"phonebook", "list", "--table", "pc", "--json"}, {"phonebook", "list", "--table", kMirror, "--json"}}},
    {"the handset memory's mirror takes what the sync left on it", {"phonebook", "sync", "--mem", "me"}, true,
     {R"(phonebook {"m_strName":"Pia","m_strNumber1":"0302222"})"}, "phone-", "cannot update the mirror: ",
     {{"phonebook", "list", "--table", "pc", "--json"}, {"phonebook", "list", "--table", kMirror, "--json"}}},
    {"the phonebook's sync state records a write to the handset", {"phonebook", "sync", "--mem", "me"}, true,
     {R"(phonebook {"m_strName":"Pia","m_strNumber1":"0302222"})"}, "pim.db", "cannot write the sync state: ",
     {{"phonebook", "list", "--table", "pc", "--json"}, {"phonebook", "list", "--table", kMirror, "--json"}}},
    {"a folder of cards takes the handset's contacts: the sync state", {"phonebook", "sync", "--mem", "me", "--with", "DIR"}, false, {},
     "pim.db", "cannot change the PC table or the sync state: cannot commit to ", {{"phonebook", "list", "--table", kMirror, "--json"}}},
    {"a folder of cards takes the handset's contacts: the cards", {"phonebook", "sync", "--mem", "me", "--with", "DIR"}, false, {}, "",
     "cannot change the PC table or the sync state: cannot write ", {{"phonebook", "list", "--table", kMirror, "--json"}}},
    {"the organiser's PC table takes the handset's items", {"organiser", "sync"}, false, {}, "pim.db",
     "cannot change the PC table or the sync state: cannot commit to ", {{"organiser", "list", "--table", "pc", "--json"}}},
    {"the organiser's sync state records a write to the handset", {"organiser", "sync", "--kind", "todo"}, true,
     {R"(organiser {"m_eClass":2,"m_strText":"Pia anrufen","m_dtStart":"2007-04-02T00:00:00","m_dtEnd":"2007-04-02T00:00:00"})"},
     "pim.db", "cannot write the sync state: ",
     {{"organiser", "list", "--table", "pc", "--json"}, {"organiser", "list", "--table", kMirror, "--json"}}},
    {"a calendar folder takes the handset's items: the sync state", {"organiser", "sync", "--kind", "schedule", "--with", "DIR"}, false, {},
     "pim.db", "cannot change the PC table or the sync state: cannot commit to ", {{"organiser", "list", "--table", kMirror, "--json"}}},
    {"a folder of messages takes the handset's messages: the sync state", {"messages", "sync", "--mem", "me", "--with", "DIR"}, false, {},
     "messages.db", "cannot change the PC side or the sync state: cannot commit to ", {{"messages", "list", "--table", kMirror, "--json"}}},
    {"a folder of messages takes the handset's messages: the files", {"messages", "sync", "--mem", "me", "--with", "DIR"}, false, {}, "",
     "cannot change the PC side or the sync state: cannot write ", {{"messages", "list", "--table", kMirror, "--json"}}},
    {"the messages' archive takes the handset's messages", {"messages", "sync", "--mem", "me"}, false, {}, "messages.db",
     "cannot change the PC side or the sync state: cannot commit to ", {{"messages", "list", "--table", "pc", "--json"}}},
    {"the messages' sync state records a draft for the handset", {"messages", "sync", "--mem", "me"}, true,
     {R"(messages {"m_eClass":1,"m_strRecipient":["0301111"],"m_strText":"Bis morgen, 9 Uhr"})"}, "messages.db",
     "cannot write the sync state: ", {{"messages", "list", "--table", "pc", "--json"}}},
};

class FullDisk : public testing::TestWithParam<Case> {};

TEST_P(FullDisk, ASyncFailsWithTheSystemsReasonAndTheNextOneCompletesIt) {
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";  // the shim comes first
    {
        const Case& c = GetParam();
        SCOPED_TRACE(c.what);
        std::string whole;  // both sides after a sync the disk never stopped
        {
            const Agent a;
            const Handset h(a);
            Prepare(a, c);
            const auto run = a.Sync(c.sync);
            ASSERT_EQ(run.status, 0) << run.err;
            whole = Shown(a, c);
        }
        bool met = false;
        for (int k = 0; k < 400; ++k) {
            SCOPED_TRACE("the disk full from write " + std::to_string(k));
            const Agent a;
            const Handset h(a);
            Prepare(a, c);
            const std::string mark = a.Path("full");
            const std::string file = *c.file ? "ZDZ_NOSPACE_FILE" : "ZDZ_NOSPACE_DIR";
            const auto run = a.Sync(c.sync, {{"LD_PRELOAD", ZDZ_NOSPACE_LIB}, {file, *c.file ? c.file : a.Path("folder")},
                                             {"ZDZ_NOSPACE_AFTER", std::to_string(k)}, {"ZDZ_NOSPACE_MARK", mark}, {"ASAN_OPTIONS", asan}});
            if (!std::filesystem::exists(mark)) break;  // it wrote fewer times than that
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_TRUE(run.err.find(": No space left on device") != std::string::npos ||
                        run.err.find(": database or disk is full") != std::string::npos ||
                        run.err.find(": disk I/O error (No space left on device)") != std::string::npos)
                << run.err;
            EXPECT_EQ(run.err.find("refused"), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find(": ;"), std::string::npos) << run.err;
            // The memory or kind the disk stopped never reads as synced: of a sync of every
            // kind or both memories, only those before it may.
            const bool several = std::find(c.sync.begin(), c.sync.end(), "--kind") == c.sync.end() &&
                                 (c.sync.front() == "organiser" || std::find(c.sync.begin(), c.sync.end(), "all") != c.sync.end());
            std::size_t synced = 0;
            for (std::size_t at = run.out.find("synced "); at != std::string::npos; at = run.out.find("synced ", at + 1)) ++synced;
            EXPECT_LT(synced, several ? std::size_t{4} : std::size_t{1}) << run.out;
            met = met || run.err.find(c.met) != std::string::npos;
            const auto again = a.Sync(c.sync);
            EXPECT_EQ(again.status, 0) << again.err;
            EXPECT_EQ(Shown(a, c), whole);
        }
        EXPECT_TRUE(met) << "no run met the full disk there: " << c.met;
    }
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name.substr(0, 60) + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Syncs, FullDisk, testing::ValuesIn(kCases), CaseName);

}  // namespace
