/*
 * Runs the SQL given by callers for one owner's rows, with the three key parts bound first in
 * every statement. Change goes through Ensure, which creates the table if need be, while Read goes
 * through Exists and reports success with no rows when there is none. Both rely on m_made, which
 * spares a table already found or made another look at the schema.
 */
#include "db/KeyedRows.h"

#include "db/SqliteValues.h"
#include "rowset/Database.h"

namespace zdz::sql {

KeyedRows::KeyedRows(std::shared_ptr<rowset::Database> db, std::string family, std::string handset, std::string part)
    : m_db(std::move(db)), m_key{std::move(family), std::move(handset), std::move(part)} {}

bool KeyedRows::Fail() {
    m_error = m_db ? m_db->LastError() : "the PC database is not open";
    m_code = m_db ? m_db->LastCode() : 0;
    return false;
}

void KeyedRows::BindKey(sqlite3_stmt* stmt) const {
    for (int i = 0; i < static_cast<int>(m_key.size()); ++i) Bind(stmt, i + 1, m_key[static_cast<std::size_t>(i)]);
}

bool KeyedRows::Ensure(const Table& table) {
    if (m_made.contains(table.name)) return true;
    if (!m_db) return Fail();
    m_db->BeforeChange(rowset::Database::kEveryTable);
    if (!m_db->Execute(table.create)) return Fail();
    m_made.insert(table.name);
    return true;
}

std::optional<bool> KeyedRows::Exists(const Table& table) {
    if (m_made.contains(table.name)) return true;
    const auto exists = HasTable(m_db ? m_db->Prepare(kHasTable) : nullptr, table.name);
    if (!exists) {
        Fail();
        return std::nullopt;
    }
    // Only presence is remembered: an absent table is looked for again on the next call, as it may
    // be made meanwhile.
    if (*exists) m_made.insert(table.name);
    return exists;
}

bool KeyedRows::Change(const Table& table, const std::string& sql, const Statement& bind) {
    if (!Ensure(table)) return false;
    m_db->BeforeChange(m_db->TableSlot(table.name));
    sqlite3_stmt* stmt = m_db->Prepare(sql);
    if (!stmt) return Fail();
    BindKey(stmt);
    if (bind) bind(stmt);
    // A statement that returns a row counts as failed here, since only SQLITE_DONE passes.
    const bool ok = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_reset(stmt);
    return ok || Fail();
}

bool KeyedRows::Read(const Table& table, const std::string& sql, const Statement& row) {
    const auto exists = Exists(table);
    if (!exists) return false;
    if (!*exists) return true;
    // m_db is set here: a name enters m_made only after a statement ran on it.
    sqlite3_stmt* stmt = m_db->Prepare(sql);
    if (!stmt) return Fail();
    BindKey(stmt);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) row(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE || Fail();
}

}  // namespace zdz::sql
