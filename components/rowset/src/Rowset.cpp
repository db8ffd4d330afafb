#include "rowset/Rowset.h"

#include "framework/CString.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace rowset {

namespace {

const char* SqlType(DBTYPE type) {
    switch (type) {
    case DBTYPE_I4: return "INTEGER";
    case DBTYPE_WSTR: return "TEXT";
    default: return "REAL";
    }
}

// Table names come from our own code, but quote them all the same.
std::string Quoted(const std::string& name) {
    std::string out = "\"";
    for (const char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::size_t TextCapacity(const Binding& b) { return b.maxLength / 2; }  // characters, terminator included

// Moves one bound value into a statement parameter; a column not OK is stored as NULL.
void BindParameter(sqlite3_stmt* stmt, int index, const Binding& b) {
    if (*b.status != DBSTATUS_S_OK) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (b.type) {
    case DBTYPE_I4: sqlite3_bind_int(stmt, index, *static_cast<const std::int32_t*>(b.value)); break;
    case DBTYPE_WSTR: {
        const auto* text = static_cast<const wchar_t*>(b.value);
        const std::size_t cap = TextCapacity(b) - 1;
        std::size_t n = std::min<std::size_t>(*b.length / 2, cap);
        n = std::find(text, text + n, L'\0') - text;
        const std::string utf8 = ToUtf8(std::wstring_view(text, n));
        sqlite3_bind_text(stmt, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        break;
    }
    default: sqlite3_bind_double(stmt, index, *static_cast<const double*>(b.value)); break;
    }
}

void ZeroValue(const Binding& b) {
    switch (b.type) {
    case DBTYPE_I4: *static_cast<std::int32_t*>(b.value) = 0; break;
    case DBTYPE_WSTR: std::wmemset(static_cast<wchar_t*>(b.value), L'\0', TextCapacity(b)); break;
    default: *static_cast<double*>(b.value) = 0.0; break;
    }
}

// Fills one bound value from a result column (column 0 is the row id).
void ReadColumn(sqlite3_stmt* stmt, int column, const Binding& b) {
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL) {
        ZeroValue(b);
        *b.status = DBSTATUS_S_ISNULL;
        *b.length = 0;
        return;
    }
    *b.status = DBSTATUS_S_OK;
    switch (b.type) {
    case DBTYPE_I4:
        *static_cast<std::int32_t*>(b.value) = static_cast<std::int32_t>(sqlite3_column_int64(stmt, column));
        *b.length = 4;
        break;
    case DBTYPE_WSTR: {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        const int size = sqlite3_column_bytes(stmt, column);
        std::wstring text = FromUtf8(std::string_view(bytes ? bytes : "", bytes ? static_cast<std::size_t>(size) : 0));
        text = text.substr(0, std::min(text.find(L'\0'), TextCapacity(b) - 1));
        auto* out = static_cast<wchar_t*>(b.value);
        std::wmemcpy(out, text.data(), text.size());
        out[text.size()] = L'\0';
        *b.length = static_cast<DBLENGTH>(2 * text.size());
        break;
    }
    default:
        *static_cast<double*>(b.value) = sqlite3_column_double(stmt, column);
        *b.length = 8;
        break;
    }
}

}  // namespace

HRESULT Rowset::Open(std::shared_ptr<Database> db, const std::string& table, const std::vector<Binding>& bindings) {
    Close();
    m_table = table;
    if (!db) return Fail("no database");
    const std::string name = Quoted(table);
    std::string create = "CREATE TABLE IF NOT EXISTS " + name + " (rid INTEGER PRIMARY KEY";
    std::string columns, values, assignments;
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const std::string column = Quoted(bindings[i].name), parameter = "?" + std::to_string(i + 1);
        create += ", " + column + " " + SqlType(bindings[i].type);
        columns += (i ? ", " : "") + column;
        values += (i ? ", " : "") + parameter;
        assignments += (i ? ", " : "") + column + " = " + parameter;
    }
    create += ")";
    if (!db->Execute(create)) {
        m_error = "cannot open table " + table + " in " + db->Path() + ": " + db->LastError();
        return E_FAIL;
    }
    const std::string select = "SELECT rid, " + columns + " FROM " + name + " ";
    const std::string self = " WHERE rid = ?" + std::to_string(bindings.size() + 1);
    m_sql = std::make_shared<const Sql>(Sql{
        select + "ORDER BY rid LIMIT 1",
        select + "WHERE rid > ?1 ORDER BY rid LIMIT 1",
        select + "ORDER BY rid DESC LIMIT 1",
        select + "WHERE rid = ?1",
        "INSERT INTO " + name + " (" + columns + ") VALUES (" + values + ")",
        "UPDATE " + name + " SET " + assignments + self,
        "DELETE FROM " + name + " WHERE rid = ?1",
    });
    m_db = std::move(db);
    m_error.clear();
    return S_OK;
}

void Rowset::FailOpen(std::string reason) {
    Close();
    m_error = std::move(reason);
}

void Rowset::Close() {
    m_db.reset();
    m_current = 0;
    m_hasRow = false;
}

HRESULT Rowset::Fail(const std::string& what) {
    m_error = what + (m_db ? ": " + m_db->LastError() : std::string());
    return E_FAIL;
}

HRESULT Rowset::Fetch(std::string Sql::*which, bool bindCurrent, const std::vector<Binding>& b) {
    if (!m_db) {
        if (m_error.empty()) m_error = "table " + m_table + " is not open";
        return E_FAIL;
    }
    sqlite3_stmt* stmt = m_db->Prepare((*m_sql).*which);
    if (!stmt) return Fail("cannot read " + m_table);
    if (bindCurrent) sqlite3_bind_int64(stmt, 1, m_current);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) {
        sqlite3_reset(stmt);
        m_hasRow = false;
        return DB_S_ENDOFROWSET;
    }
    if (rc != SQLITE_ROW) {
        const HRESULT hr = Fail("cannot read " + m_table);
        sqlite3_reset(stmt);
        return hr;
    }
    m_current = sqlite3_column_int64(stmt, 0);
    m_hasRow = true;
    for (std::size_t i = 0; i < b.size(); ++i) ReadColumn(stmt, static_cast<int>(i + 1), b[i]);
    sqlite3_reset(stmt);
    return S_OK;
}

