// Faults at every exchange of each family's operations, under each way a handset answers the
// read of an empty location. Whatever the fault, the person gets a typed error (or the work done
// whole), every database stays sound, the PC tables keep their rows, the mirror is the old one
// or one the handset really held, and no handset entry the operation did not aim at changes.
//
// By default the reduced matrix runs: every fault for one LOAD and one WRITE per family, each
// dialect at every third exchange in turn (so that the three together hit every exchange with
// every fault); the organiser, whose empty slots answer ERROR whatever the dialect, once at
// every exchange; the phonebook's other LOAD and WRITE with a hang-up, a silence and a refusal
// at every exchange. ZDZ_FAULT_MATRIX=full runs every scenario with every fault at every
// exchange under every dialect (scripts/fault-matrix). With ZDZ_FAULT_MATRIX_REPORT=DIR each
// test writes the number of its runs, their exit statuses and each violation to a file there.

#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::PhoneFiles;
using testing_support::TempDir;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

bool FullMatrix() {
    const char* v = std::getenv("ZDZ_FAULT_MATRIX");
    return v && std::string(v) == "full";
}

// ---- The handset and the PC tables every run starts from ----

Json Contact(int location, const std::string& name, const std::string& number) {
    return {{"location", location}, {"index", location}, {"name", name}, {"numbers", {{{"number", number}, {"type", 0}}}}};
}
Json Received(const std::string& time, const std::string& from, const std::string& text) {
    return {{"time", time}, {"number", from}, {"text", text}};
}
Json Outgoing(const std::string& time, const std::string& to, const std::string& text) {
    return {{"time", time}, {"to", {to}}, {"callback", ""}, {"text", text}};
}

// A few entries in each memory, box and kind, with free locations between the used ones.
Json Handset() {
    return {{"model", "TX-100"},
            {"serial", "350000000000042"},
            {"phonebook",
             {{"me", {{"slots", 6}, {"contacts", {Contact(2, "Ada", "0301"), Contact(5, "Bo", "0302")}}}},
              {"sm", {{"slots", 5}, {"contacts", {Contact(0, "Cy", "0303"), Contact(3, "Di", "0304")}}}}}},
            {"messages",
             {{"clock", "20261222T101500"},
              {"busyQueries", 1},
              {"failSends", false},
              {"me",
               {{"inbox", {Received("20261221T080000", "0401", "In one"), Received("20261220T080000", "0402", "In two")}},
                {"drafts", {Outgoing("20261219T080000", "0403", "Draft one")}},
                {"sent", {Outgoing("20261218T080000", "0404", "Sent one")}}}},
              {"sm",
               {{"inbox", {Received("20261217T080000", "0405", "Sim in")}},
                {"sent", {Outgoing("20261216T080000", "0406", "Sim sent one"),
                          Outgoing("20261215T080000", "0407", "Sim sent two")}}}}}},
            {"organiser",
             {{"schedule",
               {{{"slot", 1}, {"start", "20070306T090000"}, {"end", "20070306T110000"}, {"created", "20070301T090500"},
                 {"alarm", "1"}, {"text", "Meeting"}, {"category", "1"}, {"contact", ""}, {"alarmTime", "20070306T081500"}}}},
              {"todo",
               {{{"slot", 2}, {"param", "1"}, {"due", "20070331T000000"}, {"created", "20070301T092000"},
                 {"text", "Todo one"}, {"alarm", "2"}}}},
              {"memo",
               {{{"slot", 1}, {"created", "20070301T093000"}, {"text", "Memo one"}},
                {{"slot", 4}, {"created", "20070302T093000"}, {"text", "Memo two"}}}}}}};
}

// The handset that made the old mirror: other texts and an entry more in a memory, a box and a
// kind, so that the old mirror differs from the new everywhere.
Json Variant() {
    Json h = Handset();
    const auto rename = [](Json& list, const char* key) {
        for (auto& e : list) e[key] = "Old " + e[key].get<std::string>();
    };
    for (const char* m : {"me", "sm"}) rename(h["phonebook"][m]["contacts"], "name");
    for (const char* m : {"me", "sm"})
        for (auto& [box, list] : h["messages"][m].items()) rename(list, "text");
    for (auto& [kind, list] : h["organiser"].items()) rename(list, "text");
    h["phonebook"]["me"]["contacts"].push_back(Contact(3, "Old Extra", "0399"));
    h["phonebook"]["sm"]["contacts"].push_back(Contact(4, "Old Sim extra", "0398"));
    h["messages"]["sm"]["sent"].push_back(Outgoing("20261214T080000", "0408", "Old sim sent three"));
    h["organiser"]["memo"].push_back({{"slot", 6}, {"created", "20070303T093000"}, {"text", "Old memo extra"}});
    return h;
}

const char* const kPcContacts = "{\"m_strName\":\"Pia\",\"m_strNumber1\":\"0501\"}\n"
                                "{\"m_strName\":\"Quinn\",\"m_strNumber1\":\"0502\"}\n"
                                "{\"m_strName\":\"Rui\",\"m_strNumber1\":\"0503\"}\n";
