#pragma once
// Registered window messages and synchronous delivery to windows this program owns.

#include <zeduduza/framework/Types.h>

#include <functional>

// The same name always gives the same id (0xC000 and up).
UINT RegisterWindowMessageW(const wchar_t* name);

// Calls the window's handler and returns its answer; 0 for a window nobody owns.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

namespace framework {

using WindowHandler = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

// A window is a handle and a handler; the handle can be given to others as a number.
HWND CreateMessageWindow(WindowHandler handler);
void DestroyMessageWindow(HWND window);

// Owns a message window for its lifetime.
class MessageWindow {
public:
    explicit MessageWindow(WindowHandler handler) : m_hWnd(CreateMessageWindow(std::move(handler))) {}
    ~MessageWindow() { DestroyMessageWindow(m_hWnd); }
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;
    HWND GetSafeHwnd() const { return m_hWnd; }

private:
    HWND m_hWnd;
};

}  // namespace framework
