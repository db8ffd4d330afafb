#include "serve/Api.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace agent::serve {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<std::size_t> Count(const std::string& text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The view's column under a heading; -1 when the family's view has none.
int ColumnOf(const Family& family, std::string_view heading) {
    const auto& headings = family.view.headings;
    for (std::size_t i = 0; i < headings.size(); ++i)
        if (heading == headings[i]) return static_cast<int>(i);
    return -1;
}

// Whole numbers compare as numbers, so that index 10 comes after index 9.
bool CellBefore(const std::string& a, const std::string& b) {
    const auto number = [](const std::string& s) -> std::optional<long long> {
        long long value = 0;
        const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
        if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
        return value;
    };
    const auto x = number(a), y = number(b);
    if (x && y) return *x < *y;
    return Lower(a) < Lower(b);
}

}  // namespace

std::optional<TableQuery> ParseQuery(const Family& family, const std::map<std::string, std::string>& params, std::string& why) {
    TableQuery query;
    const auto get = [&params](const char* name) {
        const auto it = params.find(name);
        return it == params.end() ? std::string() : it->second;
    };
    const std::string side = get("side");
    if (side == "pc") query.table = TableKind::Pc;
    else if (side.empty() || side == "handset") query.table = TableKind::Mirror;
    else {
        why = "side is handset or pc, not '" + side + "'";
        return std::nullopt;
    }
    query.memory = Lower(get("mem"));
    if (!query.memory.empty() && query.memory != "me" && query.memory != "sm" && query.memory != "pc") {
        why = "mem is me or sm, not '" + query.memory + "'";
        return std::nullopt;
    }
    // A group word the family's view has a column for; any other is refused, not ignored.
    for (const auto& [name, into] : {std::pair{"box", &query.box}, std::pair{"kind", &query.kind}}) {
        *into = Lower(get(name));
        if (into->empty()) continue;
        if (ColumnOf(family, name) < 0) {
            why = std::string("the ") + family.name + " have no " + name;
            return std::nullopt;
        }
    }
    query.text = Lower(get("q"));
    for (const auto& [name, into] : {std::pair{"offset", &query.offset}, std::pair{"limit", &query.limit}}) {
        const std::string text = get(name);
        if (text.empty()) continue;
        const auto value = Count(text);
        if (!value) {
            why = std::string(name) + " is a count, not '" + text + "'";
            return std::nullopt;
        }
        *into = *value;
    }
    query.limit = std::clamp<std::size_t>(query.limit, 1, kMostRows);
    if (const std::string sort = get("sort"); !sort.empty()) {
        const auto column = Count(sort);
        if (!column || *column >= family.view.headings.size()) {
            why = "sort is a column from 0 to " + std::to_string(family.view.headings.size()) + ", not '" + sort + "'";
            return std::nullopt;
        }
        query.sortColumn = static_cast<int>(*column);
    }
    query.descending = get("desc") == "1";
    return query;
}

nlohmann::json TablePage(const Family& family, const std::vector<nlohmann::ordered_json>& rows, const TableQuery& query) {
    const TableView& view = family.view;
    const int boxColumn = ColumnOf(family, "box"), kindColumn = ColumnOf(family, "kind");
    std::vector<std::vector<std::string>> kept;
    for (const auto& row : rows) {
        if (!query.memory.empty() && Lower(row.value("memory", std::string())) != query.memory) continue;
        std::vector<std::string> cells = view.cells ? view.cells(row) : std::vector<std::string>{row.dump()};
        const auto cellIs = [&cells](int column, const std::string& word) {
            return column < 0 || static_cast<std::size_t>(column) >= cells.size() || Lower(cells[static_cast<std::size_t>(column)]) == word;
        };
        if (!query.box.empty() && !cellIs(boxColumn, query.box)) continue;
        if (!query.kind.empty() && !cellIs(kindColumn, query.kind)) continue;
        if (!query.text.empty() &&
            std::none_of(cells.begin(), cells.end(), [&](const std::string& c) { return Lower(c).find(query.text) != std::string::npos; }))
            continue;
        kept.push_back(std::move(cells));
    }
    if (query.sortColumn >= 0) {
        const auto c = static_cast<std::size_t>(query.sortColumn);
        std::stable_sort(kept.begin(), kept.end(), [&](const auto& a, const auto& b) {
            const std::string& x = c < a.size() ? a[c] : std::string();
            const std::string& y = c < b.size() ? b[c] : std::string();
            return query.descending ? CellBefore(y, x) : CellBefore(x, y);
        });
    }
    nlohmann::json page = {{"headings", view.headings}, {"total", kept.size()}, {"offset", query.offset}};
    nlohmann::json& out = page["rows"] = nlohmann::json::array();
    for (std::size_t i = query.offset; i < kept.size() && i < query.offset + query.limit; ++i) out.push_back(kept[i]);
    return page;
}

