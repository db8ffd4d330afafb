/*
 * Runs the application's start-up against a scripted link or an emulated handset and checks what
 * it leaves behind: the options taken from the command line, the limits read from both memories,
 * the progress codes sent to the calling window and the state of the tables. The environment
 * variables, the transport and CurrentPhone() are shared between tests, so they are set or reset
 * before InitInstance runs. The emulated handset has to exist before start-up and outlast
 * ExitInstance.
 */
#include "phonebook/PboItem.h"
#include "app/BaseApp.h"
#include "conmgr/Transport.h"
#include "framework/Window.h"
#include "support/Handset.h"

#include <gtest/gtest.h>

using testing_support::HandsetFixture;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

// Start-up over a scripted link that accepts the mode switch; no handset, no tables.
struct ParsedLine {
    HWND wnd;
    EOperationType op;
    ETargetType target;
    ESmsBoxType box;
    // The command line as start-up left it, in capitals, not as it was given.
    CString text;
};

// Runs one whole start-up and shutdown for a line and returns the members it set. They are copied
// out because the application ends with this function.
ParsedLine Parse(const wchar_t* line) {
    TempDir dir;
    ScopedEnv data("ZEDUDUZA_DATA", dir.path());
    // With model and serial given here, the single queued OK is enough for the whole start-up.
    ScopedEnv model("ZEDUDUZA_MODEL", "TX-100"), serial("ZEDUDUZA_SERIAL", "1");
    // Drops the handset an earlier test may have left, so that the variables above are the ones
    // used. The reset at the end does the same for the next test.
    CurrentPhone().Reset();
    auto link = std::make_shared<conmgr::ScriptedTransport>();
    link->QueueReply("\r\nOK\r\n");
    conmgr::UseTransport(link);
    CBaseApp app;
    app.m_strCmdLine = line;
    EXPECT_NE(app.InitInstance(), 0) << line;
    app.ExitInstance();
    CurrentPhone().Reset();
    return {app.m_hCallerWnd, app.m_eOperation, app.m_eTarget, app.m_eSmsBox, app.m_strCmdLine};
}

// Records the progress messages a window receives.
struct Listener {
    std::vector<std::pair<UINT, LPARAM>> got;
    // The handler holds this object's address, so a Listener must not be copied or moved. The list
    // is declared before the window and so outlives it.
    framework::MessageWindow window{[this](UINT m, WPARAM, LPARAM l) { got.emplace_back(m, l); return LRESULT{0}; }};
    // The handle is written in hexadecimal, as /WND expects. The trailing blank lets a test put
    // its own options straight after it, and none of them then stands at the first character,
    // where /MEM is not recognised.
    CString WndOption() const {
        CString s;
        s.Format(L"/WND:%lx ", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(window.GetSafeHwnd())));
        return s;
    }
};

}  // namespace

