#pragma once
// One write transaction on a table's database: every change made through any table of that
// database while it lives is committed together by Commit(), or rolled back when it is left
// without one (an exception, an early return). Keep it short: it holds the database's write
// lock, and other agents wait on it for no longer than their busy timeout.

#include <zeduduza/rowset/Database.h>
#include <zeduduza/rowset/Rowset.h>
#include <zeduduza/rowset/Types.h>

#include <memory>
#include <string>

namespace rowset {

class Transaction {
public:
    // Takes the write lock now (BEGIN IMMEDIATE), waiting as long as the busy timeout allows.
    explicit Transaction(Rowset& rowset);
    explicit Transaction(std::shared_ptr<Database> db);
    // Rolls back unless committed. Errors are swallowed: a destructor must not throw, and a
    // rollback that fails leaves the database as it was before the transaction all the same.
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // The transaction began; when false, LastError() says why and Commit() fails.
    bool IsActive() const { return m_active; }
    HRESULT Commit();
    void Rollback();
    const std::string& LastError() const { return m_error; }
    // The SQLite code (extended) of the failure LastError tells; 0 when none was kept.
    int LastCode() const { return m_code; }

private:
    std::shared_ptr<Database> m_db;
    bool m_active = false;
    std::string m_error;
    int m_code = 0;
};

}  // namespace rowset
