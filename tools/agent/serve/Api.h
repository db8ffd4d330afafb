#pragma once
// The page's view of a table: the rows list gives, filtered, sorted and cut to a page on the
// server, so that the browser never holds a whole table of thousands of rows.

#include "CommandLine.h"  // the agent's Family.h, beside the emulator's of that name

#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace agent::serve {

struct TableQuery {
    TableKind table = TableKind::Mirror;  // side=handset: the mirror; side=pc: the PC table
    std::string memory;                   // mem=me|sm: only that memory's rows ("" every one)
    std::string box, kind;                // box=inbox|..., kind=memo|...: the cell under that heading
    std::string text;                     // q: rows with this text in a cell, letters in either case
    int sortColumn = -1;                  // sort=N: by the view's column N (-1: list's order)
    bool descending = false;              // desc=1
    std::size_t offset = 0, limit = 100;  // the page: limit at most kMostRows
};

inline constexpr std::size_t kMostRows = 500;

// The query the parameters give, or why they give none (a word the family does not take).
std::optional<TableQuery> ParseQuery(const Family& family, const std::map<std::string, std::string>& params, std::string& why);

// {"headings": [...], "total": N, "offset": O, "rows": [[cell, ...], ...]}: total counts the
// rows that pass the filter, rows holds the page of them. rows come in list's order.
nlohmann::json TablePage(const Family& family, const std::vector<nlohmann::ordered_json>& rows, const TableQuery& query);

// The messages' threads: each number the rows were sent to or came from, with how many and
// the last date, the latest thread first: {"threads": [{"number", "count", "last"}, ...]}.
// memory as a query's ("" every memory).
nlohmann::json ThreadList(const Family& family, const std::vector<nlohmann::ordered_json>& rows, const std::string& memory);
// The thread of one number: its messages, oldest first, as list shows them:
// {"number", "headings", "rows"}.
nlohmann::json ThreadOf(const Family& family, const std::vector<nlohmann::ordered_json>& rows, const std::string& number,
                        const std::string& memory);

}  // namespace agent::serve
