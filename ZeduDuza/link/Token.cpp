#include "link/Token.h"

#include <climits>
#include <cwchar>
#include <cwctype>

namespace zdz {

const wchar_t* GetToken(const wchar_t* text, const wchar_t* delimiter, CString& token) {
    token.Empty();
    if (!text || !delimiter) return nullptr;
    // Most delimiters are one character (","): looked for as such, the cheaper search.
    const bool single = delimiter[0] && !delimiter[1];
    const wchar_t* hit = single ? std::wcschr(text, delimiter[0]) : std::wcsstr(text, delimiter);
    if (!hit) return nullptr;
    token = CString(text, static_cast<int>(hit - text));
    return hit + (single ? 1 : std::wcslen(delimiter));
}

const wchar_t* GetToken(const wchar_t* text, const wchar_t* delimiter, int* value) {
    CString token;
    const wchar_t* rest = GetToken(text, delimiter, token);
    if (rest && value) *value = ParseDecimal(token);
    return rest;
}

const wchar_t* GetToken(const wchar_t* text, const wchar_t* delimiter, std::uint32_t* value) {
    int number = 0;
    const wchar_t* rest = GetToken(text, delimiter, &number);
    if (rest && value) *value = static_cast<std::uint32_t>(number);  // the signed value, as stored bits
    return rest;
}

int ParseDecimal(const wchar_t* text) {
    if (!text) return 0;
    while (*text && std::iswspace(static_cast<wint_t>(*text))) ++text;
    bool negative = false;
    if (*text == L'+' || *text == L'-') negative = *text++ == L'-';
    long long value = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        value = value * 10 + (*text - L'0');
        // Clamping at 2147483648 on each digit keeps the sum from overflowing however long the
        // digits run, and still lets the negative branch return -2147483648 exactly.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) return static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

}  // namespace zdz