const char* const kPcMessages =
    "{\"m_eClass\":1,\"m_strRecipient\":[\"0601\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"],\"m_strText\":\"PC one\"}\n"
    "{\"m_eClass\":1,\"m_strRecipient\":[\"0602\",\"0603\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"],\"m_strText\":\"PC two\"}\n";
const char* const kPcItems = "{\"m_eClass\":4,\"m_strText\":\"PC memo one\"}\n"
                             "{\"m_eClass\":4,\"m_strText\":\"PC memo two\"}\n";

// ---- What the tables and the handset hold ----

// unit -> position -> text. A unit is a memory ("pb/ME"), a box of a memory ("sms/SM/sent") or
// an organiser kind ("org/memo"); boxes are numbered from 0 without gaps, newest first.
using Unit = std::map<int, std::string>;
using State = std::map<std::string, Unit>;

bool IsBox(const std::string& unit) { return unit.starts_with("sms/"); }

int Number(const std::string& text, int otherwise = -1) {
    int n = otherwise;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() ? n : otherwise;
}

class Database {
public:
    explicit Database(const fs::path& file) {
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
        if (m_db) sqlite3_busy_timeout(m_db, 10000);
    }
    ~Database() { sqlite3_close(m_db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The statement's rows, every column as text (NULL as ""); nothing when it fails.
    std::optional<std::vector<std::vector<std::string>>> Rows(const std::string& sql) const {
        sqlite3_stmt* s = nullptr;
        if (!m_db || sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            sqlite3_finalize(s);
            return std::nullopt;
        }
        std::vector<std::vector<std::string>> rows;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            auto& row = rows.emplace_back();
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                const auto* text = sqlite3_column_text(s, c);
                row.push_back(text ? reinterpret_cast<const char*>(text) : "");
            }
        }
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) return std::nullopt;
        return rows;
    }
    bool Sound() const {
        const auto r = Rows("PRAGMA quick_check");
        return r && r->size() == 1 && (*r)[0][0] == "ok";
    }

private:
    sqlite3* m_db = nullptr;
};

const char* const kSmsBoxes[] = {"inbox", "drafts", "sent"};  // the mirror's class codes 0, 1, 2
const char* const kOrgKinds[] = {"schedule", "anniversary", "todo", "alarm", "memo", "countdown"};  // 0 to 5

// The first mirror of every family; a unit holding two rows at one position shows both texts.
std::optional<State> MirrorState(const Database& db) {
    State s;
    const auto add = [&s](const std::string& unit, int pos, const std::string& text) {
        const auto [it, fresh] = s[unit].emplace(pos, text);
        if (!fresh) it->second += " + " + text;
    };
    const auto memory = [](const std::string& storage) { return storage == "0" ? "ME" : storage == "1" ? "SM" : "storage" + storage; };
    const auto pb = db.Rows("SELECT (EntryId >> 28) & 7, EntryId & 65535, Location, Name, Number1 FROM Phonebook");
    const auto sms = db.Rows("SELECT (SmsKey >> 28) & 7, (SmsKey >> 16) & 15, SmsKey & 65535, SmsText FROM Sms");
    const auto org = db.Rows("SELECT (OrgKey >> 16) & 255, OrgKey & 65535, OrgText FROM Organiser");
    if (!pb || !sms || !org) return std::nullopt;
    for (const auto& r : *pb) add("pb/" + memory(r[0]), r[2].empty() ? Number(r[1]) : Number(r[2]), r[3] + " " + r[4]);
    for (const auto& r : *sms) {
        const int box = Number(r[1]);
        add("sms/" + memory(r[0]) + "/" + (box >= 0 && box < 3 ? kSmsBoxes[box] : "class" + r[1]), Number(r[2]), r[3]);
    }
    for (const auto& r : *org) {
        const int kind = Number(r[0]);
        add("org/" + (kind >= 0 && kind < 6 ? std::string(kOrgKinds[kind]) : "class" + r[0]), Number(r[1]), r[2]);
    }
    return s;
}

// What a fixture holds: each entry's text as the mirror keeps it, or (whole) the entry itself.
State FixtureState(const Json& doc, bool whole) {
    State s;
    const auto put = [&](const std::string& unit, int pos, const Json& entry, const std::string& text) {
        s[unit][pos] = whole ? entry.dump() : text;
    };
    for (const auto& [key, unit] : {std::pair{"me", "pb/ME"}, std::pair{"sm", "pb/SM"}})
        for (const auto& c : doc.at("phonebook").at(key).value("contacts", Json::array())) {
            const std::string number = c.contains("number") ? c.at("number").get<std::string>()
                                                            : c.at("numbers").at(0).value("number", "");
            // The mirror knows a SIM contact by its record index, not its location (the start
            // fixture's are equal, so that a read's location names the entry it reads).
            const int pos = key == std::string("sm") ? c.value("index", c.at("location").get<int>()) : c.at("location").get<int>();
            put(unit, pos, c, c.value("name", "") + " " + number);
        }
    for (const auto& [key, memory] : {std::pair{"me", "ME"}, std::pair{"sm", "SM"}})
        for (const char* box : kSmsBoxes) {
            const Json list = doc.at("messages").at(key).value(box, Json::array());
            for (std::size_t k = 0; k < list.size(); ++k)
                put(std::string("sms/") + memory + "/" + box, static_cast<int>(k), list[k], list[k].value("text", ""));
        }
    for (const auto& [kind, list] : doc.at("organiser").items())
        for (const auto& item : list) put("org/" + kind, item.at("slot").get<int>(), item, item.value("text", ""));
    return s;
}

