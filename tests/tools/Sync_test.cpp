// The phonebook's sync end to end against the emulator, one scenario a row, with each PC side
// (the PC table, a folder of vCard files): the sample handset synced once (both memories
// paired with the PC side, the row's memory first), then
// one side or both changed, then a dry run, the sync, and a sync right after it. Each row
// checks both sides afterwards, not only what was printed. The dry run's plan is what the
// sync does; the sync after changes nothing and sends no write; a conflict changes nothing and
// is shown again until --prefer settles it, each way on its own copy.

#include "AgentProcess.h"
#include "support/Handset.h"
#include "support/SyncRuns.h"
#include "support/TempDir.h"
#include "support/TestName.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>

using testing_support::AgentOn;
using testing_support::AgentRun;
using testing_support::HandsetFixture;
using testing_support::LinesStarting;
using testing_support::NewContact;
using testing_support::PcRowsOn;
using testing_support::SyncOnce;
using testing_support::ReadFile;
using testing_support::TempDir;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A PC entry, found by its name: its key set to value, or (no key) the entry deleted.
struct Edit {
    const char* name;
    const char* key = nullptr;
    json value = {};
};

using HandsetCheck = std::function<bool(const emulator::PhonebookState&)>;
using PcCheck = std::function<bool(const std::vector<json>&)>;

struct Scenario {
    const char* what;
    const char* memory;
    bool longRecord = false;
    std::vector<std::string> before = {};  // lines imported before the first sync, which takes them to the row's memory
    std::function<void(emulator::PhonebookState&)> onHandset = {};
    std::vector<Edit> onPc = {};
    std::vector<std::string> added = {};  // lines imported into the PC table
    std::vector<std::string> changes = {};  // the plan, line by line
    std::vector<std::string> conflicts = {};
    bool losses = false;  // the handset does not keep all of what the sync writes: exit 4 for the run
    // The state afterwards: the handset's, the PC table's rows.
    HandsetCheck handsetHas = {};
    PcCheck pcHas = {};
    // A conflict settled by --prefer pc (the handset takes the PC's version) and by --prefer
    // handset (the PC takes the handset's).
    HandsetCheck preferPc = {};
    PcCheck preferHandset = {};
};

const json* PcEntry(const std::vector<json>& rows, const char* name) {
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const json& r) { return r["m_strName"] == name; });
    return found != rows.end() ? &*found : nullptr;
}
bool PcRow(const std::vector<json>& rows, const char* name, std::initializer_list<std::pair<const char*, json>> fields) {
    const json* row = PcEntry(rows, name);
    return row && std::all_of(fields.begin(), fields.end(), [&](const auto& f) { return (*row)[f.first] == f.second; });
}
int PcCount(const std::vector<json>& rows, const char* name) {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [&](const json& r) { return r["m_strName"] == name; }));
}

emulator::Contact* Find(emulator::PhonebookMemory& m, const char* name) {
    for (auto& [location, c] : m.contacts)
        if (c.name == name) return &c;
    return nullptr;
}
const emulator::Contact* Find(const emulator::PhonebookMemory& m, const char* name) {
    return Find(const_cast<emulator::PhonebookMemory&>(m), name);
}
int Count(const emulator::PhonebookMemory& m, const char* name) {
    return static_cast<int>(std::count_if(m.contacts.begin(), m.contacts.end(), [&](const auto& c) { return c.second.name == name; }));
}
// The memory holds one contact of that name, whose number slot (0 to 4) is value.
bool Holds(const emulator::PhonebookMemory& m, const char* name, int slot = -1, const char* value = nullptr) {
    const emulator::Contact* c = Find(m, name);
    return c && Count(m, name) == 1 && (slot < 0 || c->numbers[slot] == value);
}

// An edit on the handset: of a contact found by name.
std::function<void(emulator::PhonebookState&)> OnMe(const char* name, std::function<void(emulator::Contact&)> edit) {
    return [=](emulator::PhonebookState& p) { edit(*Find(p.me, name)); };
}
std::function<void(emulator::PhonebookState&)> OnSim(const char* name, std::function<void(emulator::Contact&)> edit) {
    return [=](emulator::PhonebookState& p) { edit(*Find(p.sm, name)); };
}
std::function<void(emulator::PhonebookState&)> EraseMe(const char* name) {
    return [=](emulator::PhonebookState& p) { std::erase_if(p.me.contacts, [&](const auto& c) { return c.second.name == name; }); };
}
std::function<void(emulator::PhonebookState&)> EraseSim(const char* name) {
    return [=](emulator::PhonebookState& p) { std::erase_if(p.sm.contacts, [&](const auto& c) { return c.second.name == name; }); };
}

const char kMax[] = R"({"m_strName":"Maximilian Mustermann","m_strNumber1":"0301111","m_strNumber2":"0302222","m_strEmail1":"max@example.org"})";

