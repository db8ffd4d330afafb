#include "framework/CString.h"

#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

// glibc's wide printf reads %s and %c as narrow; they have to travel as %ls and %lc. Writes
// the rewritten format to out when given; returns whether any conversion needed it, stopping at
// the first such one when out is null.
bool WidenConversions(const wchar_t* format, std::wstring* out) {
    bool widened = false;
    for (const wchar_t* p = format; *p; ++p) {
        if (out) *out += *p;
        if (*p != L'%') continue;
        const wchar_t* conversion = p + 1;
        // An escaped percent is consumed as a pair; otherwise its second half would be read as the
        // start of a conversion.
        if (*conversion == L'%') {
            if (out) *out += *conversion;
            p = conversion;
            continue;
        }
        const wchar_t* const flags = conversion;
        bool hasLong = false;
        // The test for the terminator must come first, because wcschr also finds the terminating
        // null and the scan would run past the end.
        while (*conversion && std::wcschr(L"-+ #0123456789.*hlLqjzt", *conversion)) {
            if (*conversion == L'l') hasLong = true;
            ++conversion;
        }
        if (out) out->append(flags, static_cast<std::size_t>(conversion - flags));
        // %5s becomes %5ls, while %ls already has its l and stays unchanged.
        if ((*conversion == L's' || *conversion == L'c') && !hasLong) {
            widened = true;
            if (!out) return true;
            *out += L'l';
        }
        // A format that ends inside a conversion stops here; going on would let the loop's
        // increment step over the terminator.
        if (!*conversion) break;
        if (out) *out += *conversion;
        p = conversion;
    }
    return widened;
}

// The formats the library's commands and rows use (%d, %s, %c and %% alone) written out by
// hand: a wide printf costs more than the rest of a command's round. Anything else (a width, a
// flag, another conversion) returns false with out unspecified, and printf takes the format.
bool FormatPlain(const wchar_t* format, va_list args, std::wstring& out) {
    for (const wchar_t* p = format; *p; ++p) {
        if (*p != L'%') {
            const wchar_t* const run = p;
            while (p[1] && p[1] != L'%') ++p;
            out.append(run, static_cast<std::size_t>(p - run + 1));
            continue;
        }
        switch (*++p) {
        case L'%': out += L'%'; break;
        case L'd': {
            const int value = va_arg(args, int);
            // Digits from the last, as an unsigned magnitude so that the lowest int has one.
            unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
            wchar_t digits[12];
            wchar_t* first = std::end(digits);
            do {
                *--first = static_cast<wchar_t>(L'0' + magnitude % 10);
                magnitude /= 10;
            } while (magnitude);
            if (value < 0) *--first = L'-';
            out.append(first, std::end(digits));
            break;
        }
        case L's': {
            const wchar_t* text = va_arg(args, const wchar_t*);
            out += text ? text : L"(null)";
            break;
        }
        case L'c': out += static_cast<wchar_t>(va_arg(args, wint_t)); break;
        default: return false;
        }
    }
    return true;
}

}  // namespace

void CString::FormatRaw(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(const wchar_t* format, va_list args) {
    if (!format) { m_str.clear(); return; }
    {
        va_list copy;
        va_copy(copy, args);
        std::wstring out;
        const bool plain = FormatPlain(format, copy, out);
        va_end(copy);
        if (plain) {
            m_str = std::move(out);
            return;
        }
    }
    // Most formats (every command's number format) have no %s or %c and are used as they stand.
    std::wstring widened;
    const wchar_t* fmt = format;
    if (WidenConversions(format, nullptr)) {
        WidenConversions(format, &widened);
        fmt = widened.c_str();
    }
    {   // A command fits here; only long texts take the growing buffer below.
        wchar_t local[512];
        va_list copy;
        va_copy(copy, args);
        const int n = std::vswprintf(local, std::size(local), fmt, copy);
        va_end(copy);
        if (n >= 0 && static_cast<size_t>(n) < std::size(local)) { m_str.assign(local, static_cast<size_t>(n)); return; }
    }
    std::vector<wchar_t> buf(2048);
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        const int n = std::vswprintf(buf.data(), buf.size(), fmt, copy);
        va_end(copy);
        if (n >= 0 && static_cast<size_t>(n) < buf.size()) { m_str.assign(buf.data(), static_cast<size_t>(n)); return; }
        if (buf.size() >= (size_t{1} << 26)) { m_str.clear(); return; }  // a malformed format, not a long text
        buf.resize(buf.size() * 4);
    }
}

wchar_t CString::GetAt(int i) const {
    return i >= 0 && i < GetLength() ? m_str[static_cast<size_t>(i)] : L'\0';
}

