#include "rowset/Rowset.h"

#include "framework/CString.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <limits>

namespace rowset {

namespace {

// DATE shares REAL with R8, since both are held in a double.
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

// Decodes UTF-8 straight into a bound field, as FromUtf8 reads it (a byte that starts no
// valid sequence stands for itself, as Latin-1), up to a NUL or the field's capacity less
// one character; terminates the text and returns its length in characters.
std::size_t DecodeUtf8(const unsigned char* p, std::size_t n, wchar_t* out, std::size_t capacity) {
    if (capacity == 0) return 0;
    std::size_t count = 0;
    // Stopping at count + 1 leaves room for the terminator: a field of 51 characters takes at most
    // 50 from the column, and the rest is dropped.
    for (std::size_t i = 0; i < n && count + 1 < capacity && p[i] != 0;) {
        const Utf8Char c = DecodeUtf8Char(p + i, n - i);
        out[count++] = static_cast<wchar_t>(c.value);
        i += c.length;
    }
    out[count] = L'\0';
    return count;
}

// Clears a text field over its full width, not just at its first character, so no old text stays
// behind the terminator.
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
        // An empty text is its terminator: clearing the whole field would cost more than
        // reading the row.
        if (b.type == DBTYPE_WSTR) *static_cast<wchar_t*>(b.value) = L'\0';
        else ZeroValue(b);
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
        // The text must be fetched before its byte count: sqlite3_column_text may convert the
        // value, and the count then refers to the converted form.
        const auto* bytes = sqlite3_column_text(stmt, column);
        const int size = sqlite3_column_bytes(stmt, column);
        // Lengths count two bytes per character whatever the size of wchar_t, so "abc" gives 6.
        // BindRecord halves the length again.
        const std::size_t n = DecodeUtf8(bytes, bytes ? static_cast<std::size_t>(size) : 0,
                                         static_cast<wchar_t*>(b.value), TextCapacity(b));
        *b.length = static_cast<DBLENGTH>(2 * n);
        break;
    }
    default:
        *static_cast<double*>(b.value) = sqlite3_column_double(stmt, column);
        *b.length = 8;
        break;
    }
}

}  // namespace

// The prepared statements and the walk state are not copied: the copy starts with m_walking false,
// so its first MoveNext seeks from m_current + 1. The statement texts are immutable and can be
// shared.
Rowset::Rowset(const Rowset& other)
    : m_db(other.m_db), m_table(other.m_table), m_sql(other.m_sql), m_slot(other.m_slot), m_current(other.m_current),
      m_hasRow(other.m_hasRow), m_error(other.m_error), m_code(other.m_code) {}

Rowset& Rowset::operator=(const Rowset& other) {
    // Without this test, self-assignment would close the table and then copy the emptied state.
    if (this != &other) {
        Close();
        m_db = other.m_db;
        m_table = other.m_table;
        m_sql = other.m_sql;
        m_slot = other.m_slot;
        m_current = other.m_current;
        m_hasRow = other.m_hasRow;
        m_error = other.m_error;
        m_code = other.m_code;
    }
    return *this;
}

Rowset::~Rowset() { Close(); }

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
        m_code = db->LastCode();
        return E_FAIL;
    }
    const std::string select = "SELECT rid, " + columns + " FROM " + name + " ";
    const std::string self = " WHERE rid = ?" + std::to_string(bindings.size() + 1);
    std::vector<std::string> names;
    for (const Binding& b : bindings) names.emplace_back(b.name);
    m_sql = std::make_shared<const Sql>(Sql{
        select + "WHERE rid >= ?1 ORDER BY rid",
        select + "ORDER BY rid DESC LIMIT 1",
        select + "WHERE rid = ?1",
        "INSERT INTO " + name + " (" + columns + ") VALUES (" + values + ")",
        "UPDATE " + name + " SET " + assignments + self,
        "DELETE FROM " + name + " WHERE rid = ?1",
        std::move(names),
    });
    m_slot = db->TableSlot(table);
    m_db = std::move(db);
    m_error.clear();
    return S_OK;
}

