#pragma once
// A table over an accessor record whose column map binds columns by ordinal.
//
// Cursor: rows come in insertion order. A walk sees the table as it is now: a row deleted
// during a walk is gone, the next move goes on from where the deleted row stood, and a move
// to the first row after a delete starts from the table's new first row. Insert leaves the
// cursor where it was; a row inserted during a walk is reached by it or not (start a new walk
// to see it for sure). A walk steps one statement from MoveFirst on and seeks again only
// after this process changed the table (outside a transaction: any table of its database),
// so changes other processes commit during a walk show from the next MoveFirst on. Every change is committed when the call returns, unless a Transaction
// (rowset/Transaction.h) is open on the table's database: then its Commit() decides.

#include <zeduduza/rowset/Database.h>
#include <zeduduza/rowset/Types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rowset {

struct Binding {
    DBORDINAL ordinal;
    DBTYPE type;
    void* value;
    DBLENGTH maxLength;  // bytes, counting two per character of text
    DBLENGTH* length;
    DBSTATUS* status;
    const char* name;
};

// Collects an accessor's bindings (see rowset/Columns.h for the description they come from).
class ColumnMap {
public:
    explicit ColumnMap(std::vector<Binding>& out) : m_out(out) {}
    void Add(DBORDINAL ordinal, DBTYPE type, void* value, DBLENGTH max, DBLENGTH* length, DBSTATUS* status,
             const char* name) {
        m_out.push_back({ordinal, type, value, max, length, status, name});
    }

private:
    std::vector<Binding>& m_out;
};

// Every row of a table as it is stored, read with a statement of its own (the table's cursor
// does not move): for a fast walk that takes the stored UTF-8 as it stands, and fills a record
// only where it needs one. Columns are numbered as bound, from 1; column 0 is the row id.
// Finish the walk (or drop the reader) before the table changes: it holds a read.
class RowReader {
public:
    // S_OK on a row, DB_S_ENDOFROWSET after the last, E_FAIL (see LastError) when it cannot read.
    HRESULT Next();
    std::int64_t RowId() const;
    bool IsNull(int column) const;
    std::int64_t Int(int column) const;
    double Real(int column) const;
    // The stored bytes of a column, any NUL in them included; empty for NULL.
    std::string_view Text(int column) const;
    // The record filled from the current row, exactly as a move fills it.
    void Fill(const std::vector<Binding>& b) const;
    const std::string& LastError() const { return m_error; }

private:
    friend class Rowset;
    std::shared_ptr<Database> m_db;
    Database::OwnedStatement m_stmt;
    std::string m_table;
    std::string m_error;
};

// Rows chosen by bits of an integer column: those whose (value >> shift) & mask is one of
// values, the column read as a move reads it (NULL as 0).
struct KeyBits {
    const char* column;
    unsigned shift;
    std::uint32_t mask;
    std::vector<std::uint32_t> values;
};

class Rowset {
public:
    Rowset() = default;
    // A copy stands on the same row of the same table; it walks with a cursor of its own.
    Rowset(const Rowset& other);
    Rowset& operator=(const Rowset& other);
    ~Rowset();

    // Opens (and on first use creates) the named table with the bindings' columns.
    HRESULT Open(std::shared_ptr<Database> db, const std::string& table, const std::vector<Binding>& bindings);
    // Records why the table is not open; every row operation then fails.
    void FailOpen(std::string reason);
    // Leaves the opening (open: an Open or FailOpen of this rowset) to the table's first use: a
    // row operation, a reader, a transaction or a call for its database. Close forgets it.
    void OpenOnFirstUse(std::function<void()> open);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    const std::string& LastError() const { return m_error; }
    // The SQLite code (extended) of the failure LastError tells; 0 when none was kept.
    int LastCode() const { return m_code; }
    // What the last change (insert, change, delete) gave; the table calls that return nothing
    // leave their result here, so that a caller can tell a row it needed from one that failed.
    HRESULT LastChange() const { return m_lastChange; }
    const std::string& TableName() const { return m_table; }
    // The database the table lives in, opened now if it was left for its first use; null while
    // the table is closed.
    const std::shared_ptr<Database>& GetDatabase() const {
        Ready();
        return m_db;
    }

