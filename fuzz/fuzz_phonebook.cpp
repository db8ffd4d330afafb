// The phonebook read parser over arbitrary replies: both record variants and the SIM.

#include "app/BaseApp.h"
#include "phonebook/PboItem.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static CBaseApp app;
    std::wstring reply;
    for (std::size_t i = 1; i < size; ++i) reply += static_cast<wchar_t>(data[i] < 0x80 ? data[i] : 0x100 + data[i]);
    static const wchar_t* const kModels[] = {L"TX-100", L"TX-310 NORTH_ALPHA"};
    CurrentPhone().SetPhone(kModels[data[0] & 1], L"fuzz");
    app.m_eTarget = (data[0] & 2) ? TARGET_SM : TARGET_ME;
    CPboItem item;
    const int result = app.ParsePhonebook(item, reply.c_str());
    if (result != 0 && result != 1) __builtin_trap();
    // The result and the outcome beside it agree, and a refusal never reads as a contact.
    if ((result == 1) != (app.m_eLastRead == zdz::ReadOutcome::Entry)) __builtin_trap();
    return 0;
}
