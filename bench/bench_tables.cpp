// Phonebook rows through the table layer, each phase beside raw SQLite on a table of the
// same 17 columns holding the same rows:
//   Insert  N rows: ours inside one rowset::Transaction, raw inside one BEGIN ... COMMIT;
//   Walk    every row from the first to the last: ours MoveFirst / MoveNext into the record,
//           raw one SELECT stepped to the end, each column's value fetched;
//   Update  every row's note, walking: ours MoveNext + SetData, raw UPDATE ... WHERE rid = ?,
//           both inside one transaction.
// The goal for the walk is ours / raw <= 2.

#include "db/Binding.h"
#include "db/Tables.h"
#include "rowset/Transaction.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

// OurTable and RawTable each own a temporary directory and a database, and their Fill methods
// write the same values with entry ids counting up from 0. The benchmarks come in pairs, one on
// each table, with the row count as argument. The walks and updates fill the table once before
// timing, while the inserts empty it untimed before each round. The walks add up the entry ids,
// which shows whether rows were missed and keeps the reads from being optimised away.
constexpr const char* kName = "Contact name";
constexpr const char* kNumber = "[1]+4930123456";
constexpr const char* kEmail = "someone@example.org";
constexpr const char* kLocation = "17";

void FillRow(PimMdb::CPhonebook& t, int i) {
    // Static, so the conversion from UTF-8 happens once and not for each row inside the timed
    // insert.
    static const CString name(FromUtf8(kName)), number(FromUtf8(kNumber)), email(FromUtf8(kEmail)),
        location(FromUtf8(kLocation));
    for (auto& status : t.m_status) status = DBSTATUS_S_ISNULL;  // what the row does not set is NULL
    zdz::SetInt(t.m_EntryId, t.m_length[0], t.m_status[0], i);
    zdz::SetInt(t.m_Spare, t.m_length[1], t.m_status[1], 65535);
    zdz::SetText(t.m_Name, t.m_length[2], t.m_status[2], name);
    // The index into m_length and m_status is the column's position from 0, one less than the
    // parameter InsertRow binds: the number is 4 here and 5 there.
    zdz::SetText(t.m_Number1, t.m_length[4], t.m_status[4], number);
    zdz::SetText(t.m_Emails, t.m_length[10], t.m_status[10], email);
    zdz::SetText(t.m_Location, t.m_length[13], t.m_status[13], location);
}

// The PC phonebook table in a fresh data directory, through the table layer.
struct OurTable {
    // The order of these members matters: the directory must exist before the variable names it,
    // and both must be in place when the constructor opens the table. Destruction runs the other
    // way, so the directory goes last.
    testing_support::TempDir dir;
    testing_support::ScopedEnv data{"ZEDUDUZA_DATA", dir.path()};
    PimMdb::CPhonebook table;
    OurTable() { table.OpenPC(); }
    void Fill(int rows) {
        rowset::Transaction tx(table.GetRowset());
        // The walks' checksum relies on these ids being 0 to rows - 1.
        for (int i = 0; i < rows; ++i) {
            FillRow(table, i);
            table.Insert();
        }
        tx.Commit();
    }
    void Empty() {
        rowset::Transaction tx(table.GetRowset());
        // One statement sent to the database under the rowset clears the table without a walk.
        table.GetRowset().GetDatabase()->Execute("DELETE FROM Phonebook");
        tx.Commit();
    }
};

