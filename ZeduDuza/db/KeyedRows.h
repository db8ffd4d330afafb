#pragma once
// One owner's rows in the small tables kept with plain SQL beside the bound ones (the sync
// state, the records of a write). Every statement's first three parameters are the owner's
// key: a family, a handset's serial number, and a PC side or a memory. A table is made the
// first time a row goes in, never by a read, so that a database nothing was written to stays
// as it was. A failure keeps the database's message and code for LastError and LastCode.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

struct sqlite3_stmt;

namespace rowset {
class Database;
}

namespace zdz::sql {

struct Table {
    const char* name;
    const char* create;  // "CREATE TABLE IF NOT EXISTS ..."
};

class KeyedRows {
public:
    using Statement = std::function<void(sqlite3_stmt*)>;

    KeyedRows(std::shared_ptr<rowset::Database> db, std::string family, std::string handset, std::string part);

    // The table made where there is none; false on failure.
    bool Ensure(const Table& table);
    // Whether the table is there: false where no row ever went in; nullopt when the schema
    // cannot be read.
    std::optional<bool> Exists(const Table& table);
    // One change of the owner's rows, the table made first: the key bound, then bind binds the
    // statement's other parameters (from the fourth on).
    bool Change(const Table& table, const std::string& sql, const Statement& bind = {});
    // Each row the owner's query gives, handed to row; none where the table was never made.
    // False on failure.
    bool Read(const Table& table, const std::string& sql, const Statement& row);

    const std::string& LastError() const { return m_error; }
    int LastCode() const { return m_code; }

private:
    bool Fail();
    void BindKey(sqlite3_stmt* stmt) const;

    std::shared_ptr<rowset::Database> m_db;
    std::array<std::string, 3> m_key;
    std::set<std::string> m_made;  // the tables known to be there
    std::string m_error;
    int m_code = 0;
};

}  // namespace zdz::sql