// The fixture without its entries, the messages clock (which moves with every message filed)
// and the dialect the run was given.
Json Frame(Json doc) {
    doc.erase("emptyAnswer");
    for (const char* m : {"me", "sm"}) doc["phonebook"][m].erase("contacts");
    doc["messages"].erase("clock");
    for (const char* m : {"me", "sm"})
        for (const char* box : kSmsBoxes) doc["messages"][m].erase(box);
    doc.erase("organiser");
    return doc;
}

// Every row of every PC table, in insertion order; nothing when a PC database is not sound.
std::optional<std::vector<std::string>> PcRows(const fs::path& data) {
    std::vector<std::string> out;
    static const std::pair<const char*, const char*> kTables[] = {
        {"pim.db", "Phonebook"}, {"pim.db", "Organiser"}, {"messages.db", "Sms"}};
    for (const auto& [file, table] : kTables) {
        const Database db(data / file);
        const auto rows = db.Rows(std::string("SELECT * FROM ") + table + " ORDER BY rid");
        if (!db.Sound() || !rows) return std::nullopt;
        for (const auto& r : *rows) {
            std::string line = table;
            for (const auto& c : r) line += "|" + c;
            out.push_back(line);
        }
    }
    return out;
}

std::string Show(const Unit& u) {
    std::string out = "{";
    for (const auto& [pos, text] : u) out += (out.size() > 1 ? ", " : "") + std::to_string(pos) + ": " + text;
    return out + "}";
}

std::vector<std::string> Texts(const Unit& u) {
    std::vector<std::string> out;
    for (const auto& [pos, text] : u) out.push_back(text);
    return out;
}

bool Subsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    auto it = whole.begin();
    for (const auto& p : part) {
        it = std::find(it, whole.end(), p);
        if (it == whole.end()) return false;
        ++it;
    }
    return true;
}

// Whether a unit holds everything lower holds and nothing upper does not: for a box, in order
// (a message filed or deleted renumbers the box), elsewhere position by position.
bool Within(const std::string& unit, const Unit& lower, const Unit& u, const Unit& upper) {
    if (IsBox(unit)) return Subsequence(Texts(lower), Texts(u)) && Subsequence(Texts(u), Texts(upper));
    const auto includes = [](const Unit& small, const Unit& big) {
        return std::all_of(small.begin(), small.end(), [&big](const auto& e) {
            const auto it = big.find(e.first);
            return it != big.end() && it->second == e.second;
        });
    };
    return includes(lower, u) && includes(u, upper);
}

// ---- Scenarios and faults ----

enum class Change { None, Adds, Removes };

struct Scenario {
    const char* name;
    std::vector<std::string> args;                  // the agent's, after "--port TTY"
    std::vector<std::vector<std::string>> commits;  // the mirror's units, as the operation commits them together
    std::vector<std::string> targets;               // the handset's units the operation may change
    Change change;
    bool reduced;     // every fault under every dialect in the default matrix too
    bool selectsSim;  // selects the messages SIM memory
};

const Scenario kScenarios[] = {
    {"PhonebookLoadMe", {"phonebook", "/OP:LOAD", "/MEM:ME"}, {{"pb/ME"}}, {}, Change::None, true, false},
    {"PhonebookLoadSm", {"phonebook", "/OP:LOAD", "/MEM:SM"}, {{"pb/SM"}}, {}, Change::None, false, false},
    {"PhonebookWriteMe", {"phonebook", "/OP:WRITE", "/MEM:ME"}, {{"pb/ME"}}, {"pb/ME"}, Change::Adds, false, false},
    {"PhonebookWriteSm", {"phonebook", "/OP:WRITE", "/MEM:SM"}, {{"pb/SM"}}, {"pb/SM"}, Change::Adds, true, false},
    {"MessagesLoadAll",
     {"messages", "/OP:LOAD", "/MEM:ALL"},
     {{"sms/ME/inbox", "sms/ME/drafts", "sms/ME/sent"}, {"sms/SM/inbox", "sms/SM/sent"}},
     {},
     Change::None,
     true,
     true},
    {"MessagesWriteMe",
     {"messages", "/OP:WRITE", "/MEM:ME"},
     {{"sms/ME/inbox", "sms/ME/drafts", "sms/ME/sent"}},
     {"sms/ME/drafts"},
     Change::Adds,
     true,
     false},
    {"MessagesSendSm",
     {"messages", "/OP:SEND", "/MEM:SM", "--to", "0700", "--text", "Hello"},
     {{"sms/SM/inbox", "sms/SM/sent"}},
     {"sms/SM/sent"},
     Change::Adds,
     false,
     true},
    {"MessagesDeleteAllSmOutbox",
     {"messages", "/OP:DELETEALL", "/MEM:SM", "/TSMS:OUTBOX"},
     {{"sms/SM/sent"}},
     {"sms/SM/sent"},
     Change::Removes,
     false,
     true},
    {"OrganiserLoadMemo", {"organiser", "/OP:LOAD", "--kind", "memo"}, {{"org/memo"}}, {}, Change::None, true, false},
    {"OrganiserLoad",
     {"organiser", "/OP:LOAD"},
     {{"org/schedule", "org/countdown", "org/todo", "org/memo"}},
     {},
     Change::None,
     false,
     false},
    {"OrganiserWrite", {"organiser", "/OP:WRITE"}, {{"org/memo"}}, {"org/memo"}, Change::Adds, true, false},
};

