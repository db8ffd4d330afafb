// A phonebook LOAD of 1,000 handset-memory contacts from the emulator on a pty, as the agent
// does it: every location read first, then the mirror's rows of that memory replaced in one
// transaction. Beside it the floor: the same 1,000 read commands sent raw over the same pty.
// The LOAD reports its two phases apart (read_ms, rewrite_ms per iteration); the goal is
// Load / RawReads <= 1.10. The rewrite alone (LoadDatabasePart) stands beside raw SQLite
// inserts of the same rows.

#include "RawPty.h"
#include "app/BaseApp.h"
#include "phonebook/PboItem.h"
#include "rowset/Transaction.h"
#include "support/Handset.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <vector>

namespace {

// One number for the emulator's slots, the contacts made, the raw commands and the rates, so that
// the benchmarks stay comparable.
constexpr int kContacts = 1000;

// Starts from the sample handset and fills locations 1 to 1,000 without a gap, overwriting what
// the sample held there. The slot count is set to match.
emulator::Handset ThousandContacts() {
    emulator::Handset h = testing_support::SampleHandset(true);
    emulator::Phonebook(h).me.slots = kContacts;
    for (int i = 1; i <= kContacts; ++i) {
        emulator::Contact c;
        c.index = i;
        c.name = "Contact Nummer " + std::to_string(i);
        // Adding a large base keeps the numbers equally long: i = 7 gives +49301000007, i = 1000
        // gives +49301001000.
        c.numbers[0] = "+4930" + std::to_string(1000000 + i);
        c.numbers[1] = "0171" + std::to_string(2000000 + i);
        c.email1 = "c" + std::to_string(i) + "@example.org";
        emulator::Phonebook(h).me.contacts[i] = c;
    }
    return h;
}

// Replaces the mirror's handset-memory rows with the contacts read, in one transaction.
bool RewriteMirror(CBaseApp& app, const std::vector<CPboItem>& contacts) {
    // Returns false when the transaction did not start or the commit failed; both callers then
    // mark the benchmark as failed.
    auto& mirror = app.m_PhonePbo;
    rowset::Transaction tx(mirror.GetRowset());
    if (!tx.IsActive()) return false;
    // Goes through the whole mirror but deletes only rows whose EntryId belongs to the handset
    // memory; rows of other storages stay. The walk relies on MoveNext carrying on after a deleted
    // row.
    for (HRESULT hr = mirror.MoveFirst(); hr == S_OK; hr = mirror.MoveNext())
        if (zdz::EntryStorage(mirror.m_EntryId) == STORAGE_ME) mirror.Delete();
    // Written after the walk has ended, since the walk would otherwise meet the new rows and
    // delete them as well.
    for (const auto& item : contacts) app.WritePboToDB(item, mirror, EDB_ME, PCSUITE_PBO_ME);
    return tx.Commit() == S_OK;
}

// The library's part of a LOAD: read every location, then rewrite the mirror.
void Load(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    // Declared before the application, so it is destroyed after it and the emulator is there for
    // as long as the application lives.
    testing_support::HandsetFixture phone(ThousandContacts());
    CBaseApp app;
    // The editor type and command line have to be in place before InitInstance runs.
    app.m_eEditorType = EDITOR_PHONEBOOK;
    app.m_strCmdLine = L"/OP:LOAD /MEM:ME";
    if (!app.InitInstance()) state.SkipWithError("start-up failed");
    app.m_eTarget = TARGET_ME;
    Clock::duration reading{}, rewriting{};
    std::vector<CPboItem> contacts;
    // Room for all contacts is taken outside the timed loop, and clear() keeps it, so collecting
    // them does not reallocate in any pass.
    contacts.reserve(kContacts);
    for (auto _ : state) {
        const auto start = Clock::now();
        contacts.clear();
        // Ends at the last slot or as soon as as many contacts are found as the handset reports
        // used. With 3 used, in locations 1, 4 and 9, it would stop after 9 and leave the rest
        // unread.
        for (int location = 1; location <= app.m_nPboSlotsME && static_cast<int>(contacts.size()) < app.m_PboInfoME.nUsed;
             ++location) {
            CPboItem item;
            item.m_nDialIndex = location;
            // A location that gives no contact is passed over without ending the loop.
            if (app.ReadPbo(item)) contacts.push_back(item);
        }
        // The one time stamp that divides the phases: up to here is reading, from here on
        // rewriting.
        const auto read = Clock::now();
        if (!RewriteMirror(app, contacts)) state.SkipWithError("the mirror was not rewritten");
        reading += read - start;
        rewriting += Clock::now() - read;
        // Checked after both times are taken; a short read would otherwise look like a fast LOAD.
        if (contacts.size() != kContacts) state.SkipWithError("not every contact loaded");
    }
    // The sums run over all iterations: 6 s of reading in 3 iterations is reported as 2,000 ms.
    const auto perIteration = [&state](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(state.iterations());
    };
    state.counters["read_ms"] = perIteration(reading);
    state.counters["rewrite_ms"] = perIteration(rewriting);
    state.SetItemsProcessed(state.iterations() * kContacts);
    app.ExitInstance();
}

// Sends a read for each of the same 1,000 locations, but neither parses the replies nor touches a
// table, so what Load takes beyond this is the library's own work.
void RawReads(benchmark::State& state) {
    testing_support::HandsetFixture phone(ThousandContacts());
    RawPty raw(phone.server().SlavePath());
    for (auto _ : state)
        for (int location = 1; location <= kContacts; ++location)
            benchmark::DoNotOptimize(raw.Exchange("AT#PBOKR=" + std::to_string(location) + "\r"));
    state.SetItemsProcessed(state.iterations() * kContacts);
}

// The database part alone: 1,000 parsed contacts into an empty mirror.
std::vector<CPboItem> ParsedContacts() {
    // Builds the items directly, with the names, numbers and addresses that ThousandContacts gives
    // the emulator, so no link is needed.
    std::vector<CPboItem> items;
    for (int i = 1; i <= kContacts; ++i) {
        CPboItem item;
        item.m_nIndex = item.m_nDialIndex = i;
        item.m_strName.Format(L"Contact Nummer %d", i);
        item.m_strNumber1.Format(L"+4930%d", 1000000 + i);
        item.m_strNumber2.Format(L"0171%d", 2000000 + i);
        item.m_strEmail1.Format(L"c%d@example.org", i);
        item.m_nNumberType1 = 1;
        item.m_nNumberType2 = 2;
        items.push_back(item);
    }
    return items;
}

void LoadDatabasePart(benchmark::State& state) {
    testing_support::TempDir dir;
    // Set before OpenPhone below, so that the mirror is opened with the temporary directory in
    // force.
    testing_support::ScopedEnv data("ZEDUDUZA_DATA", dir.path());
    // There is no handset to ask, so the phone is named by hand, with the same two texts as in
    // OpenPhone. This state lives outside the function, hence the Reset at the end.
    CurrentPhone().SetPhone(L"TX-310 NORTH_ALPHA", L"bench");
    const auto items = ParsedContacts();
    CBaseApp app;
    app.InitIndexArray(SPboInfo{kContacts, 0, 0, 0, 0, 0, 0}, SPboInfo{});
    app.m_eTarget = TARGET_ME;
    app.m_PhonePbo.OpenPhone(L"TX-310 NORTH_ALPHA", L"bench");
    // The first pass meets an empty mirror; from the second on, the 1,000 rows of the pass before
    // are deleted as part of the time.
    for (auto _ : state)
        if (!RewriteMirror(app, items)) state.SkipWithError("the mirror was not rewritten");
    state.SetItemsProcessed(state.iterations() * kContacts);
    CurrentPhone().Reset();
}

void RawInserts(benchmark::State& state) {
    // With 0 there is no BEGIN, so the DELETE and each insert commit on their own; with 1 they
    // share one commit.
    const bool oneTransaction = state.range(0) != 0;
    testing_support::TempDir dir;
    sqlite3* db = nullptr;
    // NOMUTEX drops the connection's own locking, which is possible because one thread uses it.
    sqlite3_open_v2((dir.path() + "/raw.db").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE p (rid INTEGER PRIMARY KEY, EntryId INTEGER, Spare INTEGER, Name TEXT,"
                     " Number1 TEXT, Number2 TEXT, Emails TEXT, Location TEXT)", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO p (EntryId, Spare, Name, Number1, Number2, Emails, Location) VALUES (?,?,?,?,?,?,?)", -1, &ins, nullptr);
    for (auto _ : state) {
        // The old rows go in the same transaction as the new ones come, as the mirror's do.
        if (oneTransaction) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "DELETE FROM p", nullptr, nullptr, nullptr);
        for (int i = 1; i <= kContacts; ++i) {
            const std::string name = "Contact Nummer " + std::to_string(i), n1 = "[1]+4930" + std::to_string(1000000 + i),
                              n2 = "[2]0171" + std::to_string(2000000 + i), mail = "c" + std::to_string(i) + "@example.org",
                              loc = std::to_string(i);
            // Bit 16 is set above the index, and indexes up to 1,000 fit below it: i = 1000 gives
            // 66536.
            sqlite3_bind_int(ins, 1, 0x10000 | i);
            sqlite3_bind_int(ins, 2, 65535);
            sqlite3_bind_text(ins, 3, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 4, n1.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 5, n2.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 6, mail.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 7, loc.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        if (oneTransaction) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // The statement goes first, as an open one would make sqlite3_close refuse.
    sqlite3_finalize(ins);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kContacts);
}

}  // namespace

// Real time is used because the wait for the emulator's replies is part of the cost and processor
// time would leave it out.
BENCHMARK(Load)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(RawReads)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(LoadDatabasePart)->Unit(benchmark::kMillisecond)->UseRealTime();
// Runs twice, and ArgName shows in the output which run had the single transaction.
BENCHMARK(RawInserts)->Arg(0)->Arg(1)->ArgName("one_transaction")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
