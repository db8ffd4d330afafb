// A phonebook WRITE killed half-way, then run again: the memory holds each PC contact once, the
// PC table is as it was and the mirror is what the handset holds. The kill comes while the
// agent waits for a reply the emulator withholds, so that it falls at one chosen moment.

#include "AgentProcess.h"
#include "support/Handset.h"
#include "support/Process.h"
#include "support/SyncCases.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <map>

using namespace std::chrono_literals;
using testing_support::AgentRun;
using testing_support::ChildProcess;
using testing_support::HandsetFixture;
using testing_support::AgentOn;
using testing_support::ParseJsonLines;
using testing_support::TempDir;
using nlohmann::json;

namespace {

std::vector<json> Rows(const std::string& data, const char* table) {
    return ParseJsonLines(AgentOn(data, {"phonebook", "list", "--table", table}).out);
}

// Name and number of each contact of the memory, counted.
using Contents = std::map<std::pair<std::string, std::string>, int>;
Contents OnHandset(const emulator::PhonebookMemory& m) {
    Contents out;
    for (const auto& [location, c] : m.contacts) ++out[{c.name, c.numbers[0]}];
    return out;
}
Contents InMirror(const std::string& data, const std::string& memory) {
    Contents out;
    for (const json& r : Rows(data, "mirror"))
        if (r["memory"] == memory) ++out[{r["m_strName"].get<std::string>(), r["m_strNumber1"].get<std::string>()}];
    return out;
}

struct Memory {
    const char* mem;          // --mem
    const char* word;         // the mirror's memory
    const char* write;        // its write command
    emulator::PhonebookMemory emulator::PhonebookState::*state;
};
const Memory kMemories[] = {
    {"me", "ME", "AT#PBOKW=", &emulator::PhonebookState::me},
    {"sm", "SM", "AT#PBSCW=", &emulator::PhonebookState::sm},
};

struct Kill {
    const char* what;
    int at;           // the write command the agent waits on when it is killed
    bool taken;       // the handset stores that write (its answer never comes)
};
const Kill kKills[] = {
    {"after the second contact was stored and read back", 3, false},
    {"right after the second write went out, before its read-back", 2, true},
};

}  // namespace

TEST(WriteKill, AWriteKilledHalfWayAndRunAgainWritesEachContactOnce) {
    for (const Memory& m : kMemories) {
        for (const Kill& kill : kKills) {
            SCOPED_TRACE(std::string(m.mem) + ", killed " + kill.what);
            TempDir dir;
            const std::string data = dir.path() + "/data";
            emulator::Faults withheld;
            withheld.silentAt = {m.write, kill.at};
            if (!kill.taken) withheld.failAt = {m.write, kill.at};
            HandsetFixture phone(testing_support::SampleHandset(false), withheld);
            const Contents before = OnHandset(phone.server().Snapshot<emulator::PhonebookState>().*m.state);
            std::string lines;
            for (int k = 1; k <= 4; ++k)
                lines += R"({"m_strName":"W)" + std::to_string(k) + R"(","m_strNumber1":"030)" + std::to_string(k) + "\"}\n";
            ASSERT_EQ(AgentOn(data, {"phonebook", "import"}, lines).exitCode, 0);
            const std::vector<json> pc = Rows(data, "pc");
            ASSERT_EQ(pc.size(), 4u);

            {
                ChildProcess write(ZDZ_AGENT_BIN, {"--data", data, "phonebook", "write", "--mem", m.mem}, {},
                                   dir.path() + "/out", dir.path() + "/err");
                const int waitedOn = testing_support::WaitForNth(phone.server(), m.write, kill.at, write);
                ASSERT_GT(waitedOn, 0) << testing_support::ReadFile(dir.path() + "/err");
                ASSERT_TRUE(phone.server().WaitForReplies(waitedOn, 5s));
                write.Signal(SIGKILL);
                ASSERT_TRUE(write.Wait(10s).has_value());
            }
            phone.server().SetFaults({});
            const AgentRun again = AgentOn(data, {"phonebook", "write", "--mem", m.mem});
            EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
            EXPECT_NE(again.out.find("2 contacts already written by the interrupted write"), std::string::npos) << again.out;
            EXPECT_NE(again.out.find("wrote 2 contacts"), std::string::npos) << again.out;

            Contents expected = before;
            for (int k = 1; k <= 4; ++k) ++expected[{"W" + std::to_string(k), "030" + std::to_string(k)}];
            const Contents held = OnHandset(phone.server().Snapshot<emulator::PhonebookState>().*m.state);
            EXPECT_EQ(held, expected);
            EXPECT_EQ(Rows(data, "pc"), pc);
            EXPECT_EQ(InMirror(data, m.word), held);
        }
    }
}
