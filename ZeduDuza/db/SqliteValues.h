#pragma once
// Values in and out of a prepared statement, for the small tables kept with plain SQL beside
// the bound ones (the sync state, the records of a write).

#include <sqlite3.h>

#include <optional>
#include <string>

namespace zdz::sql {

inline std::string Column(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

inline std::optional<int> Number(sqlite3_stmt* stmt, int column) {
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return std::nullopt;
    return static_cast<int>(sqlite3_column_int64(stmt, column));
}

inline void Bind(sqlite3_stmt* stmt, int index, const std::string& text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

inline void Bind(sqlite3_stmt* stmt, int index, const std::optional<int>& number) {
    if (number) sqlite3_bind_int64(stmt, index, *number);
    else sqlite3_bind_null(stmt, index);
}

// Whether the database has the table: a database never written to by its owner holds no rows of
// it, and reading it makes no table. nullopt when the schema cannot be read.
inline std::optional<bool> HasTable(sqlite3_stmt* exists, const std::string& table) {
    if (!exists) return std::nullopt;
    Bind(exists, 1, table);
    const int rc = sqlite3_step(exists);
    sqlite3_reset(exists);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return std::nullopt;
    return rc == SQLITE_ROW;
}

constexpr const char* kHasTable = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?";

}  // namespace zdz::sql
