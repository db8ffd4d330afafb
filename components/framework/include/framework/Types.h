#pragma once
// The handful of system types the library's interfaces are written in.

#include <cstdint>

using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using BYTE = std::uint8_t;
using LONG = std::int32_t;
using HRESULT = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using BOOL = int;

struct HWND__;
using HWND = HWND__*;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
