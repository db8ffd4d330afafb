#pragma once
// The binding convention every operation follows when it fills a row: status OK, the length
// in bytes (two per character of text), texts cut to the field's capacity less one character.

#include "framework/CString.h"
#include "rowset/Types.h"

#include <cstdint>
#include <algorithm>
#include <cwchar>

namespace zdz {

template <std::size_t N>
void SetText(wchar_t (&field)[N], DBLENGTH& length, DBSTATUS& status, const CString& text) {
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(text.GetLength()), N - 1);
    std::wmemcpy(field, text.GetString(), n);
    field[n] = L'\0';
    length = static_cast<DBLENGTH>(2 * n);
    status = DBSTATUS_S_OK;
}

inline void SetInt(std::int32_t& field, DBLENGTH& length, DBSTATUS& status, std::int32_t value) {
    field = value;
    length = 4;
    status = DBSTATUS_S_OK;
}

inline void SetDouble(double& field, DBLENGTH& length, DBSTATUS& status, double value) {
    field = value;
    length = 8;
    status = DBSTATUS_S_OK;
}

// A bound text as a string; a field that is not OK reads as empty.
template <std::size_t N>
CString GetText(const wchar_t (&field)[N], DBSTATUS status) {
    if (status != DBSTATUS_S_OK) return {};
    return CString(field, static_cast<int>(std::find(field, field + N, L'\0') - field));
}

}  // namespace zdz