TEST(CommandLine, OptionsAndWords) {
    // What an absent or unknown option leaves is window 0, OP_LOAD, TARGET_NONE and SMSBOX_INBOX.
    // Two rows are less obvious: a load with target PC comes out as OP_DELETE, and the box SENT as
    // SMSBOX_OTHER.
    struct Case { const wchar_t* line; std::uintptr_t wnd; EOperationType op; ETargetType target; ESmsBoxType box; };
    const Case cases[] = {
        {L"/wnd:1a2 /op:deleteall /mem:sm", 0x1A2, OP_DELETEALL, TARGET_SM, SMSBOX_INBOX},
        {L"/OP:LOAD /MEM:PC", 0, OP_DELETE, TARGET_PC, SMSBOX_INBOX},
        {L"/OP:LOAD /MEM:XYZ", 0, OP_LOAD, TARGET_NONE, SMSBOX_INBOX},
        {L"/OP:WRITE", 0, OP_WRITE, TARGET_NONE, SMSBOX_INBOX},
        {L"/OP:LOAD /TSMS:SENT", 0, OP_LOAD, TARGET_NONE, SMSBOX_OTHER},
        {L"/OP:LOAD /TSMS:outbox", 0, OP_LOAD, TARGET_NONE, SMSBOX_OUTBOX},
        {L"/MEM:ME /OP:LOAD", 0, OP_LOAD, TARGET_NONE, SMSBOX_INBOX},   // /MEM at the first character
        {L"/TSMS:DRAFTS", 0, OP_LOAD, TARGET_NONE, SMSBOX_INBOX},
        {L"/OP:MOVEALL /MEM:ALL", 0, OP_MOVE, TARGET_ALL, SMSBOX_INBOX},  // words match by prefix
        {L"/OP:DELETEX /MEM:MEX", 0, OP_DELETE, TARGET_ME, SMSBOX_INBOX},
        {L"/OP:DELETEALLX", 0, OP_DELETEALL, TARGET_NONE, SMSBOX_INBOX},    // the longest word that fits
        {L"/OP:DELET /MEM:A", 0, OP_LOAD, TARGET_NONE, SMSBOX_INBOX},       // a word cut short is none
        {L"/OP:SEND /MEM ME", 0, OP_SEND, TARGET_NONE, SMSBOX_INBOX},     // no colon: absent
        {L"/OP:MODIFY /MEM:", 0, OP_MODIFY, TARGET_NONE, SMSBOX_INBOX},
        {L"/OP:", 0, OP_LOAD, TARGET_NONE, SMSBOX_INBOX},
        {L"/WND:zz /OP:DELETE /MEM:ME", 0, OP_DELETE, TARGET_ME, SMSBOX_INBOX},
        {L"", 0, OP_LOAD, TARGET_NONE, SMSBOX_INBOX},
    };
    for (const auto& c : cases) {
        const ParsedLine p = Parse(c.line);
        // A window that is not hexadecimal, such as zz, gives handle 0 and does not stop the later
        // options from being read.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p.wnd), c.wnd) << c.line;
        EXPECT_EQ(p.op, c.op) << c.line;
        EXPECT_EQ(p.target, c.target) << c.line;
        EXPECT_EQ(p.box, c.box) << c.line;
    }
    // The whole line is put in capitals, handle included, which is why options and words match in
    // either case.
    EXPECT_EQ(Parse(L"/wnd:1a2 /op:deleteall /mem:sm").text, L"/WND:1A2 /OP:DELETEALL /MEM:SM");
}

namespace {

class StartupTest : public testing::Test {
protected:
    // Runs start-up of a phonebook agent with the command line and returns its result.
    int Start(const CString& line, EPhoneEditorType editor = EDITOR_PHONEBOOK) {
        // Set before InitInstance, because the editor type decides which tables start-up opens.
        app.m_eEditorType = editor;
        app.m_strCmdLine = listener.WndOption() + line;
        return app.InitInstance();
    }
    // Picks out the progress codes and ignores other messages. Tests with a Listener of their own
    // compare everything received instead.
    std::vector<LPARAM> Steps() const {
        std::vector<LPARAM> codes;
        for (const auto& [m, l] : listener.got)
            if (m == app.m_uMsgStep) codes.push_back(l);
        return codes;
    }

    // Declared before the application and so destroyed after it: the window is still there while
    // the application goes away.
    Listener listener;
    CBaseApp app;
};

}  // namespace