int CString::Find(const wchar_t* sub, int start) const {
    // A start equal to the length is allowed, but only an empty search text can match there.
    if (!sub || start < 0 || start > GetLength()) return -1;
    const size_t pos = m_str.find(sub, static_cast<size_t>(start));
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(wchar_t ch, int start) const {
    if (start < 0 || start > GetLength()) return -1;
    const size_t pos = m_str.find(ch, static_cast<size_t>(start));
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

CString CString::Left(int count) const {
    if (count <= 0) return {};
    return CString(m_str.substr(0, static_cast<size_t>(count)));
}

CString CString::Right(int count) const {
    if (count <= 0) return {};
    if (count >= GetLength()) return *this;
    return CString(m_str.substr(m_str.size() - static_cast<size_t>(count)));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
    // A negative start moves to 0 without shortening the count: Mid(-2, 3) of "abcdef" is "abc".
    if (first < 0) first = 0;
    if (first >= GetLength() || count <= 0) return {};
    return CString(m_str.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString& CString::MakeUpper() {
    for (auto& c : m_str) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return *this;
}

CString& CString::MakeLower() {
    for (auto& c : m_str) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return *this;
}

int CString::Replace(const wchar_t* oldText, const wchar_t* newText) {
    // An empty search text would match at every position and the loop below would not end.
    if (!oldText || !*oldText) return 0;
    // Copies are taken first because the arguments may point into the string being changed.
    const std::wstring from(oldText), to(newText ? newText : L"");
    int count = 0;
    // The search resumes after the inserted text, so replacing "a" with "aa" in "aba" gives
    // "aabaa" and a count of 2 instead of matching its own output.
    for (size_t pos = 0; (pos = m_str.find(from, pos)) != std::wstring::npos; pos += to.size(), ++count)
        m_str.replace(pos, from.size(), to);
    return count;
}

int CString::Replace(wchar_t oldChar, wchar_t newChar) {
    int count = 0;
    for (auto& c : m_str)
        if (c == oldChar) { c = newChar; ++count; }
    return count;
}

int CString::Remove(wchar_t ch) {
    const size_t before = m_str.size();
    std::erase(m_str, ch);
    return static_cast<int>(before - m_str.size());
}

CString& CString::Trim() {
    const auto first = m_str.find_first_not_of(L" \t\r\n");
    // Without this exit, an all-blank text would have no first character to cut from.
    if (first == std::wstring::npos) { m_str.clear(); return *this; }
    m_str = m_str.substr(first, m_str.find_last_not_of(L" \t\r\n") - first + 1);
    return *this;
}

int CString::Compare(const wchar_t* other) const {
    const int r = m_str.compare(other ? other : L"");
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int CString::CompareNoCase(const wchar_t* other) const {
    const wchar_t* a = m_str.c_str();
    const wchar_t* b = other ? other : L"";
    // ASCII, most of what is compared (models, keywords), without the locale's tables.
    const auto lower = [](wchar_t c) -> wint_t {
        if (c < 0x80) return static_cast<wint_t>(c >= L'A' && c <= L'Z' ? c + (L'a' - L'A') : c);
        return std::towlower(static_cast<wint_t>(c));
    };
    for (;; ++a, ++b) {
        const wint_t ca = lower(*a), cb = lower(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
}

std::size_t EncodeUtf8Char(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    // The replacement value lies below 0x10000, so it leaves through the three-byte branch.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        // Six bits go into each continuation byte: U+20AC gives E2 82 AC.
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

void ToUtf8(std::wstring_view text, std::string& out) {
    out.resize(4 * text.size());  // room for the longest form; the caller's buffer keeps its capacity
    std::size_t n = 0;
    for (const wchar_t wc : text) {
        // wchar_t may be signed; a negative value fails this test and, cast to char32_t, is
        // replaced by the encoder as past Unicode.
        if (wc >= 0 && wc < 0x80) out[n++] = static_cast<char>(wc);
        else n += EncodeUtf8Char(static_cast<char32_t>(wc), out.data() + n);
    }
    out.resize(n);
}

std::string ToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());  // most text is ASCII: a short one stays in the string itself
    char bytes[4];
    for (const wchar_t wc : text) {
        if (wc >= 0 && wc < 0x80) out += static_cast<char>(wc);
        else out.append(bytes, EncodeUtf8Char(static_cast<char32_t>(wc), bytes));
    }
    return out;
}

Utf8Char DecodeUtf8Char(const unsigned char* p, std::size_t n) {
    const unsigned char b = p[0];
    if (b < 0x80) return {b, 1};
    // The leading bits give the sequence length; 0 marks a continuation byte or a lead byte with
    // no valid form.
    const std::size_t len = (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    char32_t c = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    // The length is compared with n before any further byte is read, so a cut sequence does not
    // read past the input.
    bool ok = len != 0 && len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80) ok = false;
        else c = (c << 6) | (p[k] & 0x3F);
    }
    // Each length has a smallest value it may carry: C0 80 decodes to 0, which is below 0x80 and
    // therefore refused as overlong.
    if (ok && ((len == 2 && c < 0x80) || (len == 3 && c < 0x800) || (len == 4 && c < 0x10000) || c > 0x10FFFF ||
               (c >= 0xD800 && c <= 0xDFFF)))
        ok = false;
    return ok ? Utf8Char{c, len} : Utf8Char{b, 1};
}

bool IsUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Char c = DecodeUtf8Char(p + i, bytes.size() - i);
        // A valid character from 0x80 up takes at least two bytes, so length 1 with a high byte
        // can only be the decoder's fallback.
        if (c.length == 1 && p[i] >= 0x80) return false;
        i += c.length;
    }
    return true;
}

std::wstring FromUtf8(std::string_view bytes) {
    std::wstring out;
    // Each step consumes at least one byte and adds one character, so the byte count is enough
    // room.
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Char c = DecodeUtf8Char(p + i, bytes.size() - i);
        out += static_cast<wchar_t>(c.value);
        i += c.length;
    }
    return out;
}