// The same columns, with plain SQLite and the same connection and journal settings.
struct RawTable {
    testing_support::TempDir dir;
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    RawTable() {
        sqlite3_open_v2((dir.path() + "/raw.db").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        // The rid comes first, so in a SELECT * the table's own columns start at 1.
        std::string create = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; CREATE TABLE p (rid INTEGER PRIMARY KEY";
        // Names and types come from the table layer's own column list, so the schema follows it;
        // InsertRow's parameter numbers are fixed and would have to be changed by hand.
        for (const auto& c : PimMdb::kPhonebookColumns)
            create += std::string(", ") + c.name + (c.type == DBTYPE_I4 ? " INTEGER" : " TEXT");
        sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr);
        // The NULL stands for rid, for which SQLite then picks the next number; a placeholder
        // follows for each listed column.
        std::string sql = "INSERT INTO p VALUES (NULL";
        for (std::size_t i = 0; i < std::size(PimMdb::kPhonebookColumns); ++i) sql += ", ?";
        sqlite3_prepare_v2(db, (sql + ")").c_str(), -1, &insert, nullptr);
    }
    ~RawTable() {
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
    // A copy would finalize the same statement and close the same connection a second time.
    RawTable(const RawTable&) = delete;
    RawTable& operator=(const RawTable&) = delete;
    void Exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    // One row as the table layer writes it: every column bound, the unset ones NULL.
    void InsertRow(int i) {
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_int(insert, 2, 65535);
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying, which is right for
        // constants that live as long as the program.
        sqlite3_bind_text(insert, 3, kName, -1, SQLITE_STATIC);
        sqlite3_bind_null(insert, 4);
        sqlite3_bind_text(insert, 5, kNumber, -1, SQLITE_STATIC);
        for (int k = 6; k <= 10; ++k) sqlite3_bind_null(insert, k);
        sqlite3_bind_text(insert, 11, kEmail, -1, SQLITE_STATIC);
        sqlite3_bind_null(insert, 12);
        sqlite3_bind_null(insert, 13);
        sqlite3_bind_text(insert, 14, kLocation, -1, SQLITE_STATIC);
        for (int k = 15; k <= 17; ++k) sqlite3_bind_null(insert, k);
        sqlite3_step(insert);
        // Reset makes the statement ready for the next row but keeps its bindings, so a column not
        // bound again would carry over its old value.
        sqlite3_reset(insert);
    }
    void Fill(int rows) {
        Exec("BEGIN");
        for (int i = 0; i < rows; ++i) InsertRow(i);
        Exec("COMMIT");
    }
};

void Insert(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    OurTable t;
    for (auto _ : state) {
        // Emptying is kept off the clock, so what is timed is an insert into an empty table in
        // each round.
        state.PauseTiming();
        t.Empty();
        state.ResumeTiming();
        t.Fill(rows);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void RawInsert(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    RawTable t;
    for (auto _ : state) {
        state.PauseTiming();
        t.Exec("DELETE FROM p");
        state.ResumeTiming();
        t.Fill(rows);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void Walk(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    OurTable t;
    t.Fill(rows);
    for (auto _ : state) {
        long sum = 0;
        for (HRESULT hr = t.table.MoveFirst(); hr == S_OK; hr = t.table.MoveNext()) sum += t.table.m_EntryId;
        // The ids 0 to rows - 1 add up to rows * (rows - 1) / 2, which is 49995000 for 10000 rows.
        // The cast comes first so that the product is made in long.
        if (sum != static_cast<long>(rows) * (rows - 1) / 2) state.SkipWithError("the walk missed rows");
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void RawWalk(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    RawTable t;
    t.Fill(rows);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(t.db, "SELECT * FROM p ORDER BY rid", -1, &select, nullptr);
    const int columns = sqlite3_column_count(select);
    for (auto _ : state) {
        long sum = 0, seen = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            // Column 0 is rid, so 1 is the entry id that is summed and 2 the other integer; the
            // text columns start at 3.
            sum += sqlite3_column_int(select, 1);
            seen += sqlite3_column_int(select, 2);
            for (int c = 3; c < columns; ++c) {
                const unsigned char* text = sqlite3_column_text(select, c);
                // The text is fetched before its size, so the size is that of the UTF-8 form. A
                // NULL column gives a null pointer and 0 bytes, and adds nothing.
                seen += sqlite3_column_bytes(select, c) + (text ? text[0] : 0);
            }
        }
        // Without the reset the next iteration would not start cleanly from the first row.
        sqlite3_reset(select);
        if (sum != static_cast<long>(rows) * (rows - 1) / 2) state.SkipWithError("the walk missed rows");
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(seen);
    }
    sqlite3_finalize(select);
    state.SetItemsProcessed(state.iterations() * rows);
}

void Update(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    OurTable t;
    t.Fill(rows);
    int round = 0;
    for (auto _ : state) {
        // The counter gives each round a new text, changed 1, then changed 2, so no round writes
        // the value already stored.
        const CString note(FromUtf8("changed " + std::to_string(++round)));
        rowset::Transaction tx(t.table.GetRowset());
        for (HRESULT hr = t.table.MoveFirst(); hr == S_OK; hr = t.table.MoveNext()) {
            // The note is the one column changed; SetData then writes the record to the row the
            // walk stands on.
            zdz::SetText(t.table.m_Note, t.table.m_length[12], t.table.m_status[12], note);
            t.table.SetData();
        }
        tx.Commit();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void RawUpdate(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    RawTable t;
    t.Fill(rows);
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(t.db, "SELECT rid FROM p ORDER BY rid", -1, &select, nullptr);
    sqlite3_prepare_v2(t.db, "UPDATE p SET Note = ? WHERE rid = ?", -1, &update, nullptr);
    // Declared outside the loop so that clear keeps the capacity, and later rounds need not
    // allocate again.
    std::vector<sqlite3_int64> ids;
    int round = 0;
    for (auto _ : state) {
        const std::string note = "changed " + std::to_string(++round);
        t.Exec("BEGIN");
        ids.clear();
        while (sqlite3_step(select) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(select, 0));
        // The read is over before the first UPDATE, so no open SELECT walks a table that is
        // changing.
        sqlite3_reset(select);
        for (const auto id : ids) {
            // The pointer stays valid because note lives to the end of the round, and the next
            // round binds its own text before stepping.
            sqlite3_bind_text(update, 1, note.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(update, 2, id);
            sqlite3_step(update);
            sqlite3_reset(update);
        }
        t.Exec("COMMIT");
    }
    sqlite3_finalize(select);
    sqlite3_finalize(update);
    state.SetItemsProcessed(state.iterations() * rows);
}

}  // namespace

// The pairs get the same row count, as their times can be compared only at equal size.
BENCHMARK(Insert)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(RawInsert)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Walk)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(RawWalk)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Update)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(RawUpdate)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
