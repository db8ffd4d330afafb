#pragma once
// What a telephone number may hold to go into a command unquoted, for every family: the
// characters of a dial string (digits, +, * and #, P and W for a pause and a wait) and the
// blanks, dashes, brackets and dots that people write between them. Anything else could end
// the field or the command (a comma, a quote, a line end) or start another (a semicolon).

#include "framework/CString.h"

#include <string_view>

namespace zdz {

inline constexpr const char* kDiallingCharacters = "digits, +, *, #, P, W, blanks, dashes, brackets and dots";

inline bool IsDiallingNumber(std::wstring_view number) {
    return number.find_first_not_of(L"0123456789+*#PpWw -().") == std::wstring_view::npos;
}

inline bool IsDiallingNumber(const CString& number) { return IsDiallingNumber(std::wstring_view(number.str())); }

}  // namespace zdz
