// The organiser table reader over arbitrary row contents, column 13 above all, for both
// handset families; what it reads goes back into a row through the writer's packing.

#include "app/BaseApp.h"
#include "organiser/OrgItem.h"
#include "db/Binding.h"

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Model byte, key (4), alarm (4), repeat (4), task parameters (4), start, end, tag, repeat end (8 each).
    constexpr std::size_t kHead = 1 + 4 * 4 + 4 * 8;
    if (size < kHead) return 0;
    static CBaseApp app;
    static const wchar_t* const kModels[] = {L"TX-100", L"TX-310 NORTH_ALPHA", L"qx-r204", L"TX-360 OPEN_BETA"};
    CurrentPhone().SetPhone(kModels[data[0] & 3], L"fuzz");
    PimMdb::COrganiser table;
    const std::uint8_t* p = data + 1;
    const auto i32 = [&p] {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    };
    const auto f64 = [&p] {
        double v;
        std::memcpy(&v, p, 8);
        p += 8;
        return v;
    };
    table.m_OrgKey = i32();
    table.m_OrgAlarm = i32();
    table.m_OrgRepeat = i32();
    table.m_OrgTaskParams = i32();
    table.m_OrgStart = f64();
    table.m_OrgEnd = f64();
    table.m_OrgTag = f64();
    table.m_OrgRepeatEnd = f64();
    // The rest: the texts of columns 13, 3, 4 and 5, separated by 0x00 bytes.
    std::wstring texts[4];
    std::size_t field = 0;
    for (std::size_t i = kHead; i < size && field < 4; ++i) {
        if (data[i] == 0) { ++field; continue; }
        texts[field] += static_cast<wchar_t>(data[i] < 0x80 ? data[i] : 0x100 + data[i]);
    }
    zdz::SetText(table.m_OrgExtra, table.m_length[12], table.m_status[12], texts[0]);
    zdz::SetText(table.m_OrgCategory, table.m_length[2], table.m_status[2], texts[1]);
    zdz::SetText(table.m_OrgText, table.m_length[3], table.m_status[3], texts[2]);
    zdz::SetText(table.m_OrgText2, table.m_length[4], table.m_status[4], texts[3]);
    if (data[0] & 4) table.m_status[12] = DBSTATUS_S_ISNULL;
    COrgItem item;
    app.ReadOrgFromDB(table, item);
    if (item.m_strCategory.Find(L'\r') >= 0 || item.m_strText.Find(L'\r') >= 0) __builtin_trap();
    if (item.m_strContact.Find(L';') >= 0) __builtin_trap();
    if (item.Class() == ORG_TASK && (item.m_nTaskParam < 0 || item.m_nTaskParam > 0xFFFF)) __builtin_trap();
    // Back into the row buffer (the table is not open, so nothing is stored), and read again.
    app.WriteOrgToDB(item, table);
    if (table.m_OrgExtra[255] != L'\0' && std::wcslen(table.m_OrgExtra) > 255) __builtin_trap();
    COrgItem again;
    app.ReadOrgFromDB(table, again);
    if (again.m_ID != item.m_ID) __builtin_trap();
    return 0;
}
