/*
 * Checks strings and date-times from JSON on the way in, and appends strings, integers and dates
 * as JSON text on the way out. The readers hand back a value or a refusal; the writers add to the
 * end of the caller's string. AppendJsonString copies bytes without checking their encoding, so
 * PlainText has to have accepted them first.
 */
#include "JsonValues.h"

#include "framework/CString.h"

#include <charconv>
#include <chrono>
#include <cmath>

namespace agent {

namespace {

// The field of text at [at, at + width) as a number when it is digits and nothing else (no
// sign, no space: from_chars takes a '-').
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t width) {
    // substr shortens a field that runs past the end, which the size test catches. The start must
    // lie within the text, as DateTimeText's length test ensures, and four digits at most cannot
    // overflow n.
    const std::string_view field = text.substr(at, width);
    if (field.size() != width || field.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    int n = 0;
    std::from_chars(field.data(), field.data() + field.size(), n);
    return n;
}

}  // namespace

// The result points into value, so the JSON must outlive it. A NUL is reported ahead of a
// separator, and a separator of 0 turns the second test off.
TextValue TextField(const std::string& name, const nlohmann::json& value, char separator, const char* separates) {
    TextValue out;
    if (!value.is_string()) {
        out.problem = name + " must be a string";
        return out;
    }
    out.text = &value.get_ref<const std::string&>();
    if (out.text->find('\0') != std::string::npos) out.problem = name + " holds a NUL character";
    else if (separator && out.text->find(separator) != std::string::npos)
        out.problem = name + " holds '" + separator + "', which " + separates;
    return out;
}

std::optional<COleDateTime> DateTimeText(std::string_view text, bool dateAlone) {
    // The length is tested first, 19 characters or 10, so that no index here or below reads past
    // the end.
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
        // A character outside ASCII takes at least two bytes in UTF-8, so a length of 1 marks a
        // byte that did not decode: C3 A9 counts as one character, E9 alone is refused.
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
        // Ordinary bytes are passed over here and copied in one piece at the next escape or at the
        // end. The unsigned cast keeps UTF-8 bytes from 0x80 up out of the control range.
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

void AppendJsonInteger(std::string& out, std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars has room for any.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

bool AppendIsoDate(std::string& out, const COleDateTime& value) {
    // The calendar as the date-time itself splits its day count (days since 30 December 1899,
    // the fraction the time of day, rounded to the second).
    using namespace std::chrono;
    const double dt = value.m_dt;
    if (value.GetStatus() != COleDateTime::valid || !std::isfinite(dt) || dt < -657435.0 || dt >= 2958466.0) return false;
    // Before day 0 the fraction still counts forward from midnight, hence trunc and fabs: -1.25 is
    // day -1 plus 21600 seconds, 29 December 1899 at 06:00. Floor would land a day too early.
    const double whole = std::trunc(dt);
    long seconds = std::lround(std::fabs(dt - whole) * 86400.0);
    auto date = sys_days{year{1899} / December / 30} + days{static_cast<long>(whole)};
    // Rounding can reach a full day: 23:59:59.7 becomes 86400 seconds, carried over as midnight of
    // the next date.
    if (seconds >= 86400) {
        date += days{1};
        seconds -= 86400;
    }
    const year_month_day ymd{date};
    const int y = static_cast<int>(ymd.year());
    const auto m = static_cast<unsigned>(ymd.month()), d = static_cast<unsigned>(ymd.day());
    const auto two = [](char* p, long n) {
        p[0] = static_cast<char>('0' + n / 10);
        p[1] = static_cast<char>('0' + n % 10);
    };
    char text[21] = "\"0000-00-00T00:00:00";
    two(text + 1, y / 100);
    two(text + 3, y % 100);
    two(text + 6, m);
    two(text + 9, d);
    two(text + 12, seconds / 3600);
    two(text + 15, seconds / 60 % 60);
    two(text + 18, seconds % 60);
    out.append(text, 20).append(1, '"');
    return true;
}

}  // namespace agent
