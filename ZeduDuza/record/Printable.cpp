#include "record/Printable.h"

namespace zdz {

namespace {

bool IsControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string Printable(const CString& text) {
    const std::wstring& s = text.str();
    std::wstring out;
    out.reserve(s.size());
    for (const wchar_t c : s) {
        if (!IsControl(c)) {
            out += c;
            continue;
        }
        switch (c) {
        case L'\n': out += L"\\n"; break;
        case L'\r': out += L"\\r"; break;
        case L'\t': out += L"\\t"; break;
        case L'\b': out += L"\\b"; break;
        case L'\f': out += L"\\f"; break;
        default: {
            static constexpr wchar_t kHex[] = L"0123456789abcdef";
            const auto code = static_cast<unsigned>(c);
            out += L"\\u00";
            out += kHex[code >> 4];
            out += kHex[code & 0xF];
        }
        }
    }
    return ToUtf8(out);
}

std::string Printable(std::string_view utf8) { return Printable(CString(FromUtf8(utf8))); }

}  // namespace zdz
