#pragma once
// A sync's PC-side transactions: the PC table's, and the one way every side begins one.

#include <zeduduza/db/SyncEngine.h>

#include <rowset/Transaction.h>

#include <memory>
#include <string>
#include <utility>

namespace zdz {

// The PC table's rows change in one transaction with the sync state beside them.
class TableTransaction : public SyncPcTransaction {
public:
    explicit TableTransaction(rowset::Rowset& rows) : m_transaction(rows) {}
    bool Active() const { return m_transaction.IsActive(); }
    bool Commit() override { return m_transaction.Commit() == S_OK; }
    std::string LastError() const override { return m_transaction.LastError(); }
    int LastCode() const override { return m_transaction.LastCode(); }

private:
    rowset::Transaction m_transaction;
};

// A side's transaction begun; null, with why in error and code, where it could not begin.
template <class Transaction, class... Args>
std::unique_ptr<SyncPcTransaction> BeginPcTransaction(std::string& error, int& code, Args&&... args) {
    auto transaction = std::make_unique<Transaction>(std::forward<Args>(args)...);
    if (!transaction->Active()) {
        error = transaction->LastError();
        code = transaction->LastCode();
        return nullptr;
    }
    return transaction;
}

}  // namespace zdz
