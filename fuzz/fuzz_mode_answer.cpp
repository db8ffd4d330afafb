// The mode switch's answer, classified from arbitrary reply text.

#include "link/Mode.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring text = FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const EPhoneStatus status = zdz::ClassifyModeAnswer(text);
    if (status != PHONE_STATUS_LOCK && status != PHONE_STATUS_MENU && status != PHONE_STATUS_ERROR &&
        status != PHONE_STATUS_OK)
        __builtin_trap();
    // A word at the very start does not count: the answer with its first character dropped
    // may only lose the words found there, never gain one.
    if (status == PHONE_STATUS_OK && text.size() > 1 && text.find(L"MENU", 1) != std::wstring::npos) __builtin_trap();
    return 0;
}