TEST_F(StartupTest, OkReadsBothMemoriesAndRestoresTheTarget) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    ASSERT_NE(Start(L"/OP:LOAD /MEM:ALL"), 0);
    EXPECT_EQ(app.m_eTarget, TARGET_ALL);
    EXPECT_EQ(app.m_PboInfoME.nSlots, 20);
    EXPECT_EQ(app.m_PboInfoME.nUsed, 2);
    EXPECT_EQ(app.m_PboInfoME.nNameLen, 30);
    EXPECT_EQ(app.m_PboInfoME.nNumberLen, 40);
    EXPECT_EQ(app.m_PboInfoME.nEmailLen, 50);
    EXPECT_EQ(app.m_PboInfoME.nUrlLen, 128);
    EXPECT_EQ(app.m_PboInfoME.nEtcLen, 100);
    EXPECT_EQ(app.m_PboInfoSM.nSlots, 10);
    EXPECT_EQ(app.m_PboInfoSM.nUsed, 2);
    EXPECT_EQ(app.m_PboInfoSM.nNameLen, 14);
    // The index is one longer than the memory has slots: 20 + 1 here and 10 + 1 for the SIM.
    EXPECT_EQ(app.m_aPboDialIndexME.GetSize(), 21);
    EXPECT_EQ(app.m_aPboDialIndexSM.GetSize(), 11);
    const auto commands = phone.server().Commands();
    // The line opened once: echo off and the check that it answers in step, the identification,
    // the mode switch, then the two memories (the SIM counted).
    ASSERT_GE(commands.size(), 7u + 10u);
    // The size was asserted first because these iterators and the two indexes below would
    // otherwise run past the end of a short list.
    const std::vector<std::string> head(commands.begin(), commands.begin() + 7);
    EXPECT_EQ(head, (std::vector<std::string>{"ATE0", "AT", "AT+CGMI", "AT+CGMM", "AT+CGSN", "AT#PMODE=1", "AT#PCBIT?"}));
    EXPECT_EQ(commands[7], "AT#PBSCR=?");
    EXPECT_EQ(commands[8], "AT#PBSCR=0");
    // A start-up that succeeds sends the caller no progress code.
    EXPECT_TRUE(Steps().empty());
    // Loaded from the store and not from the application, which shows that start-up wrote the
    // SIM's limits out.
    CRestrictPhonebook stored;
    ASSERT_TRUE(stored.Load(STORAGE_SM));
    EXPECT_EQ(stored.At(RESTRICT_PBO_NUMBER_LEN), 20);
    EXPECT_EQ(stored.At(RESTRICT_PBO_NAME_LEN), 14);
    // Called here and not left to the fixture: phone is local to the test and is gone before app
    // is destroyed.
    app.ExitInstance();
}

TEST_F(StartupTest, ARefusedMemoryInformationIsNoEmptyMemory) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    ASSERT_NE(Start(L"/OP:LOAD /MEM:ALL"), 0);  // a good start-up stores the limits
    EXPECT_EQ(app.m_eInfoReadME, zdz::ReadOutcome::Entry);
    EXPECT_EQ(app.m_eInfoReadSM, zdz::ReadOutcome::Entry);
    app.ExitInstance();

    emulator::Faults f;
    f.failPrefix = "AT#PCBIT?";
    // The fault is set on the running handset, so the good start-up above is unaffected and only
    // the second one meets the refusal.
    phone.server().SetFaults(f);
    CBaseApp again;
    again.m_eEditorType = EDITOR_PHONEBOOK;
    again.m_strCmdLine = L"/OP:LOAD /MEM:ALL";
    ASSERT_NE(again.InitInstance(), 0);  // the handset is in PC-sync mode all the same
    // Each memory has an outcome of its own: a refusal by the handset's does not spoil the SIM's,
    // and start-up goes on to read it.
    EXPECT_EQ(again.m_eInfoReadME, zdz::ReadOutcome::Refused);
    EXPECT_EQ(again.m_eInfoReadSM, zdz::ReadOutcome::Entry);
    EXPECT_EQ(again.m_eTarget, TARGET_ALL);
    CRestrictPhonebook stored;  // the limits of the good start-up stay
    ASSERT_TRUE(stored.Load(STORAGE_ME));
    EXPECT_EQ(stored.At(RESTRICT_PBO_NAME_LEN), 30);
    again.ExitInstance();
}

TEST_F(StartupTest, ALinkErrorWhileReadingTheMemoriesLeavesTheTarget) {
    emulator::Faults f;
    f.hangUpAfter = 9;  // identification, echo off and its check, the mode switch, AT#PCBIT?; the SIM's is never answered
    HandsetFixture phone(testing_support::SampleHandset(false), f);
    // Start-up asks the SIM as well, even for /MEM:ME. When that read breaks off, the target must
    // still be the one from the command line.
    EXPECT_EQ(Start(L"/OP:LOAD /MEM:ME"), 0);
    EXPECT_EQ(app.m_eTarget, TARGET_ME);
    app.ExitInstance();
}

