#include "JsonValues.h"

#include "framework/CString.h"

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

bool PlainText(std::string_view bytes, std::size_t chars) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t count = 0;
    for (std::size_t i = 0; i < bytes.size(); ++count) {
        if (p[i] == 0) return false;
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const Utf8Char c = DecodeUtf8Char(p + i, bytes.size() - i);
        if (c.length == 1) return false;
        i += c.length;
    }
    return count <= chars;
}

void AppendJsonString(std::string& out, std::string_view utf8, bool dropCarriageReturns) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;  // the start of the bytes copied as they are
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(utf8, run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r':
            if (!dropCarriageReturns) out += "\\r";
            break;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
            break;
        }
    }
    out.append(utf8, run, utf8.size() - run);
    out += '"';
}

void AppendJsonKey(std::string& out, const char* key, bool first) {
    if (!first) out += ',';
    out += '"';
    out += key;
    out += "\":";
}

void AppendJsonInteger(std::string& out, std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

}  // namespace agent
