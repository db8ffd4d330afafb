#pragma once
// An entry's text as a report shows it, whatever the entry holds: a name or a text may carry
// line ends and terminal control sequences (ESC [ ...), which printed as they are would break
// the report's lines or drive the person's terminal.

#include "framework/CString.h"

#include <string>
#include <string_view>

namespace zdz {

// The text in UTF-8 on one line, each control character (U+0000 to U+001F, U+007F, U+0080 to
// U+009F) written as a JSON string writes it: \n, \r, \t, \b, \f, else \u001b and the like.
// Bytes that are not UTF-8 are taken as Latin-1, as FromUtf8 takes them.
std::string Printable(std::string_view utf8);
std::string Printable(const CString& text);

}  // namespace zdz
