// Renumbering a full message table (five groups of 200) through the library, beside raw SQLite
// giving the same rows their new numbers in one transaction (the floor). Each iteration makes
// room in the next box of drafts, sent, received, so that every one moves 600 to 800 messages.

#include "app/BaseApp.h"
#include "messages/SmsItem.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace {

// Library and RawSqlite fill their tables with the same keys from kGroups and Key, then time one
// renumbering per iteration. The rows are not restored in between: an iteration starts from the
// numbers the last one left, and the step through kCycle is what keeps rows moving. RawSqlite does
// the work by hand: it reads the keys, sorts them, counts up within each group and updates the
// rows whose key changed.
constexpr int kPerGroup = 200;
constexpr MsgClass kCycle[] = {MSGCLASS_DRAFTS, MSGCLASS_OUTBOX, MSGCLASS_INBOX};
// Drafts have one group, the other two classes one in each storage, so their turns shift 400
// messages instead of 200.
constexpr std::pair<MsgClass, int> kGroups[] = {{MSGCLASS_DRAFTS, STORAGE_ME}, {MSGCLASS_OUTBOX, STORAGE_ME},
                                                {MSGCLASS_INBOX, STORAGE_ME}, {MSGCLASS_OUTBOX, STORAGE_SM},
                                                {MSGCLASS_INBOX, STORAGE_SM}};

// The key of the i-th message of a group, written from the highest index down, with gaps.
std::uint32_t Key(MsgClass cls, int storage, int i) {
    // Storage starts at bit 28, class at bit 16, and the index fills the low 16 bits: storage 1,
    // class 2, i 0 give index 199 and key 0x100200C7.
    return static_cast<std::uint32_t>(storage) << 28 | static_cast<std::uint32_t>(cls) << 16 |
           static_cast<std::uint32_t>(kPerGroup - 1 - i);
}

void Library(benchmark::State& state) {
    testing_support::TempDir dir;
    // The variable has to be set before OpenPC, so that the table is made in the temporary
    // directory.
    testing_support::ScopedEnv data("ZEDUDUZA_DATA", dir.path());
    CBaseApp app;
    MsgMdb::CSms table;
    table.OpenPC();
    for (const auto& [cls, storage] : kGroups)
        for (int i = 0; i < kPerGroup; ++i) {
            CSmsItem m;
            m.m_dwKey = Key(cls, storage, i);
            m.m_strRecipient[0] = L"+4930123456";
            m.m_strText = L"Wir sind um acht da, bis gleich!";
            app.WriteSmsToDB(m, table);
        }
    std::size_t turn = 0;
    for (auto _ : state) app.ReOrderingSMSDB(table, kCycle[turn++ % 3], 0);
    state.SetItemsProcessed(state.iterations() * 5 * kPerGroup);
}

void RawSqlite(benchmark::State& state) {
    testing_support::TempDir dir;
    sqlite3* db = nullptr;
    sqlite3_open((dir.path() + "/raw.db").c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE Sms (rid INTEGER PRIMARY KEY, SmsKey INTEGER, SmsAttr INTEGER, SmsCallback TEXT,"
                     " SmsRecipients TEXT, SmsOtherTime REAL, SmsTime REAL, SmsText TEXT)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Sms (SmsKey, SmsAttr, SmsCallback, SmsRecipients, SmsTime, SmsText)"
                           " VALUES (?,0,'','+4930123456;',46000,'Wir sind um acht da, bis gleich!')", -1, &ins, nullptr);
    for (const auto& [cls, storage] : kGroups)
        for (int i = 0; i < kPerGroup; ++i) {
            // The cast keeps the bit pattern, and the cast back to unsigned on reading restores
            // the same key.
            sqlite3_bind_int(ins, 1, static_cast<int>(Key(cls, storage, i)));
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt* sel = nullptr;
    sqlite3_stmt* upd = nullptr;
    sqlite3_prepare_v2(db, "SELECT rid, SmsKey FROM Sms ORDER BY rid", -1, &sel, nullptr);
    sqlite3_prepare_v2(db, "UPDATE Sms SET SmsKey = ? WHERE rid = ?", -1, &upd, nullptr);
    struct Row { sqlite3_int64 rid; std::uint32_t key; };
    std::vector<Row> rows;
    std::size_t turn = 0;
    for (auto _ : state) {
        // In a steady cycle the last class returns to 0 while this one moves to 1: the outbox turn
        // moves 200 drafts and 400 sent, the inbox turn 400 and 400.
        const MsgClass cls = kCycle[turn++ % 3];
        // Taking the write lock before the read avoids having to upgrade a read transaction at the
        // first UPDATE.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        rows.clear();
        // The rows are gathered first, so the SELECT is finished before the table it reads is
        // changed.
        while (sqlite3_step(sel) == SQLITE_ROW)
            rows.push_back({sqlite3_column_int64(sel, 0), static_cast<std::uint32_t>(sqlite3_column_int(sel, 1))});
        sqlite3_reset(sel);
        // Within each group (class and storage), by old index: from 1 for the class making room, else from 0.
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return (a.key & 0xFFFF0000u) != (b.key & 0xFFFF0000u) ? (a.key & 0xFFFF0000u) < (b.key & 0xFFFF0000u)
                                                                 : (a.key & 0xFFFFu) < (b.key & 0xFFFFu);
        });
        // No group can equal this start value, because a masked key has its low 16 bits clear; the
        // first row therefore opens a group.
        std::uint32_t group = 0xFFFFFFFFu, next = 0;
        for (const Row& r : rows) {
            if ((r.key & 0xFFFF0000u) != group) {
                group = r.key & 0xFFFF0000u;
                // The mask drops the storage bits, so the class makes room in both storages at
                // once.
                next = ((group >> 16) & 0xF) == static_cast<std::uint32_t>(cls) ? 1 : 0;
            }
            const std::uint32_t key = group | next++;
            // The number was already counted by next++, so a row that stays put still holds its
            // place.
            if (key == r.key) continue;
            sqlite3_bind_int(upd, 1, static_cast<int>(key));
            sqlite3_bind_int64(upd, 2, r.rid);
            sqlite3_step(upd);
            sqlite3_reset(upd);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // Statements are finalized before the close, which SQLite refuses while a prepared statement
    // remains.
    sqlite3_finalize(sel);
    sqlite3_finalize(upd);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * 5 * kPerGroup);
}

}  // namespace

BENCHMARK(Library)->Unit(benchmark::kMillisecond);
BENCHMARK(RawSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