enum class Fault {
    HangUp,          // --hangup-at N
    Silence,         // --silent-nth N
    Error,           // --fail-nth N
    Cme,             // --fail-nth N --cme 10
    Junk,            // a line no request asked for, ahead of the N-th reply
    StrayOk,         // an "OK" ahead of the N-th reply
    StrayOkChunked,  // the same, every reply in chunks of 3 bytes
    HangUpMidReply,  // --hangup-mid-reply N
    Targeted,        // a refused SIM selection; one refused read of each occupied location
    NoSpace,         // the disk full from the k-th write to the mirror on
};
const char* const kFaultNames[] = {"HangUp", "Silence",        "Error",          "Cme",      "Junk",
                                   "StrayOk", "StrayOkChunked", "HangUpMidReply", "Targeted", "NoSpace"};
constexpr Fault kEveryFault[] = {Fault::HangUp, Fault::Silence,        Fault::Error,          Fault::Cme,      Fault::Junk,
                                 Fault::StrayOk, Fault::StrayOkChunked, Fault::HangUpMidReply, Fault::Targeted, Fault::NoSpace};
const char* const kDialects[] = {"ok", "fields", "error"};

struct MatrixParam {
    int scenario;
    Fault fault;
};

bool IsOrganiser(const Scenario& s) { return std::string(s.name).starts_with("Organiser"); }

std::vector<MatrixParam> MatrixParams() {
    std::vector<MatrixParam> out;
    for (int s = 0; s < static_cast<int>(std::size(kScenarios)); ++s)
        for (const Fault f : kEveryFault) {
            // The phonebook's other LOAD and WRITE keep the faults they always had.
            const bool first = f == Fault::HangUp || f == Fault::Silence || f == Fault::Error;
            const bool phonebook = std::string(kScenarios[s].name).starts_with("Phonebook");
            if (FullMatrix() || kScenarios[s].reduced || (phonebook && first)) out.push_back({s, f});
        }
    return out;
}

// The dialects a test runs under (indexes into kDialects), and whether they share the exchanges
// out among them, each taking every third.
std::pair<std::vector<int>, bool> DialectsOf(const Scenario& s) {
    if (FullMatrix()) return {{0, 1, 2}, false};
    // The organiser answers every empty slot with ERROR whatever the dialect: once is enough.
    if (!s.reduced || IsOrganiser(s)) return {{0}, false};
    return {{0, 1, 2}, true};
}

// The unit and position a command reads; smsMemory is the messages memory the last selection picked.
std::optional<std::pair<std::string, int>> ReadOf(const std::string& command, const std::string& smsMemory) {
    static const std::pair<const char*, const char*> kReads[] = {
        {"AT#PBOKR=", "pb/ME"},         {"AT#PBSCR=", "pb/SM"},      {"AT#PSRMR=", "inbox"},
        {"AT#PSFMR=", "drafts"},        {"AT#PSSMR=", "sent"},       {"AT#PISHR=", "org/schedule"},
        {"AT#PIDYR=", "org/countdown"}, {"AT#PITDR=", "org/todo"},   {"AT#PIMMR=", "org/memo"},
    };
    for (const auto& [prefix, unit] : kReads) {
        if (!command.starts_with(prefix)) continue;
        const int pos = Number(command.substr(std::strlen(prefix)));
        if (pos < 0) return std::nullopt;
        const std::string u = std::string(unit).find('/') == std::string::npos ? "sms/" + smsMemory + "/" + unit : unit;
        return std::pair{u, pos};
    }
    return std::nullopt;
}

// The reads a run makes, by exchange (from 1): nothing where the exchange reads no location.
std::vector<std::optional<std::pair<std::string, int>>> Reads(const std::vector<std::string>& commands) {
    std::vector<std::optional<std::pair<std::string, int>>> out;
    std::string memory = "ME";
    for (const auto& c : commands) {
        if (c == "AT#PSMEM=0") memory = "ME";
        if (c == "AT#PSMEM=1") memory = "SM";
        out.push_back(ReadOf(c, memory));
    }
    return out;
}

