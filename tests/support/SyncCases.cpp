#include "support/SyncCases.h"

#include "MessagesFamily.h"
#include "OrganiserFamily.h"
#include "PhonebookFamily.h"
#include "support/Handset.h"
#include "support/Process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <ranges>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

namespace testing_support {

bool KillAtCommand(emulator::Server& server, const std::vector<std::string>& args, int at, std::chrono::microseconds late,
                   const std::string& scratch) {
    ChildProcess agent(ZDZ_AGENT_PATH, args, {}, scratch + "/out", scratch + "/err");
    while (!server.WaitForCommands(at, 5ms) && !agent.Wait(0ms)) {
    }
    std::this_thread::sleep_for(late);
    agent.Signal(SIGKILL);
    return agent.Wait(10s).has_value();
}

int WaitForNth(const emulator::Server& server, const std::string& prefix, int n, ChildProcess& agent) {
    for (int waited = 0; waited < 4000; ++waited) {
        const auto commands = server.Commands();
        int seen = 0;
        for (std::size_t i = 0; i < commands.size(); ++i)
            if (commands[i].starts_with(prefix) && ++seen == n) return static_cast<int>(i) + 1;
        if (agent.Wait(0ms)) return 0;
        std::this_thread::sleep_for(5ms);
    }
    return 0;
}

std::mt19937 SeededRandom(unsigned fallback) {
    const char* given = std::getenv("ZDZ_KILL_SEED");
    const unsigned seed = given && *given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : fallback;
    std::cout << "random seed " << seed << " (ZDZ_KILL_SEED=" << seed << " runs it again)" << std::endl;
    return std::mt19937(seed);
}

std::string Difference(const SyncState& got, const SyncState& expected) {
    std::set<std::string> parts;
    for (const auto* state : {&got, &expected})
        for (const auto& [part, entries] : state->parts) parts.insert(part);
    std::string text;
    for (const std::string& part : parts) {
        const auto entries = [&](const SyncState& s) { return s.parts.contains(part) ? s.parts.at(part) : std::multiset<std::string>{}; };
        std::multiset<std::string> more, fewer;
        const auto a = entries(got), b = entries(expected);
        std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(more, more.end()));
        std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::inserter(fewer, fewer.end()));
        for (const auto& e : more) text += "\n" + part + " has more: " + e;
        for (const auto& e : fewer) text += "\n" + part + " lacks: " + e;
    }
    return text;
}

namespace {

std::string Slurp(const fs::path& path) { return ReadFile(path.string()); }
void Put(const fs::path& path, const std::string& text) { WriteFile(path.string(), text); }

// The one file of the folder whose text holds what; empty when none or more than one does.
fs::path FileWith(const std::string& folder, const std::string& what) {
    const std::string name = FileHolding(folder, what);
    const bool one = !name.empty() && name != kMoreThanOne;
    EXPECT_TRUE(one) << "files holding " << what << " in " << folder << ": " << (name.empty() ? "none" : name);
    return one ? fs::path(folder) / name : fs::path();
}
void EditFile(const std::string& folder, const std::string& holding, const std::string& from, const std::string& to) {
    const fs::path file = FileWith(folder, holding);
    if (file.empty()) return;
    std::string text = Slurp(file);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << file;
    text.replace(at, from.size(), to);
    Put(file, text);
}
void RemoveFile(const std::string& folder, const std::string& holding) {
    const fs::path file = FileWith(folder, holding);
    if (!file.empty()) fs::remove(file);
}

// A folder's files by their content. A file named by a fresh UID has another name and UID on
// each run, and a stamp of the time it was written: those lines are left out, and a file of
// another kind is kept with its name. A file a person wrote keeps its name, but no part of
// the comparison needs it.
std::multiset<std::string> FolderFiles(const std::string& folder) {
    std::multiset<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string(), text = Slurp(entry.path());
        if (!name.ends_with(".vcf") && !name.ends_with(".ics") && !name.ends_with(".eml")) {
            files.insert(name + ": " + text);
            continue;
        }
        std::string kept;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (!line.starts_with("UID:") && !line.starts_with("REV:") && !line.starts_with("DTSTAMP:") && !line.starts_with("LAST-MODIFIED:") &&
                !line.starts_with("Message-ID:"))
                kept += line + "\n";
        files.insert(kept);
    }
    return files;
}

