#pragma once
// The PC table's deletes, the same for every family: in one transaction, the rows that are
// to go counted before and after the family's own mapping removes them, so that a delete
// that fails part-way (a full disk, a broken database) leaves the table as it was.

#include "rowset/Transaction.h"

#include <string>

namespace zdz {

struct PcDeleteOutcome {
    int deleted = 0;        // the rows taken away
    bool missing = false;   // no row was to go (an index the table does not hold)
    std::string failure;    // why nothing was deleted ("" when it was)
    int sqliteCode = 0;
};

// doomed(table): whether the current row is to go; remove(): the family's mapping deleting them.
template <class Table, class Doomed, class Remove>
PcDeleteOutcome DeleteFromPcTable(Table& table, Doomed doomed, Remove remove) {
    PcDeleteOutcome out;
    const auto count = [&](int& n) {
        n = 0;
        HRESULT hr = table.MoveFirst();
        for (; hr == S_OK; hr = table.MoveNext()) n += doomed(table) ? 1 : 0;
        return !FAILED(hr);
    };
    const auto fail = [&out](std::string what, const std::string& why, int code) {
        out.failure = std::move(what) + ": " + why;
        out.sqliteCode = code;
        out.deleted = 0;
        return out;
    };
    rowset::Transaction transaction(table.GetRowset());
    if (!transaction.IsActive()) return fail("cannot change the PC table", transaction.LastError(), transaction.LastCode());
    int before = 0, after = 0;
    if (!count(before)) return fail("cannot read the PC table", table.GetRowset().LastError(), table.GetRowset().LastCode());
    if (before == 0) {
        out.missing = true;
        return out;
    }
    remove();
    if (!count(after) || after != 0)
        return fail("cannot change the PC table", table.GetRowset().LastError(), table.GetRowset().LastCode());
    if (transaction.Commit() != S_OK) return fail("cannot change the PC table", transaction.LastError(), transaction.LastCode());
    out.deleted = before;
    return out;
}

}  // namespace zdz
