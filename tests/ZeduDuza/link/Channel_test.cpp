/*
 * Runs CBaseApp and the zdz exchange functions against a scripted transport instead of a real
 * handset. A test queues reply bytes on the link, issues a command through the application object
 * or zdz::Exchange, then checks the classified result, the decoded text or the recorded commands.
 * Phone mode is state outside the fixture, so it is set back to 0 around each fixture test. The
 * registry and flag tests at the end use no link.
 */
#include "app/BaseApp.h"
#include "conmgr/Transport.h"
#include "link/Exchange.h"

#include <gtest/gtest.h>

namespace {

// The application object over a scripted link.
class ChannelTest : public testing::Test {
protected:
    void SetUp() override {
        // The scripted transport is put in place before CM_InitConMgr, so the connection manager
        // starts with it already selected.
        conmgr::SetPhoneMode(0);
        conmgr::UseTransport(link);
        CM_InitConMgr(0, &CBaseApp::EndCheckProc, &CBaseApp::StatusProc, &CBaseApp::ChangeProc, 0);
    }
    void TearDown() override {
        CM_DeInitConMgr();
        conmgr::SetPhoneMode(0);
    }

    // Googletest builds a new fixture for each test, so queued replies and recorded commands start
    // empty every time.
    std::shared_ptr<conmgr::ScriptedTransport> link = std::make_shared<conmgr::ScriptedTransport>();
    CBaseApp app;
};

}  // namespace

TEST_F(ChannelTest, ModeChangeSendsTheModeAndClassifiesTheAnswer) {
    link->QueueReply("\r\nMENU\r\n");
    EXPECT_EQ(app.ModeChange(SYNC_MODE_PC), PHONE_STATUS_MENU);
    link->QueueReply("\r\nOK\r\n");
    EXPECT_EQ(app.ModeChange(static_cast<sync_mode_enum_type>(4)), PHONE_STATUS_OK);  // passed through
    EXPECT_EQ(link->Commands(), (std::vector<std::string>{"AT#PMODE=1\r", "AT#PMODE=4\r"}));
}

TEST_F(ChannelTest, RepliesArriveInChunks) {
    // The cuts fall inside a line ending, inside the #PBOKR tag and inside OK, so completion has
    // to be judged on the joined text, not on one chunk.
    link->QueueReply(std::vector<std::string>{"\r", "\n#PB", "OKR: 1\r\nO", "K\r", "\n"});
    const zdz::Reply reply = zdz::ExchangeF(L"AT#PBOKR=%d\r", 1);
    EXPECT_STREQ(reply.Text(), L"\r\n#PBOKR: 1\r\nOK\r\n");
    EXPECT_FALSE(reply.IsError());
}

TEST_F(ChannelTest, LateBytesNeverAnswerTheNextCommand) {
    // The stale bytes are themselves a complete OK answer; if they were kept, the result would not
    // be PHONE_STATUS_MENU.
    link->InjectPending("\r\nLATE\r\nOK\r\n");
    link->QueueReply("\r\nMENU\r\n");
    EXPECT_EQ(app.ModeChange(SYNC_MODE_PC), PHONE_STATUS_MENU);
}

TEST_F(ChannelTest, SendATCmdReportsErrorAnswers) {
    wchar_t response[CM_RESPONSE_CHARS];
    DWORD received = 0;
    int status = 0;
    link->QueueReply("\r\n+CME ERROR: 21\r\n");
    EXPECT_EQ(app.SendATCmd(L"AT+CGMM\r", response, &received, &status, -1, 1, 10, 2), 0);
    link->QueueReply("\r\nOK\r\n");
    EXPECT_EQ(app.SendATCmd(L"AT\r", response, &received, &status, -1, 1, 10, 2), 1);
    // ERROR inside a quoted field is data, so the call still returns 1.
    link->QueueReply("\r\n+CGMM: \"ERROR-FREE 2\"\r\nOK\r\n");
    EXPECT_EQ(app.SendATCmd(L"AT+CGMM\r", response, &received, &status, -1, 1, 10, 2), 1);
}

TEST_F(ChannelTest, LinkFailuresAreThrown) {
    EXPECT_THROW(app.ModeChange(SYNC_MODE_PC), CConMgrError);  // no reply
    link->HangUpWhenDry(true);
    try {
        app.ModeChange(SYNC_MODE_PC);
        FAIL() << "no error thrown";
    } catch (const CConMgrError& e) {
        EXPECT_EQ(e.m_dwErrCode, CM_ERR_HANGUP);
    }
}

TEST_F(ChannelTest, DiagnosticFramesCompleteOnTheirFlag) {
    conmgr::SetPhoneMode(1);
    std::vector<unsigned char> raw{0x4B, 0x7E};
    DWORD length = 2;
    // length stays 2 while the vector grows to 16, which leaves the encoders room to extend the
    // frame in place.
    raw.resize(16);
    app.EncodeCRC(raw.data(), length);
    app.EncodeEndChar(raw.data(), length);
    const std::string wire(raw.begin(), raw.begin() + length);
    link->QueueReply(std::vector<std::string>{wire.substr(0, 2), wire.substr(2)});
    const zdz::Reply reply = zdz::Exchange(L"\x4B\r");
    EXPECT_EQ(reply.Text()[0], L'\x4B');
    // 0x7E in the payload must come back as data and not end the frame early.
    EXPECT_EQ(reply.Text()[1], L'\x7E');
    EXPECT_EQ(reply.Text()[2], L'\0');
}

TEST(CBaseAppRegistry, GetRegistryReadsFourBytes) {
    CBaseApp app;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\ZeduDuzaTest", &key), ERROR_SUCCESS);
    const int stored = 0x01020304;
    RegSetValueExW(key, L"Speed", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored), sizeof stored);
    const char eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    RegSetValueExW(key, L"Long", 0, REG_BINARY, reinterpret_cast<const BYTE*>(eight), sizeof eight);
    int value = 17;
    EXPECT_TRUE(app.GetRegistry(key, L"Speed", value));
    EXPECT_EQ(value, stored);
    // 17 is a sentinel: the three failing reads below must leave it untouched.
    value = 17;
    EXPECT_FALSE(app.GetRegistry(key, L"Missing", value));
    EXPECT_FALSE(app.GetRegistry(key, L"Long", value));
    EXPECT_FALSE(app.GetRegistry(reinterpret_cast<HKEY>(0x1234), L"Speed", value));
    EXPECT_EQ(value, 17);
    RegCloseKey(key);
}

TEST(CBaseAppFlags, StaticFlagsStartFalse) {
    EXPECT_FALSE(CBaseApp::m_bMoreInput);
    EXPECT_FALSE(CBaseApp::m_bIsDMmode);
    CBaseApp app;
    EXPECT_TRUE(app.UpdatePhone());
}
