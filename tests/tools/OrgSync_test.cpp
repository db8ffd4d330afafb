// The organiser's sync end to end against the emulator, one scenario a row: the sample
// handset synced once (every kind paired with the PC table), then one side or both changed,
// then a dry run, the sync of the row's kind, and a sync right after it. Each row checks both
// sides afterwards, not only what was printed: the dry run's plan is what the sync does, the
// sync after it changes nothing and sends no write, the other kinds are not touched, and a
// conflict changes nothing and is shown again until --prefer settles it, each way on its own
// copy. What the handset cannot hold (a category outside its four) stays on the PC. Every row
// runs twice: with the PC table, and with a folder of iCalendar files as the PC side.

#include "AgentProcess.h"
#include "OrganiserFamily.h"
#include "support/Handset.h"
#include "support/Process.h"
#include "support/SyncRuns.h"
#include "support/TempDir.h"
#include "support/TestName.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

using testing_support::AgentOn;
using testing_support::AgentRun;
using testing_support::FolderBytes;
using testing_support::HandsetFixture;
using testing_support::LinesStarting;
using testing_support::SyncOnce;
using testing_support::TempDir;
using testing_support::WriteFile;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A PC item, found by its text: its key set to value, or (no key) the item deleted.
struct Edit {
    const char* text;
    const char* key = nullptr;
    json value = {};
};

using Slots = std::map<int, json>;
using HandsetCheck = std::function<bool(const emulator::OrganiserState&)>;
using PcCheck = std::function<bool(const std::vector<json>&)>;

struct Scenario {
    const char* what;
    const char* kind;
    std::vector<std::string> before = {};  // lines imported before the first sync, which takes them to the handset
    std::function<void(emulator::OrganiserState&)> onHandset = {};
    std::vector<Edit> onPc = {};
    std::vector<std::string> added = {};  // lines imported into the PC table
    std::vector<std::string> changes = {};
    std::vector<std::string> conflicts = {};
    bool losses = false;  // the handset does not keep all of what the sync writes: exit 4 for the run
    HandsetCheck handsetHas = {};
    PcCheck pcHas = {};
    HandsetCheck preferPc = {};
    PcCheck preferHandset = {};
};

const json* PcItem(const std::vector<json>& rows, const char* text) {
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const json& r) { return r["m_strText"] == text; });
    return found != rows.end() ? &*found : nullptr;
}
bool PcRow(const std::vector<json>& rows, const char* text, std::initializer_list<std::pair<const char*, json>> fields) {
    const json* row = PcItem(rows, text);
    return row && std::count_if(rows.begin(), rows.end(), [&](const json& r) { return r["m_strText"] == text; }) == 1 &&
           std::all_of(fields.begin(), fields.end(), [&](const auto& f) { return (*row)[f.first] == f.second; });
}

emulator::Json* Find(emulator::OrganiserState& o, const char* kind, const char* text) {
    for (auto& [slot, item] : o.items[kind])
        if (item.value("text", "") == text) return &item;
    return nullptr;
}
// The kind holds one item of that text, whose field is value (no field: any).
bool Holds(const emulator::OrganiserState& o, const char* kind, const char* text, const char* field = nullptr, const char* value = nullptr) {
    auto& state = const_cast<emulator::OrganiserState&>(o);
    const emulator::Json* item = Find(state, kind, text);
    const auto count = std::count_if(state.items[kind].begin(), state.items[kind].end(),
                                     [&](const auto& s) { return s.second.value("text", "") == text; });
    return item && count == 1 && (!field || item->value(field, "") == value);
}
bool Gone(const emulator::OrganiserState& o, const char* kind, const char* text) {
    return !Find(const_cast<emulator::OrganiserState&>(o), kind, text);
}

std::function<void(emulator::OrganiserState&)> OnHandset(const char* kind, const char* text, const char* field, const char* value) {
    return [=](emulator::OrganiserState& o) { (*Find(o, kind, text))[field] = value; };
}
std::function<void(emulator::OrganiserState&)> Erase(const char* kind, const char* text) {
    return [=](emulator::OrganiserState& o) { std::erase_if(o.items[kind], [&](const auto& s) { return s.second.value("text", "") == text; }); };
}

const char kProject[] = R"({"m_eClass":0,"m_strText":"Projekt","m_strCategory":"Arbeit","m_dtStart":"2007-03-20T10:00:00","m_dtEnd":"2007-03-20T11:00:00"})";

