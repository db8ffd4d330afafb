#pragma once
// The mode switch on the wire: the command and the classification of the handset's answer.

#include "record/Enums.h"
#include "framework/CString.h"

#include <string_view>

namespace zdz {

// "AT#PMODE=1\r" for SYNC_MODE_PC; any other mode travels as its number.
CString FormatModeCommand(sync_mode_enum_type mode);

// "\r\nOK\r\n" -> OK, "\r\nMENU\r\n" -> MENU, "\r\nLOCK\r\nOK\r\n" -> LOCK, "\r\n+CME ERROR: 3\r\n"
// -> ERROR. MENU wins over LOCK, LOCK over an error; a word counts from the second character
// on, so a reply that begins with "MENU" alone is OK (the empty reply too).
EPhoneStatus ClassifyModeAnswer(std::wstring_view answer);

}  // namespace zdz