    HRESULT MoveFirst(const std::vector<Binding>& b);
    HRESULT MoveNext(const std::vector<Binding>& b);
    HRESULT MoveLast(const std::vector<Binding>& b);
    HRESULT GetData(const std::vector<Binding>& b);
    HRESULT SetData(const std::vector<Binding>& b);
    HRESULT Insert(const std::vector<Binding>& b);
    HRESULT Delete();
    // The row id (a RowReader's RowId()) of the row the last successful Insert added; 0 before one.
    std::int64_t InsertedRowId() const { return m_inserted; }
    // Deletes the row of that id, wherever the cursor stands (a cursor on it stays in its gap):
    // S_OK, DB_E_BADROWHANDLE when no row has it.
    HRESULT DeleteRow(std::int64_t rowId);
    // Deletes, in one statement, every row that each condition holds for (every row when none
    // is given); a walk's cursor stays in its gap. S_OK, or E_FAIL with LastError.
    HRESULT DeleteWhere(const std::vector<KeyBits>& conditions);
    // A reader of the rows whose id is from or more, in the walk's order (row id); one whose
    // Next() fails at once, with the reason, when the table is not open.
    RowReader ReadRows(std::int64_t from = INT64_MIN);
    // Drops the current row and ends a walk (its read no longer holds the database's snapshot).
    HRESULT ReleaseRows();
    static void FreeRecordMemory(const std::vector<Binding>& b);

private:
    // The statement texts of this table, made once at open.
    struct Sql {
        std::string walk, last, current, insert, update, remove;
        std::vector<std::string> columns;  // as bound
    };
    // This rowset's own prepared statements, made on first use.
    struct Statements {
        Database::OwnedStatement walk, last, current, insert, update, remove;
    };

    // Opens a table left for its first use; whether the table is open. A const table may open:
    // the opening is its deferred start, not a change of what it holds.
    bool Ready() const;
    sqlite3_stmt* Statement(Database::OwnedStatement Statements::*which, std::string Sql::*text);
    HRESULT Seek(std::int64_t from, const std::vector<Binding>& b);
    HRESULT Step(sqlite3_stmt* stmt, const std::vector<Binding>& b);
    HRESULT RemoveRow(std::int64_t rowId);  // the delete statement run, the cursor left alone
    void BindRecord(sqlite3_stmt* stmt, const std::vector<Binding>& b);
    HRESULT Fail(const std::string& what);
    void EndWalk();

    std::shared_ptr<Database> m_db;
    mutable std::function<void()> m_openOnUse;  // not copied: a copy stands where the table stands now
    std::string m_table;
    std::shared_ptr<const Sql> m_sql;
    Statements m_stmt;
    std::vector<std::string> m_utf8;  // texts of the row being written, reused from row to row
    std::size_t m_slot = 0;           // the table's slot in the database's change counts
    std::int64_t m_current = 0;       // row id of the current row; 0 before the first move
    std::int64_t m_inserted = 0;      // row id of the row the last Insert added
    bool m_hasRow = false;
    // The walk statement stands on m_current and may be stepped on, unless this connection
    // changed the table since (its Changes() moved on) or reset the walk: then the next move
    // seeks again.
    bool m_walking = false;
    std::uint64_t m_walkChanges = 0;
    std::string m_error;
    int m_code = 0;
    HRESULT m_lastChange = S_OK;
};

// A consumer table: the accessor record, its bindings and the rowset.
template <class TAccessor>
class CTable : public TAccessor {
public:
    CTable() { Rebind(); }
    CTable(const CTable& other) : TAccessor(other), m_rowset(other.m_rowset) { Rebind(); }
    CTable& operator=(const CTable& other) {
        if (this != &other) {
            TAccessor::operator=(other);
            m_rowset = other.m_rowset;
            Rebind();
        }
        return *this;
    }
    virtual ~CTable() { Close(); }

    HRESULT Open(std::shared_ptr<Database> db, const std::string& table) { return m_rowset.Open(std::move(db), table, m_bindings); }
    void Close() {
        m_rowset.ReleaseRows();
        Rowset::FreeRecordMemory(m_bindings);
        m_rowset.Close();
    }
    HRESULT MoveFirst() { return m_rowset.MoveFirst(m_bindings); }
    HRESULT MoveNext() { return m_rowset.MoveNext(m_bindings); }
    HRESULT MoveLast() { return m_rowset.MoveLast(m_bindings); }
    HRESULT GetData() { return m_rowset.GetData(m_bindings); }
    HRESULT SetData() { return m_rowset.SetData(m_bindings); }
    HRESULT Insert() { return m_rowset.Insert(m_bindings); }
    HRESULT Delete() { return m_rowset.Delete(); }
    HRESULT DeleteWhere(const std::vector<KeyBits>& conditions) { return m_rowset.DeleteWhere(conditions); }
    HRESULT ReleaseRows() { return m_rowset.ReleaseRows(); }
    void FreeRecordMemory() { Rowset::FreeRecordMemory(m_bindings); }

    const std::vector<Binding>& Bindings() const { return m_bindings; }
    Rowset& GetRowset() { return m_rowset; }
    const Rowset& GetRowset() const { return m_rowset; }

private:
    void Rebind() {
        m_bindings.clear();
        ColumnMap map(m_bindings);
        TAccessor::MapColumns(map);
    }
    Rowset m_rowset;
    std::vector<Binding> m_bindings;
};

}  // namespace rowset
