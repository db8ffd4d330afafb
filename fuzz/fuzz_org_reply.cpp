// Every organiser reader over arbitrary replies, each layout; what a reader made is then
// formatted for writing, and a command never carries a carriage return before its end.

#include "organiser/OrgWire.h"
#include "res/Strings.h"

#include <cstdint>
#include <string>

namespace {

const CString kCreated = L"20070301T120000";

void CheckCommand(const std::optional<CString>& command) {
    if (!command) return;
    const int cr = command->Find(L'\r');
    if (cr != command->GetLength() - 1) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    using namespace zdz::org;
    static const CategoryTexts kTexts[2] = {zdz::res::CategoryTexts(0x0409), zdz::res::CategoryTexts(1081)};
    std::wstring reply;
    for (std::size_t i = 1; i < size; ++i) reply += static_cast<wchar_t>(data[i] < 0x80 ? data[i] : 0x100 + data[i]);
    const CategoryTexts& texts = kTexts[(data[0] >> 3) & 1];
    COrgItem item;
    item.m_ID = COrgItem::MakeKey(0x1234, ORG_SCHEDULE, 0x56);
    item.m_strText = L"before";
    const COrgItem before = item;
    bool parsed = false;
    switch (data[0] & 7) {
    case 0: parsed = ParseSchedule(reply.c_str(), texts, (data[0] & 0x10) != 0, item); break;
    case 1: parsed = ParseScheduleLong(reply.c_str(), item); break;
    case 2: parsed = ParseCountdown(reply.c_str(), false, item); break;
    case 3: parsed = ParseCountdown(reply.c_str(), true, item); break;
    case 4: parsed = ParseTask(reply.c_str(), item); break;
    case 5: parsed = ParseMemo(reply.c_str(), item); break;
    default: {
        const SlotCounts counts = ParseOrgInfo(reply.c_str());
        for (const int n : {counts.schedule, counts.countdown, counts.task})
            if (n < 0 || n > 0x10000) __builtin_trap();
        return 0;
    }
    }
    // A reply a reader could not take leaves the record as it was.
    if (!parsed && (item.m_ID != before.m_ID || !(item.m_strText == before.m_strText))) __builtin_trap();
    // The slot number replaces the low 16 bits alone; only the long-record schedule sets the class.
    if ((item.m_ID >> 24) != 0x56) __builtin_trap();
    if ((data[0] & 7) != 1 && item.Class() != ORG_SCHEDULE) __builtin_trap();
    const bool longRecord = (data[0] & 0x20) != 0;
    CheckCommand(FormatScheduleWrite(item, longRecord, kCreated, texts));
    CheckCommand(FormatCountdownWrite(item, longRecord, kCreated));
    CheckCommand(FormatTaskWrite(item, kCreated));
    CheckCommand(FormatMemoWrite(item, kCreated));
    return 0;
}
