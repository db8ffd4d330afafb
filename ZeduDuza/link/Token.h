#pragma once
// Cutting handset replies into fields, and the decimal conversion every field goes through.

#include "framework/CString.h"

#include <cstdint>

namespace zdz {

// The characters before the first occurrence of the whole delimiter go to token; returns
// where the rest begins, or null (token empty) when text is null or lacks the delimiter.
const wchar_t* GetToken(const wchar_t* text, const wchar_t* delimiter, CString& token);
// Same cut; the token's decimal value is stored only when the delimiter was found.
const wchar_t* GetToken(const wchar_t* text, const wchar_t* delimiter, int* value);
// The unsigned form stores the signed 32-bit value as its bits (-1 gives 0xFFFFFFFF).
const wchar_t* GetToken(const wchar_t* text, const wchar_t* delimiter, std::uint32_t* value);

// Leading white space, an optional sign, digits up to the first non-digit; 0 without digits.
// Values past the range of int clamp to its ends.
int ParseDecimal(const wchar_t* text);

}  // namespace zdz