// A memory that says how many entries it holds tells an unreadable entry from a missing one.
bool Counted(const std::string& unit) { return unit == "pb/ME" || IsBox(unit); }
bool EmptyIsError(const std::string& unit, const std::string& dialect) {
    return unit.starts_with("org/") || dialect == "error";
}

// The commands of a trace, without the line's end.
std::vector<std::string> TracedCommands(const std::string& trace) {
    std::vector<std::string> out;
    std::istringstream in(testing_support::ReadFile(trace));
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("> ")) continue;
        line.erase(0, 2);
        if (line.ends_with("\\r")) line.resize(line.size() - 2);
        out.push_back(line);
    }
    return out;
}

// ---- One run and what it left ----

struct FaultRun {
    std::string at;                          // the exchange, the command or the write it hits
    std::vector<std::string> emulator;       // the emulator's fault options
    std::map<std::string, std::string> env;  // for the agent
    // A plain ERROR on an occupied location of a memory with no count whose empty answer is
    // ERROR too: the agent cannot tell it from an empty one, so the mirror may lack that entry.
    std::optional<std::pair<std::string, int>> indistinct;
};

struct Outcome {
    int status = -1;
    std::string err;
    std::set<std::string> phoneFiles;
    bool sound = true;
    std::string unsound;
    std::optional<State> mirror;
    std::optional<std::vector<std::string>> pc;
    Json handset;  // null when the emulator saved no readable fixture
};

struct Violation {
    std::string check, detail;
};

struct Start {
    TempDir dir;
    std::string fixture = dir.path() + "/handset.json", data = dir.path() + "/data";
    Json handset;
    State before, beforeWhole, oldMirror;
    std::vector<std::string> pc;
    std::set<std::string> phoneFiles;
};

std::map<std::string, std::string> AgentEnv(const std::string& data) {
    return {{"ZEDUDUZA_DATA", data},          {"ZEDUDUZA_PORT", ""},           {"ZEDUDUZA_TRACE", ""},
            {"ZEDUDUZA_TIMEOUT_MS", "300"},   {"ZEDUDUZA_START_TIMEOUT_MS", "300"},
            {"ZEDUDUZA_SEND_POLL_MS", "20"},  {"ZEDUDUZA_SEND_TIMEOUT_S", "3"}};
}

// Writes doc to path as the emulator saves it, so that a saved fixture compares with it entry by entry.
void WriteSaved(const Json& doc, const std::string& path) {
    std::ofstream(path) << doc.dump(1);
    ChildProcess emulator(ZDZ_EMULATOR_BIN, {"--fixture", path, "--link", path + ".tty", "--save"});
    ASSERT_TRUE(testing_support::WaitForPath(path + ".tty", 5s));
    emulator.Signal(SIGTERM);
    ASSERT_EQ(emulator.Wait(5s), std::optional<int>(0));
}

class FaultMatrix : public testing::TestWithParam<MatrixParam> {
protected:
    static void SetUpTestSuite() {
        s_start = std::make_unique<Start>();
        Start& s = *s_start;
        WriteSaved(Handset(), s.fixture);
        const std::string variant = s.dir.path() + "/variant.json";
        WriteSaved(Variant(), variant);
        s.handset = Json::parse(testing_support::ReadFile(s.fixture));
        s.before = FixtureState(s.handset, false);
        s.beforeWhole = FixtureState(s.handset, true);
        // The old mirror of every family, from the variant, and a PC table of each.
        const std::string tty = s.dir.path() + "/variant-tty";
        ChildProcess emulator(ZDZ_EMULATOR_BIN, {"--fixture", variant, "--link", tty});
        ASSERT_TRUE(testing_support::WaitForPath(tty, 5s));
        for (const auto& args : std::vector<std::vector<std::string>>{{"phonebook", "/OP:LOAD", "/MEM:ALL"},
                                                                      {"messages", "/OP:LOAD", "/MEM:ALL"},
                                                                      {"organiser", "/OP:LOAD"}}) {
            std::vector<std::string> agent{"--port", tty};
            agent.insert(agent.end(), args.begin(), args.end());
            const auto r = testing_support::Run(ZDZ_AGENT_BIN, agent, AgentEnv(s.data));
            ASSERT_EQ(r.status, 0) << r.err;
        }
        static const std::pair<const char*, const char*> kPcFiles[] = {
            {"phonebook", kPcContacts}, {"messages", kPcMessages}, {"organiser", kPcItems}};
        for (const auto& [family, lines] : kPcFiles) {
            const std::string file = s.dir.path() + "/" + family + ".jsonl";
            std::ofstream(file) << lines;
            const auto r = testing_support::Run(ZDZ_AGENT_BIN, {family, "import", file}, AgentEnv(s.data));
            ASSERT_EQ(r.status, 0) << r.err;
        }
        s.phoneFiles = PhoneFiles(s.data);
        ASSERT_EQ(s.phoneFiles.size(), 1u);
        const auto old = MirrorState(Database(fs::path(s.data) / *s.phoneFiles.begin()));
        const auto pc = PcRows(s.data);
        ASSERT_TRUE(old && pc);
        s.oldMirror = *old;
        s.pc = *pc;
        ASSERT_EQ(s.pc.size(), 7u);
    }
    static void TearDownTestSuite() { s_start.reset(); }