const Scenario kScenarios[] = {
    // --- the to-do list ---
    {.what = "a to-do edited on the handset", .kind = "todo", .onHandset = OnHandset("todo", "Reifen wechseln", "text", "Winterreifen wechseln"),
     .changes = {"→ pc  update  Winterreifen wechseln: text Reifen wechseln → Winterreifen wechseln"},
     .handsetHas = [](const auto& h) { return Holds(h, "todo", "Winterreifen wechseln"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Winterreifen wechseln", {{"m_eClass", 2}}) && !PcItem(pc, "Reifen wechseln"); }},
    {.what = "a to-do's due date edited on the PC", .kind = "todo", .onPc = {{"Reifen wechseln", "m_dtStart", "2007-03-16T00:00:00"}, {"Reifen wechseln", "m_dtEnd", "2007-03-16T00:00:00"}},
     .changes = {"→ handset  update  Reifen wechseln: due 2007-03-15 00:00 → 2007-03-16 00:00"},
     .handsetHas = [](const auto& h) { return Holds(h, "todo", "Reifen wechseln", "due", "20070316T000000"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Reifen wechseln", {{"m_dtEnd", "2007-03-16T00:00:00"}}); }},
    {.what = "a to-do's priority alone edited on the handset", .kind = "todo", .onHandset = OnHandset("todo", "Reifen wechseln", "param", "2"),
     .changes = {"→ pc  update  Reifen wechseln: priority 0 → 2"},
     .handsetHas = [](const auto& h) { return Holds(h, "todo", "Reifen wechseln", "param", "2"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Reifen wechseln", {{"m_nTaskParam", 2}}); }},
    {.what = "a to-do added on the handset", .kind = "todo",
     .onHandset = [](emulator::OrganiserState& o) {
         o.items["todo"][5] = {{"param", "0"}, {"due", "20070401T000000"}, {"created", "20070301T100000"}, {"text", "Neu Aufgabe"}, {"alarm", "0"}};
     },
     .changes = {"→ pc  create  Neu Aufgabe"}, .handsetHas = [](const auto& h) { return Holds(h, "todo", "Neu Aufgabe"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Neu Aufgabe", {{"m_eClass", 2}, {"m_dtEnd", "2007-04-01T00:00:00"}}); }},
    {.what = "a to-do added on the PC", .kind = "todo",
     .added = {R"({"m_eClass":2,"m_strText":"Pia anrufen","m_dtStart":"2007-04-02T00:00:00","m_dtEnd":"2007-04-02T00:00:00"})"},
     .changes = {"→ handset  create  Pia anrufen"},
     .handsetHas = [](const auto& h) { return Holds(h, "todo", "Pia anrufen", "due", "20070402T000000"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Pia anrufen", {}); }},
    {.what = "a to-do deleted on the handset", .kind = "todo", .onHandset = Erase("todo", "Reifen wechseln"),
     .changes = {"→ pc  delete  Reifen wechseln"},
     .handsetHas = [](const auto& h) { return Gone(h, "todo", "Reifen wechseln") && Holds(h, "todo", "Steuererklärung abgeben"); },
     .pcHas = [](const auto& pc) { return !PcItem(pc, "Reifen wechseln") && PcItem(pc, "Steuererklärung abgeben"); }},
    {.what = "a to-do deleted on the PC", .kind = "todo", .onPc = {{"Reifen wechseln"}}, .changes = {"→ handset  delete  Reifen wechseln"},
     .handsetHas = [](const auto& h) { return Gone(h, "todo", "Reifen wechseln") && Holds(h, "todo", "Steuererklärung abgeben"); },
     .pcHas = [](const auto& pc) { return !PcItem(pc, "Reifen wechseln"); }},
    {.what = "a to-do edited alike on both sides", .kind = "todo", .onHandset = OnHandset("todo", "Reifen wechseln", "text", "Reifen wechseln lassen"),
     .onPc = {{"Reifen wechseln", "m_strText", "Reifen wechseln lassen"}},
     .handsetHas = [](const auto& h) { return Holds(h, "todo", "Reifen wechseln lassen"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Reifen wechseln lassen", {}); }},
    {.what = "a to-do edited differently on both sides", .kind = "todo",
     .onHandset = OnHandset("todo", "Reifen wechseln", "text", "Reifen wechseln (Sommer)"), .onPc = {{"Reifen wechseln", "m_strText", "Reifen wechseln (Winter)"}},
     .conflicts = {"conflict  Reifen wechseln (Sommer) (changed on both sides): text: handset Reifen wechseln (Sommer), PC Reifen wechseln (Winter)"},
     .handsetHas = [](const auto& h) { return Holds(h, "todo", "Reifen wechseln (Sommer)"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Reifen wechseln (Winter)", {}); },
     .preferPc = [](const auto& h) { return Holds(h, "todo", "Reifen wechseln (Winter)") && Gone(h, "todo", "Reifen wechseln (Sommer)"); },
     .preferHandset = [](const auto& pc) { return PcRow(pc, "Reifen wechseln (Sommer)", {}) && !PcItem(pc, "Reifen wechseln (Winter)"); }},
    {.what = "a to-do deleted on the handset, edited on the PC", .kind = "todo", .onHandset = Erase("todo", "Reifen wechseln"),
     .onPc = {{"Reifen wechseln", "m_nTaskParam", 2}},
     .conflicts = {"conflict  Reifen wechseln (deleted on the handset, changed on the PC): text: handset deleted, PC Reifen wechseln",
                   "conflict  Reifen wechseln (deleted on the handset, changed on the PC): due: handset deleted, PC 2007-03-15 00:00",
                   "conflict  Reifen wechseln (deleted on the handset, changed on the PC): priority: handset deleted, PC 2",
                   "conflict  Reifen wechseln (deleted on the handset, changed on the PC): alarm: handset deleted, PC none"},
     .handsetHas = [](const auto& h) { return Gone(h, "todo", "Reifen wechseln"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Reifen wechseln", {{"m_nTaskParam", 2}}); },
     .preferPc = [](const auto& h) { return Holds(h, "todo", "Reifen wechseln", "param", "2"); },
     .preferHandset = [](const auto& pc) { return !PcItem(pc, "Reifen wechseln"); }},
    {.what = "a to-do deleted on the PC, edited on the handset", .kind = "todo",
     .onHandset = OnHandset("todo", "Reifen wechseln", "text", "Reifen wechseln!"), .onPc = {{"Reifen wechseln"}},
     .conflicts = {"conflict  Reifen wechseln! (deleted on the PC, changed on the handset): text: handset Reifen wechseln!, PC deleted",
                   "conflict  Reifen wechseln! (deleted on the PC, changed on the handset): due: handset 2007-03-15 00:00, PC deleted",
                   "conflict  Reifen wechseln! (deleted on the PC, changed on the handset): priority: handset 0, PC deleted",
                   "conflict  Reifen wechseln! (deleted on the PC, changed on the handset): alarm: handset none, PC deleted"},
     .handsetHas = [](const auto& h) { return Holds(h, "todo", "Reifen wechseln!"); },
     .pcHas = [](const auto& pc) { return !PcItem(pc, "Reifen wechseln!") && !PcItem(pc, "Reifen wechseln"); },
     .preferPc = [](const auto& h) { return Gone(h, "todo", "Reifen wechseln!"); },
     .preferHandset = [](const auto& pc) { return PcRow(pc, "Reifen wechseln!", {}); }},
    // --- the schedule ---
    {.what = "a schedule entry's alarm edited on the handset", .kind = "schedule", .onHandset = OnHandset("schedule", "Straßenfest", "alarm", "30"),
     .changes = {"→ pc  update  Straßenfest: alarm none → 30 min before"},
     .handsetHas = [](const auto& h) { return Holds(h, "schedule", "Straßenfest", "alarm", "30"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Straßenfest", {{"m_nAlarm", 5}}); }},
    {.what = "a schedule entry's start edited on the PC", .kind = "schedule",
     .onPc = {{"Straßenfest", "m_dtStart", "2007-03-11T00:00:00"}, {"Straßenfest", "m_dtEnd", "2007-03-11T23:59:00"}},
     .changes = {"→ handset  update  Straßenfest: start 2007-03-10 00:00 → 2007-03-11 00:00; end 2007-03-10 23:59 → 2007-03-11 23:59"},
     .handsetHas = [](const auto& h) { return Holds(h, "schedule", "Straßenfest", "start", "20070311T000000"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Straßenfest", {{"m_dtStart", "2007-03-11T00:00:00"}}); }},
    // The handset holds four categories: "Arbeit" is written as its first and told; a later
    // edit on the handset of the text reaches the PC alone, whose category stays.
    {.what = "a category outside the handset's four created on the handset", .kind = "schedule", .added = {kProject},
     .changes = {"→ handset  create  Projekt"}, .losses = true,
     .handsetHas = [](const auto& h) { return Holds(h, "schedule", "Projekt", "category", "0"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Projekt", {{"m_strCategory", "Arbeit"}}); }},
    {.what = "the text edited on the handset of an entry whose category it cannot hold", .kind = "schedule", .before = {kProject},
     .onHandset = OnHandset("schedule", "Projekt", "text", "Projekt X"), .changes = {"→ pc  update  Projekt X: text Projekt → Projekt X"},
     .handsetHas = [](const auto& h) { return Holds(h, "schedule", "Projekt X", "category", "0"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Projekt X", {{"m_strCategory", "Arbeit"}}) && !PcItem(pc, "Projekt"); }},
    {.what = "a PC edit beyond what the handset keeps", .kind = "schedule", .before = {kProject}, .onPc = {{"Projekt", "m_strCategory", "Büro"}},
     .handsetHas = [](const auto& h) { return Holds(h, "schedule", "Projekt", "category", "0"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Projekt", {{"m_strCategory", "Büro"}}); }},
    // --- the memos: the handset stamps a memo's time itself, which is no change ---
    {.what = "a memo edited on the handset", .kind = "memo", .onHandset = OnHandset("memo", "Türcode 4711", "text", "Türcode 4712"),
     .changes = {"→ pc  update  Türcode 4712: text Türcode 4711 → Türcode 4712"},
     .handsetHas = [](const auto& h) { return Holds(h, "memo", "Türcode 4712"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Türcode 4712", {{"m_eClass", 4}}) && !PcItem(pc, "Türcode 4711"); }},
    {.what = "a memo edited on the PC", .kind = "memo", .onPc = {{"Türcode 4711", "m_strText", "Türcode 0815"}},
     .changes = {"→ handset  update  Türcode 0815: text Türcode 4711 → Türcode 0815"},
     .handsetHas = [](const auto& h) { return Holds(h, "memo", "Türcode 0815") && Gone(h, "memo", "Türcode 4711"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Türcode 0815", {}); }},
    // A text lengthened on one side, or shortened, is an edit: the handset reported no limit
    // for it, so the shorter one is no cut of the other.
    {.what = "a memo's text appended to on the PC", .kind = "memo", .onPc = {{"Türcode 4711", "m_strText", "Türcode 4711 und 0815"}},
     .changes = {"→ handset  update  Türcode 4711 und 0815: text Türcode 4711 → Türcode 4711 und 0815"},
     .handsetHas = [](const auto& h) { return Holds(h, "memo", "Türcode 4711 und 0815") && Gone(h, "memo", "Türcode 4711"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Türcode 4711 und 0815", {}); }},
    {.what = "a memo's text shortened on the handset", .kind = "memo", .onHandset = OnHandset("memo", "Türcode 4711", "text", "Türcode"),
     .changes = {"→ pc  update  Türcode: text Türcode 4711 → Türcode"},
     .handsetHas = [](const auto& h) { return Holds(h, "memo", "Türcode"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Türcode", {}) && !PcItem(pc, "Türcode 4711"); }},
    {.what = "a memo added on the PC with a time of its own", .kind = "memo",
     .added = {R"({"m_eClass":4,"m_strText":"Neue Notiz","m_dtStart":"2026-01-01T10:00:00"})"}, .changes = {"→ handset  create  Neue Notiz"},
     .handsetHas = [](const auto& h) { return Holds(h, "memo", "Neue Notiz"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Neue Notiz", {{"m_dtStart", "2026-01-01T10:00:00"}}); }},
    // A memo the PC already holds is paired with the handset's, whatever its time, and keeps
    // its time through the handset's edit.
    {.what = "a memo on both sides paired whatever its time", .kind = "memo",
     .before = {R"({"m_eClass":4,"m_strText":"Türcode 4711","m_dtStart":"2026-01-01T10:00:00"})"},
     .onHandset = OnHandset("memo", "Türcode 4711", "text", "Türcode 4713"), .changes = {"→ pc  update  Türcode 4713: text Türcode 4711 → Türcode 4713"},
     .handsetHas = [](const auto& h) { return Holds(h, "memo", "Türcode 4713") && Gone(h, "memo", "Türcode 4711"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Türcode 4713", {{"m_dtStart", "2026-01-01T10:00:00"}}) && !PcItem(pc, "Türcode 4711"); }},
    {.what = "a memo deleted on the handset", .kind = "memo", .onHandset = Erase("memo", "Türcode 4711"), .changes = {"→ pc  delete  Türcode 4711"},
     .handsetHas = [](const auto& h) { return Gone(h, "memo", "Türcode 4711"); },
     .pcHas = [](const auto& pc) { return !PcItem(pc, "Türcode 4711") && PcItem(pc, "Einkauf: Brot, Käse, Äpfel"); }},
    // --- the countdowns ---
    {.what = "a countdown edited on the PC", .kind = "countdown", .onPc = {{"Weihnachten in Åre", "m_strText", "Weihnachten in Oslo"}},
     .changes = {"→ handset  update  Weihnachten in Oslo: text Weihnachten in Åre → Weihnachten in Oslo"},
     .handsetHas = [](const auto& h) { return Holds(h, "countdown", "Weihnachten in Oslo", "target", "20071224T000000"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Weihnachten in Oslo", {}); }},
};

std::vector<json> PcRows(const std::string& data) { return testing_support::PcRowsOn(data, "organiser"); }

using Folder = std::map<std::string, std::string>;  // file name: its bytes


// The items of a folder's files as the PC table's rows: the files imported into a table of
// their own.
std::vector<json> FolderRows(const std::string& dir) {
    TempDir scratch;
    std::string all;
    for (const auto& [name, text] : FolderBytes(dir))
        if (name.ends_with(".ics")) all += text;
    if (all.empty()) return {};
    AgentOn(scratch.path(), {"organiser", "import", "--format", "ics"}, all);
    return PcRows(scratch.path());
}

// The file whose item has that summary: "" when none, "(more than one)".
std::string FileOf(const std::string& dir, const std::string& text) { return testing_support::FileHolding(dir, "\r\nSUMMARY:" + text + "\r\n"); }

// The item's property set to value, as a calendar program edits one: its line replaced
// (folds and all), or a new line before the component's end.
std::string WithProperty(std::string text, const std::string& name, const std::string& value) {
    const std::size_t component = text.find("\r\nBEGIN:V", text.find("\r\nEND:VTIMEZONE") == std::string::npos ? 0 : text.find("\r\nEND:VTIMEZONE"));
    for (const char* sep : {":", ";"}) {
        const std::size_t at = text.find("\r\n" + name + sep, component);
        if (at == std::string::npos) continue;
        std::size_t end = text.find("\r\n", at + 2);
        while (end + 2 < text.size() && (text[end + 2] == ' ' || text[end + 2] == '\t')) end = text.find("\r\n", end + 2);
        return text.replace(at + 2, end - at - 2, name + ":" + value);
    }
    const std::size_t close = text.find("\r\nEND:V", component);
    return text.insert(close + 2, name + ":" + value + "\r\n");
}

// A PC table's field as the iCalendar property our writer gives it.
std::pair<std::string, std::string> PropertyOf(const std::string& key, const json& value, bool todo) {
    const auto when = [](std::string t) {
        std::erase(t, '-');
        std::erase(t, ':');
        return t;
    };
    if (key == "m_strText") return {"SUMMARY", value.get<std::string>()};
    if (key == "m_strCategory") return {"CATEGORIES", value.get<std::string>()};
    if (key == "m_dtStart") return {"DTSTART", when(value.get<std::string>())};
    if (key == "m_dtEnd") return {todo ? "DUE" : "DTEND", when(value.get<std::string>())};
    if (key == "m_nTaskParam") return {"X-ZEDUDUZA-TASK-PARAM", std::to_string(value.get<int>())};
    ADD_FAILURE() << "no property for " << key;
    return {};
}

// The PC side of a scenario: the PC table, or a folder of iCalendar files in its place, each
// changed as its owner changes it (an import, or a calendar program's file).
class PcSide {
public:
    explicit PcSide(bool folder) : m_folder(folder) {}
    bool folder() const { return m_folder; }
    const std::string& data() const { return m_data.path(); }
    std::vector<std::string> Sync(const char* kind) const {
        std::vector<std::string> sync{"organiser", "sync"};
        if (kind) sync.insert(sync.end(), {"--kind", kind});
        if (m_folder) sync.insert(sync.end(), {"--with", m_dir.path()});
        return sync;
    }
    std::vector<json> Rows() const { return m_folder ? FolderRows(m_dir.path()) : PcRows(data()); }
    // What a check that nothing changed compares: the table's rows, or the files' bytes.
    json State() const {
        if (!m_folder) return PcRows(data());
        json files = json::object();
        for (const auto& [name, bytes] : FolderBytes(m_dir.path())) files[name] = bytes;
        return files;
    }
    std::string Shown() const { return State().dump(1); }
    void Add(const std::string& line) {
        if (!m_folder) {
            const AgentRun run = AgentOn(data(), {"organiser", "import"}, line + "\n");
            EXPECT_EQ(run.exitCode, 0) << run.err;
            return;
        }
        TempDir scratch;
        ASSERT_EQ(AgentOn(scratch.path(), {"organiser", "import"}, line + "\n").exitCode, 0);
        const std::string file = m_dir.path() + "/added-" + std::to_string(++m_added) + ".ics";
        const AgentRun run = AgentOn(scratch.path(), {"organiser", "export", "--table", "pc", "--format", "ics", file});
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    void Change(const Edit& e, const char* kind) {
        if (m_folder) {
            const std::string name = FileOf(m_dir.path(), e.text);
            ASSERT_TRUE(!name.empty() && name[0] != '(') << e.text << ": " << name;
            const std::string path = m_dir.path() + "/" + name;
            if (!e.key) {
                fs::remove(path);
                return;
            }
            const auto [property, value] = PropertyOf(e.key, e.value, std::string(kind) == "todo");
            WriteFile(path, WithProperty(testing_support::ReadFile(path), property, value));
            return;
        }
        const std::vector<json> rows = PcRows(data());
        const json* found = PcItem(rows, e.text);
        ASSERT_TRUE(found) << e.text;
        json row = *found;
        ASSERT_EQ(AgentOn(data(), {"organiser", "delete", "--mem", "pc", "--kind", kind, "--index",
                                 std::to_string(row["m_nIndex"].get<int>())}).exitCode, 0);
        if (!e.key) return;
        row[e.key] = e.value;
        Add(row.dump());
    }
    // The data and the folder as they are now, put back by Restore.
    void Keep() {
        Copy(data(), m_keptData.path());
        Copy(m_dir.path(), m_keptDir.path());
    }
    void Restore() {
        Copy(m_keptData.path(), data());
        Copy(m_keptDir.path(), m_dir.path());
    }

private:
    static void Copy(const std::string& from, const std::string& to) { testing_support::CopyOver(from, to); }

    bool m_folder;
    TempDir m_data, m_dir, m_keptData, m_keptDir;
    int m_added = 0;
};

struct SideScenario {
    Scenario scenario;
    bool folder;
};
void PrintTo(const SideScenario& s, std::ostream* out) { *out << s.scenario.what << (s.folder ? " (folder)" : ""); }

class OrgSyncScenario : public testing::TestWithParam<SideScenario> {};

TEST_P(OrgSyncScenario, BothSidesAfterTheSync) {
    const Scenario& s = GetParam().scenario;
    PcSide pc(GetParam().folder);
    const std::vector<std::string> sync = pc.Sync(s.kind);
    emulator::Handset edited = testing_support::SampleHandset(false);
    for (const std::string& line : s.before) pc.Add(line);
    ASSERT_NO_FATAL_FAILURE(SyncOnce(edited, pc.data(), {pc.Sync(nullptr)}, !s.before.empty()));
    if (s.onHandset) s.onHandset(emulator::Organiser(edited));
    for (const Edit& e : s.onPc) pc.Change(e, s.kind);
    for (const std::string& line : s.added) pc.Add(line);

    const int exit = !s.conflicts.empty() || s.losses ? 4 : 0;
    const auto pcSide = [&pc] { return pc.State(); };
    emulator::OrganiserState after;
    {
        HandsetFixture phone(edited);
        const AgentRun plan = testing_support::ExpectDryRun(phone.server(), pc.data(), sync, s.conflicts.empty() ? 0 : 4, pcSide);
        EXPECT_EQ(LinesStarting(plan.out, "→"), s.changes) << plan.out;

        const AgentRun run = testing_support::ExpectSync(pc.data(), sync, exit, s.changes, s.conflicts);
        // What the handset did not keep is told, entry by entry.
        EXPECT_EQ(run.err.find("is not one of the handset's four") != std::string::npos, s.losses) << run.err;
        after = phone.server().Snapshot<emulator::OrganiserState>();
        EXPECT_TRUE(s.handsetHas(after)) << after.ToJson().dump();
        EXPECT_TRUE(s.pcHas(pc.Rows())) << pc.Shown();
        // The other kinds are not touched.
        for (const auto& [kind, slots] : emulator::Organiser(edited).items)
            if (kind != s.kind) {
                EXPECT_EQ(after.items[kind], slots) << kind;
            }
        testing_support::ExpectQuiet(phone.server(), pc.data(), sync, s.conflicts, pcSide);
    }
    if (s.conflicts.empty()) return;

    // Each way on its own copy of what the sync left.
    pc.Keep();
    emulator::Handset left = edited;
    emulator::Organiser(left) = after;
    for (const char* side : {"pc", "handset"}) {
        SCOPED_TRACE(std::string("--prefer ") + side);
        pc.Restore();
        HandsetFixture phone(left);
        testing_support::ExpectSettled(pc.data(), sync, side);
        if (std::string(side) == "pc") {
            EXPECT_TRUE(s.preferPc(phone.server().Snapshot<emulator::OrganiserState>()));
        } else {
            EXPECT_TRUE(s.preferHandset(pc.Rows())) << pc.Shown();
        }
        testing_support::ExpectQuiet(phone.server(), pc.data(), sync, {}, pcSide);
    }
}

std::string Named(const testing::TestParamInfo<SideScenario>& info) {
    return testing_support::TestName(info.param.scenario.what);
}

std::vector<SideScenario> OnSide(bool folder) {
    std::vector<SideScenario> cases;
    for (const Scenario& s : kScenarios) cases.push_back({s, folder});
    return cases;
}

// The PC table, then a folder of iCalendar files as the PC side: the same rows, the same lines.
INSTANTIATE_TEST_SUITE_P(Organiser, OrgSyncScenario, testing::ValuesIn(OnSide(false)), Named);
INSTANTIATE_TEST_SUITE_P(Folder, OrgSyncScenario, testing::ValuesIn(OnSide(true)), Named);

// Every kind at once when no --kind is given: each told on its own line, a change in two kinds
// both carried.
TEST(OrgSync, EveryKindWithoutKind) {
    TempDir data;
    emulator::Handset edited = testing_support::SampleHandset(false);
    ASSERT_NO_FATAL_FAILURE(SyncOnce(edited, data.path(), {{"organiser", "sync"}}));
    OnHandset("memo", "Türcode 4711", "text", "Türcode 9")(emulator::Organiser(edited));
    OnHandset("todo", "Reifen wechseln", "param", "1")(emulator::Organiser(edited));
    HandsetFixture phone(edited);
    const AgentRun run = AgentOn(data.path(), {"organiser", "sync"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(LinesStarting(run.out, "synced").size(), 4u) << run.out;
    EXPECT_EQ(LinesStarting(run.out, "→").size(), 2u) << run.out;
    EXPECT_TRUE(PcRow(PcRows(data.path()), "Reifen wechseln", {{"m_nTaskParam", 1}}));
    EXPECT_TRUE(PcRow(PcRows(data.path()), "Türcode 9", {}));
}

// A file another calendar program wrote (a time zone, folded lines, CRLF, a location,
// categories one of which is outside the handset's four, an X- property, an alarm with one of
// its own, an attendee, a weekly repeat on two days the handset cannot express): taken as it
// is, and a handset edit changes its summary's line alone; neither the category nor the
// repeat flows back, and the sync after is quiet.
TEST(OrgFolderSync, AnotherProgramsFileKeepsWhatTheHandsetDoesNotHold) {
    TempDir data, dir;
    const std::string file = dir.path() + "/another-program.ics";
    const std::string script = (fs::path(__FILE__).parent_path() / "folder" / "write_calendar.py").string();
    const auto wrote = testing_support::RunPythonScript("icalendar", script, file);
    if (!wrote) GTEST_SKIP() << "python3-icalendar is not installed (scripts/setup installs it)";
    ASSERT_EQ(wrote->status, 0) << wrote->err;
    const std::string original = testing_support::ReadFile(file);
    ASSERT_NE(original.find("\r\n "), std::string::npos) << "a line is folded";
    const std::vector<std::string> sync{"organiser", "sync", "--kind", "schedule", "--with", dir.path()};
    emulator::Handset edited = testing_support::SampleHandset(false);
    {
        HandsetFixture first(edited);
        const AgentRun run = AgentOn(data.path(), sync);
        ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 4) << run.out << run.err;
        const std::vector<std::string> lines = LinesStarting(run.out, "→");
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "→ handset  create  Gartenfest"), 1) << run.out;
        edited = first.server().Snapshot();
    }
    ASSERT_EQ(testing_support::ReadFile(file), original) << "taken as it is";
    // Its alarm is one the handset has: 30 minutes before.
    EXPECT_TRUE(Holds(emulator::Organiser(edited), "schedule", "Gartenfest", "alarm", "30")) << emulator::Organiser(edited).ToJson().dump();
    (*Find(emulator::Organiser(edited), "schedule", "Gartenfest"))["text"] = "Gartenfest im Mai";

    HandsetFixture phone(edited);
    const AgentRun run = AgentOn(data.path(), sync);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(LinesStarting(run.out, "→"), std::vector<std::string>{"→ pc  update  Gartenfest im Mai: text Gartenfest → Gartenfest im Mai"}) << run.out;
    const std::string now = testing_support::ReadFile(file);
    std::vector<std::string> was = testing_support::LogicalLines(original), is = testing_support::LogicalLines(now);
    const auto summary = [](const std::string& line) { return line.starts_with("SUMMARY:"); };
    EXPECT_EQ(std::count(is.begin(), is.end(), "SUMMARY:Gartenfest im Mai\r\n"), 1) << now;
    std::erase_if(was, summary);
    std::erase_if(is, summary);
    EXPECT_EQ(is, was) << now;

    const AgentRun again = AgentOn(data.path(), sync);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(LinesStarting(again.out, "→"), std::vector<std::string>{}) << again.out;
    EXPECT_EQ(testing_support::ReadFile(file), now);
}

// A calendar folder holds every kind: a sync of one kind leaves another kind's file alone
// (neither taken nor unreadable), and that kind's sync takes it.
TEST(OrgFolderSync, AnotherKindsFileIsLeftToItsKind) {
    TempDir data, dir;
    const std::string file = dir.path() + "/task.ics";
    const std::string task = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Elsewhere//EN\r\nBEGIN:VTODO\r\nUID:task-1\r\n"
                             "SUMMARY:Zaun streichen\r\nDUE:20070420T000000\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    WriteFile(file, task);
    HandsetFixture phone(testing_support::SampleHandset(false));
    const auto todos = phone.server().Snapshot<emulator::OrganiserState>().items["todo"];
    for (const char* kind : {"schedule", "memo", "countdown"}) {
        SCOPED_TRACE(kind);
        const AgentRun run = AgentOn(data.path(), {"organiser", "sync", "--kind", kind, "--with", dir.path()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.find("task.ics"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("Zaun"), std::string::npos) << run.out;
    }
    EXPECT_EQ(phone.server().Snapshot<emulator::OrganiserState>().items["todo"], todos);
    EXPECT_EQ(testing_support::ReadFile(file), task);
    const AgentRun run = AgentOn(data.path(), {"organiser", "sync", "--kind", "todo", "--with", dir.path()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = LinesStarting(run.out, "→");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "→ handset  create  Zaun streichen"), 1) << run.out;
    EXPECT_TRUE(Holds(phone.server().Snapshot<emulator::OrganiserState>(), "todo", "Zaun streichen", "due", "20070420T000000"));
    EXPECT_EQ(testing_support::ReadFile(file), task);

    // The file made a schedule entry by its program: no longer the to-do's, which goes; the
    // schedule takes it.
    const std::string event = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Elsewhere//EN\r\nBEGIN:VEVENT\r\nUID:task-1\r\n"
                              "SUMMARY:Zaun streichen\r\nDTSTART:20070420T100000\r\nDTEND:20070420T120000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    WriteFile(file, event);
    const AgentRun gone = AgentOn(data.path(), {"organiser", "sync", "--kind", "todo", "--with", dir.path()});
    EXPECT_EQ(gone.exitCode, 0) << gone.err;
    EXPECT_EQ(LinesStarting(gone.out, "→"), std::vector<std::string>{"→ handset  delete  Zaun streichen"}) << gone.out;
    const AgentRun taken = AgentOn(data.path(), {"organiser", "sync", "--kind", "schedule", "--with", dir.path()});
    EXPECT_EQ(taken.exitCode, 0) << taken.err;
    const std::vector<std::string> made = LinesStarting(taken.out, "→");
    EXPECT_EQ(std::count(made.begin(), made.end(), "→ handset  create  Zaun streichen"), 1) << taken.out;
    const auto now = phone.server().Snapshot<emulator::OrganiserState>();
    EXPECT_TRUE(Gone(now, "todo", "Zaun streichen") && Holds(now, "schedule", "Zaun streichen")) << now.ToJson().dump();
    EXPECT_EQ(testing_support::ReadFile(file), event);
}

// A file that cannot be read is named (once, though every kind reads the folder) and left
// alone; its item stays on the handset, and the folder's other files are not touched.
TEST(OrgFolderSync, AnUnreadableFileIsNamedOnceAndLeftAlone) {
    TempDir data, dir;
    const std::vector<std::string> sync{"organiser", "sync", "--with", dir.path()};
    emulator::Handset edited = testing_support::SampleHandset(false);
    ASSERT_NO_FATAL_FAILURE(SyncOnce(edited, data.path(), {sync}));
    const std::string paired = FileOf(dir.path(), "Reifen wechseln");
    ASSERT_TRUE(!paired.empty() && paired[0] != '(') << paired;
    const std::string broken = "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:Reifen wechseln\r\n";  // no end
    WriteFile(dir.path() + "/" + paired, broken);
    WriteFile(dir.path() + "/junk.ics", "\xff\xfe garbage");
    WriteFile(dir.path() + "/notes.txt", "not a calendar");
    const Folder files = FolderBytes(dir.path());
    HandsetFixture phone(edited);
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "run");
        std::vector<std::string> args = sync;
        if (dryRun) args.push_back("--dry-run");
        const AgentRun run = AgentOn(data.path(), args);
        EXPECT_EQ(run.exitCode, 3) << run.err;
        for (const std::string& name : {paired, std::string("junk.ics")}) {
            const std::string told = "zeduduza-agent: cannot read " + (fs::path(dir.path()) / name).string() + ": ";
            const std::size_t at = run.err.find(told);
            EXPECT_NE(at, std::string::npos) << run.err;
            EXPECT_EQ(run.err.find(told, at + 1), std::string::npos) << "told once: " << run.err;
        }
        EXPECT_EQ(run.err.find("notes.txt"), std::string::npos) << run.err;
        EXPECT_EQ(LinesStarting(run.out, "→"), std::vector<std::string>{}) << run.out;
    }
    EXPECT_TRUE(Holds(phone.server().Snapshot<emulator::OrganiserState>(), "todo", "Reifen wechseln"));
    EXPECT_EQ(FolderBytes(dir.path()), files);
}

}  // namespace
