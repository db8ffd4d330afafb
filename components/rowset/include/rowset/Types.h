/*
 * Defines the numeric vocabulary that bindings and cursor calls share; results carry success or
 * failure in their sign.
 */
#pragma once
// Column types, statuses and result codes of the table layer.

#include <zeduduza/framework/Types.h>

#include <cstdint>

enum DBTYPEENUM : std::uint16_t { DBTYPE_I4 = 3, DBTYPE_R8 = 5, DBTYPE_DATE = 7, DBTYPE_WSTR = 130 };
using DBTYPE = std::uint16_t;
using DBSTATUS = std::uint32_t;
using DBLENGTH = std::uint32_t;
using DBORDINAL = std::uint32_t;

constexpr DBSTATUS DBSTATUS_S_OK = 0;
constexpr DBSTATUS DBSTATUS_S_ISNULL = 3;

constexpr HRESULT DB_S_ENDOFROWSET = 0x00040EC6;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT DB_E_NOTABLE = static_cast<HRESULT>(0x80040E37u);
constexpr HRESULT DB_E_BADROWHANDLE = static_cast<HRESULT>(0x80040E04u);

// DB_S_ENDOFROWSET is positive and so counts as success: a loop over rows must compare with S_OK,
// or it would not stop at the end.
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }
