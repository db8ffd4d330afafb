// The messages archive end to end against the emulator, one scenario a row, each over both PC
// sides (the PC table, and a folder of .eml files): the sample handset archived once (both
// memories), then the handset or the PC side changed, then the sync of the row's memory and a
// sync right after it. Each row checks both sides afterwards, not only what was printed: what
// the handset holds is on the PC side once, nothing goes from the PC side when the handset
// deletes, a message deleted on the PC side is not archived again, a PC draft goes to the
// handset once and never comes back as new, and the sync after it adds nothing, sends no write
// and leaves the PC side as it was.

#include "AgentProcess.h"
#include "MessagesFamily.h"
#include "messages/MessageFile.h"
#include "support/Handset.h"
#include "support/Process.h"
#include "support/SyncRuns.h"
#include "support/TempDir.h"
#include "support/TestName.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

using namespace std::chrono_literals;
using testing_support::AgentOn;
using testing_support::AgentRun;
using testing_support::ChildProcess;
using testing_support::ExpectNoWriteSince;
using testing_support::HandsetFixture;
using testing_support::LinesStarting;
using testing_support::Received;
using testing_support::SyncOnce;
using testing_support::TempDir;
using testing_support::WriteFile;
using nlohmann::json;

namespace {

constexpr const char* kWrite = "AT#PSTRM=";

std::vector<json> PcRows(const std::string& data) { return testing_support::PcRowsOn(data, "messages"); }

enum class PcKind { Table, Folder };

// The PC side of one test: the PC table of the data directory, or a folder of its own.
class PcSide {
public:
    explicit PcSide(PcKind kind) : m_kind(kind) {}
    // The sync's command line for the memory.
    std::vector<std::string> Sync(const char* mem) const {
        std::vector<std::string> args{"messages", "sync", "--mem", mem};
        if (m_kind == PcKind::Folder) args.insert(args.end(), {"--with", m_dir.path()});
        return args;
    }
    // Every message, as the PC table lists it (its box, memory, numbers and text).
    std::vector<json> Rows(const std::string& data) const {
        if (m_kind == PcKind::Table) return PcRows(data);
        std::vector<json> rows;
        for (const auto& [name, text] : Files()) {
            std::string uid, why;
            const auto m = zdz::MessageFile().Read(text, uid, why);
            if (!m) continue;
            json to = json::array();
            for (const CString& n : m->m_strRecipient) to.push_back(ToUtf8(n.str()));
            rows.push_back({{"m_eClass", static_cast<int>(m->Class())}, {"m_eStorage", m->Storage()}, {"m_strText", ToUtf8(m->m_strText.str())},
                            {"m_strCallback", ToUtf8(m->m_strCallback.str())}, {"m_strRecipient", to}});
        }
        return rows;
    }
    // A message made on the PC side (a JSON line of the PC table): imported, or a file a person wrote.
    void Add(const std::string& data, const std::string& line) {
        if (m_kind == PcKind::Table) {
            ASSERT_EQ(AgentOn(data, {"messages", "import"}, line + "\n").exitCode, 0);
            return;
        }
        const json j = json::parse(line);
        std::string to;
        for (const auto& n : j["m_strRecipient"]) to += (to.empty() ? "" : ", ") + n.get<std::string>();
        std::ofstream(m_dir.path() + "/mine-" + std::to_string(++m_added) + ".eml", std::ios::binary)
            << "To: " << to << "\r\nX-ZeduDuza-Box: " << (j["m_eClass"] == 1 ? "draft" : "sent") << "\r\n\r\n"
            << j["m_strText"].get<std::string>() << "\r\n";
    }
    // The person deletes the first message of the memory with this text.
    void Delete(const std::string& data, const std::string& text, int storage) {
        if (m_kind == PcKind::Table) {
            for (const json& r : PcRows(data))
                if (r["m_strText"] == text && r["m_eStorage"] == storage) {
                    ASSERT_EQ(AgentOn(data, {"messages", "delete", "--mem", "pc", "--index", std::to_string(r["m_nIndex"].get<int>())}).exitCode, 0);
                    return;
                }
        } else {
            for (const auto& [name, file] : Files()) {
                std::string uid, why;
                const auto m = zdz::MessageFile().Read(file, uid, why);
                if (m && ToUtf8(m->m_strText.str()) == text && m->Storage() == storage) {
                    std::filesystem::remove(m_dir.path() + "/" + name);
                    return;
                }
            }
        }
        ADD_FAILURE() << "no PC message \"" << text << "\" of storage " << storage;
    }
    // The folder's files by name, each with its bytes (none for the PC table).
    std::map<std::string, std::string> Files() const {
        return m_kind == PcKind::Folder ? testing_support::FolderBytes(m_dir.path()) : std::map<std::string, std::string>{};
    }
    const std::string& Dir() const { return m_dir.path(); }

private:
    PcKind m_kind;
    TempDir m_dir;
    int m_added = 0;
};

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

const char kDraft[] = R"({"m_eClass":1,"m_strRecipient":["0301111"],"m_strText":"Bis morgen, 9 Uhr"})";
const char kTwoLines[] = R"({"m_eClass":1,"m_strRecipient":["0302222"],"m_strText":"Zwei\r\nZeilen"})";

using HandsetCheck = std::function<bool(const emulator::MessagesState&)>;
using PcCheck = std::function<bool(const std::vector<json>&, const emulator::MessagesState&)>;

struct Scenario {
    const char* what;
    const char* mem;
    bool first = false;  // the sync is the first one: nothing archived before it
    std::function<void(emulator::MessagesState&)> onHandset = {};
    std::vector<std::string> added = {};  // messages made on the PC side, as JSON lines of the PC table
    std::vector<std::pair<const char*, int>> deleted = {};  // messages deleted on the PC side: text, storage
    std::vector<std::string> changes = {};
    const char* told = "";  // in the summary of the sync and of the one after it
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
    // Each is a text a mail program or a careless format would change.
    {.what = "texts a mail program would change are archived intact", .mem = "me",
     .onHandset = [](emulator::MessagesState& s) {
         for (const char* text : {".", "...", "From here on\nFrom: me", "  Leerzeichen am Ende  ", "a=3D b =?utf-8?B?SGk=?="})
             s.me.inbox.insert(s.me.inbox.begin(), Received("20261222T090000", "+4930999", text));
     },
     .changes = {"→ pc  create  received from +4930999: a=3D b =?utf-8?B?SGk=?=", "→ pc  create  received from +4930999:   Leerzeichen am Ende  ",
                 "→ pc  create  received from +4930999: From here on", "→ pc  create  received from +4930999: ...",
                 "→ pc  create  received from +4930999: ."},
     .pcHas = [](const auto& pc, const auto& h) {
         for (const char* text : {".", "...", "From here on\nFrom: me", "  Leerzeichen am Ende  ", "a=3D b =?utf-8?B?SGk=?="})
             if (PcCount(pc, text) != 1) return false;
         return Archived(pc, h.me, 0);
     }},
    {.what = "a received message deleted on the PC is not archived again", .mem = "me",
     .deleted = {{"Hallo, bist du heute Abend da?", 0}},
     .told = "synced the handset memory: 0 messages archived, 0 drafts written to the handset; 1 message deleted on the PC side, not archived again",
     .handsetHas = [](const auto& h) { return Count(h.me.inbox, "Hallo, bist du heute Abend da?") == 1; },
     .pcHas = [](const auto& pc, const auto& h) { return PcCount(pc, "Hallo, bist du heute Abend da?") == 0 && pc.size() == h.me.Count() + h.sm.Count() - 1; }},
    // A draft deleted on the PC goes nowhere: not back to the PC, not to the handset again.
    {.what = "drafts and a SIM message deleted on the PC are not archived again", .mem = "all",
     .deleted = {{"Einkaufsliste: Milch, Eier, Brot", 0}, {"Treffen um 7, ok?", 0}, {"Bis bald 👋", 1}},
     .told = "synced the SIM: 0 messages archived, 0 drafts written to the handset; 1 message deleted on the PC side, not archived again",
     .handsetHas = [](const auto& h) { return h.me.drafts.size() == 8u && Count(h.sm.sent, "Bis bald 👋") == 1; },
     .pcHas = [](const auto& pc, const auto& h) {
         return PcCount(pc, "Einkaufsliste: Milch, Eier, Brot") == 0 && PcCount(pc, "Treffen um 7, ok?") == 0 &&
                PcCount(pc, "Bis bald 👋") == 1 && pc.size() == h.me.Count() + h.sm.Count() - 3;
     }},
    // The SIM keeps no drafts: the PC's draft waits for a sync of the handset memory.
    {.what = "a draft imported on the PC is not written to the SIM", .mem = "sm", .added = {kDraft},
     .handsetHas = [](const auto& h) { return Count(h.me.drafts, "Bis morgen, 9 Uhr") == 0 && h.sm.drafts.empty(); },
     .pcHas = [](const auto& pc, const auto&) { return PcCount(pc, "Bis morgen, 9 Uhr") == 1; }},
};

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.what; }
void PrintTo(PcKind k, std::ostream* out) { *out << (k == PcKind::Table ? "the PC table" : "a folder"); }

class MessagesSyncScenario : public testing::TestWithParam<std::tuple<Scenario, PcKind>> {};

TEST_P(MessagesSyncScenario, BothSidesAfterTheSync) {
    const Scenario& s = std::get<0>(GetParam());
    TempDir data;
    PcSide side(std::get<1>(GetParam()));
    const std::vector<std::string> sync = side.Sync(s.mem);
    emulator::Handset edited = testing_support::SampleHandset(false);
    if (!s.first) {
        ASSERT_NO_FATAL_FAILURE(SyncOnce(edited, data.path(), {side.Sync("all")}));
    }
    if (s.onHandset) s.onHandset(emulator::Messages(edited));
    for (const std::string& line : s.added) side.Add(data.path(), line);
    for (const auto& [text, storage] : s.deleted) side.Delete(data.path(), text, storage);

    HandsetFixture phone(edited);
    const AgentRun run = AgentOn(data.path(), sync);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    if (s.first) {
        const auto& h = emulator::Messages(edited);
        EXPECT_EQ(LinesStarting(run.out, "→ pc  create").size(), h.me.Count() + h.sm.Count()) << run.out;
        EXPECT_EQ(LinesStarting(run.out, "→ handset").size(), 0u) << run.out;
    } else {
        EXPECT_EQ(LinesStarting(run.out, "→"), s.changes) << run.out;
    }
    EXPECT_NE(run.out.find(s.told), std::string::npos) << run.out;
    const auto after = phone.server().Snapshot<emulator::MessagesState>();
    if (s.handsetHas) {
        EXPECT_TRUE(s.handsetHas(after)) << after.ToJson().dump();
    }
    const std::vector<json> pc = side.Rows(data.path());
    EXPECT_TRUE(s.pcHas(pc, after)) << json(pc).dump(1);

    // A sync right after: nothing added, no write sent, both sides as they were.
    const auto files = side.Files();
    const int sent = phone.server().CommandCount();
    const AgentRun again = AgentOn(data.path(), sync);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(LinesStarting(again.out, "→"), std::vector<std::string>{}) << again.out;
    EXPECT_NE(again.out.find(s.told), std::string::npos) << again.out;
    ExpectNoWriteSince(phone.server(), sent);
    EXPECT_EQ(side.Rows(data.path()), pc);
    EXPECT_EQ(side.Files(), files);
    EXPECT_TRUE(phone.server().Snapshot<emulator::MessagesState>() == after);
}

std::string Named(const testing::TestParamInfo<std::tuple<Scenario, PcKind>>& info) {
    return testing_support::TestName(std::get<0>(info.param).what) + (std::get<1>(info.param) == PcKind::Table ? "_table" : "_folder");
}

INSTANTIATE_TEST_SUITE_P(Messages, MessagesSyncScenario, testing::Combine(testing::ValuesIn(kScenarios), testing::Values(PcKind::Table, PcKind::Folder)),
                         Named);

// Killed while the handset holds the draft and has not answered its write: the next sync finds
// it there by the intent recorded before it was sent (its number cut to what the handset keeps,
// so no match by content would), and the draft is on each side once: on the handset, and in
// the PC table or as the one file a person wrote.
class MessagesSyncKill : public testing::TestWithParam<PcKind> {};

TEST_P(MessagesSyncKill, AKillDuringADraftsWriteThenACleanSync) {
    TempDir data, scratch;
    PcSide side(GetParam());
    emulator::Handset edited = testing_support::SampleHandset(false);
    ASSERT_NO_FATAL_FAILURE(SyncOnce(edited, data.path(), {side.Sync("all")}));
    emulator::Messages(edited).numberLen = 4;
    side.Add(data.path(), kDraft);
    {
        emulator::Faults silent;
        silent.silentAt = {kWrite, 1};  // the draft is taken, its answer never comes
        HandsetFixture phone(edited, silent);
        std::vector<std::string> args = side.Sync("me");
        args.insert(args.begin(), {"--data", data.path()});
        ChildProcess sync(ZDZ_AGENT_BIN, args, {}, scratch.path() + "/out", scratch.path() + "/err");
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
    const auto files = side.Files();
    HandsetFixture phone(edited);
    const AgentRun clean = AgentOn(data.path(), side.Sync("me"));
    EXPECT_EQ(clean.exitCode, 0) << clean.err;
    EXPECT_EQ(LinesStarting(clean.out, "→"), std::vector<std::string>{}) << clean.out;
    ExpectNoWriteSince(phone.server(), 0);
    const auto after = phone.server().Snapshot<emulator::MessagesState>();
    EXPECT_EQ(Count(after.me.drafts, "Bis morgen, 9 Uhr"), 1);
    EXPECT_EQ(PcCount(side.Rows(data.path()), "Bis morgen, 9 Uhr"), 1);
    EXPECT_EQ(side.Files(), files);
}

INSTANTIATE_TEST_SUITE_P(Messages, MessagesSyncKill, testing::Values(PcKind::Table, PcKind::Folder),
                         [](const auto& info) { return info.param == PcKind::Table ? "table" : "folder"; });

// A draft deleted on the PC side and put back (the same file again, or its row imported as it
// was listed) is the message it was: paired again, neither written to the handset a second
// time nor told as deleted any more.
TEST_P(MessagesSyncKill, ADraftDeletedOnThePcAndPutBackTakesItsPairAgain) {
    TempDir data;
    PcSide side(GetParam());
    HandsetFixture phone(testing_support::SampleHandset(false));
    ASSERT_EQ(AgentOn(data.path(), side.Sync("all")).exitCode, 0);
    const char* text = "Einkaufsliste: Milch, Eier, Brot";
    const auto before = side.Files();
    json row;
    for (const json& r : side.Rows(data.path()))
        if (r["m_strText"] == text) row = r;
    side.Delete(data.path(), text, 0);
    const AgentRun gone = AgentOn(data.path(), side.Sync("me"));
    ASSERT_NE(gone.out.find("1 message deleted on the PC side"), std::string::npos) << gone.out;

    if (GetParam() == PcKind::Table) {
        ASSERT_EQ(AgentOn(data.path(), {"messages", "import"}, row.dump() + "\n").exitCode, 0);
    } else {
        for (const auto& [name, bytes] : before)
            if (!side.Files().count(name)) WriteFile(side.Dir() + "/" + name, bytes);
    }
    const int sent = phone.server().CommandCount();
    const AgentRun back = AgentOn(data.path(), side.Sync("me"));
    EXPECT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(LinesStarting(back.out, "→"), std::vector<std::string>{}) << back.out;
    EXPECT_EQ(back.out.find("deleted on the PC side"), std::string::npos) << back.out;
    ExpectNoWriteSince(phone.server(), sent);
    EXPECT_EQ(PcCount(side.Rows(data.path()), text), 1);
}

// A file that cannot be read is named on every sync and left as it is: its message is neither
// archived again nor told as deleted, and once it reads again it is the message it was. Other
// files of the folder are no messages, and left alone too.
TEST(MessagesSyncFolder, AnUnreadableFileIsNamedAndLeftAlone) {
    TempDir data;
    PcSide side(PcKind::Folder);
    emulator::Handset edited = testing_support::SampleHandset(false);
    HandsetFixture phone(edited);
    ASSERT_EQ(AgentOn(data.path(), side.Sync("all")).exitCode, 0);
    std::string name, kept;
    for (const auto& [n, text] : side.Files())
        if (text.find("\r\n\r\nHallo, bist du heute Abend da?") != std::string::npos) std::tie(name, kept) = std::pair(n, text);
    ASSERT_FALSE(name.empty());
    const std::string path = side.Dir() + "/" + name;
    const std::pair<const char*, const char*> others[] = {{"notes.txt", "not a message"}, {".hidden.eml", "garbage"}, {"broken.eml", "garbage"}};
    for (const auto& [other, text] : others) WriteFile(side.Dir() + "/" + other, text);

    const struct {
        const char* what;
        std::string text;
    } unreadable[] = {
        {"a file of another kind", "Content-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\n"},
        {"a file cut short", kept.substr(0, kept.find("MIME-Version"))},
    };
    for (const auto& u : unreadable) {
        SCOPED_TRACE(u.what);
        WriteFile(path, u.text);
        const auto files = side.Files();
        const AgentRun run = AgentOn(data.path(), side.Sync("me"));
        EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
        EXPECT_NE(run.err.find("zeduduza-agent: cannot read " + path + ": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("broken.eml"), std::string::npos) << run.err;
        EXPECT_EQ(LinesStarting(run.out, "→"), std::vector<std::string>{}) << run.out;
        EXPECT_EQ(run.out.find("deleted on the PC side"), std::string::npos) << run.out;
        EXPECT_EQ(side.Files(), files);
    }
    std::filesystem::remove(side.Dir() + "/broken.eml");
    WriteFile(path, kept);
    const auto files = side.Files();
    const AgentRun run = AgentOn(data.path(), side.Sync("all"));
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(LinesStarting(run.out, "→"), std::vector<std::string>{}) << run.out;
    EXPECT_EQ(run.out.find("deleted on the PC side"), std::string::npos) << run.out;
    EXPECT_EQ(side.Files(), files);
}

}  // namespace
