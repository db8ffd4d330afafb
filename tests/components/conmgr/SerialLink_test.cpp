#include "app/BaseApp.h"
#include "conmgr/Transport.h"
#include "link/Exchange.h"
#include "link/Frame.h"
#include "support/Handset.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using testing_support::HandsetFixture;
using testing_support::ScopedEnv;

namespace {

emulator::Handset WithNote(std::string note) {
    emulator::Handset h = testing_support::SampleHandset(false);
    emulator::Phonebook(h).me.contacts[1].note = std::move(note);
    return h;
}

}  // namespace

TEST(SerialLink, RepliesSplitAtEveryByteComplete) {
    emulator::Faults f;
    f.chunkBytes = 1;
    HandsetFixture phone(testing_support::SampleHandset(false), f);
    phone.Connect();
    const zdz::Reply reply = zdz::Exchange(L"AT#PBOKR=1\r");
    EXPECT_TRUE(std::wstring(reply.Text()).starts_with(L"\r\n#PBOKR: 1,1,0,0,\"Zoë Adler\""));
    EXPECT_TRUE(std::wstring(reply.Text()).ends_with(L"\r\nOK\r\n"));
    CBaseApp app;
    EXPECT_EQ(app.ModeChange(SYNC_MODE_PC), PHONE_STATUS_OK);
}

TEST(SerialLink, AReplyLongerThanTheBufferIsCutAtIt) {
    HandsetFixture phone(WithNote(std::string(100000, 'n')));
    phone.Connect();
    const zdz::Reply reply = zdz::Exchange(L"AT#PBOKR=1\r");
    const std::wstring text(reply.Text());
    EXPECT_EQ(text.size(), CM_RESPONSE_CHARS - 1);
    // The link is clean for the next command.
    CBaseApp app;
    EXPECT_EQ(app.ModeChange(SYNC_MODE_PC), PHONE_STATUS_OK);
}

TEST(SerialLink, BytesThatAreNotUtf8AreKept) {
    emulator::Faults f;
    f.garbage = std::string("\x01\xFF\xFE", 3);
    HandsetFixture phone(WithNote("caf\xE9"), f);  // a Latin-1 byte in the note
    phone.Connect();
    const zdz::Reply reply = zdz::Exchange(L"AT#PBOKR=1\r");
    const std::wstring text(reply.Text());
    EXPECT_TRUE(text.starts_with(L"\x01\xFF\xFE\r\n#PBOKR:"));
    EXPECT_NE(text.find(L"caf\u00E9"), std::wstring::npos);
    CBaseApp app;
    app.m_eTarget = TARGET_ME;
    CPboItem item;
    EXPECT_EQ(app.ParsePhonebook(item, reply.Text()), 1);
    EXPECT_EQ(item.m_strName, L"Zoë Adler");
}

TEST(SerialLink, ALateReplyNeverAnswersTheNextCommand) {
    emulator::Faults slow;
    slow.delayMs = 600;
    HandsetFixture phone(testing_support::SampleHandset(false));
    phone.Connect();
    ScopedEnv quick("ZEDUDUZA_TIMEOUT_MS", "200");
    phone.server().SetFaults(slow);
    try {
        zdz::Exchange(L"AT+CGMM\r");
        FAIL() << "no timeout";
    } catch (const CConMgrError& e) {
        EXPECT_EQ(e.m_dwErrCode, CM_ERR_TIMEOUT);
        EXPECT_NE(std::wstring(e.m_szErrDesc).find(L"200 ms"), std::wstring::npos);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // the late reply arrives meanwhile
    phone.server().SetFaults({});
    const zdz::Reply reply = zdz::Exchange(L"AT+CGSN\r");
    EXPECT_STREQ(reply.Text(), L"\r\n350000000000001\r\n\r\nOK\r\n");
}

TEST(SerialLink, HangUpInTheMiddleOfAReply) {
    emulator::Faults f;
    f.hangUpMidReply = 6;  // echo off, four commands, then this one
    HandsetFixture phone(testing_support::SampleHandset(false), f);
    phone.Connect();  // command 1: ATE0
    for (int i = 0; i < 4; ++i) zdz::Exchange(L"AT\r");
    try {
        zdz::Exchange(L"AT#PBOKR=1\r");
        FAIL() << "no error";
    } catch (const CConMgrError& e) {
        EXPECT_EQ(e.m_dwErrCode, CM_ERR_HANGUP);
    }
}

TEST(SerialLink, EchoIsTurnedOffAndTheTraceShowsTheExchange) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    testing_support::TempDir dir;
    ScopedEnv trace("ZEDUDUZA_TRACE", dir.path() + "/trace.txt");
    phone.Connect();
    const zdz::Reply reply = zdz::Exchange(L"AT+CGMI\r");
    EXPECT_STREQ(reply.Text(), L"\r\nTarlo\r\n\r\nOK\r\n");  // no echo of the command
    CM_DeInitConMgr();
    std::ifstream in(dir.path() + "/trace.txt");
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_NE(all.str().find("> AT+CGMI\\r"), std::string::npos);
    EXPECT_NE(all.str().find("< \\r\\nTarlo\\r\\n\\r\\nOK\\r\\n"), std::string::npos);
}

TEST(SerialLink, DiagnosticFramesEndToEnd) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    phone.Connect();
    zdz::Exchange(L"AT$QCDMG\r");
    conmgr::SetPhoneMode(1);
    CBaseApp app;
    std::vector<unsigned char> frame{0x4B, 0x7E, 0x7D, 0x01, 0xC3};
    unsigned long length = static_cast<unsigned long>(frame.size());
    frame.resize(2 * frame.size() + 5);
    app.EncodeCRC(frame.data(), length);
    app.EncodeEndChar(frame.data(), length);
    std::wstring command;
    for (unsigned long i = 0; i < length; ++i) command += static_cast<wchar_t>(frame[i]);
    const zdz::Reply reply = zdz::Exchange(command.c_str());
    conmgr::SetPhoneMode(0);
    EXPECT_EQ(std::wstring(reply.Text()), std::wstring(L"\x4B\x7E\x7D\x01\xC3"));
}
