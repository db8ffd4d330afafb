/*
 * Keeps keys in a flat map from full upper-cased path to named values, with no tree of parents and
 * children. Opening a key hands out a new numeric handle that maps to its path; setting and
 * querying turn the handle back into the path first. All of it is guarded by one mutex, and
 * nothing is written to disk.
 */
#include "registry/Registry.h"

#include <cstring>
#include <cwctype>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Value {
    DWORD type = REG_BINARY;
    std::vector<BYTE> bytes;
};

struct Store {
    std::mutex lock;
    std::map<std::wstring, std::map<std::wstring, Value>> keys;  // full path, upper-cased
    std::map<std::uintptr_t, std::wstring> handles;
    std::uintptr_t next = 0x100;
};

Store& TheStore() {
    static Store store;
    return store;
}

std::wstring Upper(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return s;
}

// The path of a handle, or false for a handle nobody opened.
bool PathOf(Store& s, HKEY key, std::wstring& path) {
    // The root is a fixed constant that needs no opening, so it is answered before the handle
    // table is searched.
    if (key == HKEY_CURRENT_USER) { path = L"HKCU"; return true; }
    const auto it = s.handles.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == s.handles.end()) return false;
    path = it->second;
    return true;
}

LONG Open(HKEY parent, const wchar_t* subKey, HKEY* result, bool create) {
    if (!result) return ERROR_INVALID_HANDLE;
    auto& s = TheStore();
    std::lock_guard guard(s.lock);
    std::wstring path;
    if (!PathOf(s, parent, path)) return ERROR_INVALID_HANDLE;
    // With HKCU as parent, "Software\App" becomes "HKCU\SOFTWARE\APP". A null or empty sub-key
    // gives another handle to the parent itself.
    if (subKey && *subKey) path += L"\\" + Upper(subKey);
    if (!s.keys.contains(path)) {
        if (!create) return ERROR_FILE_NOT_FOUND;
        s.keys[path];
    }
    // Two opens of one key get different ids, so closing one handle leaves the other usable.
    const std::uintptr_t id = s.next++;
    s.handles.emplace(id, path);
    *result = reinterpret_cast<HKEY>(id);
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegCreateKeyW(HKEY parent, const wchar_t* subKey, HKEY* result) { return Open(parent, subKey, result, true); }
LONG RegOpenKeyW(HKEY parent, const wchar_t* subKey, HKEY* result) { return Open(parent, subKey, result, false); }

LONG RegCloseKey(HKEY key) {
    auto& s = TheStore();
    std::lock_guard guard(s.lock);
    return s.handles.erase(reinterpret_cast<std::uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegSetValueExW(HKEY key, const wchar_t* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    auto& s = TheStore();
    std::lock_guard guard(s.lock);
    std::wstring path;
    if (!PathOf(s, key, path)) return ERROR_INVALID_HANDLE;
    // Null data stores an empty value whatever size says.
    Value v{type, std::vector<BYTE>(data, data + (data ? size : 0))};
    s.keys[path][Upper(name ? name : L"")] = std::move(v);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, const wchar_t* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    auto& s = TheStore();
    std::lock_guard guard(s.lock);
    std::wstring path;
    if (!PathOf(s, key, path)) return ERROR_INVALID_HANDLE;
    const auto k = s.keys.find(path);
    if (k == s.keys.end()) return ERROR_FILE_NOT_FOUND;
    const auto v = k->second.find(Upper(name ? name : L""));
    if (v == k->second.end()) return ERROR_FILE_NOT_FOUND;
    if (type) *type = v->second.type;
    const auto need = static_cast<DWORD>(v->second.bytes.size());
    // Without a size the call can still test that a value exists or fetch its type, but it cannot
    // fill a buffer.
    if (!size) return data ? ERROR_INVALID_HANDLE : ERROR_SUCCESS;
    // A 4-byte value read into a 2-byte area copies nothing, sets size to 4 and gives
    // ERROR_MORE_DATA.
    if (data && *size < need) { *size = need; return ERROR_MORE_DATA; }
    if (data && need) std::memcpy(data, v->second.bytes.data(), need);
    *size = need;
    return ERROR_SUCCESS;
}
