// Phonebook rows through the table layer, beside raw SQLite in one transaction (the floor).
// Each iteration: insert N rows, walk them all, change every row.

#include "db/Binding.h"
#include "db/Tables.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace {

void FillRow(PimMdb::CPhonebook& t, int i) {
    zdz::SetInt(t.m_EntryId, t.m_length[0], t.m_status[0], i);
    zdz::SetInt(t.m_Spare, t.m_length[1], t.m_status[1], 65535);
    zdz::SetText(t.m_Name, t.m_length[2], t.m_status[2], L"Contact name");
    zdz::SetText(t.m_Number1, t.m_length[4], t.m_status[4], L"[1]+4930123456");
    zdz::SetText(t.m_Emails, t.m_length[10], t.m_status[10], L"someone@example.org");
    zdz::SetText(t.m_Location, t.m_length[13], t.m_status[13], L"17");
}

void TableLayer(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        testing_support::TempDir dir;
        testing_support::ScopedEnv data("ZEDUDUZA_DATA", dir.path());
        PimMdb::CPhonebook t;
        t.OpenPC();
        state.ResumeTiming();
        for (int i = 0; i < rows; ++i) {
            FillRow(t, i);
            t.Insert();
        }
        long sum = 0;
        for (HRESULT hr = t.MoveFirst(); hr == S_OK; hr = t.MoveNext()) sum += t.m_EntryId;
        for (HRESULT hr = t.MoveFirst(); hr == S_OK; hr = t.MoveNext()) {
            zdz::SetText(t.m_Note, t.m_length[12], t.m_status[12], L"changed");
            t.SetData();
        }
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        t.CloseAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// The same work with prepared statements: in one transaction (the floor), or each change
// committed on its own as the table layer does.
void RawSqlite(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const bool oneTransaction = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        testing_support::TempDir dir;
        sqlite3* db = nullptr;
        sqlite3_open((dir.path() + "/raw.db").c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                         "CREATE TABLE p (rid INTEGER PRIMARY KEY, EntryId INTEGER, Spare INTEGER,"
                         " Name TEXT, Number1 TEXT, Emails TEXT, Location TEXT, Note TEXT)", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        if (oneTransaction) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO p (EntryId, Spare, Name, Number1, Emails, Location) VALUES (?,?,?,?,?,?)", -1, &ins, nullptr);
        for (int i = 0; i < rows; ++i) {
            sqlite3_bind_int(ins, 1, i);
            sqlite3_bind_int(ins, 2, 65535);
            sqlite3_bind_text(ins, 3, "Contact name", -1, SQLITE_STATIC);
            sqlite3_bind_text(ins, 4, "[1]+4930123456", -1, SQLITE_STATIC);
            sqlite3_bind_text(ins, 5, "someone@example.org", -1, SQLITE_STATIC);
            sqlite3_bind_text(ins, 6, "17", -1, SQLITE_STATIC);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_stmt* sel = nullptr;
        sqlite3_prepare_v2(db, "SELECT rid, EntryId, Name, Number1, Emails, Location FROM p ORDER BY rid", -1, &sel, nullptr);
        long sum = 0;
        std::vector<sqlite3_int64> ids;
        while (sqlite3_step(sel) == SQLITE_ROW) {
            ids.push_back(sqlite3_column_int64(sel, 0));
            sum += sqlite3_column_int(sel, 1);
            benchmark::DoNotOptimize(sqlite3_column_text(sel, 2));
        }
        sqlite3_finalize(sel);
        sqlite3_stmt* upd = nullptr;
        sqlite3_prepare_v2(db, "UPDATE p SET Note = ? WHERE rid = ?", -1, &upd, nullptr);
        for (const auto id : ids) {
            sqlite3_bind_text(upd, 1, "changed", -1, SQLITE_STATIC);
            sqlite3_bind_int64(upd, 2, id);
            sqlite3_step(upd);
            sqlite3_reset(upd);
        }
        sqlite3_finalize(upd);
        if (oneTransaction) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

}  // namespace

BENCHMARK(TableLayer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(RawSqlite)->ArgsProduct({{1000, 10000}, {1, 0}})->ArgNames({"rows", "one_transaction"})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