    void SetUp() override {
        if (!s_start || s_start->pc.empty()) FAIL() << "the start state could not be made";
    }

    const Scenario& scenario() const { return kScenarios[GetParam().scenario]; }
    std::string dialect() const { return kDialects[m_dialect]; }

    Outcome RunOnce(const FaultRun& fault, const std::string& trace = "") {
        const Start& s = *s_start;
        const std::string run = m_dir.path() + "/run";
        fs::remove_all(run);
        fs::create_directories(run);
        fs::copy(s.data, run + "/data", fs::copy_options::recursive);
        fs::copy_file(s.fixture, run + "/handset.json");
        std::vector<std::string> args{"--fixture", run + "/handset.json", "--link", run + "/tty", "--save",
                                      "--empty-answer", dialect()};
        args.insert(args.end(), fault.emulator.begin(), fault.emulator.end());
        auto env = AgentEnv(run + "/data");
        if (!trace.empty()) env["ZEDUDUZA_TRACE"] = trace;
        for (const auto& [k, v] : fault.env) env[k] = v;
        Outcome o;
        {
            ChildProcess emulator(ZDZ_EMULATOR_BIN, args);
            EXPECT_TRUE(testing_support::WaitForPath(run + "/tty", 5s));
            std::vector<std::string> agent{"--port", run + "/tty"};
            agent.insert(agent.end(), scenario().args.begin(), scenario().args.end());
            const auto r = testing_support::Run(ZDZ_AGENT_BIN, agent, env, 30s);
            o.status = r.status;
            o.err = r.err;
            emulator.Signal(SIGTERM);  // saves what the handset holds now
            EXPECT_TRUE(emulator.Wait(5s).has_value());
        }
        const fs::path data = run + "/data";
        o.phoneFiles = PhoneFiles(data);
        for (const auto& e : fs::directory_iterator(data))
            if (e.path().extension() == ".db" && !Database(e.path()).Sound()) {
                o.sound = false;
                o.unsound += " " + e.path().filename().string();
            }
        if (o.phoneFiles.size() == 1) o.mirror = MirrorState(Database(data / *o.phoneFiles.begin()));
        o.pc = PcRows(data);
        try {
            o.handset = Json::parse(testing_support::ReadFile(run + "/handset.json"));
            FixtureState(o.handset, false);
        } catch (const std::exception&) {
            o.handset = nullptr;
        }
        return o;
    }

    std::vector<Violation> Check(const Outcome& o, const FaultRun& fault) const;
    // The clean run and the fault's runs under the current dialect, at the exchanges mine takes.
    void RunMatrix(const std::function<bool(std::size_t)>& mine);

    // Reports a run's violations as failures and, when asked, to the report file.
    void Report(const FaultRun& fault, const Outcome& o, const std::vector<Violation>& found) {
        ++m_runs;
        ++m_ends[o.status];
        for (const auto& v : found) {
            ADD_FAILURE() << scenario().name << " " << kFaultNames[static_cast<int>(GetParam().fault)] << " "
                          << dialect() << " at " << fault.at << ": " << v.check << ": " << v.detail << "\n  exit "
                          << o.status << ", stderr: " << o.err;
            m_report << v.check << "\t" << scenario().name << "\t" << kFaultNames[static_cast<int>(GetParam().fault)]
                     << "\t" << dialect() << "\t" << fault.at << "\t" << v.detail << "\t" << o.status << "\t";
            for (const char c : o.err) m_report << (c == '\n' ? ' ' : c);
            m_report << "\n";
        }
    }

    void TearDown() override {
        const char* dir = std::getenv("ZDZ_FAULT_MATRIX_REPORT");
        if (!dir || !*dir) return;
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '.');
        std::ofstream out(std::string(dir) + "/" + name + ".txt");
        out << "runs\t" << m_runs << "\n";
        for (const auto& [status, count] : m_ends) out << "ended\t" << status << "\t" << count << "\n";
        out << m_report.str();
    }

    static std::unique_ptr<Start> s_start;
    TempDir m_dir;
    int m_dialect = 0;
    int m_runs = 0;
    std::map<int, int> m_ends;  // exit status -> runs
    std::ostringstream m_report;
};

std::unique_ptr<Start> FaultMatrix::s_start;

