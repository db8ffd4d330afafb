// Ctrl-C and SIGTERM during a task: the agent stops at its next safe point, ends the progress
// bar's line, says in one line what it did and kept and how the next run completes it, and
// exits 130 or 143; every table and file is whole (the old or the new), and a clean run then
// completes the work. The agent runs as a process against the emulator, its standard error a
// terminal so that the bar is drawn.

#include "AgentProcess.h"
#include "MessagesFamily.h"
#include "support/Handset.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::AgentRun;
using testing_support::ChildProcess;
using testing_support::HandsetFixture;
using testing_support::ListRows;
using testing_support::ReadFile;
using testing_support::RunAgent;
using testing_support::TempDir;

namespace {

// A terminal for the agent's standard error, read on a thread of its own so that the agent
// never waits on it; what it said, its line ends as written (the terminal's CR LF made LF).
class TerminalErr {
public:
    TerminalErr() {
        if (::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("cannot open a pty");
        m_path = ::ttyname(m_slave);
        m_reader = std::thread([this] {
            char buffer[4096];
            for (ssize_t n; (n = ::read(m_master, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
                if (n > 0) m_text.append(buffer, static_cast<std::size_t>(n));
        });
    }
    ~TerminalErr() {
        if (m_slave >= 0) ::close(m_slave);
        if (m_reader.joinable()) m_reader.join();
        ::close(m_master);
    }
    TerminalErr(const TerminalErr&) = delete;
    TerminalErr& operator=(const TerminalErr&) = delete;

    const std::string& path() const { return m_path; }
    // Once the agent has ended: everything it wrote.
    std::string Text() {
        ::close(m_slave);
        m_slave = -1;
        m_reader.join();
        std::string text;
        for (std::size_t i = 0; i < m_text.size(); ++i)
            if (!(m_text[i] == '\r' && i + 1 < m_text.size() && m_text[i + 1] == '\n')) text += m_text[i];
        return text;
    }

private:
    int m_master = -1, m_slave = -1;
    std::string m_path, m_text;
    std::thread m_reader;
};

struct Signal {
    int number;
    int exit;
};
const Signal kSignals[] = {{SIGINT, 130}, {SIGTERM, 143}};

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The one stopped line said, which must begin a line of its own; "" when it is not so.
std::string StoppedLine(const std::string& err) {
    const std::string tag = "zeduduza-agent: stopped: ";
    EXPECT_EQ(Count(err, "stopped:"), 1u) << err;
    const auto at = err.find(tag);
    if (at == std::string::npos) return "";
    EXPECT_TRUE(at == 0 || err[at - 1] == '\n') << "the line before the stopped line was not ended:\n" << err;
    return err.substr(at + tag.size(), err.find('\n', at) - at - tag.size());
}

// The PC entries the stopped line says the next write needs, as --only takes them.
std::string OnlyList(const std::string& line) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(line, m, std::regex("--only ([0-9,]+)`"))) << line;
    return m.size() > 1 ? m[1].str() : "";
}

std::multiset<std::string> Texts(const std::vector<json>& rows, const char* memory, const char* key) {
    std::multiset<std::string> texts;
    for (const json& r : rows)
        if (r["memory"] == memory) texts.insert(r[key].get<std::string>());
    return texts;
}

std::vector<json> Sorted(std::vector<json> rows) {
    std::sort(rows.begin(), rows.end(), [](const json& a, const json& b) { return a.dump() < b.dump(); });
    return rows;
}

emulator::Handset Busy() {
    emulator::Handset h = testing_support::SampleHandset(false);
    emulator::Phonebook(h).me.slots = 100;
    for (int k = 1; k <= 40; ++k) {
        emulator::Contact c;
        c.index = 20 + k;
        c.name = "Load " + std::to_string(k);
        c.numbers[0] = "0302" + std::to_string(k);
        emulator::Phonebook(h).me.contacts[20 + k] = c;
    }
    auto& inbox = emulator::Messages(h).me.inbox;
    for (int k = 1; k <= 30; ++k) {
        emulator::Sms s;
        s.callback = "0303" + std::to_string(k);
        s.text = "message " + std::to_string(k);
        inbox.push_back(s);
    }
    return h;
}

emulator::Faults Slow() {
    emulator::Faults f;
    f.delayMs = 20;  // each reply late, so that the signal comes while one is awaited
    return f;
}

std::string Lines(const char* format, int count) {
    std::string lines;
    char line[200];
    for (int k = 1; k <= count; ++k) {
        std::snprintf(line, sizeof line, format, k, k);
        lines += line;
    }
    return lines;
}

// A handset task stopped once the nth command starting with prefix has come in.
struct HandsetCase {
    const char* name;
    const char* family;
    std::vector<std::string> args;
    const char* prefix;
    int nth;
    const char* said;  // part of the stopped line
    void (*prepare)();
    void (*check)(const std::string& line);
};

// The PC entries imported for a write.
void EightContacts() {
    testing_support::ImportLines("phonebook", Lines("{\"m_strName\":\"Write %d\",\"m_strNumber1\":\"0304%d\"}\n", 8));
}
void EightMemos() { testing_support::ImportLines("organiser", Lines("{\"m_eClass\":4,\"m_strText\":\"memo %d %d\"}\n", 8)); }

// The mirror holds what a fresh LOAD reads: nothing the handset holds is missing from it.
void MirrorIsTheHandset(const char* family, std::vector<std::string> load) {
    const auto mirror = Sorted(ListRows(family, "mirror"));
    load.insert(load.begin(), family);
    const AgentRun reload = RunAgent(load);
    ASSERT_EQ(reload.exitCode, 0) << reload.err;
    EXPECT_EQ(Sorted(ListRows(family, "mirror")), mirror);
}

// How many of the eight memos written the mirror holds, each once.
std::size_t MemosWritten() {
    const auto texts = Texts(ListRows("organiser", "mirror"), "ME", "m_strText");
    std::size_t n = 0;
    for (int k = 1; k <= 8; ++k) {
        const std::size_t c = texts.count("memo " + std::to_string(k) + " " + std::to_string(k));
        EXPECT_LE(c, 1u) << k;
        n += c;
    }
    return n;
}

// A case by its name in a failure's report.
void PrintTo(const HandsetCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(const Signal& s, std::ostream* out) { *out << (s.number == SIGINT ? "SIGINT" : "SIGTERM"); }

class StopTest : public testing::TestWithParam<std::tuple<HandsetCase, Signal>> {
protected:
    StopTest() : phone(Busy(), Slow()) {}

    HandsetFixture phone;
};

const HandsetCase kCases[] = {
    {"PhonebookLoad", "phonebook", {"load", "--mem", "me"}, "AT#PBOKR=", 10, "the mirror is as it was; run the load again",
     [] {},
     [](const std::string&) {
         EXPECT_TRUE(Texts(ListRows("phonebook", "mirror"), "ME", "m_strName").empty());
         ASSERT_EQ(RunAgent({"phonebook", "load", "--mem", "me"}).exitCode, 0);
         EXPECT_EQ(Texts(ListRows("phonebook", "mirror"), "ME", "m_strName").size(), 42u);
     }},
    {"PhonebookWrite", "phonebook", {"write", "--mem", "me"}, "AT#PBOKW=0,", 3,
     "3 of 8 contacts written to the handset memory and kept in the mirror; the next `phonebook write --mem me` completes it",
     &EightContacts,
     [](const std::string&) {
         EXPECT_EQ(Texts(ListRows("phonebook", "mirror"), "ME", "m_strName").size(), 45u);
         MirrorIsTheHandset("phonebook", {"load", "--mem", "me"});
         // The write's own records of what it wrote: run again, it writes none twice.
         const AgentRun rest = RunAgent({"phonebook", "write", "--mem", "me"});
         ASSERT_EQ(rest.exitCode, 0) << rest.err;
         const auto names = Texts(ListRows("phonebook", "mirror"), "ME", "m_strName");
         for (int k = 1; k <= 8; ++k) EXPECT_EQ(names.count("Write " + std::to_string(k)), 1u) << k;
         MirrorIsTheHandset("phonebook", {"load", "--mem", "me"});
     }},
    // A task with no words of its own for a stop: the agent's, which a sync's stop gets too.
    {"PhonebookDeleteAll", "phonebook", {"deleteall", "--mem", "me"}, "AT#PBOKW=", 3,
     "between two exchanges with the handset; every table is whole and holds what the handset confirmed; the next phonebook deleteall completes it",
     [] {},
     [](const std::string&) {
         MirrorIsTheHandset("phonebook", {"load", "--mem", "me"});
         EXPECT_EQ(Texts(ListRows("phonebook", "mirror"), "ME", "m_strName").size(), 39u);  // 42 less the 3 deleted
         ASSERT_EQ(RunAgent({"phonebook", "deleteall", "--mem", "me"}).exitCode, 0);
         EXPECT_TRUE(Texts(ListRows("phonebook", "mirror"), "ME", "m_strName").empty());
         MirrorIsTheHandset("phonebook", {"load", "--mem", "me"});
     }},
    // Each change is shown and kept as it is made; the next sync settles the rest.
    {"PhonebookSync", "phonebook", {"sync", "--mem", "me"}, "AT#PBOKW=0,", 3,
     "changes made and kept, each shown above; the next phonebook sync completes it", &EightContacts,
     [](const std::string&) {
         const AgentRun rest = RunAgent({"phonebook", "sync", "--mem", "me"});
         ASSERT_EQ(rest.exitCode, 0) << rest.err;
         const auto names = Texts(ListRows("phonebook", "mirror"), "ME", "m_strName");
         for (int k = 1; k <= 8; ++k) EXPECT_EQ(names.count("Write " + std::to_string(k)), 1u) << k;
         EXPECT_EQ(ListRows("phonebook", "pc").size(), 50u);  // the handset's 42 and the eight, each once
         MirrorIsTheHandset("phonebook", {"load", "--mem", "me"});
         const AgentRun quiet = RunAgent({"phonebook", "sync", "--mem", "me"});
         EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
         EXPECT_EQ(quiet.out.find("→"), std::string::npos) << quiet.out;
     }},
    {"MessagesLoad", "messages", {"load", "--mem", "me"}, "AT#PSRMR=", 10, "the mirror is as it was; run the load again",
     [] {},
     [](const std::string&) {
         EXPECT_TRUE(Texts(ListRows("messages", "mirror"), "ME", "m_strText").empty());
         ASSERT_EQ(RunAgent({"messages", "load", "--mem", "me"}).exitCode, 0);
         EXPECT_GE(Texts(ListRows("messages", "mirror"), "ME", "m_strText").count("message 30"), 1u);
     }},
    {"OrganiserWrite", "organiser", {"write"}, "AT#PIMMW=", 3,
     "3 of 8 items written to the handset and kept in the mirror; the next `organiser write --only 4,5,6,7,8` completes it",
     &EightMemos,
     [](const std::string& line) {
         EXPECT_EQ(MemosWritten(), 3u);
         MirrorIsTheHandset("organiser", {"load", "--kind", "memo"});
         const AgentRun rest = RunAgent({"organiser", "write", "--only", OnlyList(line)});
         ASSERT_EQ(rest.exitCode, 0) << rest.err;
         EXPECT_EQ(MemosWritten(), 8u);
         MirrorIsTheHandset("organiser", {"load", "--kind", "memo"});
     }},
};

}  // namespace

TEST_P(StopTest, EndsAtASafePointSaysWhatIsKeptAndTheNextRunCompletesIt) {
    const auto& [task, signal] = GetParam();
    task.prepare();
    std::vector<std::string> args{task.family};
    args.insert(args.end(), task.args.begin(), task.args.end());
    TerminalErr err;
    const int before = phone.server().CommandCount();
    ChildProcess agent(ZDZ_AGENT_BIN, args, {}, "", err.path());
    // The nth such command has come in: its reply is still awaited when the signal lands.
    int seen = 0;
    for (int n = before + 1; seen < task.nth && phone.server().WaitForCommands(n, 30s); ++n)
        seen += phone.server().Commands()[static_cast<std::size_t>(n - 1)].starts_with(task.prefix);
    ASSERT_EQ(seen, task.nth) << "the task never got there";
    agent.Signal(signal.number);
    ASSERT_EQ(agent.Wait(60s), std::optional<int>(signal.exit));
    const std::string text = err.Text();
    EXPECT_NE(text.find("\r["), std::string::npos) << "no progress bar was drawn:\n" << text;
    const std::string line = StoppedLine(text);
    EXPECT_NE(line.find(task.said), std::string::npos) << line;
    task.check(line);
}

INSTANTIATE_TEST_SUITE_P(Tasks, StopTest, testing::Combine(testing::ValuesIn(kCases), testing::ValuesIn(kSignals)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param).number == SIGINT ? "_SIGINT" : "_SIGTERM");
                         });

// While the agent waits for a reply that never comes, the first signal asks it to stop after
// that exchange; the second ends it at once, with nothing more said.
TEST(StopTwiceTest, ASecondSignalEndsTheAgentAtOnce) {
    emulator::Faults silent;
    silent.silentAt = {"AT#PBOKR=", 5};
    HandsetFixture phone(Busy(), silent);
    const TempDir files;
    const std::string err = files.path() + "/err";
    ChildProcess agent(ZDZ_AGENT_BIN, {"phonebook", "load", "--mem", "me"}, {}, "", err);
    int seen = 0;
    for (int n = 1; seen < 5 && phone.server().WaitForCommands(n, 30s); ++n)
        seen += phone.server().Commands()[static_cast<std::size_t>(n - 1)].starts_with("AT#PBOKR=");
    ASSERT_EQ(seen, 5);
    agent.Signal(SIGINT);
    agent.Signal(SIGTERM);
    EXPECT_EQ(agent.Wait(60s), std::optional<int>(128 + SIGTERM));
    EXPECT_EQ(ReadFile(err).find("stopped"), std::string::npos) << ReadFile(err);
    EXPECT_TRUE(Texts(ListRows("phonebook", "mirror"), "ME", "m_strName").empty());
}

namespace {

// Files in a test's own directory; no handset.
class StopOfflineTest : public testing::TestWithParam<Signal> {
protected:
    StopOfflineTest() { std::filesystem::create_directories(data); }

