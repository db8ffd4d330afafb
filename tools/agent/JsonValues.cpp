#include "JsonValues.h"

#include <charconv>

namespace agent {

namespace {

// The field of text at [at, at + width) as a number when it is digits and nothing else (no
// sign, no space: from_chars takes a '-').
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t width) {
    const std::string_view field = text.substr(at, width);
    if (field.size() != width || field.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    int n = 0;
    std::from_chars(field.data(), field.data() + field.size(), n);
    return n;
}

}  // namespace

std::optional<COleDateTime> DateTimeText(std::string_view text, bool dateAlone) {
    const bool full = text.size() == 19 && text[10] == 'T' && text[13] == ':' && text[16] == ':';
    if (!(full || (dateAlone && text.size() == 10)) || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto y = Digits(text, 0, 4), mo = Digits(text, 5, 2), d = Digits(text, 8, 2);
    const auto h = full ? Digits(text, 11, 2) : 0, mi = full ? Digits(text, 14, 2) : 0, s = full ? Digits(text, 17, 2) : 0;
    if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
    COleDateTime t;
    // The calendar and the clock decide the rest: month 13, 30 February, 24:00, a year before 100.
    if (t.SetDateTime(*y, *mo, *d, *h, *mi, *s) != 0) return std::nullopt;
    return t;
}

}  // namespace agent
