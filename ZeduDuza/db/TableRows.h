#pragma once
// Every row of a family's table read whole, as the family's mapping reads a row.

#include <optional>
#include <string>
#include <vector>

namespace zdz {

struct TableReadFailure {
    std::string cause;  // "cannot read the PC table: ..."
    int sqliteCode = 0;
};

// read(table, item) fills an item from the current row; which: "PC" or "mirror", for the
// cause. Nullopt, and failure set, when the table cannot be read to its end.
template <class Item, class Table, class Read>
std::optional<std::vector<Item>> ReadTableRows(Table& table, const char* which, Read read, TableReadFailure& failure) {
    std::vector<Item> rows;
    HRESULT hr = table.MoveFirst();
    for (; hr == S_OK; hr = table.MoveNext()) read(table, rows.emplace_back());
    if (!FAILED(hr)) return rows;
    failure = {std::string("cannot read the ") + which + " table: " + table.GetRowset().LastError(), table.GetRowset().LastCode()};
    return std::nullopt;
}

}  // namespace zdz
