#pragma once
// A handset's error answer: the one test of it, for the library's replies and the
// identification's alike.

#include <string_view>

namespace conmgr {

enum class ErrorAnswer { None, Plain, Coded };

namespace detail {

template <class Char>
bool Begins(std::basic_string_view<Char> line, std::string_view word) {
    if (line.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (line[i] != static_cast<Char>(word[i])) return false;
    return true;
}

}  // namespace detail

// One line of a reply, without its line end: "ERROR" alone is the plain error answer, a line
// that begins "+CME ERROR" or "+CMS ERROR" one with a code. A line that merely begins with the
// word (a model named "ERROR-FREE 2", a message's text) is none.
template <class Char>
ErrorAnswer ErrorLine(std::basic_string_view<Char> line) {
    if (detail::Begins(line, "+CME ERROR") || detail::Begins(line, "+CMS ERROR")) return ErrorAnswer::Coded;
    if (line.size() == 5 && detail::Begins(line, "ERROR")) return ErrorAnswer::Plain;
    return ErrorAnswer::None;
}

// The error answer of a reply's text, its lines split at CR or LF: Coded when a line is coded,
// else Plain when a line is plain, else None.
template <class Char>
ErrorAnswer ErrorAnswerOf(std::basic_string_view<Char> text) {
    ErrorAnswer found = ErrorAnswer::None;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at;
        while (end < text.size() && text[end] != Char('\r') && text[end] != Char('\n')) ++end;
        const ErrorAnswer line = ErrorLine(text.substr(at, end - at));
        if (line == ErrorAnswer::Coded) return line;
        if (line == ErrorAnswer::Plain) found = line;
        at = end + 1;
    }
    return found;
}

}  // namespace conmgr