TEST_F(StartupTest, WriteDoesNotCountTheSim) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    ASSERT_NE(Start(L"/OP:WRITE /MEM:SM"), 0);
    // Counting would ask for the SIM's entries from 0 on. For a write that is left out, so the
    // number used stays 0 although the sample SIM holds two.
    EXPECT_EQ(app.m_PboInfoSM.nUsed, 0);
    for (const auto& c : phone.server().Commands()) EXPECT_NE(c, "AT#PBSCR=0");
    app.ExitInstance();
}

TEST_F(StartupTest, FailedModeSwitchOutcomes) {
    struct Case { const char* pmode; bool withWnd; std::vector<LPARAM> steps; };
    const Case cases[] = {
        {"MENU", true, {-23}},
        {"MENU", false, {}},
        {"LOCK", true, {}},
        {"ERROR", true, {}},
    };
    for (const auto& c : cases) {
        emulator::Handset h = testing_support::SampleHandset(false);
        // This is the handset's answer to the mode switch. Of the three only MENU has a progress
        // code, -23, and without a window there is nobody to send it to.
        h.pmode = c.pmode;
        HandsetFixture phone(h);
        // A fresh window and application for each case, so that no message or state carries over
        // from the one before.
        Listener l;
        CBaseApp a;
        a.m_eEditorType = EDITOR_PHONEBOOK;
        a.m_strCmdLine = (c.withWnd ? l.WndOption() : CString()) + L"/OP:LOAD /MEM:ME";
        EXPECT_EQ(a.InitInstance(), 0) << c.pmode;
        std::vector<LPARAM> steps;
        for (const auto& [m, lp] : l.got) steps.push_back(lp);
        EXPECT_EQ(steps, c.steps) << c.pmode << " wnd " << c.withWnd;
        // The switch failed, so the memories were never read and the index was never sized.
        EXPECT_EQ(a.m_aPboDialIndexME.GetSize(), 0);
        a.ExitInstance();
    }
}

TEST_F(StartupTest, LoadWithAFailedSwitchEmptiesTheMirrorAndWriteDoesNot) {
    for (const wchar_t* op : {L"/OP:LOAD /MEM:ME", L"/OP:WRITE /MEM:ME"}) {
        emulator::Handset h = testing_support::SampleHandset(false);
        h.pmode = "MENU";
        HandsetFixture phone(h);
        {
            // Stands in for the handset while one row is put into its mirror. The serial has to
            // match the emulated handset's, or start-up would open another mirror and the write
            // case would find no row. The block ends before start-up, so that the handset is
            // identified over the link.
            ScopedEnv model("ZEDUDUZA_MODEL", "TX-100"), serial("ZEDUDUZA_SERIAL", "350000000000001");
            CurrentPhone().Reset();
            PimMdb::CPhonebook mirror;
            ASSERT_EQ(mirror.OpenPhone(L"TX-100", L"350000000000001"), S_OK);
            mirror.FreeRecordMemory();
            mirror.m_EntryId = 5;
            ASSERT_EQ(mirror.Insert(), S_OK);
        }
        CurrentPhone().Reset();
        CBaseApp a;
        a.m_eEditorType = EDITOR_PHONEBOOK;
        a.m_strCmdLine = op;
        EXPECT_EQ(a.InitInstance(), 0);
        const bool load = CString(op).Find(L"LOAD") >= 0;
        // A load empties the mirror even though the switch failed, so MoveFirst finds no row. A
        // write leaves row 5 in place and MoveFirst succeeds.
        EXPECT_EQ(a.m_PhonePbo.MoveFirst(), load ? DB_S_ENDOFROWSET : S_OK) << op;
        a.ExitInstance();
    }
}