HRESULT Rowset::MoveFirst(const std::vector<Binding>& b) {
    m_current = 0;
    return Fetch(&Sql::first, false, b);
}

// After a delete the cursor goes on from the gap the row left.
HRESULT Rowset::MoveNext(const std::vector<Binding>& b) {
    return Fetch(&Sql::next, true, b);
}

HRESULT Rowset::MoveLast(const std::vector<Binding>& b) { return Fetch(&Sql::last, false, b); }

HRESULT Rowset::GetData(const std::vector<Binding>& b) {
    if (!m_hasRow) return m_db ? DB_E_BADROWHANDLE : E_FAIL;
    const HRESULT hr = Fetch(&Sql::current, true, b);
    return hr == DB_S_ENDOFROWSET ? DB_E_BADROWHANDLE : hr;
}

HRESULT Rowset::SetData(const std::vector<Binding>& b) {
    if (!m_db) return E_FAIL;
    if (!m_hasRow) return DB_E_BADROWHANDLE;
    sqlite3_stmt* stmt = m_db->Prepare(m_sql->update);
    if (!stmt) return Fail("cannot change a row of " + m_table);
    for (std::size_t i = 0; i < b.size(); ++i) BindParameter(stmt, static_cast<int>(i + 1), b[i]);
    sqlite3_bind_int64(stmt, static_cast<int>(b.size() + 1), m_current);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) return Fail("cannot change a row of " + m_table);
    return sqlite3_changes(m_db->Handle()) == 1 ? S_OK : DB_E_BADROWHANDLE;
}

HRESULT Rowset::Insert(const std::vector<Binding>& b) {
    if (!m_db) return E_FAIL;
    sqlite3_stmt* stmt = m_db->Prepare(m_sql->insert);
    if (!stmt) return Fail("cannot insert into " + m_table);
    for (std::size_t i = 0; i < b.size(); ++i) BindParameter(stmt, static_cast<int>(i + 1), b[i]);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE ? S_OK : Fail("cannot insert into " + m_table);
}

HRESULT Rowset::Delete() {
    if (!m_db) return E_FAIL;
    if (!m_hasRow) return DB_E_BADROWHANDLE;
    sqlite3_stmt* stmt = m_db->Prepare(m_sql->remove);
    if (!stmt) return Fail("cannot delete from " + m_table);
    sqlite3_bind_int64(stmt, 1, m_current);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) return Fail("cannot delete from " + m_table);
    m_hasRow = false;  // the cursor stays in the gap; the next move goes on from it
    return S_OK;
}

HRESULT Rowset::ReleaseRows() {
    m_hasRow = false;
    return S_OK;
}

void Rowset::FreeRecordMemory(const std::vector<Binding>& b) {
    for (const auto& binding : b) ZeroValue(binding);
}

}  // namespace rowset
