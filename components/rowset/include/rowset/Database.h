#pragma once
// One connection to a database file: WAL journal, a busy timeout, cached statements.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace rowset {

class Statement;

class Database {
public:
    // nullptr and a reason ("cannot open /x/pim.db: unable to open database file") on failure.
    static std::shared_ptr<Database> Open(const std::string& path, std::string& error);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    struct StatementDeleter { void operator()(sqlite3_stmt* s) const; };
    using OwnedStatement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

    // A prepared statement, kept for reuse; null on failure (see LastError).
    sqlite3_stmt* Prepare(const std::string& sql);
    // A prepared statement that the caller owns (a cursor keeps one across its moves).
    OwnedStatement PrepareOwned(const std::string& sql);
    bool Execute(const std::string& sql);

    // Call before any change on this connection: a read left stepping (a walk between two
    // moves) would otherwise hold an old snapshot, and its writes could then fail at once
    // with SQLITE_BUSY instead of waiting. Every such read is reset, and Changes() counts up
    // so that cursors know to seek again.
    void BeforeChange();
    std::uint64_t Changes() const { return m_changes; }
    // A read was left stepping; the next BeforeChange has reads to reset.
    void NoteReadLeftStepping() { m_readsLeftStepping = true; }
    std::string LastError() const;
    const std::string& Path() const { return m_path; }
    sqlite3* Handle() const { return m_db; }

private:
    Database(sqlite3* db, std::string path) : m_db(db), m_path(std::move(path)) {}

    sqlite3* m_db;
    std::string m_path;
    std::unordered_map<std::string, OwnedStatement> m_statements;
    std::uint64_t m_changes = 0;
    bool m_readsLeftStepping = false;
};

}  // namespace rowset
