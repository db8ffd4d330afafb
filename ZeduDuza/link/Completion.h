#pragma once
// When a handset reply is complete.

#include <cstddef>
#include <string_view>

namespace zdz {

// AT text: 0 when the bytes end a reply, 1 to await more; a "#OK#" ending sets flag1 to 1.
int CheckTextEnd(const unsigned char* received, std::size_t count, int& flag1);

// True when a line of the text begins with word: at the very start, or right after CR or LF.
bool HasLineStarting(std::string_view text, std::string_view word);
bool HasLineStarting(std::wstring_view text, std::wstring_view word);

// The handset's error answer: a line that is "ERROR", or begins with "+CME ERROR" or "+CMS ERROR"
// (conmgr::ErrorLine). A field that merely holds the word (a name, a message) is not one.
bool IsErrorAnswer(const wchar_t* response);
// A plain "ERROR" line and no coded error: what some handsets answer for an empty slot.
bool IsPlainError(const wchar_t* response);
// "\r\nOK\r\n": every line empty but one, which is "OK".
bool IsOkAlone(const wchar_t* response);
// The line of the reply that begins with header ("#PBOKR:"), at the very start or after CR
// or LF; null when no line does.
const wchar_t* AnswerLine(const wchar_t* response, std::wstring_view header);

}  // namespace zdz
