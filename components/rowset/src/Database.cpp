#include "rowset/Database.h"

#include "files/PrivateFiles.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

namespace rowset {

namespace {
// Another agent may hold the database for a moment; wait rather than fail.
constexpr int kBusyTimeoutMs = 10000;
// The log's length, in pages, at which a commit copies it into the database.
constexpr int kCheckpointPages = 128;
}

void Database::StatementDeleter::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

std::shared_ptr<Database> Database::Open(const std::string& path, std::string& error) {
    // SQLite opens its files by name and follows a link at any of them: the tables would be
    // written wherever a planted link points.
    try {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) files::RefuseLink(path + suffix);
    } catch (const std::runtime_error& e) {
        error = e.what();
        return nullptr;
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        error = "cannot open " + path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
        sqlite3_close(raw);
        return nullptr;
    }
    std::shared_ptr<Database> db(new Database(raw, path));
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    // WAL: a commit is one append, readers do not block the writer, and a process killed
    // between two changes leaves every committed row in place. synchronous=FULL makes the
    // append durable when the commit returns, power loss included, for one fdatasync of the
    // log; NORMAL would save that one but could lose the last commits of the mirror to a power
    // cut. In exchange nothing is synced at close: the log is neither copied into the database
    // nor deleted there (that cost two more fdatasyncs, and a directory sync to create it again
    // on the next run's first commit); it is copied in when it has grown to the
    // auto-checkpoint's size, and every reader of the database reads it with the file.
    // The first open of a run reads the whole log back, frame by frame (about 3 us each), so
    // the log is kept short: copied in at kCheckpointPages, a few runs' worth of changes, not
    // at SQLite's 1,000 pages. The copy costs one more fdatasync every few runs.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    int persist = 1;
    sqlite3_file_control(raw, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    sqlite3_wal_autocheckpoint(raw, kCheckpointPages);
    if (!db->Execute("PRAGMA journal_mode=WAL") || !db->Execute("PRAGMA synchronous=FULL")) {
        error = "cannot use " + path + " as a database: " + db->LastError();
        return nullptr;
    }
    return db;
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

std::string Database::LastError() const { return sqlite3_errmsg(m_db); }
int Database::LastCode() const { return m_db ? sqlite3_extended_errcode(m_db) : 0; }

}  // namespace rowset
