// The message table reader over arbitrary row texts and key words.

#include "app/BaseApp.h"
#include "messages/SmsItem.h"
#include "db/Binding.h"

#include <cstdint>
#include <string>

// Bytes 0 to 7 become the key and attribute words, lowest byte first, byte 8 is a mask of null
// columns, and the rest fills up to three texts. Inputs under nine bytes lack that header and are
// passed over.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9) return 0;
    static CBaseApp app;
    MsgMdb::CSms table;
    // The top byte is widened to unsigned before the shift, because 0x80 << 24 does not fit a
    // signed int.
    table.m_SmsKey = static_cast<std::int32_t>(data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24);
    table.m_SmsAttr = static_cast<std::int32_t>(data[4] | data[5] << 8 | data[6] << 16 | static_cast<std::uint32_t>(data[7]) << 24);
    // The rest: callback, destinations and text, separated by 0x00 bytes.
    std::wstring texts[3];
    std::size_t field = 0;
    for (std::size_t i = 9; i < size && field < 3; ++i) {
        if (data[i] == 0) { ++field; continue; }
        texts[field] += static_cast<wchar_t>(data[i] < 0x80 ? data[i] : 0x100 + data[i]);
    }
    zdz::SetText(table.m_SmsCallback, table.m_length[2], table.m_status[2], texts[0]);
    zdz::SetText(table.m_SmsRecipients, table.m_length[3], table.m_status[3], texts[1]);
    zdz::SetText(table.m_SmsText, table.m_length[6], table.m_status[6], texts[2]);
    // The mask comes after the SetText calls, which write the status of their columns and would
    // undo a null set earlier.
    for (int c = 0; c < 7; ++c)
        if (data[8] & (1 << c)) table.m_status[c] = DBSTATUS_S_ISNULL;
    CSmsItem item;
    app.ReadSmsFromDB(table, item);
    if (item.m_dwKey != static_cast<std::uint32_t>(table.m_SmsKey)) __builtin_trap();
    if (item.m_strText.Find(L'\r') >= 0) __builtin_trap();
    if (item.m_nExtra < 0 || item.m_nExtra > 0xFFFF) __builtin_trap();
    int listed = 0;
    for (const CString& slot : item.m_strRecipient) listed += slot.GetLength();
    if (listed > 255) __builtin_trap();
    return 0;
}