TEST_F(StartupTest, ConnectionManagerErrorsBecomeProgressCodes) {
    {   // no device at all
        // The port lies in a new, empty directory, so the device cannot exist. No handset is made
        // here, and the data directory has to be set by hand.
        TempDir dir;
        ScopedEnv port("ZEDUDUZA_PORT", dir.path() + "/no-such-tty"), data("ZEDUDUZA_DATA", dir.path());
        CurrentPhone().Reset();
        EXPECT_EQ(Start(L"/OP:LOAD /MEM:ME"), 0);
        EXPECT_EQ(Steps(), std::vector<LPARAM>{-12});
        EXPECT_NE(conmgr::LastErrorText().find(L"no-such-tty"), std::wstring::npos);
        EXPECT_NO_THROW(app.ExitInstance());  // the connection manager never started: swallowed
        CurrentPhone().Reset();
    }
    {   // the handset never answers the mode switch
        emulator::Faults f;
        f.silentPrefix = "AT#PMODE";
        HandsetFixture phone(testing_support::SampleHandset(false), f);
        // Shortens the wait for the missing answer to 300 ms, so the test does not sit through the
        // usual timeout.
        ScopedEnv quick("ZEDUDUZA_TIMEOUT_MS", "300");
        // Not the fixture's window, which already holds the -12 from the first block.
        Listener l;
        CBaseApp a;
        a.m_eEditorType = EDITOR_PHONEBOOK;
        a.m_strCmdLine = l.WndOption() + L"/OP:LOAD /MEM:ME";
        EXPECT_EQ(a.InitInstance(), 0);
        ASSERT_EQ(l.got.size(), 1u);
        EXPECT_EQ(l.got[0].second, -3);
        a.ExitInstance();
    }
    {   // the handset is unplugged during start-up
        emulator::Faults f;
        f.hangUpAfter = 7;  // identification, echo off and its check, then nothing
        HandsetFixture phone(testing_support::SampleHandset(false), f);
        Listener l;
        CBaseApp a;
        a.m_eEditorType = EDITOR_PHONEBOOK;
        a.m_strCmdLine = l.WndOption() + L"/OP:LOAD /MEM:ME";
        EXPECT_EQ(a.InitInstance(), 0);
        EXPECT_TRUE(l.got.empty());  // a hang-up has no progress code of its own
        // With no code sent, the connection manager's text is where the cause can be read.
        EXPECT_NE(conmgr::LastErrorText().find(L"hung up"), std::wstring::npos);
        a.ExitInstance();
    }
}

TEST_F(StartupTest, AnAgentWithoutAFamilyOpensNoTableAndStillSwitches) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    // EDITOR_NONE chooses no tables, but the mode switch does not depend on them and start-up
    // still succeeds.
    ASSERT_NE(Start(L"/OP:LOAD", EDITOR_NONE), 0);
    EXPECT_FALSE(app.m_PhonePbo.GetRowset().IsOpen());
    EXPECT_FALSE(app.m_PCSms.GetRowset().IsOpen());
    const auto commands = phone.server().Commands();
    // The mode switch is the last command, so no memory was asked for its size.
    EXPECT_EQ(commands.back(), "AT#PMODE=1");
    // May be called with no table open.
    app.CloseDB();
    app.ExitInstance();
}

TEST_F(StartupTest, OpenDBAndCloseDB) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    ASSERT_NE(Start(L"/OP:LOAD /MEM:ME", EDITOR_MESSAGE), 0);
    EXPECT_TRUE(app.m_PhoneSms.GetRowset().IsOpen());
    app.CloseDB();
    EXPECT_FALSE(app.m_PhoneSms.GetRowset().IsOpen());
    app.OpenDB(EDITOR_MESSAGE, TARGET_SM);   // the first message mirror only for the handset memory
    EXPECT_FALSE(app.m_PhoneSms.GetRowset().IsOpen());
    EXPECT_TRUE(app.m_PhoneSms2.GetRowset().IsOpen());
    // The PC table opens at its first use, not before.
    EXPECT_FALSE(app.m_PCSms.GetRowset().IsOpen());
    // This first use opens the table. The answer is end of rowset because it has no rows, not
    // because it is closed.
    EXPECT_EQ(app.m_PCSms.MoveFirst(), DB_S_ENDOFROWSET);
    EXPECT_TRUE(app.m_PCSms.GetRowset().IsOpen());
    // No CloseDB is needed in between: the second call adds the handset's own mirror to what is
    // already open.
    app.OpenDB(EDITOR_MESSAGE, TARGET_ME);
    EXPECT_TRUE(app.m_PhoneSms.GetRowset().IsOpen());
    app.ExitInstance();
}