    TempDir dir;
    std::string data = dir.path() + "/data";
    testing_support::ScopedEnv dataEnv{"ZEDUDUZA_DATA", data};
};

}  // namespace

// The file comes through a pipe that the agent is still reading when the signal lands: none
// of it goes into the PC table, which keeps what it held.
TEST_P(StopOfflineTest, AStoppedImportImportsNothing) {
    testing_support::ImportLines("phonebook", Lines("{\"m_strName\":\"Kept %d\",\"m_strNumber1\":\"0305%d\"}\n", 3));
    const auto before = ListRows("phonebook", "pc");
    ASSERT_EQ(before.size(), 3u);
    const std::string large = Lines("{\"m_strName\":\"Imported %d\",\"m_strNumber1\":\"0306%d\"}\n", 20000);
    const std::string fifo = dir.path() + "/in", err = dir.path() + "/err";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int pipe = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // a writer, so that the agent's end opens at once
    ASSERT_GE(pipe, 0);
    std::optional<int> status;
    {
        ChildProcess agent(ZDZ_AGENT_BIN, {"phonebook", "import", "-"}, {}, "", err, fifo);
        // All of it written means the agent has read all but the pipe's buffer: it is reading.
        ASSERT_EQ(::write(pipe, large.data(), large.size()), static_cast<ssize_t>(large.size()));
        agent.Signal(GetParam().number);
        ::close(pipe);
        status = agent.Wait(60s);
    }
    EXPECT_EQ(status, std::optional<int>(GetParam().exit));
    const std::string line = StoppedLine(ReadFile(err));
    EXPECT_EQ(line, "nothing imported; the PC table is as it was; run the import again");
    EXPECT_EQ(ListRows("phonebook", "pc"), before);

    const AgentRun again = RunAgent({"phonebook", "import", "-"}, large);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(ListRows("phonebook", "pc").size(), 20003u);
}

// The temporary file is a pipe here, and the export more than its buffer holds, so that the
// agent is writing it when the signal lands: the old file stays as it was and the temporary one goes.
TEST_P(StopOfflineTest, AStoppedExportLeavesTheOldFile) {
    testing_support::ImportLines("phonebook", Lines("{\"m_strName\":\"Exported %d\",\"m_strNumber1\":\"0307%d\"}\n", 1000));
    const std::string file = dir.path() + "/contacts.jsonl", err = dir.path() + "/err";
    std::ofstream(file) << "the old export\n";
    const auto temporaries = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) n += e.path().filename().string().starts_with("contacts.jsonl.part");
        return n;
    };
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";  // the shim comes first
    std::optional<int> status;
    {
        // The signal comes as the temporary file, written whole, is closed: just before the rename.
        ChildProcess agent(ZDZ_AGENT_BIN, {"phonebook", "export", file, "--table", "pc"},
                           {{"LD_PRELOAD", ZDZ_SIGNAL_LIB}, {"ZDZ_SIGNAL_FILE", "contacts.jsonl.part"},
                            {"ZDZ_SIGNAL_NUMBER", std::to_string(GetParam().number)}, {"ASAN_OPTIONS", asan}},
                           "", err);
        status = agent.Wait(60s);
    }
    EXPECT_EQ(status, std::optional<int>(GetParam().exit));
    EXPECT_EQ(StoppedLine(ReadFile(err)), "nothing exported; " + file + " is as it was; run the export again");
    EXPECT_EQ(temporaries(), 0);
    EXPECT_EQ(ReadFile(file), "the old export\n");

    const AgentRun again = RunAgent({"phonebook", "export", file, "--table", "pc"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(testing_support::ParseJsonLines(ReadFile(file)).size(), 1000u);
    EXPECT_EQ(temporaries(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopOfflineTest, testing::ValuesIn(kSignals),
                         [](const auto& info) { return std::string(info.param.number == SIGINT ? "SIGINT" : "SIGTERM"); });
