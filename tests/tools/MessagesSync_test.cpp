// The messages archive end to end against the emulator, one scenario a row: the sample handset
// archived once (both memories), then the handset or the PC table changed, then the sync of the
// row's memory and a sync right after it. Each row checks both sides afterwards, not only what
// was printed: what the handset holds is in the PC table once, nothing goes from the PC table
// when the handset deletes, a PC draft goes to the handset once and never comes back as new,
// and the sync after it adds nothing and sends no write.

#include "AgentProcess.h"
#include "MessagesFamily.h"
#include "support/Handset.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <functional>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using testing_support::AgentRun;
using testing_support::ChildProcess;
using testing_support::HandsetFixture;
using testing_support::ParseJsonLines;
using testing_support::TempDir;
using nlohmann::json;

namespace {

constexpr const char* kWrite = "AT#PSTRM=";

std::vector<std::string> Lines(const std::string& out, const char* start) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(start, 0) == 0) lines.push_back(line);
    return lines;
}

AgentRun Agent(const std::string& data, std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--data", data});
    return testing_support::RunAgent(args, input);
}
std::vector<json> PcRows(const std::string& data) { return ParseJsonLines(Agent(data, {"messages", "list", "--table", "pc"}).out); }

long PcCount(const std::vector<json>& rows, const char* text) {
    return std::count_if(rows.begin(), rows.end(), [&](const json& r) { return r["m_strText"] == text; });
}
long Count(const std::vector<emulator::Sms>& box, const char* text) {
    return std::count_if(box.begin(), box.end(), [&](const emulator::Sms& m) { return m.text == text; });
}
// Every message of every box of the memory is in the PC table once, in its box and memory.
bool Archived(const std::vector<json>& rows, const emulator::SmsMemory& m, int storage) {
    const std::pair<int, const std::vector<emulator::Sms>*> boxes[] = {{0, &m.inbox}, {1, &m.drafts}, {2, &m.sent}};
    for (const auto& [cls, box] : boxes)
        for (const emulator::Sms& message : *box) {
            const long held = std::count_if(rows.begin(), rows.end(), [&](const json& r) {
                return r["m_strText"] == message.text && r["m_eClass"] == cls && r["m_eStorage"] == storage;
            });
            if (held != Count(*box, message.text.c_str())) return false;
        }
    return true;
}

emulator::Sms Received(const char* time, const char* from, const char* text) {
    emulator::Sms m;
    m.time = time;
    m.callback = from;
    m.text = text;
    return m;
}

const char kDraft[] = R"({"m_eClass":1,"m_strRecipient":["0301111"],"m_strText":"Bis morgen, 9 Uhr"})";
const char kTwoLines[] = R"({"m_eClass":1,"m_strRecipient":["0302222"],"m_strText":"Zwei\r\nZeilen"})";

using HandsetCheck = std::function<bool(const emulator::MessagesState&)>;
using PcCheck = std::function<bool(const std::vector<json>&, const emulator::MessagesState&)>;

struct Scenario {
    const char* what;
    const char* mem;
    bool first = false;  // the sync is the first one: nothing archived before it
    std::function<void(emulator::MessagesState&)> onHandset = {};
    std::vector<std::string> added = {};  // lines imported into the PC table
    std::vector<std::string> changes = {};
    HandsetCheck handsetHas = {};
    PcCheck pcHas = {};
};

