/*
 * Delivers messages by calling a handler directly on the sender's thread. An HWND here is a table
 * id cast to a pointer, so it must not be dereferenced. One mutex guards both the message names
 * and the windows.
 */
#include "framework/Window.h"

#include "framework/CString.h"

#include <map>
#include <mutex>
#include <string>

namespace {

struct WindowTable {
    std::mutex lock;
    std::map<std::wstring, UINT> messages;
    std::map<std::uintptr_t, framework::WindowHandler> windows;
    std::uintptr_t nextWindow = 0x1000;
};

WindowTable& Table() {
    static WindowTable table;
    return table;
}

}  // namespace

UINT RegisterWindowMessageW(const wchar_t* name) {
    if (!name || !*name) return 0;
    auto& t = Table();
    std::lock_guard guard(t.lock);
    // Window message names are matched without regard to case.
    CString key(name);
    key.MakeUpper();
    // The number comes from the count before insertion: the first name gets 0xC000, the second
    // 0xC001. A known name keeps its earlier number.
    auto [it, added] = t.messages.try_emplace(key.str(), static_cast<UINT>(0xC000 + t.messages.size()));
    return it->second;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The handler is copied so that it runs after the lock is released; it may then send, create
    // or destroy windows without deadlocking.
    framework::WindowHandler handler;
    {
        auto& t = Table();
        std::lock_guard guard(t.lock);
        const auto it = t.windows.find(reinterpret_cast<std::uintptr_t>(window));
        if (it == t.windows.end()) return 0;
        handler = it->second;
    }
    return handler ? handler(message, wParam, lParam) : 0;
}

namespace framework {

HWND CreateMessageWindow(WindowHandler handler) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    const std::uintptr_t id = t.nextWindow++;
    t.windows.emplace(id, std::move(handler));
    return reinterpret_cast<HWND>(id);
}

void DestroyMessageWindow(HWND window) {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    t.windows.erase(reinterpret_cast<std::uintptr_t>(window));
}

}  // namespace framework
