// Start-up of the message agent: the mirror after a failed mode switch.

#include "app/BaseApp.h"
#include "messages/SmsItem.h"
#include "support/Handset.h"

#include <gtest/gtest.h>

using testing_support::HandsetFixture;
using testing_support::ScopedEnv;

// Both operations get their own phone and a mirror seeded with two messages, then start the agent
// against a handset in MENU mode. InitInstance returns 0 in both cases, so the row count is what
// tells them apart: 0 after LOAD, 2 after WRITE.
TEST(SmsStartup, LoadWithAFailedSwitchEmptiesTheMirrorAndWriteDoesNot) {
    for (const wchar_t* op : {L"/OP:LOAD /MEM:ME", L"/OP:WRITE /MEM:ME"}) {
        emulator::Handset h = testing_support::SampleHandset(false);
        h.pmode = "MENU";
        HandsetFixture phone(h);
        {
            ScopedEnv model("ZEDUDUZA_MODEL", "TX-100"), serial("ZEDUDUZA_SERIAL", "350000000000001");
            CurrentPhone().Reset();
            MsgMdb::CSms mirror;
            ASSERT_EQ(mirror.OpenPhone(L"TX-100", L"350000000000001"), S_OK);
            // The low 16 bits are the index and the next four the class. The storage bits are
            // zero, which is STORAGE_ME, so the count below finds both rows.
            for (const std::int32_t key : {0x00010000, 0x00020001}) {
                mirror.FreeRecordMemory();
                mirror.m_SmsKey = key;
                ASSERT_EQ(mirror.Insert(), S_OK);
            }
        }
        CurrentPhone().Reset();
        CBaseApp a;
        a.m_eEditorType = EDITOR_MESSAGE;
        a.m_strCmdLine = op;
        EXPECT_EQ(a.InitInstance(), 0);
        const bool load = CString(op).Find(L"LOAD") >= 0;
        EXPECT_EQ(a.GetSMSCountFromDB(a.m_PhoneSms, MSGCLASS_ANY, STORAGE_ME), load ? 0 : 2) << op;
        a.ExitInstance();
    }
}