const Scenario kScenarios[] = {
    {.what = "a first sync archives every box of each memory", .mem = "all", .first = true,
     .handsetHas = [](const auto& h) { return h.me.drafts.size() == 8u; },
     .pcHas = [](const auto& pc, const auto& h) {
         return pc.size() == h.me.Count() + h.sm.Count() && Archived(pc, h.me, 0) && Archived(pc, h.sm, 1);
     }},
    {.what = "a received message deleted on the handset stays in the PC table", .mem = "me",
     .onHandset = [](emulator::MessagesState& s) { s.me.inbox.erase(s.me.inbox.begin()); },
     .handsetHas = [](const auto& h) { return Count(h.me.inbox, "Hallo, bist du heute Abend da?") == 0; },
     .pcHas = [](const auto& pc, const auto&) { return PcCount(pc, "Hallo, bist du heute Abend da?") == 1; }},
    {.what = "a draft deleted on the handset stays in the PC table and is not written back", .mem = "me",
     .onHandset = [](emulator::MessagesState& s) { s.me.drafts.erase(s.me.drafts.begin()); },
     .handsetHas = [](const auto& h) { return h.me.drafts.size() == 7u; },
     .pcHas = [](const auto& pc, const auto& h) { return Archived(pc, h.me, 0) && pc.size() == h.me.Count() + h.sm.Count() + 1; }},
    {.what = "a new received message is added once", .mem = "me",
     .onHandset = [](emulator::MessagesState& s) {
         s.me.inbox.insert(s.me.inbox.begin(), Received("20261222T090000", "+4930999", "Neu im Eingang"));
     },
     .changes = {"→ pc  create  received from +4930999: Neu im Eingang"},
     .pcHas = [](const auto& pc, const auto& h) { return PcCount(pc, "Neu im Eingang") == 1 && Archived(pc, h.me, 0); }},
    // The same sender and text at another time is another message, though the first is gone.
    {.what = "a received message repeated later is added as another", .mem = "me",
     .onHandset = [](emulator::MessagesState& s) {
         std::erase_if(s.me.inbox, [](const emulator::Sms& m) { return m.text == "Ok, bis gleich"; });
         s.me.inbox.insert(s.me.inbox.begin(), Received("20261222T090000", "+4930123456", "Ok, bis gleich"));
     },
     .changes = {"→ pc  create  received from +4930123456: Ok, bis gleich"},
     .pcHas = [](const auto& pc, const auto&) {
         return std::count_if(pc.begin(), pc.end(), [](const json& r) { return r["m_strText"] == "Ok, bis gleich" && r["m_eStorage"] == 0; }) == 2;
     }},
    {.what = "a new received message on the SIM is added once", .mem = "sm",
     .onHandset = [](emulator::MessagesState& s) {
         s.sm.inbox.insert(s.sm.inbox.begin(), Received("20261222T090000", "+4930888", "Auf der SIM"));
     },
     .changes = {"→ pc  create  received from +4930888: Auf der SIM"},
     .pcHas = [](const auto& pc, const auto& h) { return PcCount(pc, "Auf der SIM") == 1 && Archived(pc, h.sm, 1); }},
    {.what = "drafts imported on the PC are written to the handset and paired", .mem = "me", .added = {kDraft, kTwoLines},
     .changes = {"→ handset  create  drafts to 0301111: Bis morgen, 9 Uhr", "→ handset  create  drafts to 0302222: Zwei"},
     .handsetHas = [](const auto& h) {
         return Count(h.me.drafts, "Bis morgen, 9 Uhr") == 1 && Count(h.me.drafts, "Zwei\nZeilen") == 1 && h.me.drafts[1].to[0] == "0301111";
     },
     .pcHas = [](const auto& pc, const auto&) {
         return PcCount(pc, "Bis morgen, 9 Uhr") == 1 && PcCount(pc, "Zwei\nZeilen") == 1;
     }},
    // The SIM keeps no drafts: the PC's draft waits for a sync of the handset memory.
    {.what = "a draft imported on the PC is not written to the SIM", .mem = "sm", .added = {kDraft},
     .handsetHas = [](const auto& h) { return Count(h.me.drafts, "Bis morgen, 9 Uhr") == 0 && h.sm.drafts.empty(); },
     .pcHas = [](const auto& pc, const auto&) { return PcCount(pc, "Bis morgen, 9 Uhr") == 1; }},
};

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.what; }

// No write went to the handset since sent commands.
void NoWriteSince(HandsetFixture& phone, int sent) {
    const auto commands = phone.server().Commands();
    for (std::size_t i = static_cast<std::size_t>(sent); i < commands.size(); ++i) EXPECT_FALSE(commands[i].starts_with(kWrite)) << commands[i];
}

class MessagesSyncScenario : public testing::TestWithParam<Scenario> {};

