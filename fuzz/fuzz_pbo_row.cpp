// The phonebook table reader over arbitrary row texts, with the limit check and the index tables.

#include "app/BaseApp.h"
#include "phonebook/PboItem.h"
#include "db/Binding.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

CBaseApp& App() {
    static CBaseApp* app = [] {
        // mkdtemp overwrites the X's in place, so the path needs a writable array. The variable is
        // set before the application object exists, so what it opens goes to this directory.
        static char dir[] = "/tmp/zdz-fuzz-XXXXXX";
        ::setenv("ZEDUDUZA_DATA", ::mkdtemp(dir), 1);
        CurrentPhone().SetPhone(L"TX-310 NORTH_ALPHA", L"fuzz");
        static CBaseApp a;
        a.InitIndexArray(SPboInfo{20, 0, 0, 0, 0, 0, 0}, SPboInfo{10, 0, 0, 0, 0, 0, 0});
        a.SaveRestrictPbo(SPboInfo{20, 0, 8, 10, 6, 20, 12}, SPboInfo{10, 0, 5, 0, 4, 0, 0});
        return &a;
    }();
    return *app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    CBaseApp& app = App();
    PimMdb::CPhonebook table;
    // Little-endian: bytes 05 01 00 00 give 261, and a fourth byte of 0x80 or more gives a
    // negative id.
    table.m_EntryId = static_cast<std::int32_t>(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24);
    // The application object outlives each input, so both members are set anew every time. Target
    // and database come from separate bits: 0x08 pairs TARGET_ME with EDB_SM.
    app.m_eTarget = (data[4] & 1) ? TARGET_SM : TARGET_ME;
    app.m_eOperation = (data[4] & 2) ? OP_WRITE : OP_LOAD;
    // The rest: the row's texts, separated by 0x00 bytes, in column order from Name on.
    std::wstring texts[8];
    std::size_t field = 0;
    // Adjacent zero bytes leave a text empty, and bytes after the eighth text are ignored.
    for (std::size_t i = 5; i < size && field < 8; ++i) {
        if (data[i] == 0) { ++field; continue; }
        texts[field] += static_cast<wchar_t>(data[i]);
    }
    zdz::SetText(table.m_Name, table.m_length[2], table.m_status[2], texts[0]);
    zdz::SetText(table.m_Number1, table.m_length[4], table.m_status[4], texts[1]);
    zdz::SetText(table.m_Number2, table.m_length[5], table.m_status[5], texts[2]);
    // Indexes follow column order, not the member names: Number5 is at 7, Number4 at 8.
    zdz::SetText(table.m_Number5, table.m_length[7], table.m_status[7], texts[3]);
    zdz::SetText(table.m_Number4, table.m_length[8], table.m_status[8], texts[4]);
    zdz::SetText(table.m_Emails, table.m_length[10], table.m_status[10], texts[5]);
    zdz::SetText(table.m_Url, table.m_length[11], table.m_status[11], texts[6]);
    zdz::SetText(table.m_Note, table.m_length[12], table.m_status[12], texts[7]);
    if (data[4] & 4) table.m_status[6] = DBSTATUS_S_ISNULL;
    CPboItem item;
    app.ReadPboFromDB(table, item, (data[4] & 8) ? EDB_SM : EDB_ME, (data[4] & 16) != 0);
    // The input can put 0x0D into the last text, so the reader has to take it out.
    if (item.m_strNote.Find(L'\r') >= 0) __builtin_trap();
    return 0;
}
