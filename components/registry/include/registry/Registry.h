#pragma once
// A small in-process registry: keys with named values of raw bytes.
// Values last for the life of the process; a program may seed them at start.

#include <zeduduza/framework/Types.h>

struct HKEY__;
using HKEY = HKEY__*;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

// Opens the sub-key (path parts separated by '\'), creating it when absent.
LONG RegCreateKeyW(HKEY parent, const wchar_t* subKey, HKEY* result);
// Opens an existing sub-key.
LONG RegOpenKeyW(HKEY parent, const wchar_t* subKey, HKEY* result);
LONG RegCloseKey(HKEY key);
LONG RegSetValueExW(HKEY key, const wchar_t* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// size: in the area's size, out the value's size. A value longer than the area gives ERROR_MORE_DATA.
LONG RegQueryValueExW(HKEY key, const wchar_t* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
