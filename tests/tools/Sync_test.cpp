// The phonebook's sync end to end against the emulator, one scenario a row: the sample
// handset synced once (both memories paired with the PC table), then one side or both changed,
// then a dry run, the sync, and a sync right after it. The dry run's plan is what the sync
// does; the sync after changes nothing and sends no write; a conflict changes nothing and is
// shown again until --prefer settles it.

#include "AgentProcess.h"
#include "support/Handset.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <sstream>

using testing_support::AgentRun;
using testing_support::HandsetFixture;
using testing_support::ParseJsonLines;
using testing_support::TempDir;
using nlohmann::json;

namespace {

// The change lines a sync printed ("→ ..."), and its conflict lines.
std::vector<std::string> Lines(const std::string& out, const char* start) {
    // Lines come back in the order printed and whole, so a caller can compare the result with a
    // scenario's expected list at once. The prefix must stand at the very start of the line: an
    // arrow inside "number 2 0171555 → 0171556" does not count as a start.
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(start, 0) == 0) lines.push_back(line);
    return lines;
}

// An edit is played as a delete of the entry and, when key is set, an import of the same row with
// that one field replaced. A null key leaves it at the delete.
struct Edit {
    int pcIndex = 0;  // the PC entry changed (0: none); its key set to value, or the entry deleted
    const char* key = nullptr;
    const char* value = nullptr;
};

// One row of the table. The exit code holds for the dry run, the sync and the repeated sync alike:
// 0, or 4 when a conflict stays open. Expected lines are compared as whole lists, so an empty list
// demands that no such line is printed. A null check function means that side is not looked at.
struct Scenario {
    const char* what;
    const char* memory;
    std::function<void(emulator::PhonebookState&)> onHandset;
    std::vector<Edit> onPc;
    std::vector<std::string> added;  // lines imported into the PC table
    int exit;
    std::vector<std::string> changes;  // the plan, line by line
    std::vector<std::string> conflicts;
    // The state afterwards, as a check of the handset and of the PC table's rows.
    std::function<bool(const emulator::PhonebookState&)> handsetHas;
    std::function<bool(const std::vector<json>&)> pcHas;
};

// The name is compared first, so key is looked up only in rows of that name. The rows are const,
// and nlohmann's const operator[] does not add a missing key: such a row must already hold it.
bool PcRow(const std::vector<json>& rows, const char* name, const char* key, const char* value) {
    return std::any_of(rows.begin(), rows.end(), [&](const json& r) { return r["m_strName"] == name && r[key] == value; });
}
bool PcNamed(const std::vector<json>& rows, const char* name) {
    return std::any_of(rows.begin(), rows.end(), [&](const json& r) { return r["m_strName"] == name; });
}
// The slot counts from 0, while the PC's keys count from 1: slot 1 here is m_strNumber2 there.
// With the default -1 the name alone decides; from 0 up, value must not be null.
bool Named(const emulator::PhonebookMemory& m, const char* name, int number = -1, const char* value = nullptr) {
    return std::any_of(m.contacts.begin(), m.contacts.end(),
                       [&](const auto& c) { return c.second.name == name && (number < 0 || c.second.numbers[number] == value); });
}

// The index is the contact's own record index, not its location, which is the key of the contacts
// map: "Neu Eins" goes to location 2 with index 20.
emulator::Contact NewContact(int index, const char* name, const char* number) {
    emulator::Contact c;
    c.index = index;
    c.name = name;
    c.numbers[0] = number;
    return c;
}

}  // namespace

// Setup steps use ASSERT, which leaves the whole test, since later checks would mean nothing on a
// wrong start. The results use EXPECT, so one failing scenario does not hide those after it.
TEST(Sync, ScenariosOnEachSide) {
    // Builds a handset change that sets the second number of the contact at location 1. The inner
    // function keeps the pointer by value, which works because the callers pass string literals.
    const auto zoe2 = [](const char* v) { return [v](emulator::PhonebookState& p) { p.me.contacts[1].numbers[1] = v; }; };
    // The PC indexes used below follow from the first syncs, me before sm: 1 is Zoë Adler, 2
    // Jürgen Brandt, 4 the SIM's Ana. An edit alike on both sides expects no change line and exit
    // 0; only edits that disagree give exit 4. A conflict prints a line for each differing field,
    // so Jürgen's single conflict takes three.
    const Scenario scenarios[] = {
        {"edited on the handset", "me", zoe2("0171556"), {}, {}, 0, {"→ pc  update  Zoë Adler: number 2 0171555 → 0171556"}, {},
         nullptr, [](const auto& pc) { return PcRow(pc, "Zoë Adler", "m_strNumber2", "0171556"); }},
        {"edited on the PC", "me", nullptr, {{1, "m_strNumber2", "0171557"}}, {}, 0,
         {"→ handset  update  Zoë Adler: number 2 0171555 → 0171557"}, {},
         [](const auto& h) { return Named(h.me, "Zoë Adler", 1, "0171557"); }, nullptr},
        {"added on the handset", "me", [](emulator::PhonebookState& p) { p.me.contacts[2] = NewContact(20, "Neu Eins", "0301111"); }, {},
         {}, 0, {"→ pc  create  Neu Eins"}, {}, nullptr, [](const auto& pc) { return PcRow(pc, "Neu Eins", "m_strNumber1", "0301111"); }},
        {"added on the PC", "me", nullptr, {}, {R"({"m_strName":"Pia","m_strNumber1":"0302222"})"}, 0, {"→ handset  create  Pia"}, {},
         [](const auto& h) { return Named(h.me, "Pia", 0, "0302222") && !Named(h.sm, "Pia"); }, nullptr},
        {"added on the PC, to the SIM as told", "sm", nullptr, {}, {R"({"m_strName":"Pia","m_strNumber1":"0302222"})"}, 0,
         {"→ handset  create  Pia"}, {}, [](const auto& h) { return Named(h.sm, "Pia", 0, "0302222") && !Named(h.me, "Pia"); }, nullptr},
        {"deleted on the handset", "me", [](emulator::PhonebookState& p) { p.me.contacts.erase(4); }, {}, {}, 0,
         {"→ pc  delete  Jürgen Brandt"}, {}, nullptr, [](const auto& pc) { return !PcNamed(pc, "Jürgen Brandt"); }},
        {"deleted on the PC", "me", nullptr, {{2, nullptr, nullptr}}, {}, 0, {"→ handset  delete  Jürgen Brandt"}, {},
         [](const auto& h) { return !Named(h.me, "Jürgen Brandt"); }, nullptr},
        {"edited alike on both sides", "me", zoe2("0171558"), {{1, "m_strNumber2", "0171558"}}, {}, 0, {}, {},
         [](const auto& h) { return Named(h.me, "Zoë Adler", 1, "0171558"); }, nullptr},
        {"edited differently on both sides", "me", zoe2("0171556"), {{1, "m_strNumber2", "0171557"}}, {}, 4, {},
         {"conflict  Zoë Adler (changed on both sides): number 2: handset 0171556, PC 0171557"},
         [](const auto& h) { return Named(h.me, "Zoë Adler", 1, "0171556"); },
         [](const auto& pc) { return PcRow(pc, "Zoë Adler", "m_strNumber2", "0171557"); }},
        {"deleted on the handset, edited on the PC", "me", [](emulator::PhonebookState& p) { p.me.contacts.erase(4); },
         {{2, "m_strUrl", "https://example.net"}}, {}, 4, {},
         {"conflict  Jürgen Brandt (deleted on the handset, changed on the PC): name: handset \"\", PC Jürgen Brandt",
          "conflict  Jürgen Brandt (deleted on the handset, changed on the PC): number 3: handset \"\", PC 0309876",
          "conflict  Jürgen Brandt (deleted on the handset, changed on the PC): URL: handset \"\", PC https://example.net"},
         nullptr, [](const auto& pc) { return PcNamed(pc, "Jürgen Brandt"); }},
        // The SIM keeps no e-mail: the PC copy's is no change, and stays through the SIM's own.
        {"a SIM contact whose PC copy holds an e-mail", "sm", [](emulator::PhonebookState& p) { p.sm.contacts[5].numbers[0] = "0612346"; },
         {{4, "m_strEmail1", "ana@example.org"}}, {}, 0, {"→ pc  update  Ana: number 0612345 → 0612346"}, {}, nullptr,
         [](const auto& pc) { return PcRow(pc, "Ana", "m_strEmail1", "ana@example.org") && PcRow(pc, "Ana", "m_strNumber1", "0612346"); }},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.what);
        TempDir data;
        const auto agent = [&](std::vector<std::string> args) {
            args.insert(args.begin(), {"--data", data.path()});
            return testing_support::RunAgent(args);
        };
        std::vector<std::string> sync{"phonebook", "sync", "--mem", s.memory};
        if (std::string(s.memory) == "sm") sync.insert(sync.end(), {"--new-to", "sm"});
        emulator::Handset edited = testing_support::SampleHandset(false);
        {
            // This handset lives only for the pairing. Its state is taken before the block closes,
            // and the scenario's change is then made to that copy, so the second handset starts
            // with the change already in place.
            HandsetFixture first(edited);
            for (const char* memory : {"me", "sm"}) {
                const AgentRun run = agent({"phonebook", "sync", "--mem", memory});
                ASSERT_EQ(run.exitCode, 0) << run.err;
            }
            edited = first.server().Snapshot();
        }
        if (s.onHandset) s.onHandset(emulator::Phonebook(edited));
        const auto pcRows = [&] { return ParseJsonLines(agent({"phonebook", "list", "--table", "pc"}).out); };
        for (const Edit& e : s.onPc) {
            // The row has to be read before the delete below, as the import needs its other fields
            // unchanged: only the edited key may differ from what was synced.
            json row;
            for (const json& r : pcRows())
                if (r["m_nIndex"] == e.pcIndex) row = r;
            ASSERT_EQ(agent({"phonebook", "delete", "--mem", "pc", "--index", std::to_string(e.pcIndex)}).exitCode, 0);
            if (!e.key) continue;
            row[e.key] = e.value;
            const AgentRun import = testing_support::RunAgent({"--data", data.path(), "phonebook", "import"}, row.dump() + "\n");
            ASSERT_EQ(import.exitCode, 0) << import.err;
        }
        for (const std::string& line : s.added)
            ASSERT_EQ(testing_support::RunAgent({"--data", data.path(), "phonebook", "import"}, line + "\n").exitCode, 0);

        // Started only after both sides are changed, so its command log holds nothing from the
        // pairing.
        HandsetFixture phone(edited);
        std::vector<std::string> dry = sync;
        dry.push_back("--dry-run");
        // Both sides are recorded before the dry run. It must print the same plan and end with the
        // same exit code as the real sync, yet leave the handset and the PC rows equal to these
        // copies.
        const auto before = phone.server().Snapshot().ToJson();
        const std::vector<json> pcBefore = pcRows();
        const AgentRun plan = agent(dry);
        EXPECT_EQ(plan.exitCode, s.exit) << plan.err;
        EXPECT_EQ(Lines(plan.out, "→"), s.changes) << plan.out;
        EXPECT_EQ(phone.server().Snapshot().ToJson(), before);
        EXPECT_EQ(pcRows(), pcBefore);

        const AgentRun run = agent(sync);
        EXPECT_EQ(run.exitCode, s.exit) << run.err;
        EXPECT_EQ(Lines(run.out, "→"), s.changes) << run.out;
        EXPECT_EQ(Lines(run.out, "conflict"), s.conflicts) << run.out;
        const emulator::PhonebookState after = phone.server().Snapshot<emulator::PhonebookState>();
        if (s.handsetHas) {
            EXPECT_TRUE(s.handsetHas(after));
        }
        const std::vector<json> pcAfter = pcRows();
        if (s.pcHas) {
            EXPECT_TRUE(s.pcHas(pcAfter));
        }

        // Right after: nothing to do, no write sent; a conflict is shown again.
        const int sent = phone.server().CommandCount();
        const AgentRun again = agent(sync);
        EXPECT_EQ(again.exitCode, s.exit) << again.err;
        EXPECT_EQ(Lines(again.out, "→"), std::vector<std::string>{}) << again.out;
        EXPECT_EQ(Lines(again.out, "conflict"), s.conflicts) << again.out;
        // The log covers everything since this handset started, so the loop begins at the count
        // taken before the repeated sync. Phonebook writes and deletes both contain "W=", as in
        // AT#PBOKW= and AT#PBSCW=, while reads such as AT#PBOKR= do not.
        const auto commands = phone.server().Commands();
        for (std::size_t i = static_cast<std::size_t>(sent); i < commands.size(); ++i)
            EXPECT_EQ(commands[i].find("W="), std::string::npos) << commands[i];
        // No write on the line says nothing about the PC table, so its rows are compared as well.
        EXPECT_EQ(pcRows(), pcAfter);

        // Only the rows with a conflict go on from here; the others are finished.
        if (s.conflicts.empty()) continue;
        // --prefer settles it: the PC's version wins, and the next sync has nothing to do.
        std::vector<std::string> prefer = sync;
        prefer.insert(prefer.end(), {"--prefer", "pc"});
        const AgentRun settled = agent(prefer);
        EXPECT_EQ(settled.exitCode, 0) << settled.err;
        EXPECT_EQ(Lines(settled.out, "conflict"), std::vector<std::string>{});
        // One contact gives one change however many fields were in conflict: Jürgen's three
        // conflict lines end as a single line here. Only the number is checked, as the row's own
        // list of changes is empty.
        EXPECT_EQ(Lines(settled.out, "→").size(), 1u) << settled.out;
        // Run without --prefer on purpose: exit 0 and no change line show that the choice was kept
        // in the sync's state and need not be given again.
        const AgentRun quiet = agent(sync);
        EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
        EXPECT_EQ(Lines(quiet.out, "→"), std::vector<std::string>{}) << quiet.out;
    }
}
