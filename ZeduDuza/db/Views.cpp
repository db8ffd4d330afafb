// The readable views: the pieces each family's SELECT is made of, and the making of a view
// beside its table. No code list is written a second time here, and every name in the SQL is
// one of ours.

#include "db/ViewSql.h"

#include "platform/VLComn.h"
#include "rowset/Database.h"

#include <sqlite3.h>

#include <cctype>
#include <optional>

namespace zdz::views {

namespace {

// The memory a key's storage bits (28 to 30) name; every row of the PC's own tables is "PC".
struct StorageName {
    int storage;
    const char* name;
};
constexpr StorageName kMemories[] = {{STORAGE_ME, "ME"}, {STORAGE_SM, "SM"}};
constexpr const char* kPcMemory = "PC";

}  // namespace

std::string Quoted(std::string_view name) {
    std::string out = "\"";
    for (const char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string Literal(std::string_view text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

std::string Case(const std::string& expr, const std::vector<Named>& names, const std::string& otherwise) {
    std::string sql = "CASE " + expr;
    for (const Named& n : names) sql += " WHEN " + std::to_string(n.code) + " THEN " + Literal(n.name);
    return sql + " ELSE " + otherwise + " END";
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Memory(const std::string& key, Place place) {
    if (place == Place::Pc) return Literal(kPcMemory);
    std::vector<Named> names;
    for (const StorageName& m : kMemories) names.push_back({m.storage, m.name});
    return Case("((" + key + " >> 28) & 7)", names);
}

std::string Text(const std::string& column) { return "NULLIF(" + column + ", '')"; }

// A stored day count as ISO 8601 text: NULL for none (SQL NULL, or the 0.0 that stands for a
// null date-time), 'invalid' for a value outside the years 100 to 9999 that the date-time
// value keeps. Before 30 December 1899 the whole days count back while the fraction is still
// the time of day (-1.25 is 29 December 1899, 06:00); seconds are rounded as the value rounds them.
std::string IsoDate(const std::string& c) {
    const std::string forward = "(CASE WHEN " + c + " < 0 THEN 2 * CAST(" + c + " AS INTEGER) - " + c + " ELSE " + c + " END)";
    return "CASE WHEN " + c + " IS NULL OR " + c + " = 0 THEN NULL"
           " WHEN typeof(" + c + ") NOT IN ('integer', 'real') OR NOT (" + c + " >= -657435.0 AND " + c +
           " < 2958466.0) THEN 'invalid'"
           " ELSE strftime('%Y-%m-%dT%H:%M:%S', 2415018.5 + round(" + forward + " * 86400.0) / 86400.0) END";
}

// The text before the first ';' of column, and the text after it; NULL without a ';'.
std::string Before(const std::string& column) {
    return "CASE WHEN instr(" + column + ", ';') > 0 THEN substr(" + column + ", 1, instr(" + column + ", ';') - 1) END";
}
std::string After(const std::string& column) {
    return "CASE WHEN instr(" + column + ", ';') > 0 THEN substr(" + column + ", instr(" + column + ", ';') + 1) END";
}

std::string As(const std::string& expr, std::string_view name) { return expr + " AS " + Quoted(name); }

std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ",\n  ") + item;
    return out;
}

// Written as sqlite_master keeps it, so that the stored view can be told from ours by its text.
std::string CreateStatement(const std::string& table, const std::vector<std::string>& columns, const std::string& from) {
    return "CREATE VIEW " + Quoted(ViewName(table)) + " AS SELECT\n  " + Join(columns) + "\nFROM " +
           from + " ORDER BY rid";
}

bool IsOurName(const std::string& name) {
    if (name.empty()) return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

std::string ViewName(const std::string& table) { return IsOurName(table) ? Lower(table) + "_view" : std::string(); }

namespace {

// The statement that made the view of that name, as sqlite_master keeps it; nullopt for no
// view (or no answer).
std::optional<std::string> StoredView(rowset::Database& db, const std::string& view) {
    sqlite3_stmt* stmt = db.Prepare("SELECT sql FROM sqlite_master WHERE type = 'view' AND name = ?1 COLLATE NOCASE");
    if (!stmt) return std::nullopt;
    sqlite3_bind_text(stmt, 1, view.c_str(), static_cast<int>(view.size()), SQLITE_TRANSIENT);
    std::optional<std::string> sql;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(stmt, 0);
        sql = text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
    }
    sqlite3_reset(stmt);  // no read left open on the file
    return sql;
}

}  // namespace

template <class TAccessor>
bool CreateView(rowset::Database& db, const std::string& table, Place place) {
    const std::string sql = ViewSql<TAccessor>(table, place);
    if (sql.empty()) return false;
    const std::string view = ViewName(table);
    const std::optional<std::string> stored = StoredView(db, view);
    // Every open of every table comes here: the view as we make it costs one read.
    if (stored == sql) return true;
    if (!stored) return db.Execute(sql);
    // An older version's view: replaced whole or kept as it was, inside or outside a transaction.
    if (!db.Execute("SAVEPOINT zdz_view")) return false;
    if (db.Execute("DROP VIEW IF EXISTS " + Quoted(view)) && db.Execute(sql)) return db.Execute("RELEASE zdz_view");
    db.Execute("ROLLBACK TO zdz_view");
    db.Execute("RELEASE zdz_view");
    return false;
}

template bool CreateView<PimMdb::CPhonebookAccessor>(rowset::Database&, const std::string&, Place);
template bool CreateView<MsgMdb::CSmsAccessor>(rowset::Database&, const std::string&, Place);
template bool CreateView<PimMdb::COrganiserAccessor>(rowset::Database&, const std::string&, Place);

}  // namespace zdz::views
