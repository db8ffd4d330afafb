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

// The handset's error answer: a line that begins with "ERROR", "+CME ERROR" or "+CMS ERROR".
// A field that merely holds the word (a name, a message) is not one.
bool IsErrorAnswer(const wchar_t* response);

}  // namespace zdz
