#pragma once
// Helpers every family uses to take a command apart.

#include <string>
#include <string_view>
#include <vector>

namespace emulator {

// The fields of a command's arguments, split at commas outside quotes, quotes removed:
//   0,3,3,0,0,0,"Zoë, A.",0301234  ->  0 | 3 | 3 | 0 | 0 | 0 | Zoë, A. | 0301234
// A quote inside a field therefore shifts every later field, as it does on the handset.
std::vector<std::string> SplitFields(std::string_view arguments);

// A decimal integer, the whole text; false for anything else (empty, a sign alone, trailing
// bytes, out of the range of +-1,000,000).
bool ToInt(std::string_view text, int& value);

// UTF-8 text cut to at most `limit` characters (a limit of 0 or less cuts nothing); never
// cuts inside a character.
std::string CutUtf8(const std::string& text, int limit);

// The arguments after `prefix` when the command starts with it.
bool TakePrefix(std::string_view command, std::string_view prefix, std::string_view& rest);

}  // namespace emulator
