#include "link/Mode.h"

namespace zdz {

CString FormatModeCommand(sync_mode_enum_type mode) {
    CString command;
    command.Format(L"AT#PMODE=%d\r", static_cast<int>(mode));
    return command;
}

EPhoneStatus ClassifyModeAnswer(std::wstring_view answer) {
    // The reply carries no user text; "RROR" also finds an "ERROR" at the very start.
    const auto counts = [answer](std::wstring_view word) {
        const std::size_t at = answer.find(word, 1);
        return !answer.empty() && at != std::wstring_view::npos;
    };
    if (counts(L"MENU")) return PHONE_STATUS_MENU;
    if (counts(L"LOCK")) return PHONE_STATUS_LOCK;
    if (counts(L"RROR")) return PHONE_STATUS_ERROR;
    return PHONE_STATUS_OK;
}

}  // namespace zdz
