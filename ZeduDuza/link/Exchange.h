#pragma once
// One command, one reply: the exchange every handset operation goes through.

#include "framework/CString.h"

#include <memory>

namespace zdz {

// A reply buffer of CM_RESPONSE_CHARS wide characters, on the heap. Exchanges follow one
// another, so a reply's buffer, once dropped, serves the next reply of the thread instead of a
// fresh allocation of 320 KB for every command.
class Reply {
public:
    Reply();
    ~Reply();
    Reply(Reply&&) noexcept = default;
    Reply& operator=(Reply&&) noexcept = default;
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;

    wchar_t* Buffer() { return m_text.get(); }
    const wchar_t* Text() const { return m_text.get(); }
    // The handset refused: a line of the reply is an error answer.
    bool IsError() const;

private:
    std::unique_ptr<wchar_t[]> m_text;
};

// Sends the command with the fixed arguments of every exchange and returns the reply.
// Link failures pass through as CConMgrError.
Reply Exchange(const CString& command);
Reply Exchange(const wchar_t* command);

template <class... Args>
Reply ExchangeF(const wchar_t* format, const Args&... args) {
    CString command;
    command.Format(format, args...);
    return Exchange(command);
}

}  // namespace zdz