void Rowset::FailOpen(std::string reason) {
    Close();
    // Set after Close, which leaves m_error alone. Later moves fill in a general message only when
    // this one is empty, so the reason survives them.
    m_error = std::move(reason);
}

void Rowset::OpenOnFirstUse(std::function<void()> open) {
    Close();
    m_openOnUse = std::move(open);
}

bool Rowset::Ready() const {
    if (!m_db && m_openOnUse) {
        // Taken first: the opening closes this rowset, and a failed one is not tried again.
        const std::function<void()> open = std::move(m_openOnUse);
        m_openOnUse = nullptr;
        open();
    }
    return m_db != nullptr;
}

void Rowset::Close() {
    m_openOnUse = nullptr;
    if (m_db && m_stmt.walk) m_db->ForgetRead(m_stmt.walk.get());
    m_stmt = Statements{};  // finalized while the connection still lives
    m_db.reset();
    m_current = 0;
    m_hasRow = false;
    m_walking = false;
}

// Picks up the connection's current message and code, so call it before another SQLite call can
// replace them.
HRESULT Rowset::Fail(const std::string& what) {
    m_error = what + (m_db ? ": " + m_db->LastError() : std::string());
    m_code = m_db ? m_db->LastCode() : 0;
    return E_FAIL;
}

// Prepares on first use and keeps the result. Null means that preparing failed; the next call
// tries again.
sqlite3_stmt* Rowset::Statement(Database::OwnedStatement Statements::*which, std::string Sql::*text) {
    auto& stmt = m_stmt.*which;
    if (!stmt) stmt = m_db->PrepareOwned((*m_sql).*text);
    return stmt.get();
}

void Rowset::EndWalk() {
    // The reset gives up the read snapshot. The statement stays prepared for the next seek.
    if (m_walking && m_stmt.walk) sqlite3_reset(m_stmt.walk.get());
    m_walking = false;
}

// Steps a read statement onto its next row and reads the row into the record.
HRESULT Rowset::Step(sqlite3_stmt* stmt, const std::vector<Binding>& b) {
    const int rc = sqlite3_step(stmt);
    // m_current is left on the last row read, so a further MoveNext seeks past it and finds rows
    // appended since.
    if (rc == SQLITE_DONE) {
        sqlite3_reset(stmt);
        m_hasRow = false;
        return DB_S_ENDOFROWSET;
    }
    if (rc != SQLITE_ROW) {
        const HRESULT hr = Fail("cannot read " + m_table);
        sqlite3_reset(stmt);
        m_hasRow = false;
        return hr;
    }
    m_current = sqlite3_column_int64(stmt, 0);
    m_hasRow = true;
    for (std::size_t i = 0; i < b.size(); ++i) ReadColumn(stmt, static_cast<int>(i + 1), b[i]);
    return S_OK;
}

// Starts the walk at the first row whose id is from or more.
HRESULT Rowset::Seek(std::int64_t from, const std::vector<Binding>& b) {
    if (!Ready()) {
        if (m_error.empty()) m_error = "table " + m_table + " is not open";
        return E_FAIL;
    }
    sqlite3_stmt* stmt = Statement(&Statements::walk, &Sql::walk);
    if (!stmt) return Fail("cannot read " + m_table);
    sqlite3_reset(stmt);
    sqlite3_bind_int64(stmt, 1, from);
    m_walkChanges = m_db->Changes(m_slot);
    const HRESULT hr = Step(stmt, b);
    m_walking = hr == S_OK;
    if (m_walking) m_db->NoteReadLeftStepping(stmt, m_slot);
    return hr;
}

HRESULT Rowset::MoveFirst(const std::vector<Binding>& b) {
    // If the table turns out empty, a following MoveNext seeks from row id 1 and not from the old
    // position.
    m_current = 0;
    return Seek(std::numeric_limits<std::int64_t>::min(), b);
}

