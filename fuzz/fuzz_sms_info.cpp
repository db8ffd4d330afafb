// The message-memory answer over arbitrary replies.

#include "messages/SmsWire.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::wstring reply;
    for (std::size_t i = 0; i < size; ++i) reply += static_cast<wchar_t>(data[i] < 0x80 ? data[i] : 0x100 + data[i]);
    constexpr int kUnset = -99;
    SSmsInfo info{{kUnset, kUnset, kUnset, kUnset, kUnset, kUnset}};
    const zdz::ReadOutcome outcome = zdz::sms::ParseInfo(reply.c_str(), info);
    // Slots 1, 3 and 5 are never written; a refusal writes none; an answer read whole has counts.
    for (const int slot : {1, 3, 5})
        if (info.nSlot[slot] != kUnset) __builtin_trap();
    if (outcome == zdz::ReadOutcome::Refused)
        for (const int slot : {0, 2, 4})
            if (info.nSlot[slot] != kUnset) __builtin_trap();
    if (outcome == zdz::ReadOutcome::Entry)
        for (const int slot : {0, 2, 4})
            if (info.nSlot[slot] < 0) __builtin_trap();
    return 0;
}
