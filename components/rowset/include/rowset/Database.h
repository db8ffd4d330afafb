#pragma once
// One connection to a database file: WAL journal, a busy timeout, cached statements.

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

    // A prepared statement, kept for reuse; null on failure (see LastError).
    sqlite3_stmt* Prepare(const std::string& sql);
    bool Execute(const std::string& sql);
    std::string LastError() const;
    const std::string& Path() const { return m_path; }
    sqlite3* Handle() const { return m_db; }

private:
    Database(sqlite3* db, std::string path) : m_db(db), m_path(std::move(path)) {}

    struct StatementDeleter { void operator()(sqlite3_stmt* s) const; };
    sqlite3* m_db;
    std::string m_path;
    std::unordered_map<std::string, std::unique_ptr<sqlite3_stmt, StatementDeleter>> m_statements;
};

}  // namespace rowset