// After a delete the cursor goes on from the gap the row left.
HRESULT Rowset::MoveNext(const std::vector<Binding>& b) {
    // The change count alone is not enough. Outside a transaction, a change to another table
    // resets this walk but leaves this table's count as it was; sqlite3_stmt_busy is then false
    // and the move seeks again.
    if (m_db && m_walking && m_walkChanges == m_db->Changes(m_slot) && sqlite3_stmt_busy(m_stmt.walk.get())) {
        const HRESULT hr = Step(m_stmt.walk.get(), b);
        m_walking = hr == S_OK;
        return hr;
    }
    // Adding 1 to the largest id would overflow, and no row can follow it.
    if (m_current == std::numeric_limits<std::int64_t>::max()) {
        EndWalk();
        m_hasRow = false;
        return m_db ? DB_S_ENDOFROWSET : E_FAIL;
    }
    // If row 5 was deleted and the next row is 7, this seeks from 6 and lands on 7.
    return Seek(m_current + 1, b);
}

HRESULT Rowset::MoveLast(const std::vector<Binding>& b) {
    if (!Ready()) {
        if (m_error.empty()) m_error = "table " + m_table + " is not open";
        return E_FAIL;
    }
    EndWalk();
    sqlite3_stmt* stmt = Statement(&Statements::last, &Sql::last);
    if (!stmt) return Fail("cannot read " + m_table);
    const HRESULT hr = Step(stmt, b);
    sqlite3_reset(stmt);
    return hr;
}

// Reads the current row again by id with a separate statement, so a walk in progress keeps its
// place.
HRESULT Rowset::GetData(const std::vector<Binding>& b) {
    if (!m_hasRow) return m_db ? DB_E_BADROWHANDLE : E_FAIL;
    sqlite3_stmt* stmt = Statement(&Statements::current, &Sql::current);
    if (!stmt) return Fail("cannot read " + m_table);
    sqlite3_bind_int64(stmt, 1, m_current);
    const HRESULT hr = Step(stmt, b);
    sqlite3_reset(stmt);
    // The row has been deleted since it was read; Step has already cleared m_hasRow.
    if (hr == DB_S_ENDOFROWSET) return DB_E_BADROWHANDLE;
    m_hasRow = hr == S_OK;
    return hr;
}

// Moves the bound values into the statement's parameters; a column not OK is stored as NULL.
void Rowset::BindRecord(sqlite3_stmt* stmt, const std::vector<Binding>& b) {
    // Sized before the loop because the parameters point into these strings: growing the vector
    // between binds could move them. It never shrinks, so the buffers are reused.
    if (m_utf8.size() < b.size()) m_utf8.resize(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        const Binding& binding = b[i];
        if (*binding.status != DBSTATUS_S_OK) {
            sqlite3_bind_null(stmt, index);
            continue;
        }
        switch (binding.type) {
        case DBTYPE_I4: sqlite3_bind_int(stmt, index, *static_cast<const std::int32_t*>(binding.value)); break;
        case DBTYPE_WSTR: {
            const auto* text = static_cast<const wchar_t*>(binding.value);
            // A length too large for the field is capped: in a field of 51 characters, a length of
            // 200 bytes gives min(100, 50) = 50. The text is then cut at the first NUL within
            // that.
            std::size_t n = std::min<std::size_t>(*binding.length / 2, TextCapacity(binding) - 1);
            n = std::find(text, text + n, L'\0') - text;
            ToUtf8(std::wstring_view(text, n), m_utf8[i]);
            // The buffer stays as it is until the statement has run; every parameter is bound
            // again before the next run.
            sqlite3_bind_text(stmt, index, m_utf8[i].data(), static_cast<int>(m_utf8[i].size()), SQLITE_STATIC);
            break;
        }
        default: sqlite3_bind_double(stmt, index, *static_cast<const double*>(binding.value)); break;
        }
    }
}