// The PC table's rows without the indexes the table gave them.
std::multiset<std::string> TableRows(const std::string& family, const std::string& data) {
    std::multiset<std::string> rows;
    const AgentRun run = AgentOn(data, {family, "list", "--table", "pc"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (json row : ParseJsonLines(run.out)) {
        row.erase("m_nIndex");
        row.erase("m_nDialIndex");
        rows.insert(row.dump());
    }
    return rows;
}

// The PC row of family whose field is value, replaced by edit (deleted when edit is empty):
// deleted and imported again, which keeps its index and so its pair.
void EditRow(const std::string& family, const std::string& data, const char* field, const std::string& value,
             const std::function<void(json&)>& edit, std::vector<std::string> deleteArgs = {}) {
    const AgentRun list = AgentOn(data, {family, "list", "--table", "pc"});
    int found = 0;
    for (json row : ParseJsonLines(list.out)) {
        if (row[field] != value) continue;
        ++found;
        std::vector<std::string> del{family, "delete", "--mem", "pc", "--index", std::to_string(row["m_nIndex"].get<int>())};
        del.insert(del.end(), deleteArgs.begin(), deleteArgs.end());
        const AgentRun deleted = AgentOn(data, del);
        EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
        if (!edit) continue;
        edit(row);
        const AgentRun imported = AgentOn(data, {family, "import"}, row.dump() + "\n");
        EXPECT_EQ(imported.exitCode, 0) << imported.err;
    }
    EXPECT_EQ(found, 1) << family << " rows with " << field << " " << value;
}
void Import(const std::string& family, const std::string& data, const std::string& line) {
    const AgentRun run = AgentOn(data, {family, "import"}, line + "\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

// --- the phonebook ---

// Four contacts more in each memory; the SIM keeps two characters of a name fewer than it
// says, so that its own form of a contact is not the one its limits foretell.
void PreparePhonebook(emulator::Handset& h) {
    auto& pb = emulator::Phonebook(h);
    pb.me.contacts[6] = NewContact(6, "Me Eins", "0401");
    pb.me.contacts[7] = NewContact(7, "Me Zwei", "0402");
    pb.me.contacts[8] = NewContact(8, "Me Drei", "0403");
    pb.me.contacts[9] = NewContact(9, "Me Vier", "0404");
    pb.sm.contacts[1] = NewContact(11, "Sim Eins", "0501");
    pb.sm.contacts[2] = NewContact(12, "Sim Zwei", "0502");
    pb.sm.contacts[3] = NewContact(13, "Sim Drei", "0503");
    pb.sm.contacts[4] = NewContact(14, "Sim Vier", "0504");
    pb.sm.nameKept = pb.sm.nameLen - 2;
}

// The changes to one memory: on the handset a number of the contact at edited changed, "…
// Eins" deleted and a contact added; on the PC "… Zwei" gets another number, "… Drei" is
// deleted and a contact with a name longer than the memory keeps is added. "… Vier" gets
// another number on each side: a conflict the sync's --prefer settles.
struct PhonebookChanges {
    const char* prefix;
    int edited, number;  // the handset's edit: the contact's location and which of its numbers
    const char* editedTo;
    emulator::Contact added;
    int addedAt;
    const char* pcAdded;  // its name
    const char* pcAddedNumber;
};

void PhonebookOnHandset(const PhonebookChanges& c, emulator::PhonebookMemory& m) {
    const std::string p = c.prefix;
    m.contacts.at(c.edited).numbers[c.number] = c.editedTo;
    std::erase_if(m.contacts, [&](const auto& e) { return e.second.name == p + " Eins"; });
    m.contacts[c.addedAt] = c.added;
    for (auto& [location, contact] : m.contacts)
        if (contact.name == p + " Vier") contact.numbers[0] = "0701";
}

std::multiset<std::string> Contacts(const emulator::PhonebookMemory& m) {
    std::multiset<std::string> out;
    for (const auto& [location, c] : m.contacts) {
        std::string text = c.name;
        for (const auto& n : c.numbers) text += "|" + n;
        out.insert(text + "|" + c.email1 + "|" + c.email2 + "|" + c.url + "|" + c.note);
    }
    return out;
}

void PhonebookOnTable(const PhonebookChanges& c, const std::string& data) {
    const std::string p = c.prefix;
    EditRow("phonebook", data, "m_strName", p + " Zwei", [](json& r) { r["m_strNumber1"] = "0309999"; });
    EditRow("phonebook", data, "m_strName", p + " Vier", [](json& r) { r["m_strNumber1"] = "0702"; });
    EditRow("phonebook", data, "m_strName", p + " Drei", {});
    Import("phonebook", data, json{{"m_strName", c.pcAdded}, {"m_strNumber1", c.pcAddedNumber}}.dump());
}
void PhonebookOnFolder(const PhonebookChanges& c, const std::string& folder) {
    const std::string p = c.prefix;
    const std::string zwei = p == "Me" ? "0402" : "0502", vier = p == "Me" ? "0404" : "0504";
    EditFile(folder, "FN:" + p + " Zwei\r\n", ":" + zwei + "\r\n", ":0309999\r\n");
    EditFile(folder, "FN:" + p + " Vier\r\n", ":" + vier + "\r\n", ":0702\r\n");
    RemoveFile(folder, "FN:" + p + " Drei\r\n");
    Put(fs::path(folder) / "added-elsewhere.vcf", std::string("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:added-elsewhere\r\nFN:") + c.pcAdded +
                                                      "\r\nN:;" + c.pcAdded + ";;;\r\nTEL;TYPE=CELL:" + c.pcAddedNumber + "\r\nEND:VCARD\r\n");
}

SyncState PhonebookState(const emulator::Server& server, const PcSide& side, bool folder) {
    const auto pb = server.Snapshot<emulator::PhonebookState>();
    SyncState s;
    s.parts["handset ME"] = Contacts(pb.me);
    s.parts["handset SM"] = Contacts(pb.sm);
    s.parts["pc"] = folder ? FolderFiles(side.folder) : TableRows("phonebook", side.data);
    return s;
}

// Done, or all it has to say is what the memory could not keep of the contact it created (the
// added contact's long name).
bool PhonebookDone(const AgentRun& run) {
    if (run.exitCode == 0) return true;
    return run.exitCode == 4 && run.err.find("name cut to") != std::string::npos && run.err.find("conflict") == std::string::npos &&
           run.err.find("not done") == std::string::npos;
}

SyncCase PhonebookCase(const char* name, bool folder, bool sim) {
    const PhonebookChanges changes = sim ? PhonebookChanges{"Sim", 5, 0, "0612346", NewContact(17, "Neu Sim", "0301112"), 7,
                                                            "Pio Sternberg-Hallenstein", "0302223"}
                                         : PhonebookChanges{"Me", 1, 1, "0171556", NewContact(30, "Neu Handy", "0301111"), 10,
                                                            "Pia Sternberg-Hallenstein von Lohe", "0302222"};
    SyncCase c;
    c.name = name;
    c.sync = sim ? std::vector<std::string>{"phonebook", "sync", "--mem", "sm", "--new-to", "sm", "--prefer", "handset"}
                 : std::vector<std::string>{"phonebook", "sync", "--mem", "me", "--prefer", "pc"};
    c.folder = folder;
    c.prepare = PreparePhonebook;
    c.onHandset = [changes, sim](emulator::Handset& h) {
        auto& pb = emulator::Phonebook(h);
        PhonebookOnHandset(changes, sim ? pb.sm : pb.me);
    };
    c.onPc = [changes, folder](const PcSide& side) {
        if (folder) PhonebookOnFolder(changes, side.folder);
        else PhonebookOnTable(changes, side.data);
    };
    c.state = [folder](const emulator::Server& server, const PcSide& side) { return PhonebookState(server, side, folder); };
    c.done = PhonebookDone;
    return c;
}

// --- the organiser ---

emulator::Json Todo(const char* text, const char* due) {
    return {{"param", "0"}, {"due", due}, {"created", "20070301T100000"}, {"text", text}, {"alarm", "0"}};
}

void PrepareOrganiser(emulator::Handset& h) {
    auto& todo = emulator::Organiser(h).items["todo"];
    todo[3] = Todo("T Eins", "20070401T000000");
    todo[4] = Todo("T Zwei", "20070402T000000");
    todo[5] = Todo("T Drei", "20070403T000000");
}

emulator::Json* ItemWith(emulator::OrganiserState& o, const char* kind, const std::string& text) {
    for (auto& [slot, item] : o.items[kind])
        if (item.value("text", "") == text) return &item;
    ADD_FAILURE() << "no " << kind << " " << text;
    return nullptr;
}

// In the to-do list an edit, a delete and an add on each side, and in the other kinds a memo
// edited on the handset, a countdown on the PC, and a schedule entry edited on both (a conflict
// the sync's --prefer settles).
void OrganiserOnHandset(emulator::Handset& h) {
    auto& o = emulator::Organiser(h);
    if (auto* item = ItemWith(o, "todo", "Steuererklärung abgeben")) (*item)["text"] = "Steuererklärung abgeben, sofort";
    std::erase_if(o.items["todo"], [](const auto& s) { return s.second.value("text", "") == "T Eins"; });
    o.items["todo"][8] = Todo("Neu Handy", "20070410T000000");
    if (auto* item = ItemWith(o, "memo", "Türcode 4711")) (*item)["text"] = "Türcode 4712";
    if (auto* item = ItemWith(o, "schedule", "Straßenfest")) (*item)["text"] = "Straßenfest Nord";
}
void OrganiserOnTable(const std::string& data) {
    const std::vector<std::string> todo{"--kind", "todo"};
    EditRow("organiser", data, "m_strText", "T Zwei", [](json& r) { r["m_strText"] = "T Zwei, geändert"; }, todo);
    EditRow("organiser", data, "m_strText", "T Drei", {}, todo);
    Import("organiser", data, R"({"m_eClass":2,"m_strText":"Pia anrufen","m_dtStart":"2007-04-09T00:00:00","m_dtEnd":"2007-04-09T00:00:00"})");
    EditRow("organiser", data, "m_strText", "Weihnachten in Åre", [](json& r) { r["m_strText"] = "Weihnachten in Oslo"; },
            {"--kind", "countdown"});
    EditRow("organiser", data, "m_strText", "Straßenfest", [](json& r) { r["m_strText"] = "Straßenfest Süd"; }, {"--kind", "schedule"});
}
void OrganiserOnFolder(const std::string& folder) {
    EditFile(folder, "SUMMARY:T Zwei\r\n", "SUMMARY:T Zwei\r\n", "SUMMARY:T Zwei, geändert\r\n");
    RemoveFile(folder, "SUMMARY:T Drei\r\n");
    Put(fs::path(folder) / "added-elsewhere.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//elsewhere//EN\r\nBEGIN:VTODO\r\nUID:added-elsewhere\r\nSUMMARY:Pia anrufen\r\n"
        "DUE;VALUE=DATE:20070409\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    EditFile(folder, "SUMMARY:Weihnachten in Åre\r\n", "SUMMARY:Weihnachten in Åre\r\n", "SUMMARY:Weihnachten in Oslo\r\n");
    EditFile(folder, "SUMMARY:Straßenfest\r\n", "SUMMARY:Straßenfest\r\n", "SUMMARY:Straßenfest Süd\r\n");
}

// Each kind's items by their content: the slot the handset chose and the stamp of its write
// may differ from a clean run's.
SyncState OrganiserState(const emulator::Server& server, const PcSide& side, bool folder) {
    SyncState s;
    for (const auto& [kind, slots] : server.Snapshot<emulator::OrganiserState>().items) {
        auto& part = s.parts["handset " + kind];
        for (json item : slots | std::views::values) {
            item.erase("created");
            part.insert(item.dump());
        }
    }
    s.parts["pc"] = folder ? FolderFiles(side.folder) : TableRows("organiser", side.data);
    return s;
}

SyncCase OrganiserCase(const char* name, bool folder) {
    SyncCase c;
    c.name = name;
    c.sync = {"organiser", "sync", "--prefer", "handset"};
    c.folder = folder;
    c.prepare = PrepareOrganiser;
    c.onHandset = OrganiserOnHandset;
    c.onPc = [folder](const PcSide& side) {
        if (folder) OrganiserOnFolder(side.folder);
        else OrganiserOnTable(side.data);
    };
    c.state = [folder](const emulator::Server& server, const PcSide& side) { return OrganiserState(server, side, folder); };
    c.done = [](const AgentRun& run) { return run.exitCode == 0; };
    return c;
}

// --- the messages ---

// On the handset a message received in each memory, one deleted from each (an archive keeps
// it), and a draft deleted; on the PC a draft to write to the handset.
void MessagesOnHandset(emulator::Handset& h) {
    auto& m = emulator::Messages(h);
    m.me.inbox.insert(m.me.inbox.begin(), Received("20261222T090000", "+4930999", "Neu im Eingang"));
    m.sm.inbox.insert(m.sm.inbox.begin(), Received("20261222T091000", "+4930888", "Auf der SIM"));
    m.me.inbox.pop_back();
    if (!m.sm.inbox.empty()) m.sm.inbox.pop_back();
    m.me.drafts.erase(m.me.drafts.begin());
}
// On the PC two drafts to write to the handset, and an archived message deleted (it stays
// deleted: the sync does not archive it again).
void MessagesOnTable(const std::string& data) {
    Import("messages", data, R"({"m_eClass":1,"m_strRecipient":["0301111"],"m_strText":"Bis morgen, 9 Uhr"})");
    Import("messages", data, R"({"m_eClass":1,"m_strRecipient":["0302222"],"m_strText":"Zwei\r\nZeilen"})");
    EditRow("messages", data, "m_strText", "Grüße aus Köln ☀", {});
}
void MessagesOnFolder(const std::string& folder) {
    Put(fs::path(folder) / "bis-morgen.eml", "To: 0301111\nX-ZeduDuza-Box: draft\n\nBis morgen, 9 Uhr\n");
    Put(fs::path(folder) / "zwei-zeilen.eml", "To: 0302222\r\nX-ZeduDuza-Box: drafts\r\n\r\nZwei\r\nZeilen\r\n");
    RemoveFile(folder, "Grüße aus Köln ☀");
}

// A box's messages by their content. A draft's time is the handset's clock when it was stored:
// drafts written in another order than a clean run's have each other's.
std::multiset<std::string> Box(const std::vector<emulator::Sms>& box, bool stamped) {
    std::multiset<std::string> out;
    for (const emulator::Sms& m : box) {
        std::string text = (stamped ? "" : m.time) + "|" + m.callback;
        for (const auto& to : m.to) text += "|" + to;
        out.insert(text + "|" + m.text);
    }
    return out;
}

SyncState MessagesState(const emulator::Server& server, const PcSide& side, bool folder) {
    const auto m = server.Snapshot<emulator::MessagesState>();
    SyncState s;
    const std::pair<const char*, const emulator::SmsMemory*> memories[] = {{"ME", &m.me}, {"SM", &m.sm}};
    for (const auto& [word, memory] : memories) {
        s.parts[std::string("handset ") + word + " inbox"] = Box(memory->inbox, false);
        s.parts[std::string("handset ") + word + " drafts"] = Box(memory->drafts, true);
        s.parts[std::string("handset ") + word + " sent"] = Box(memory->sent, false);
    }
    s.parts["pc"] = folder ? FolderFiles(side.folder) : TableRows("messages", side.data);
    return s;
}

SyncCase MessagesCase(const char* name, bool folder) {
    SyncCase c;
    c.name = name;
    c.sync = {"messages", "sync", "--mem", "all"};
    c.folder = folder;
    c.prepare = [](emulator::Handset&) {};
    c.onHandset = MessagesOnHandset;
    c.onPc = [folder](const PcSide& side) {
        if (folder) MessagesOnFolder(side.folder);
        else MessagesOnTable(side.data);
    };
    c.state = [folder](const emulator::Server& server, const PcSide& side) { return MessagesState(server, side, folder); };
    c.done = [](const AgentRun& run) { return run.exitCode == 0; };
    return c;
}

}  // namespace

const std::vector<SyncCase>& SyncCases() {
    static const std::vector<SyncCase> cases{
        PhonebookCase("PhonebookMeTable", false, false),
        PhonebookCase("PhonebookSmTable", false, true),
        PhonebookCase("PhonebookMeFolder", true, false),
        PhonebookCase("PhonebookSmFolder", true, true),
        OrganiserCase("OrganiserTable", false),
        OrganiserCase("OrganiserFolder", true),
        MessagesCase("MessagesTable", false),
        MessagesCase("MessagesFolder", true),
    };
    return cases;
}

SyncBench::SyncBench(const SyncCase& c) : m_case(c) {
    m_side = {m_scratch.path() + "/data", m_case.folder ? m_scratch.path() + "/folder" : ""};
    m_kept = {m_base.path() + "/data", m_case.folder ? m_base.path() + "/folder" : ""};
    fs::create_directories(m_side.data);
    if (m_case.folder) fs::create_directories(m_side.folder);
    emulator::Handset start = SampleHandset(false);
    m_case.prepare(start);
    HandsetFixture phone(start);
    std::vector<std::string> first = Args();
    if (!m_case.first.empty()) {
        first = {"--data", m_side.data};
        first.insert(first.end(), m_case.first.begin(), m_case.first.end());
        if (m_case.folder) first.insert(first.end(), {"--with", m_side.folder});
    }
    // The first sync has nothing to settle.
    if (const auto prefer = std::find(first.begin(), first.end(), "--prefer"); prefer != first.end()) first.erase(prefer, prefer + 2);
    const AgentRun run = RunAgent(first);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    m_changed = phone.server().Snapshot();
    m_case.onHandset(m_changed);
    m_case.onPc(m_side);
    fs::copy(m_side.data, m_kept.data, fs::copy_options::recursive);
    if (m_case.folder) fs::copy(m_side.folder, m_kept.folder, fs::copy_options::recursive);
}

emulator::Handset SyncBench::Start() {
    fs::remove_all(m_side.data);
    fs::copy(m_kept.data, m_side.data, fs::copy_options::recursive);
    if (m_case.folder) {
        fs::remove_all(m_side.folder);
        fs::copy(m_kept.folder, m_side.folder, fs::copy_options::recursive);
    }
    return m_changed;
}

std::vector<std::string> SyncBench::Args() const {
    std::vector<std::string> args{"--data", m_side.data};
    args.insert(args.end(), m_case.sync.begin(), m_case.sync.end());
    if (m_case.folder) args.insert(args.end(), {"--with", m_side.folder});
    return args;
}

SyncState SyncBench::Reference(int* exchanges) {
    HandsetFixture phone(Start());
    const AgentRun run = RunAgent(Args());
    if (exchanges) *exchanges = phone.server().CommandCount();
    EXPECT_TRUE(m_case.done(run)) << run.exitCode << "\n" << run.out << run.err;
    EXPECT_TRUE(HasLine(run.out, "→")) << run.out;
    EXPECT_FALSE(HasLine(run.out, "conflict")) << run.out;
    return m_case.state(phone.server(), m_side);
}

void SyncBench::Finish(const emulator::Handset& handset, const SyncState& reference) {
    HandsetFixture phone(handset);
    const AgentRun run = RunAgent(Args());
    EXPECT_TRUE(m_case.done(run)) << run.exitCode << "\n" << run.out << run.err;
    EXPECT_FALSE(HasLine(run.out, "conflict")) << run.out;
    const SyncState got = m_case.state(phone.server(), m_side);
    EXPECT_TRUE(got == reference) << "not as a clean run ends:" << Difference(got, reference);
    const int sent = phone.server().CommandCount();
    const AgentRun again = RunAgent(Args());
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_FALSE(HasLine(again.out, "→")) << again.out;
    ExpectNoWriteSince(phone.server(), sent);
    const SyncState after = m_case.state(phone.server(), m_side);
    EXPECT_TRUE(after == got) << "the sync right after changed a side:" << Difference(after, got);
}

}  // namespace testing_support
