// The message read parser over arbitrary replies, in the layout of each box and of none.

#include "app/BaseApp.h"
#include "messages/SmsItem.h"
#include "messages/SmsWire.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static CBaseApp app;
    std::wstring reply;
    for (std::size_t i = 1; i < size; ++i) reply += static_cast<wchar_t>(data[i] < 0x80 ? data[i] : 0x100 + data[i]);
    CSmsItem item;
    item.m_dwKey = static_cast<std::uint32_t>(data[0] & 0x0F) << 16 | 0xABC00007u;
    item.m_strText = L"before";
    const CSmsItem before = item;
    const int result = app.ParseSMS(item, reply.c_str());
    const zdz::ReadOutcome outcome = app.m_eLastRead;
    if (result != (outcome == zdz::ReadOutcome::Entry ? 1 : 0)) __builtin_trap();
    // The key never changes, and a refusal or a reply without a comma leaves the record as it was.
    if (item.m_dwKey != before.m_dwKey) __builtin_trap();
    if ((outcome == zdz::ReadOutcome::Refused || outcome == zdz::ReadOutcome::Empty) && item.m_strText != before.m_strText)
        __builtin_trap();
    // A text read from the reply never reaches past it.
    if (outcome == zdz::ReadOutcome::Entry && item.m_strText.GetLength() > static_cast<int>(reply.size())) __builtin_trap();
    return 0;
}