std::vector<Violation> FaultMatrix::Check(const Outcome& o, const FaultRun& fault) const {
    const Start& s = *s_start;
    const Scenario& sc = scenario();
    std::vector<Violation> v;
    const auto fail = [&v](const char* check, const std::string& detail) { v.push_back({check, detail}); };

    // A typed end: done, a link or table problem, or work the handset refused; a write may also
    // be done with fields the handset did not keep as given.
    const bool done = o.status == 0 || (o.status == 4 && sc.change == Change::Adds);
    if (!done && o.status != 1 && o.status != 3)
        fail("exit", o.status < 0 ? "the agent did not end" : "exit " + std::to_string(o.status));
    if (o.status != 0 && o.err.find("zeduduza-agent: ") == std::string::npos) fail("message", "no message on stderr");
    if (!o.sound) fail("sound", "not sound:" + o.unsound);
    if (o.phoneFiles != s.phoneFiles) {
        std::string names;
        for (const auto& f : o.phoneFiles) names += " " + f;
        fail("identity", "mirror files:" + names);
    }
    if (!o.pc) fail("pc", "a PC table cannot be read");
    else if (*o.pc != s.pc) fail("pc", "the PC rows changed");
    if (o.handset.is_null()) {
        fail("handset", "the emulator saved no fixture");
        return v;
    }

    // The handset: what the operation does not aim at is as it was; what it aims at only gains
    // (or only loses) entries, never one changed.
    const State after = FixtureState(o.handset, false), afterWhole = FixtureState(o.handset, true);
    if (Frame(o.handset) != Frame(s.handset)) fail("handset", "the fixture's settings changed");
    std::set<std::string> units;
    for (const auto& [u, e] : s.beforeWhole) units.insert(u);
    for (const auto& [u, e] : afterWhole) units.insert(u);
    for (const auto& u : units) {
        const Unit was = s.beforeWhole.contains(u) ? s.beforeWhole.at(u) : Unit{};
        const Unit is = afterWhole.contains(u) ? afterWhole.at(u) : Unit{};
        const bool target = std::find(sc.targets.begin(), sc.targets.end(), u) != sc.targets.end();
        bool kept = was == is;
        if (target && sc.change == Change::Adds && IsBox(u)) {
            const auto a = Texts(was), b = Texts(is);
            kept = b.size() >= a.size() && std::equal(a.begin(), a.end(), b.end() - static_cast<long>(a.size()));
        } else if (target && sc.change == Change::Adds) {
            kept = Within(u, was, is, is);
        } else if (target && sc.change == Change::Removes) {
            kept = Subsequence(Texts(is), Texts(was));
        }
        if (!kept) fail("handset", u + " was " + Show(s.before.contains(u) ? s.before.at(u) : Unit{}) + ", is " +
                                       Show(after.contains(u) ? after.at(u) : Unit{}));
    }

    if (!o.mirror) {
        fail("mirror", "the mirror cannot be read");
        return v;
    }
    const auto part = [](const State& st, const std::string& u) { return st.contains(u) ? st.at(u) : Unit{}; };
    // The entry the agent could not tell from an empty location is not owed to the mirror.
    const auto owed = [&](const std::string& u, Unit unit) {
        if (fault.indistinct && fault.indistinct->first == u) unit.erase(fault.indistinct->second);
        return unit;
    };
    const bool load = sc.change == Change::None && sc.args[1] == "/OP:LOAD";
    const bool modeRefused = o.err.find("refused PC-sync mode") != std::string::npos;
    for (const auto& commit : sc.commits) {
        bool old = true, between = true, emptied = true;
        std::string shown;
        for (const auto& u : commit) {
            const Unit m = part(*o.mirror, u);
            const Unit lower = sc.change == Change::Removes ? part(after, u) : part(s.before, u);
            const Unit upper = sc.change == Change::Removes ? part(s.before, u) : part(after, u);
            old = old && m == part(s.oldMirror, u);
            between = between && (Within(u, lower, m, upper) || Within(u, owed(u, lower), m, upper));
            emptied = emptied && m.empty();
            shown += " " + u + " " + Show(m);
        }
        // A LOAD the handset refuses PC-sync mode to empties the family's mirror, as the suite expects.
        if (!old && !between && !(load && modeRefused && emptied)) fail("mirror", "neither the old mirror nor the handset's:" + shown);
    }
    if (done)
        for (const auto& commit : sc.commits)
            for (const auto& u : commit) {
                const Unit m = part(*o.mirror, u), is = part(after, u);
                if (m != is && m != owed(u, is))
                    fail("done", "exit " + std::to_string(o.status) + ", but " + u + " in the mirror " + Show(m) +
                                     ", on the handset " + Show(is));
            }
    return v;
}

}  // namespace

TEST_P(FaultMatrix, Runs) {
    const auto [dialects, shared] = DialectsOf(scenario());
    for (const int d : dialects) {
        m_dialect = d;
        SCOPED_TRACE(std::string("dialect ") + kDialects[d]);
        // Shared out, exchange (or write) n is this dialect's when n % 3 is its index.
        RunMatrix([&, d = d, shared = shared](std::size_t n) { return !shared || static_cast<int>(n % 3) == d; });
    }
}

