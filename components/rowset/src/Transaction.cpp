#include "rowset/Transaction.h"

namespace rowset {

Transaction::Transaction(Rowset& rowset) : Transaction(rowset.GetDatabase()) {
    // A table that could not be opened: why it could not, rather than that there is none.
    if (!m_db && !rowset.LastError().empty()) {
        m_error = rowset.LastError();
        m_code = rowset.LastCode();
    }
}

Transaction::Transaction(std::shared_ptr<Database> db) : m_db(std::move(db)) {
    if (!m_db) {
        m_error = "no database";
        return;
    }
    m_db->BeforeChange(Database::kEveryTable);
    m_active = m_db->Execute("BEGIN IMMEDIATE");
    if (!m_active) {
        m_error = "cannot begin a transaction on " + m_db->Path() + ": " + m_db->LastError();
        m_code = m_db->LastCode();
    }
}

Transaction::~Transaction() { Rollback(); }

HRESULT Transaction::Commit() {
    if (!m_active) {
        if (m_error.empty()) m_error = "no transaction to commit";
        return E_FAIL;
    }
    m_db->BeforeChange(Database::kEveryTable);
    if (!m_db->Execute("COMMIT")) {
        // The error is read before Rollback runs another statement on the same database. m_active
        // is still true here, so Rollback does send its ROLLBACK.
        m_error = "cannot commit to " + m_db->Path() + ": " + m_db->LastError();
        m_code = m_db->LastCode();
        Rollback();
        return E_FAIL;
    }
    m_active = false;
    return S_OK;
}

void Transaction::Rollback() {
    if (!m_active) return;
    m_active = false;
    m_db->BeforeChange(Database::kEveryTable);  // a walk must not go on over rows that are no longer there
    m_db->Execute("ROLLBACK");
}

}  // namespace rowset
