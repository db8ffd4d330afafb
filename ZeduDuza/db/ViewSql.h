#pragma once
// The pieces every family's view is made of (each family writes the SELECT of its own table):
// names quoted, codes by name, stored dates as ISO 8601 text, the ';'-separated parts of a
// column, and the statement as sqlite_master keeps it.

#include "db/Views.h"
#include "rowset/Columns.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zdz::views {

// The key layouts: a 16-bit index (or slot) in the low half of every key.
inline constexpr const char* kLowHalf = "65535";

std::string Quoted(std::string_view name);
std::string Literal(std::string_view text);

// A column of a table's description, quoted; a name the description lacks is our own mistake.
template <class TAccessor, std::size_t N>
std::string Col(const rowset::Column<TAccessor> (&columns)[N], std::string_view name) {
    for (const auto& c : columns)
        if (name == c.name) return Quoted(c.name);
    throw std::logic_error("no column " + std::string(name) + " in the table's description");
}

struct Named {
    long long code;
    std::string name;
};

// CASE expr WHEN code THEN 'name' ... ELSE otherwise END
std::string Case(const std::string& expr, const std::vector<Named>& names, const std::string& otherwise = "NULL");
std::string Lower(std::string text);
// The memory a key's storage bits (28 to 30) name; every row of the PC's own tables is "PC".
std::string Memory(const std::string& key, Place place);
// An empty text as NULL.
std::string Text(const std::string& column);
// A stored day count as ISO 8601 text: NULL for none (SQL NULL, or the 0.0 that stands for a
// null date-time), 'invalid' for a value outside the years 100 to 9999 that the date-time
// value keeps.
std::string IsoDate(const std::string& c);
// The text before the first ';' of column, and the text after it; NULL without a ';'.
std::string Before(const std::string& column);
std::string After(const std::string& column);
std::string As(const std::string& expr, std::string_view name);
std::string Join(const std::vector<std::string>& items);
// Written as sqlite_master keeps it, so that the stored view can be told from ours by its text.
std::string CreateStatement(const std::string& table, const std::vector<std::string>& columns, const std::string& from);
// Letters, digits and '_' alone: a name a view may be made of.
bool IsOurName(const std::string& name);

}  // namespace zdz::views