void FaultMatrix::RunMatrix(const std::function<bool(std::size_t)>& mine) {
    const Scenario& sc = scenario();
    const Fault fault = GetParam().fault;
    // A clean run first: its exchanges are where the faults go.
    const std::string trace = m_dir.path() + "/trace";
    fs::remove(trace);  // a trace is added to, never started again
    const Outcome clean = RunOnce({}, trace);
    const auto cleanViolations = Check(clean, {});
    Report({"clean run", {}, {}, {}}, clean, cleanViolations);
    ASSERT_EQ(clean.status, 0) << clean.err;
    ASSERT_TRUE(cleanViolations.empty());
    const std::vector<std::string> commands = TracedCommands(trace);
    ASSERT_GT(commands.size(), 8u);
    const auto reads = Reads(commands);
    const auto occupied = [&](const std::optional<std::pair<std::string, int>>& r) {
        return r && s_start->before.contains(r->first) && s_start->before.at(r->first).contains(r->second);
    };
    const auto indistinct = [&](std::size_t index) -> std::optional<std::pair<std::string, int>> {
        const auto& r = reads[index];
        if (occupied(r) && !Counted(r->first) && EmptyIsError(r->first, dialect())) return r;
        return std::nullopt;
    };

    std::vector<FaultRun> runs;
    if (fault == Fault::Targeted) {
        if (sc.selectsSim) {
            runs.push_back({"AT#PSMEM=1 refused", {"--fail", "AT#PSMEM=1"}, {}, {}});
            runs.push_back({"AT#PSMEM=1 refused (+CME)", {"--fail", "AT#PSMEM=1", "--cme", "10"}, {}, {}});
        }
        for (std::size_t i = 0; i < commands.size(); ++i) {
            if (!occupied(reads[i])) continue;
            // The i-th command, counted among those it starts: the emulator's [PREFIX:]N.
            const auto nth = std::count_if(commands.begin(), commands.begin() + static_cast<long>(i) + 1,
                                           [&](const std::string& c) { return c.starts_with(commands[i]); });
            const std::string counted = commands[i] + ":" + std::to_string(nth);
            runs.push_back({counted + " refused", {"--fail-nth", counted}, {}, indistinct(i)});
            runs.push_back({counted + " refused (+CME)", {"--fail-nth", counted, "--cme", "10"}, {}, {}});
        }
    } else if (fault != Fault::NoSpace) {
        for (std::size_t n = 1; n <= commands.size(); ++n) {
            if (!mine(n)) continue;
            const std::string at = std::to_string(n);
            FaultRun r{"exchange " + at + " (" + commands[n - 1] + ")", {}, {}, {}};
            switch (fault) {
            case Fault::HangUp: r.emulator = {"--hangup-at", at}; break;
            case Fault::Silence: r.emulator = {"--silent-nth", at}; break;
            case Fault::Error: r.emulator = {"--fail-nth", at}; r.indistinct = indistinct(n - 1); break;
            case Fault::Cme: r.emulator = {"--fail-nth", at, "--cme", "10"}; break;
            case Fault::Junk: r.emulator = {"--garbage-at", at, "--garbage", "#ZZ: junk\\r\\n"}; break;
            case Fault::StrayOk: r.emulator = {"--garbage-at", at, "--garbage", "\\r\\nOK\\r\\n"}; break;
            case Fault::StrayOkChunked: r.emulator = {"--garbage-at", at, "--garbage", "\\r\\nOK\\r\\n", "--chunk", "3"}; break;
            case Fault::HangUpMidReply: r.emulator = {"--hangup-mid-reply", at}; break;
            default: break;
            }
            runs.push_back(r);
        }
    }
    for (const FaultRun& r : runs) {
        const Outcome o = RunOnce(r);
        Report(r, o, Check(o, r));
    }

    if (fault == Fault::NoSpace) {
        // The disk full from the k-th write to the mirror's files on, for each k until a run
        // writes fewer times than that and so never meets it.
        const std::string mark = m_dir.path() + "/full";
        std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";  // the shim comes first
        int met = 0;
        for (int k = 0; k < 400; ++k) {
            if (!mine(static_cast<std::size_t>(k))) continue;
            fs::remove(mark);
            const FaultRun r{"write " + std::to_string(k),
                             {},
                             {{"LD_PRELOAD", ZDZ_NOSPACE_LIB}, {"ZDZ_NOSPACE_FILE", "phone-"},
                              {"ZDZ_NOSPACE_AFTER", std::to_string(k)}, {"ZDZ_NOSPACE_MARK", mark}, {"ASAN_OPTIONS", asan}},
                             {}};
            const Outcome o = RunOnce(r);
            if (!fs::exists(mark)) break;
            ++met;
            Report(r, o, Check(o, r));
        }
        EXPECT_GT(met, 2) << "the full disk was hardly met";
    }
}

std::string ParamName(const testing::TestParamInfo<MatrixParam>& info) {
    return std::string(kScenarios[info.param.scenario].name) + "_" + kFaultNames[static_cast<int>(info.param.fault)];
}

INSTANTIATE_TEST_SUITE_P(Matrix, FaultMatrix, testing::ValuesIn(MatrixParams()), ParamName);