const Scenario kScenarios[] = {
    // --- the handset memory ---
    {.what = "edited on the handset", .memory = "me", .onHandset = OnMe("Zoë Adler", [](auto& c) { c.numbers[1] = "0171556"; }),
     .changes = {"→ pc  update  Zoë Adler: number 2 0171555 → 0171556"},
     .handsetHas = [](const auto& h) { return Holds(h.me, "Zoë Adler", 1, "0171556"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Zoë Adler", {{"m_strNumber2", "0171556"}, {"m_strNote", "Met at the fair"}}); }},
    {.what = "edited on the PC", .memory = "me", .onPc = {{"Zoë Adler", "m_strNumber2", "0171557"}},
     .changes = {"→ handset  update  Zoë Adler: number 2 0171555 → 0171557"},
     .handsetHas = [](const auto& h) { return Holds(h.me, "Zoë Adler", 1, "0171557"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Zoë Adler", {{"m_strNumber2", "0171557"}}); }},
    {.what = "the note alone edited on the handset", .memory = "me",
     .onHandset = OnMe("Zoë Adler", [](auto& c) { c.note = "Met at the fair, 2026"; }),
     .changes = {"→ pc  update  Zoë Adler: note Met at the fair → Met at the fair, 2026"},
     .handsetHas = [](const auto& h) { return Find(h.me, "Zoë Adler")->note == "Met at the fair, 2026"; },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Zoë Adler", {{"m_strNote", "Met at the fair, 2026"}, {"m_strNumber2", "0171555"}}); }},
    {.what = "the note alone edited on the PC", .memory = "me", .onPc = {{"Zoë Adler", "m_strNote", "Met in Leipzig"}},
     .changes = {"→ handset  update  Zoë Adler: note Met at the fair → Met in Leipzig"},
     .handsetHas = [](const auto& h) { return Find(h.me, "Zoë Adler")->note == "Met in Leipzig" && Holds(h.me, "Zoë Adler", 1, "0171555"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Zoë Adler", {{"m_strNote", "Met in Leipzig"}}); }},
    {.what = "added on the handset", .memory = "me",
     .onHandset = [](emulator::PhonebookState& p) { p.me.contacts[2] = NewContact(20, "Neu Eins", "0301111"); },
     .changes = {"→ pc  create  Neu Eins"}, .handsetHas = [](const auto& h) { return Holds(h.me, "Neu Eins", 0, "0301111"); },
     .pcHas = [](const auto& pc) { return PcCount(pc, "Neu Eins") == 1 && PcRow(pc, "Neu Eins", {{"m_strNumber1", "0301111"}}); }},
    {.what = "added on the PC", .memory = "me", .added = {R"({"m_strName":"Pia","m_strNumber1":"0302222"})"},
     .changes = {"→ handset  create  Pia"},
     .handsetHas = [](const auto& h) { return Holds(h.me, "Pia", 0, "0302222") && !Find(h.sm, "Pia"); },
     .pcHas = [](const auto& pc) { return PcCount(pc, "Pia") == 1; }},
    {.what = "deleted on the handset", .memory = "me", .onHandset = EraseMe("Jürgen Brandt"), .changes = {"→ pc  delete  Jürgen Brandt"},
     .handsetHas = [](const auto& h) { return !Find(h.me, "Jürgen Brandt") && Find(h.me, "Zoë Adler"); },
     .pcHas = [](const auto& pc) { return !PcEntry(pc, "Jürgen Brandt") && PcEntry(pc, "Zoë Adler"); }},
    {.what = "deleted on the PC", .memory = "me", .onPc = {{"Jürgen Brandt"}}, .changes = {"→ handset  delete  Jürgen Brandt"},
     .handsetHas = [](const auto& h) { return !Find(h.me, "Jürgen Brandt") && Find(h.me, "Zoë Adler"); },
     .pcHas = [](const auto& pc) { return !PcEntry(pc, "Jürgen Brandt"); }},
    {.what = "edited alike on both sides", .memory = "me", .onHandset = OnMe("Zoë Adler", [](auto& c) { c.numbers[1] = "0171558"; }),
     .onPc = {{"Zoë Adler", "m_strNumber2", "0171558"}},
     .handsetHas = [](const auto& h) { return Holds(h.me, "Zoë Adler", 1, "0171558"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Zoë Adler", {{"m_strNumber2", "0171558"}}); }},
    {.what = "edited differently on both sides", .memory = "me",
     .onHandset = OnMe("Zoë Adler", [](auto& c) { c.numbers[1] = "0171556"; }), .onPc = {{"Zoë Adler", "m_strNumber2", "0171557"}},
     .conflicts = {"conflict  Zoë Adler (changed on both sides): number 2: handset 0171556, PC 0171557"},
     .handsetHas = [](const auto& h) { return Holds(h.me, "Zoë Adler", 1, "0171556"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Zoë Adler", {{"m_strNumber2", "0171557"}}); },
     .preferPc = [](const auto& h) { return Holds(h.me, "Zoë Adler", 1, "0171557"); },
     .preferHandset = [](const auto& pc) { return PcRow(pc, "Zoë Adler", {{"m_strNumber2", "0171556"}}); }},
    {.what = "deleted on the handset, edited on the PC", .memory = "me", .onHandset = EraseMe("Jürgen Brandt"),
     .onPc = {{"Jürgen Brandt", "m_strUrl", "https://example.net"}},
     .conflicts = {"conflict  Jürgen Brandt (deleted on the handset, changed on the PC): name: handset deleted, PC Jürgen Brandt",
                   "conflict  Jürgen Brandt (deleted on the handset, changed on the PC): number 3: handset deleted, PC 0309876",
                   "conflict  Jürgen Brandt (deleted on the handset, changed on the PC): URL: handset deleted, PC https://example.net"},
     .handsetHas = [](const auto& h) { return !Find(h.me, "Jürgen Brandt"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Jürgen Brandt", {{"m_strUrl", "https://example.net"}}); },
     .preferPc = [](const auto& h) { return Holds(h.me, "Jürgen Brandt", 2, "0309876") && Find(h.me, "Jürgen Brandt")->url == "https://example.net"; },
     .preferHandset = [](const auto& pc) { return !PcEntry(pc, "Jürgen Brandt"); }},
    {.what = "deleted on the PC, edited on the handset", .memory = "me", .onHandset = OnMe("Jürgen Brandt", [](auto& c) { c.note = "Nachbar"; }),
     .onPc = {{"Jürgen Brandt"}},
     .conflicts = {"conflict  Jürgen Brandt (deleted on the PC, changed on the handset): name: handset Jürgen Brandt, PC deleted",
                   "conflict  Jürgen Brandt (deleted on the PC, changed on the handset): number 3: handset 0309876, PC deleted",
                   "conflict  Jürgen Brandt (deleted on the PC, changed on the handset): URL: handset https://example.org, PC deleted",
                   "conflict  Jürgen Brandt (deleted on the PC, changed on the handset): note: handset Nachbar, PC deleted"},
     .handsetHas = [](const auto& h) { return Find(h.me, "Jürgen Brandt") && Find(h.me, "Jürgen Brandt")->note == "Nachbar"; },
     .pcHas = [](const auto& pc) { return !PcEntry(pc, "Jürgen Brandt"); },
     .preferPc = [](const auto& h) { return !Find(h.me, "Jürgen Brandt"); },
     .preferHandset = [](const auto& pc) { return PcRow(pc, "Jürgen Brandt", {{"m_strNote", "Nachbar"}, {"m_strNumber3", "0309876"}}); }},
    // The handset memory keeps 30 characters of a name: the PC keeps all of it, and a later
    // edit on the handset of another field leaves it whole.
    {.what = "a name longer than the handset memory keeps", .memory = "me",
     .added = {R"({"m_strName":"Maximiliane Amalia von Mustermann-Lüdenscheid","m_strNumber1":"0301111"})"},
     .changes = {"→ handset  create  Maximiliane Amalia von Mustermann-Lüdenscheid"}, .losses = true,
     .handsetHas = [](const auto& h) { return Holds(h.me, "Maximiliane Amalia von Musterm", 0, "0301111"); },
     .pcHas = [](const auto& pc) { return PcCount(pc, "Maximiliane Amalia von Mustermann-Lüdenscheid") == 1; }},
    {.what = "a number's type changed on the handset", .memory = "me", .longRecord = true,
     .onHandset = OnMe("Zoë Adler", [](auto& c) { c.types[1] = 0; }),
     .changes = {"→ pc  update  Zoë Adler: number 2's type 5 → 1"},
     .handsetHas = [](const auto& h) { return Find(h.me, "Zoë Adler")->types[1] == 0; },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Zoë Adler", {{"m_nNumberType2", 1}, {"m_nNumberType1", 3}}); }},
    {.what = "a number's type changed on the PC", .memory = "me", .longRecord = true, .onPc = {{"Zoë Adler", "m_nNumberType2", 2}},
     .changes = {"→ handset  update  Zoë Adler: number 2's type 5 → 2"},
     .handsetHas = [](const auto& h) { return Find(h.me, "Zoë Adler")->types[1] == 1 && Find(h.me, "Zoë Adler")->types[0] == 2; },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Zoë Adler", {{"m_nNumberType2", 2}}); }},

    // --- the SIM ---
    // The SIM keeps no e-mail: the PC copy's is no change, and stays through the SIM's own.
    {.what = "a SIM contact whose PC copy holds an e-mail", .memory = "sm",
     .onHandset = OnSim("Ana", [](auto& c) { c.numbers[0] = "0612346"; }), .onPc = {{"Ana", "m_strEmail1", "ana@example.org"}},
     .changes = {"→ pc  update  Ana: number 0612345 → 0612346"},
     .handsetHas = [](const auto& h) { return Holds(h.sm, "Ana", 0, "0612346"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Ana", {{"m_strEmail1", "ana@example.org"}, {"m_strNumber1", "0612346"}}); }},
    {.what = "edited on the PC, to the SIM", .memory = "sm", .onPc = {{"Ana", "m_strNumber1", "0612347"}},
     .changes = {"→ handset  update  Ana: number 0612345 → 0612347"},
     .handsetHas = [](const auto& h) { return Holds(h.sm, "Ana", 0, "0612347"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Ana", {{"m_strNumber1", "0612347"}}); }},
    {.what = "a name edited on the SIM", .memory = "sm", .onHandset = OnSim("Ana", [](auto& c) { c.name = "Ana Lima"; }),
     .changes = {"→ pc  update  Ana Lima: name Ana → Ana Lima"},
     .handsetHas = [](const auto& h) { return Holds(h.sm, "Ana Lima", 0, "0612345"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Ana Lima", {{"m_strNumber1", "0612345"}}) && !PcEntry(pc, "Ana"); }},
    {.what = "added on the SIM", .memory = "sm",
     .onHandset = [](emulator::PhonebookState& p) { p.sm.contacts[7] = NewContact(17, "Neu Sim", "0301112"); },
     .changes = {"→ pc  create  Neu Sim"}, .handsetHas = [](const auto& h) { return Holds(h.sm, "Neu Sim", 0, "0301112"); },
     .pcHas = [](const auto& pc) { return PcCount(pc, "Neu Sim") == 1 && PcRow(pc, "Neu Sim", {{"m_strNumber1", "0301112"}}); }},
    {.what = "added on the PC, to the SIM as told", .memory = "sm", .added = {R"({"m_strName":"Pia","m_strNumber1":"0302222"})"},
     .changes = {"→ handset  create  Pia"},
     .handsetHas = [](const auto& h) { return Holds(h.sm, "Pia", 0, "0302222") && !Find(h.me, "Pia"); },
     .pcHas = [](const auto& pc) { return PcCount(pc, "Pia") == 1; }},
    {.what = "deleted on the SIM", .memory = "sm", .onHandset = EraseSim("Ana"), .changes = {"→ pc  delete  Ana"},
     .handsetHas = [](const auto& h) { return !Find(h.sm, "Ana") && Find(h.sm, "Søren D."); },
     .pcHas = [](const auto& pc) { return !PcEntry(pc, "Ana") && PcEntry(pc, "Søren D."); }},
    {.what = "deleted on the PC, from the SIM", .memory = "sm", .onPc = {{"Ana"}}, .changes = {"→ handset  delete  Ana"},
     .handsetHas = [](const auto& h) { return !Find(h.sm, "Ana") && Find(h.sm, "Søren D."); },
     .pcHas = [](const auto& pc) { return !PcEntry(pc, "Ana"); }},
    {.what = "edited alike on the SIM and the PC", .memory = "sm", .onHandset = OnSim("Ana", [](auto& c) { c.numbers[0] = "0612348"; }),
     .onPc = {{"Ana", "m_strNumber1", "0612348"}}, .handsetHas = [](const auto& h) { return Holds(h.sm, "Ana", 0, "0612348"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Ana", {{"m_strNumber1", "0612348"}}); }},
    {.what = "edited differently on the SIM and the PC", .memory = "sm",
     .onHandset = OnSim("Ana", [](auto& c) { c.numbers[0] = "0612346"; }), .onPc = {{"Ana", "m_strNumber1", "0612347"}},
     .conflicts = {"conflict  Ana (changed on both sides): number: handset 0612346, PC 0612347"},
     .handsetHas = [](const auto& h) { return Holds(h.sm, "Ana", 0, "0612346"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Ana", {{"m_strNumber1", "0612347"}}); },
     .preferPc = [](const auto& h) { return Holds(h.sm, "Ana", 0, "0612347"); },
     .preferHandset = [](const auto& pc) { return PcRow(pc, "Ana", {{"m_strNumber1", "0612346"}}); }},
    {.what = "deleted on the SIM, edited on the PC", .memory = "sm", .onHandset = EraseSim("Ana"),
     .onPc = {{"Ana", "m_strNumber1", "0612347"}},
     .conflicts = {"conflict  Ana (deleted on the handset, changed on the PC): name: handset deleted, PC Ana",
                   "conflict  Ana (deleted on the handset, changed on the PC): number: handset deleted, PC 0612347"},
     .handsetHas = [](const auto& h) { return !Find(h.sm, "Ana"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Ana", {{"m_strNumber1", "0612347"}}); },
     .preferPc = [](const auto& h) { return Holds(h.sm, "Ana", 0, "0612347"); },
     .preferHandset = [](const auto& pc) { return !PcEntry(pc, "Ana"); }},
    {.what = "deleted on the PC, edited on the SIM", .memory = "sm", .onHandset = OnSim("Ana", [](auto& c) { c.numbers[0] = "0612346"; }),
     .onPc = {{"Ana"}},
     .conflicts = {"conflict  Ana (deleted on the PC, changed on the handset): name: handset Ana, PC deleted",
                   "conflict  Ana (deleted on the PC, changed on the handset): number: handset 0612346, PC deleted"},
     .handsetHas = [](const auto& h) { return Holds(h.sm, "Ana", 0, "0612346"); },
     .pcHas = [](const auto& pc) { return !PcEntry(pc, "Ana"); },
     .preferPc = [](const auto& h) { return !Find(h.sm, "Ana"); },
     .preferHandset = [](const auto& pc) { return PcRow(pc, "Ana", {{"m_strNumber1", "0612346"}}); }},
    // The SIM keeps 14 characters of a name and one number: created as "Maximilian Mus" and
    // told; its number changed on the SIM later reaches the PC alone, whose name, e-mail and
    // second number stay.
    {.what = "a long name, an e-mail and a second number created on the SIM", .memory = "sm", .added = {kMax},
     .changes = {"→ handset  create  Maximilian Mustermann"}, .losses = true,
     .handsetHas = [](const auto& h) { return Holds(h.sm, "Maximilian Mus", 0, "0301111"); },
     .pcHas = [](const auto& pc) { return PcCount(pc, "Maximilian Mustermann") == 1 && !PcEntry(pc, "Maximilian Mus"); }},
    {.what = "the SIM's number changed of a contact whose name it cut", .memory = "sm", .before = {kMax},
     .onHandset = OnSim("Maximilian Mus", [](auto& c) { c.numbers[0] = "0301119"; }),
     .changes = {"→ pc  update  Maximilian Mustermann: number 0301111 → 0301119"},
     .handsetHas = [](const auto& h) { return Holds(h.sm, "Maximilian Mus", 0, "0301119"); },
     .pcHas = [](const auto& pc) {
         return PcCount(pc, "Maximilian Mustermann") == 1 &&
                PcRow(pc, "Maximilian Mustermann",
                      {{"m_strNumber1", "0301119"}, {"m_strNumber2", "0302222"}, {"m_strEmail1", "max@example.org"}});
     }},
    {.what = "a SIM edit of a contact whose PC copy keeps its number in number 3", .memory = "sm",
     .before = {R"({"m_strName":"Dritte","m_strNumber3":"0303333"})"},
     .onHandset = OnSim("Dritte", [](auto& c) { c.numbers[0] = "0303334"; }), .changes = {"→ pc  update  Dritte: number 0303333 → 0303334"},
     .handsetHas = [](const auto& h) { return Holds(h.sm, "Dritte", 0, "0303334"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Dritte", {{"m_strNumber3", "0303334"}, {"m_strNumber1", ""}}); }},
    {.what = "a PC edit beyond what the SIM keeps", .memory = "sm", .before = {kMax},
     .onPc = {{"Maximilian Mustermann", "m_strEmail1", "max@example.net"}},
     .handsetHas = [](const auto& h) { return Holds(h.sm, "Maximilian Mus", 0, "0301111"); },
     .pcHas = [](const auto& pc) { return PcRow(pc, "Maximilian Mustermann", {{"m_strEmail1", "max@example.net"}}); }},
};

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.what; }

// The PC side a row runs against: the PC table, or a folder of vCard files (kept inside the
// data directory, so that one copy of it holds both). The folder is read and written through
// a scratch PC table of the agent's own, so each row's checks read both sides alike.
class PcSide {
public:
    PcSide(std::string data, bool folder) : m_data(std::move(data)), m_dir(folder ? m_data + "/cards" : "") {
        if (folder) fs::create_directory(m_dir);
    }
    std::vector<std::string> With() const { return m_dir.empty() ? std::vector<std::string>{} : std::vector<std::string>{"--with", m_dir}; }

    std::vector<json> Rows() const {
        if (m_dir.empty()) return List(m_data);
        TempDir scratch;
        for (const fs::path& file : Files()) EXPECT_EQ(AgentOn(scratch.path(), {"phonebook", "import", file.string()}).exitCode, 0) << file;
        return List(scratch.path());
    }
    // All of the side, to see it did not change.
    std::string Whole() const {
        if (m_dir.empty()) return json(Rows()).dump();
        std::string all;
        for (const fs::path& file : Files()) all += file.filename().string() + "\n" + ReadFile(file.string());
        return all;
    }
    void Add(const std::string& line) {
        if (m_dir.empty()) return Import(m_data, line);
        testing_support::WriteFile(m_dir + "/added-" + std::to_string(++m_added) + ".vcf", Card(line));
    }
    // The entry of that name edited (its key set to value) or, with no key, deleted.
    void Edit(const Edit& e) {
        const auto [row, file] = Entry(e.name);
        ASSERT_FALSE(row.is_null()) << e.name;
        if (m_dir.empty()) {
            ASSERT_EQ(AgentOn(m_data, {"phonebook", "delete", "--mem", "pc", "--index", std::to_string(row["m_nIndex"].get<int>())}).exitCode, 0);
        } else {
            fs::remove(file);
        }
        if (!e.key) return;
        json edited = row;
        edited[e.key] = e.value;
        if (m_dir.empty()) return Import(m_data, edited.dump());
        testing_support::WriteFile(file.string(), Card(edited.dump()));
    }
    std::string Listing() const { return m_dir.empty() ? AgentOn(m_data, {"phonebook", "list", "--table", "pc"}).out : Whole(); }

private:
    static std::vector<json> List(const std::string& data) { return PcRowsOn(data, "phonebook"); }
    static void Import(const std::string& data, const std::string& line) {
        const AgentRun run = AgentOn(data, {"phonebook", "import"}, line + "\n");
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    // A JSON line of the PC table as one vCard, as the agent exports it (its uid kept).
    static std::string Card(const std::string& line) {
        TempDir scratch;
        Import(scratch.path(), line);
        const std::string out = scratch.path() + "/card.vcf";
        EXPECT_EQ(AgentOn(scratch.path(), {"phonebook", "export", "--table", "pc", out}).exitCode, 0);
        return ReadFile(out);
    }
    std::vector<fs::path> Files() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(m_dir))
            if (entry.path().extension() == ".vcf") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }
    // The row of that name, and (with a folder) the file that holds it.
    std::pair<json, fs::path> Entry(const char* name) const {
        if (m_dir.empty()) {
            const std::vector<json> rows = Rows();
            const json* row = PcEntry(rows, name);
            return {row ? *row : json(), {}};
        }
        for (const fs::path& file : Files()) {
            TempDir scratch;
            AgentOn(scratch.path(), {"phonebook", "import", file.string()});
            const std::vector<json> rows = List(scratch.path());
            if (const json* row = PcEntry(rows, name)) return {*row, file};
        }
        return {};
    }

    std::string m_data, m_dir;
    int m_added = 0;
};

using Row = std::tuple<Scenario, bool>;  // the scenario, and whether the PC side is a folder

class SyncScenario : public testing::TestWithParam<Row> {};

TEST_P(SyncScenario, BothSidesAfterTheSync) {
    const auto& [s, folder] = GetParam();
    TempDir data, saved;
    PcSide pc(data.path(), folder);
    const std::string memory = s.memory, other = memory == "me" ? "sm" : "me";
    const auto syncOf = [&](const std::string& m, const std::string& newTo) {
        std::vector<std::string> args{"phonebook", "sync", "--mem", m, "--new-to", newTo};
        for (const std::string& w : pc.With()) args.push_back(w);
        return args;
    };
    const std::vector<std::string> sync = syncOf(memory, memory);
    emulator::Handset edited = testing_support::SampleHandset(s.longRecord);
    for (const std::string& line : s.before) pc.Add(line);
    ASSERT_NO_FATAL_FAILURE(SyncOnce(edited, data.path(), {syncOf(memory, memory), syncOf(other, memory)}, !s.before.empty()));
    if (s.onHandset) s.onHandset(emulator::Phonebook(edited));
    for (const Edit& e : s.onPc) pc.Edit(e);
    for (const std::string& line : s.added) pc.Add(line);

    const int exit = !s.conflicts.empty() || s.losses ? 4 : 0;
    const auto pcSide = [&pc] { return pc.Whole(); };
    emulator::PhonebookState after;
    {
        HandsetFixture phone(edited);
        const AgentRun plan = testing_support::ExpectDryRun(phone.server(), data.path(), sync, s.conflicts.empty() ? 0 : 4, pcSide);
        EXPECT_EQ(LinesStarting(plan.out, "→"), s.changes) << plan.out;

        const AgentRun run = testing_support::ExpectSync(data.path(), sync, exit, s.changes, s.conflicts);
        // A conflict left is said once, in the number's own words.
        if (!s.conflicts.empty()) {
            EXPECT_NE(run.err.find("zeduduza-agent: 1 conflict left as it is: settle it with --prefer"), std::string::npos) << run.err;
        }
        // What the handset did not keep is told, entry by entry.
        EXPECT_EQ(run.err.find(": name cut to ") != std::string::npos, s.losses) << run.err;
        after = phone.server().Snapshot<emulator::PhonebookState>();
        EXPECT_TRUE(s.handsetHas(after)) << after.ToJson().dump();
        EXPECT_TRUE(s.pcHas(pc.Rows())) << pc.Listing();
        // The other memory is not touched.
        EXPECT_EQ(memory == "me" ? after.sm : after.me, memory == "me" ? emulator::Phonebook(edited).sm : emulator::Phonebook(edited).me);
        testing_support::ExpectQuiet(phone.server(), data.path(), sync, s.conflicts, pcSide);
    }
    if (s.conflicts.empty()) return;

    // Each way of settling the conflict, from the same start: the data directory (and the
    // folder in it) put back as it was before the second.
    testing_support::CopyOver(data.path(), saved.path());
    emulator::Handset left = edited;
    emulator::Phonebook(left) = after;
    for (const char* side : {"pc", "handset"}) {
        SCOPED_TRACE(std::string("--prefer ") + side);
        if (std::string(side) == "handset") testing_support::CopyOver(saved.path(), data.path());
        HandsetFixture phone(left);
        testing_support::ExpectSettled(data.path(), sync, side);
        if (std::string(side) == "pc") {
            EXPECT_TRUE(s.preferPc(phone.server().Snapshot<emulator::PhonebookState>()));
        } else {
            EXPECT_TRUE(s.preferHandset(pc.Rows())) << pc.Listing();
        }
        testing_support::ExpectQuiet(phone.server(), data.path(), sync, {}, pcSide);
    }
}

std::string Named(const testing::TestParamInfo<Row>& info) {
    return (std::get<1>(info.param) ? "folder_" : "table_") + testing_support::TestName(std::get<0>(info.param).what);
}

INSTANTIATE_TEST_SUITE_P(Phonebook, SyncScenario, testing::Combine(testing::ValuesIn(kScenarios), testing::Bool()), Named);

// A memory that fills up during a sync is said to be full once: the entries it left out are
// listed, each after the first with "the same" reason, and the sync ends with exit 3.
TEST(Sync, AFullMemoryIsToldOnce) {
    TempDir data;
    std::string lines;
    for (int k = 1; k <= 10; ++k) lines += "{\"m_strName\":\"Voll " + std::to_string(k) + "\",\"m_strNumber1\":\"03000" + std::to_string(k) + "\"}\n";
    ASSERT_EQ(AgentOn(data.path(), {"phonebook", "import"}, lines).exitCode, 0);
    HandsetFixture phone(testing_support::SampleHandset(false));  // a SIM of 10 locations, 2 used
    const AgentRun run = AgentOn(data.path(), {"phonebook", "sync", "--mem", "sm", "--new-to", "sm"});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    std::size_t full = 0;
    for (std::size_t at = run.err.find("the SIM is full"); at != std::string::npos; at = run.err.find("the SIM is full", at + 1)) ++full;
    EXPECT_EQ(full, 2u) << run.err;  // the warning as it happens, and the first entry left out
    EXPECT_EQ(LinesStarting(run.err, "zeduduza-agent: not done:").size(), 2u) << run.err;
    EXPECT_NE(run.err.find("(the same)"), std::string::npos) << run.err;
    EXPECT_EQ(phone.server().Snapshot<emulator::PhonebookState>().sm.contacts.size(), 10u);
}

// The sync state is the handset's own: a second handset of the same model, synced with the same
// PC table, starts from no base, so the first one's contacts are neither deleted from the PC nor
// taken for its own.
TEST(Sync, EachHandsetHasItsOwnBase) {
    TempDir data;
    {
        HandsetFixture first(testing_support::SampleHandset(false));
        ASSERT_EQ(AgentOn(data.path(), {"phonebook", "sync", "--mem", "me"}).exitCode, 0);
    }
    emulator::Handset second = testing_support::SampleHandset(false);
    second.serial = "350000000000002";
    auto& me = emulator::Phonebook(second).me;
    me.contacts.clear();
    me.contacts[1] = NewContact(1, "Bea Zweit", "0401111");
    HandsetFixture phone(second);
    const AgentRun run = AgentOn(data.path(), {"phonebook", "sync", "--mem", "me"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(LinesStarting(run.out, "→ pc  delete"), std::vector<std::string>{}) << run.out;
    const std::vector<json> pc = PcRowsOn(data.path(), "phonebook");
    for (const char* name : {"Zoë Adler", "Jürgen Brandt", "Bea Zweit"}) EXPECT_EQ(PcCount(pc, name), 1) << name;
    const auto held = phone.server().Snapshot<emulator::PhonebookState>().me;
    for (const char* name : {"Zoë Adler", "Jürgen Brandt", "Bea Zweit"}) EXPECT_TRUE(Holds(held, name)) << name;
}

// One entry's conflict settled by its name, the others left; a choice that names no conflict,
// or two, stops the sync before anything changes; a malformed one is a usage error.
TEST(Sync, TakeSettlesOneEntryByName) {
    TempDir data;
    emulator::Handset edited = testing_support::SampleHandset(false);
    ASSERT_NO_FATAL_FAILURE(SyncOnce(edited, data.path(), {{"phonebook", "sync", "--mem", "me"}}));
    // Both changed differently, on both sides.
    for (const char* name : {"Zoë Adler", "Jürgen Brandt"}) Find(emulator::Phonebook(edited).me, name)->note = "vom Handy";
    for (const json& row : PcRowsOn(data.path(), "phonebook")) {
        json changed = row;
        changed["m_strNote"] = "vom PC";
        ASSERT_EQ(AgentOn(data.path(), {"phonebook", "delete", "--mem", "pc", "--index", std::to_string(row["m_nIndex"].get<int>())}).exitCode, 0);
        ASSERT_EQ(AgentOn(data.path(), {"phonebook", "import"}, changed.dump() + "\n").exitCode, 0);
    }
    HandsetFixture phone(edited);
    const std::vector<json> pcBefore = PcRowsOn(data.path(), "phonebook");
    struct Refused {
        std::vector<std::string> take;
        int exit;
        const char* says;
    };
    for (const Refused& r : {Refused{{"--take", "Niemand=pc"}, 3, "no conflict is named 'Niemand'; nothing was changed"},
                             Refused{{"--take", "Zoë Adler"}, 2, "--take takes ENTRY=handset or ENTRY=pc, not 'Zoë Adler'"},
                             Refused{{"--take", "Zoë Adler=both"}, 2, "--take takes ENTRY=handset or ENTRY=pc"},
                             Refused{{"--take", "Zoë Adler=pc", "--take", "Zoë Adler=handset"}, 2, "--take names 'Zoë Adler' both ways"}}) {
        std::vector<std::string> args{"phonebook", "sync", "--mem", "me"};
        args.insert(args.end(), r.take.begin(), r.take.end());
        const AgentRun run = AgentOn(data.path(), args);
        EXPECT_EQ(run.exitCode, r.exit) << run.err;
        EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
        EXPECT_EQ(LinesStarting(run.out, "→"), std::vector<std::string>{}) << run.out;
    }
    EXPECT_EQ(phone.server().Snapshot().ToJson(), emulator::Handset(edited).ToJson());
    EXPECT_EQ(PcRowsOn(data.path(), "phonebook"), pcBefore);

    const AgentRun run = AgentOn(data.path(), {"phonebook", "sync", "--mem", "me", "--take", "Zoë Adler=pc"});
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_EQ(LinesStarting(run.out, "→"), std::vector<std::string>{"→ handset  update  Zoë Adler: note vom Handy → vom PC"}) << run.out;
    EXPECT_EQ(LinesStarting(run.out, "conflict"), std::vector<std::string>{"conflict  Jürgen Brandt (changed on both sides): note: handset vom Handy, PC vom PC"})
        << run.out;
    EXPECT_EQ(Find(phone.server().Snapshot<emulator::PhonebookState>().me, "Zoë Adler")->note, "vom PC");
    const AgentRun other = AgentOn(data.path(), {"phonebook", "sync", "--mem", "me", "--take", "Jürgen Brandt=handset"});
    EXPECT_EQ(other.exitCode, 0) << other.err;
    EXPECT_EQ(LinesStarting(other.out, "→"), std::vector<std::string>{"→ pc  update  Jürgen Brandt: note vom PC → vom Handy"}) << other.out;
    // Once settled, the name is no conflict any more.
    EXPECT_EQ(AgentOn(data.path(), {"phonebook", "sync", "--mem", "me", "--take", "Jürgen Brandt=handset"}).exitCode, 3);
}

// Two conflicts of one name: a choice by that name is not one entry's, so nothing is taken.
TEST(Sync, TakeOfANameTwoConflictsShareIsRefused) {
    TempDir data;
    emulator::Handset edited = testing_support::SampleHandset(false);
    auto& me = emulator::Phonebook(edited).me;
    me.contacts[7] = NewContact(7, "Kim", "0401111");
    me.contacts[8] = NewContact(8, "Kim", "0402222");
    ASSERT_NO_FATAL_FAILURE(SyncOnce(edited, data.path(), {{"phonebook", "sync", "--mem", "me"}}));
    for (auto& [location, c] : emulator::Phonebook(edited).me.contacts)
        if (c.name == "Kim") c.note = "vom Handy";
    for (const json& row : PcRowsOn(data.path(), "phonebook")) {
        if (row["m_strName"] != "Kim") continue;
        json changed = row;
        changed["m_strNote"] = "vom PC";
        ASSERT_EQ(AgentOn(data.path(), {"phonebook", "delete", "--mem", "pc", "--index", std::to_string(row["m_nIndex"].get<int>())}).exitCode, 0);
        ASSERT_EQ(AgentOn(data.path(), {"phonebook", "import"}, changed.dump() + "\n").exitCode, 0);
    }
    HandsetFixture phone(edited);
    const AgentRun run = AgentOn(data.path(), {"phonebook", "sync", "--mem", "me", "--take", "Kim=pc"});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find("2 conflicts are named 'Kim'; settle them with --prefer"), std::string::npos) << run.err;
    EXPECT_EQ(LinesStarting(run.out, "→"), std::vector<std::string>{}) << run.out;
    EXPECT_EQ(LinesStarting(run.out, "conflict"), std::vector<std::string>{}) << run.out;
    EXPECT_EQ(phone.server().Snapshot().ToJson(), emulator::Handset(edited).ToJson());
}

}  // namespace