TEST_P(MessagesSyncScenario, BothSidesAfterTheSync) {
    const Scenario& s = GetParam();
    TempDir data;
    const std::vector<std::string> sync{"messages", "sync", "--mem", s.mem};
    emulator::Handset edited = testing_support::SampleHandset(false);
    if (!s.first) {
        HandsetFixture first(edited);
        const AgentRun run = Agent(data.path(), {"messages", "sync", "--mem", "all"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        edited = first.server().Snapshot();
    }
    if (s.onHandset) s.onHandset(emulator::Messages(edited));
    for (const std::string& line : s.added) ASSERT_EQ(Agent(data.path(), {"messages", "import"}, line + "\n").exitCode, 0);

    HandsetFixture phone(edited);
    const AgentRun run = Agent(data.path(), sync);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    if (s.first) {
        const auto& h = emulator::Messages(edited);
        EXPECT_EQ(Lines(run.out, "→ pc  create").size(), h.me.Count() + h.sm.Count()) << run.out;
        EXPECT_EQ(Lines(run.out, "→ handset").size(), 0u) << run.out;
    } else {
        EXPECT_EQ(Lines(run.out, "→"), s.changes) << run.out;
    }
    const auto after = phone.server().Snapshot<emulator::MessagesState>();
    if (s.handsetHas) {
        EXPECT_TRUE(s.handsetHas(after)) << after.ToJson().dump();
    }
    const std::vector<json> pc = PcRows(data.path());
    EXPECT_TRUE(s.pcHas(pc, after)) << Agent(data.path(), {"messages", "list", "--table", "pc"}).out;

    // A sync right after: nothing added, no write sent, both sides as they were.
    const int sent = phone.server().CommandCount();
    const AgentRun again = Agent(data.path(), sync);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Lines(again.out, "→"), std::vector<std::string>{}) << again.out;
    NoWriteSince(phone, sent);
    EXPECT_EQ(PcRows(data.path()), pc);
    EXPECT_TRUE(phone.server().Snapshot<emulator::MessagesState>() == after);
}

std::string Named(const testing::TestParamInfo<Scenario>& info) {
    std::string name;
    for (const char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Messages, MessagesSyncScenario, testing::ValuesIn(kScenarios), Named);

// Killed while the handset holds the draft and has not answered its write: the next sync finds
// it there by the intent recorded before it was sent (its number cut to what the handset keeps,
// so no match by content would), and the draft is on each side once.
TEST(MessagesSync, AKillDuringADraftsWriteThenACleanSync) {
    TempDir data, scratch;
    emulator::Handset edited = testing_support::SampleHandset(false);
    {
        HandsetFixture first(edited);
        ASSERT_EQ(Agent(data.path(), {"messages", "sync", "--mem", "all"}).exitCode, 0);
        edited = first.server().Snapshot();
    }
    emulator::Messages(edited).numberLen = 4;
    ASSERT_EQ(Agent(data.path(), {"messages", "import"}, std::string(kDraft) + "\n").exitCode, 0);
    {
        emulator::Faults silent;
        silent.silentAt = {kWrite, 1};  // the draft is taken, its answer never comes
        HandsetFixture phone(edited, silent);
        ChildProcess sync(ZDZ_AGENT_BIN, {"--data", data.path(), "messages", "sync", "--mem", "me"}, {}, scratch.path() + "/out",
                          scratch.path() + "/err");
        const auto written = [&phone] {
            const auto commands = phone.server().Commands();
            return std::any_of(commands.begin(), commands.end(), [](const std::string& c) { return c.starts_with(kWrite); });
        };
        while (!written() && !sync.Wait(5ms)) {
        }
        ASSERT_TRUE(written());
        sync.Signal(SIGKILL);
        ASSERT_TRUE(sync.Wait(10s).has_value());
        edited = phone.server().Snapshot();
    }
    ASSERT_EQ(Count(emulator::Messages(edited).me.drafts, "Bis morgen, 9 Uhr"), 1);
    HandsetFixture phone(edited);
    const AgentRun clean = Agent(data.path(), {"messages", "sync", "--mem", "me"});
    EXPECT_EQ(clean.exitCode, 0) << clean.err;
    EXPECT_EQ(Lines(clean.out, "→"), std::vector<std::string>{}) << clean.out;
    NoWriteSince(phone, 0);
    const auto after = phone.server().Snapshot<emulator::MessagesState>();
    EXPECT_EQ(Count(after.me.drafts, "Bis morgen, 9 Uhr"), 1);
    EXPECT_EQ(PcCount(PcRows(data.path()), "Bis morgen, 9 Uhr"), 1);
}

}  // namespace
