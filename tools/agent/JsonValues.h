#pragma once
// Where the agent turns a JSON value into an integer or a date-time. Import lines, the line
// MODIFY writes and the rows list prints are read through these alone, so a value that does
// not fit its field (1.5 for an index, "12" for a number, 4294967296 for 32 bits, a year
// 10000) is refused with its key instead of being cut, wrapped or thrown on the way.

#include "framework/COleDateTime.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace agent {

// What a JSON value gives as an integer of a range.
struct Integer {
    bool integer = false;               // a JSON integer at all, of any size: not 1.5, 1e3, "12", true or null
    std::optional<std::int64_t> value;  // the integer, when it lies in the range

    explicit operator bool() const { return value.has_value(); }
    std::int64_t operator*() const { return *value; }
};

// The value as an integer from low to high. An integer too long for 64 bits comes from the
// parser as a floating-point number, so it is no integer here.
template <class Json>
Integer IntegerIn(const Json& value, std::int64_t low, std::int64_t high) {
    Integer out;
    if (!value.is_number_integer()) return out;
    out.integer = true;
    // An unsigned value no signed one holds lies above every range.
    if (value.is_number_unsigned() && value.template get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return out;
    const auto n = value.template get<std::int64_t>();
    if (n >= low && n <= high) out.value = n;
    return out;
}

// The integer an object holds at key, from low to high; nothing when the key is missing.
template <class Json>
Integer IntegerAt(const Json& object, const char* key, std::int64_t low, std::int64_t high) {
    const auto found = object.find(key);
    return found == object.end() ? Integer{} : IntegerIn(*found, low, high);
}

// A field of text as the tables keep it: a string without NUL (a NUL ends the text in every
// table and on the handset) and, when one is given, without the separator the table keeps
// beside it (separates: what it separates there).
struct TextValue {
    const std::string* text = nullptr;  // the string, whether or not it fits; null: no string
    std::string problem;                // why it does not fit ("" when it does)
};
TextValue TextField(const std::string& name, const nlohmann::json& value, char separator = 0, const char* separates = nullptr);

// "YYYY-MM-DDTHH:MM:SS" (with dateAlone "YYYY-MM-DD" too: midnight), every field its digits
// only, as a valid date-time of the years the records keep; nothing for any other text.
std::optional<COleDateTime> DateTimeText(std::string_view text, bool dateAlone);

// Writing a JSON line straight from a table's stored UTF-8, byte for byte as a dump of the
// row's JSON (no ASCII escapes) writes it.

// Whether stored text reads back as itself: valid UTF-8 (no byte that would be read as
// Latin-1), no NUL, at most chars characters (what the table's field holds).
bool PlainText(std::string_view bytes, std::size_t chars);
// The text as a JSON string, quotes included; with dropCarriageReturns, without its '\r's.
void AppendJsonString(std::string& out, std::string_view utf8, bool dropCarriageReturns = false);
// ,"key":
template <std::size_t N>
void AppendJsonKey(std::string& out, const char (&key)[N]) {
    out.append(",\"", 2).append(key, N - 1).append("\":", 2);
}
inline void AppendJsonKey(std::string& out, std::string_view key) { out.append(",\"", 2).append(key).append("\":", 2); }
void AppendJsonInteger(std::string& out, std::int64_t value);
// A valid date-time of the years 100 to 9999 as "YYYY-MM-DDTHH:MM:SS", quotes included, as its
// Format("%Y-%m-%dT%H:%M:%S") gives it; false, out as it was, for any other.
bool AppendIsoDate(std::string& out, const COleDateTime& value);

}  // namespace agent