namespace {

// Each message's cells with the numbers it was sent to or came from (a message to three
// numbers is in three threads).
struct Threaded {
    std::vector<std::string> cells;
    std::vector<std::string> numbers;
};

std::vector<Threaded> WithNumbers(const Family& family, const std::vector<nlohmann::ordered_json>& rows, const std::string& memory) {
    const int party = ColumnOf(family, "from/to");
    std::vector<Threaded> out;
    for (const auto& row : rows) {
        if (!memory.empty() && Lower(row.value("memory", std::string())) != memory) continue;
        Threaded t{family.view.cells ? family.view.cells(row) : std::vector<std::string>{}, {}};
        if (party >= 0 && static_cast<std::size_t>(party) < t.cells.size()) {
            const std::string& list = t.cells[static_cast<std::size_t>(party)];
            for (std::size_t at = 0; at <= list.size();) {
                std::size_t end = list.find(", ", at);
                if (end == std::string::npos) end = list.size();
                if (end > at) t.numbers.push_back(list.substr(at, end - at));
                at = end + 2;
            }
        }
        out.push_back(std::move(t));
    }
    return out;
}

std::string DateCell(const Family& family, const std::vector<std::string>& cells) {
    const int date = ColumnOf(family, "date");
    return date >= 0 && static_cast<std::size_t>(date) < cells.size() ? cells[static_cast<std::size_t>(date)] : std::string();
}

}  // namespace

nlohmann::json ThreadList(const Family& family, const std::vector<nlohmann::ordered_json>& rows, const std::string& memory) {
    struct Thread {
        std::size_t count = 0;
        std::string last;
    };
    std::map<std::string, Thread> threads;
    for (const Threaded& t : WithNumbers(family, rows, memory))
        for (const std::string& number : t.numbers) {
            Thread& thread = threads[number];
            ++thread.count;
            thread.last = std::max(thread.last, DateCell(family, t.cells));
        }
    std::vector<std::pair<std::string, Thread>> ordered(threads.begin(), threads.end());
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second.last > b.second.last; });
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [number, thread] : ordered) list.push_back({{"number", number}, {"count", thread.count}, {"last", thread.last}});
    return {{"threads", list}};
}

nlohmann::json ThreadOf(const Family& family, const std::vector<nlohmann::ordered_json>& rows, const std::string& number,
                        const std::string& memory) {
    std::vector<Threaded> kept;
    for (Threaded& t : WithNumbers(family, rows, memory))
        if (std::find(t.numbers.begin(), t.numbers.end(), number) != t.numbers.end()) kept.push_back(std::move(t));
    std::stable_sort(kept.begin(), kept.end(),
                     [&family](const Threaded& a, const Threaded& b) { return DateCell(family, a.cells) < DateCell(family, b.cells); });
    nlohmann::json out = nlohmann::json::array();
    for (const Threaded& t : kept) out.push_back(t.cells);
    return {{"number", number}, {"headings", family.view.headings}, {"rows", out}};
}

}  // namespace agent::serve