// Writes all bound columns back to the current row, not just those that differ; a field whose
// status is not OK becomes NULL.
HRESULT Rowset::SetData(const std::vector<Binding>& b) {
    if (!m_db) return m_lastChange = E_FAIL;
    if (!m_hasRow) return m_lastChange = DB_E_BADROWHANDLE;
    // Comes before the step so that no open read makes the write fail with SQLITE_BUSY. It also
    // ends this table's own walk, and the next MoveNext seeks from m_current + 1.
    m_db->BeforeChange(m_slot);
    sqlite3_stmt* stmt = Statement(&Statements::update, &Sql::update);
    if (!stmt) return m_lastChange = Fail("cannot change a row of " + m_table);
    BindRecord(stmt, b);
    sqlite3_bind_int64(stmt, static_cast<int>(b.size() + 1), m_current);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) return m_lastChange = Fail("cannot change a row of " + m_table);
    // An update that matches no row still ends in SQLITE_DONE; the count of changed rows tells
    // that the row is gone.
    return m_lastChange = sqlite3_changes(m_db->Handle()) == 1 ? S_OK : DB_E_BADROWHANDLE;
}

HRESULT Rowset::Insert(const std::vector<Binding>& b) {
    if (!Ready()) return m_lastChange = E_FAIL;
    m_db->BeforeChange(m_slot);
    sqlite3_stmt* stmt = Statement(&Statements::insert, &Sql::insert);
    if (!stmt) return m_lastChange = Fail("cannot insert into " + m_table);
    BindRecord(stmt, b);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) return m_lastChange = Fail("cannot insert into " + m_table);
    m_inserted = sqlite3_last_insert_rowid(m_db->Handle());
    return m_lastChange = S_OK;
}

HRESULT Rowset::Delete() {
    if (!m_db) return m_lastChange = E_FAIL;
    if (!m_hasRow) return m_lastChange = DB_E_BADROWHANDLE;
    if (const HRESULT hr = RemoveRow(m_current); hr != S_OK) return m_lastChange = hr;
    m_hasRow = false;  // the cursor stays in the gap; the next move goes on from it
    return m_lastChange = S_OK;
}

HRESULT Rowset::DeleteRow(std::int64_t rowId) {
    if (!Ready()) return m_lastChange = E_FAIL;
    if (const HRESULT hr = RemoveRow(rowId); hr != S_OK) return m_lastChange = hr;
    if (sqlite3_changes(m_db->Handle()) != 1) return m_lastChange = DB_E_BADROWHANDLE;
    if (rowId == m_current) m_hasRow = false;
    return m_lastChange = S_OK;
}

HRESULT Rowset::DeleteWhere(const std::vector<KeyBits>& conditions) {
    if (!Ready()) return m_lastChange = E_FAIL;
    // The numbers are ours, written as digits; only the column's name is quoted.
    std::string where;
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        const KeyBits& c = conditions[i];
        // A name SQLite does not know as a column it would read as a text, matching every row.
        const auto& known = m_sql->columns;
        if (std::find(known.begin(), known.end(), c.column) == known.end()) {
            m_error = "cannot delete from " + m_table + ": it has no column " + c.column;
            m_code = 0;
            return m_lastChange = E_FAIL;
        }
        where += i ? " AND " : "";
        if (c.values.empty()) {
            where += "0";
            continue;
        }
        where += "((CAST(IFNULL(" + Quoted(c.column) + ", 0) AS INTEGER) >> " + std::to_string(c.shift) + ") & " +
                 std::to_string(c.mask) + ") IN (";
        for (std::size_t k = 0; k < c.values.size(); ++k) where += (k ? ", " : "") + std::to_string(c.values[k]);
        where += ")";
    }
    m_db->BeforeChange(m_slot);
    std::string sql = "DELETE FROM " + Quoted(m_table);
    // Where no row stays (a mirror holds its memory's rows alone), the table is emptied whole:
    // SQLite then drops its pages rather than each row. Only inside a transaction, so that no
    // other writer adds a row between the look and the delete.
    if (!where.empty()) {
        bool allGo = false;
        if (!sqlite3_get_autocommit(m_db->Handle())) {
            sqlite3_stmt* probe = m_db->Prepare("SELECT 1 FROM " + Quoted(m_table) + " WHERE NOT (" + where + ") LIMIT 1");
            if (!probe) return m_lastChange = Fail("cannot delete from " + m_table);
            const int found = sqlite3_step(probe);
            sqlite3_reset(probe);
            if (found != SQLITE_ROW && found != SQLITE_DONE) return m_lastChange = Fail("cannot delete from " + m_table);
            allGo = found == SQLITE_DONE;
        }
        if (!allGo) sql += " WHERE " + where;
    }
    sqlite3_stmt* stmt = m_db->Prepare(sql);
    if (!stmt) return m_lastChange = Fail("cannot delete from " + m_table);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) return m_lastChange = Fail("cannot delete from " + m_table);
    m_hasRow = false;  // the current row may be gone: the cursor stays in its gap
    return m_lastChange = S_OK;
}

