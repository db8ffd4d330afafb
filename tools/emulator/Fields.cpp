/*
 * Splits command text into prefix, fields and numbers, and shortens UTF-8 text, with no state kept
 * between calls.
 */
#include "Fields.h"

#include <charconv>

namespace emulator {

std::vector<std::string> SplitFields(std::string_view arguments) {
    // Starting with one field, empty input gives one empty field and "1,,3" gives three.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (const char c : arguments) {
        if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

bool ToInt(std::string_view text, int& value) {
    long v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // Parsing stops at the first non-digit, so "12x" is refused here and value stays unchanged.
    if (text.empty() || ec != std::errc{} || ptr != end || v < -1000000 || v > 1000000) return false;
    value = static_cast<int>(v);
    return true;
}

std::string CutUtf8(const std::string& text, int limit) {
    if (limit <= 0) return text;
    std::size_t pos = 0;
    for (int n = 0; pos < text.size() && n < limit; ++n) {
        // Continuation bytes go with their lead byte, so limit counts code points, not bytes.
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
    }
    return text.substr(0, pos);
}

bool TakePrefix(std::string_view command, std::string_view prefix, std::string_view& rest) {
    if (!command.starts_with(prefix)) return false;
    // A view into command's text, which must outlive it.
    rest = command.substr(prefix.size());
    return true;
}

}  // namespace emulator
