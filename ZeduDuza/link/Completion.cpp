#include "link/Completion.h"

#include "conmgr/ErrorLine.h"

namespace zdz {

namespace {

template <class Char>
bool LineStart(std::basic_string_view<Char> text, std::basic_string_view<Char> word) {
    // A hit in mid-line is passed over and the search goes on one character later, so a later line
    // that does begin with word is still found.
    for (std::size_t pos = text.find(word); pos != text.npos; pos = text.find(word, pos + 1))
        if (pos == 0 || text[pos - 1] == Char('\r') || text[pos - 1] == Char('\n')) return true;
    return false;
}

}  // namespace

bool HasLineStarting(std::string_view text, std::string_view word) { return LineStart(text, word); }
bool HasLineStarting(std::wstring_view text, std::wstring_view word) { return LineStart(text, word); }

bool IsErrorAnswer(const wchar_t* response) {
    return response && conmgr::ErrorAnswerOf(std::wstring_view(response)) != conmgr::ErrorAnswer::None;
}

bool IsPlainError(const wchar_t* response) {
    return response && conmgr::ErrorAnswerOf(std::wstring_view(response)) == conmgr::ErrorAnswer::Plain;
}

bool IsOkAlone(const wchar_t* response) {
    if (!response) return false;
    // Asked of every reply: one pass, ending at the first characters of the first line that is
    // not an only "OK" (a record's long line is not read to its end).
    bool ok = false;
    for (const wchar_t* at = response; *at;) {
        if (*at == L'\r' || *at == L'\n') {
            ++at;
            continue;
        }
        if (ok || at[0] != L'O' || at[1] != L'K' || (at[2] && at[2] != L'\r' && at[2] != L'\n')) return false;
        ok = true;
        at += 2;
    }
    return ok;
}

const wchar_t* AnswerLine(const wchar_t* response, std::wstring_view header) {
    // An empty header would match at position 0 of any reply. The pointer returned lies inside
    // response and is good only as long as that buffer.
    if (!response || header.empty()) return nullptr;
    const std::wstring_view text(response);
    for (std::size_t pos = text.find(header); pos != text.npos; pos = text.find(header, pos + 1))
        if (pos == 0 || text[pos - 1] == L'\r' || text[pos - 1] == L'\n') return response + pos;
    return nullptr;
}

int CheckTextEnd(const unsigned char* received, std::size_t count, int& flag1) {
    const std::string_view text(reinterpret_cast<const char*>(received), count);
    const auto endsWith = [&text](std::string_view tail) { return text.ends_with(tail); };
    int result = 1;
    if (endsWith("OK\r\n")) result = 0;
    // The length is given because a view made from the bare literal would stop at the NUL.
    if (endsWith(std::string_view("OK\r\n\0", 5))) result = 0;
    if (endsWith("MENU\r\n")) result = 0;
    if (endsWith("OK\r\n\r\n")) result = 0;
    if (endsWith("##>\r\n")) result = 0;
    if (endsWith("#OK#\r\n")) {
        result = 0;
        flag1 = 1;
    }
    // An error answer with a code waits for its line end; a plain ERROR ends the reply at once.
    const bool coded = HasLineStarting(text, "+CME ERROR") || HasLineStarting(text, "+CMS ERROR");
    if (coded) {
        if (endsWith("\r\n")) result = 0;
    } else if (HasLineStarting(text, "ERROR")) {
        result = 0;
    }
    if (text.find("QCDMG") != text.npos) result = 0;
    return result;
}

}  // namespace zdz