HRESULT Rowset::RemoveRow(std::int64_t rowId) {
    m_db->BeforeChange(m_slot);
    sqlite3_stmt* stmt = Statement(&Statements::remove, &Sql::remove);
    if (!stmt) return Fail("cannot delete from " + m_table);
    sqlite3_bind_int64(stmt, 1, rowId);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE ? S_OK : Fail("cannot delete from " + m_table);
}

// m_current is kept, so a MoveNext after the release goes on behind the row last read.
HRESULT Rowset::ReleaseRows() {
    EndWalk();
    m_hasRow = false;
    return S_OK;
}

RowReader Rowset::ReadRows(std::int64_t from) {
    RowReader reader;
    reader.m_table = m_table;
    if (!Ready()) {
        reader.m_error = m_error.empty() ? "table " + m_table + " is not open" : m_error;
        return reader;
    }
    reader.m_stmt = m_db->PrepareOwned(m_sql->walk);
    if (!reader.m_stmt) {
        reader.m_error = "cannot read " + m_table + ": " + m_db->LastError();
        return reader;
    }
    sqlite3_bind_int64(reader.m_stmt.get(), 1, from);
    reader.m_db = m_db;
    return reader;
}

HRESULT RowReader::Next() {
    if (!m_stmt) {
        if (m_error.empty()) m_error = "table " + m_table + " is not open";
        return E_FAIL;
    }
    const int rc = sqlite3_step(m_stmt.get());
    if (rc == SQLITE_ROW) return S_OK;
    if (rc != SQLITE_DONE) m_error = "cannot read " + m_table + ": " + m_db->LastError();
    // After the end, another Next would run the statement again from its first row, with the same
    // lower bound.
    sqlite3_reset(m_stmt.get());
    return rc == SQLITE_DONE ? DB_S_ENDOFROWSET : E_FAIL;
}

// The column getters and Fill need a current row: call them only after Next has returned S_OK.
std::int64_t RowReader::RowId() const { return sqlite3_column_int64(m_stmt.get(), 0); }
bool RowReader::IsNull(int column) const { return sqlite3_column_type(m_stmt.get(), column) == SQLITE_NULL; }
std::int64_t RowReader::Int(int column) const { return sqlite3_column_int64(m_stmt.get(), column); }
double RowReader::Real(int column) const { return sqlite3_column_double(m_stmt.get(), column); }

// The view points into SQLite's memory and is valid only until the next step or the end of the
// reader; copy the text to keep it.
std::string_view RowReader::Text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt.get(), column));
    return bytes ? std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt.get(), column))) : std::string_view();
}

// Binding i reads column i + 1, so b must list the columns in the order used when the table was
// opened.
void RowReader::Fill(const std::vector<Binding>& b) const {
    for (std::size_t i = 0; i < b.size(); ++i) ReadColumn(m_stmt.get(), static_cast<int>(i + 1), b[i]);
}

// Zeroes the values only; status and length keep what the last read or the caller put there.
void Rowset::FreeRecordMemory(const std::vector<Binding>& b) {
    for (const auto& binding : b) ZeroValue(binding);
}

}  // namespace rowset
