#include "rowset/Database.h"

#include "files/PrivateFiles.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace rowset {

namespace {
// Another agent may hold the database for a moment; wait rather than fail.
constexpr int kBusyTimeoutMs = 10000;
// The log's length, in pages, past which a commit copies it into the database and empties it:
// about 800 KB, a few runs' worth of changes.
constexpr int kRestartPages = 200;

const char* SynchronousPragma(Durability durability) {
    switch (durability) {
    case Durability::Full: return "PRAGMA synchronous=FULL";
    case Durability::Normal: return "PRAGMA synchronous=NORMAL";
    }
    return "PRAGMA synchronous=FULL";
}

// Called after each commit with the log's length. Each process's first open reads the log back
// whole, and forgets what of it was already copied into the database, so a log only copied (as
// SQLite's own checkpoint after a commit does) is never restarted when every run makes one
// commit: it would grow without end, and every open would read all of it. Past kRestartPages it
// is copied in and truncated. Not waited for: with a reader or another writer on the file now,
// a later commit does it.
int RestartLongLog(void*, sqlite3* db, const char* schema, int pages) {
    if (pages < kRestartPages) return SQLITE_OK;
    sqlite3_busy_timeout(db, 0);
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return SQLITE_OK;  // the commit stands whatever the copy did
}
}

void Database::StatementDeleter::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

std::shared_ptr<Database> Database::Open(const std::string& path, std::string& error, Durability durability) {
    // SQLite opens its files by name and follows a link at any of them: the tables would be
    // written wherever a planted link points.
    try {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) files::RefuseLink(path + suffix);
    } catch (const std::runtime_error& e) {
        error = e.what();
        return nullptr;
    }
    // No count of the database library's memory is read here: without one, none of its
    // allocations takes a lock (several for every row stored). Settable only before its first
    // use in the process; otherwise it stays as it is.
    static const int noMemoryCount = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)noMemoryCount;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        error = "cannot open " + path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
        sqlite3_close(raw);
        return nullptr;
    }
    std::shared_ptr<Database> db(new Database(raw, path, durability));
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    // WAL: a commit is one append, readers do not block the writer, and a process killed
    // between two changes leaves every committed row in place. synchronous=FULL makes the
    // append durable when the commit returns, power loss included, for one fdatasync of the
    // log; NORMAL saves that sync, and a power cut may then roll back the last commits (the
    // file stays sound). Nothing is synced at close: the log is neither copied into the
    // database nor deleted there (that cost two more fdatasyncs, and a directory sync to create
    // it again on the next run's first commit); RestartLongLog keeps it short instead.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    int persist = 1;
    sqlite3_file_control(raw, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    sqlite3_wal_hook(raw, &RestartLongLog, nullptr);
    if (!db->Execute("PRAGMA journal_mode=WAL") || !db->Execute(SynchronousPragma(durability))) {
        error = "cannot use " + path + " as a database: " + db->LastError();
        return nullptr;
    }
    return db;
}

// The level is set when the pragma is compiled, and only outside a transaction (inside one it
// fails and the commit keeps the database's level), so each is run afresh, not cached.
Database::FullCommits::FullCommits(Database& db)
    : m_db(db),
      m_changed(db.m_durability != Durability::Full &&
                sqlite3_exec(db.m_db, SynchronousPragma(Durability::Full), nullptr, nullptr, nullptr) == SQLITE_OK) {}

Database::FullCommits::~FullCommits() {
    if (m_changed) sqlite3_exec(m_db.m_db, SynchronousPragma(m_db.m_durability), nullptr, nullptr, nullptr);
}

Database::~Database() {
    m_statements.clear();
    sqlite3_close(m_db);
}

sqlite3_stmt* Database::Prepare(const std::string& sql) {
    if (const auto it = m_statements.find(sql); it != m_statements.end()) {
        sqlite3_reset(it->second.get());
        sqlite3_clear_bindings(it->second.get());
        return it->second.get();
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    m_statements.emplace(sql, std::unique_ptr<sqlite3_stmt, StatementDeleter>(stmt));
    return stmt;
}

Database::OwnedStatement Database::PrepareOwned(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(m_db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    return OwnedStatement(stmt);
}

std::size_t Database::TableSlot(const std::string& table) {
    const auto it = std::find(m_tables.begin(), m_tables.end(), table);
    if (it != m_tables.end()) return static_cast<std::size_t>(it - m_tables.begin());
    m_tables.push_back(table);
    m_changes.push_back(0);
    return m_tables.size() - 1;
}

void Database::NoteReadLeftStepping(sqlite3_stmt* stmt, std::size_t slot) {
    for (const auto& read : m_readsLeftStepping)
        if (read.stmt == stmt) return;
    m_readsLeftStepping.push_back({stmt, slot});
}

void Database::ForgetRead(sqlite3_stmt* stmt) {
    std::erase_if(m_readsLeftStepping, [stmt](const SteppingRead& read) { return read.stmt == stmt; });
}

void Database::BeforeChange(std::size_t slot) {
    const bool everyRead = slot == kEveryTable || sqlite3_get_autocommit(m_db) != 0;
    std::erase_if(m_readsLeftStepping, [&](const SteppingRead& read) {
        if (!everyRead && read.slot != slot) return false;
        sqlite3_reset(read.stmt);
        return true;
    });
    // A read reset outside its table's change seeks again as well: it finds itself no
    // longer stepping.
    if (slot == kEveryTable) {
        for (auto& changes : m_changes) ++changes;
    } else {
        ++m_changes[slot];
    }
}

bool Database::Execute(const std::string& sql) {
    sqlite3_stmt* stmt = Prepare(sql);
    if (!stmt) return false;
    if (!sqlite3_stmt_readonly(stmt)) BeforeChange(kEveryTable);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {}
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE;
}

// SQLite's words; where they are only "disk I/O error", the system's reason beside them (a
// full disk met while the shared index grows says no more than that).
std::string Database::LastError() const {
    std::string words = sqlite3_errmsg(m_db);
    if ((sqlite3_extended_errcode(m_db) & 0xFF) == SQLITE_IOERR)
        if (const int e = sqlite3_system_errno(m_db)) words += " (" + std::generic_category().message(e) + ")";
    return words;
}
int Database::LastCode() const { return m_db ? sqlite3_extended_errcode(m_db) : 0; }

}  // namespace rowset
