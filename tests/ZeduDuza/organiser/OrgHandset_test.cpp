// The organiser's handset operations over a scripted link: what each sends, what it makes of
// the reply, and the slot walks of the information command.

#include "support/ScriptedApp.h"

using testing_support::ScopedEnv;
using testing_support::ScriptedAppTest;

namespace {

constexpr const char* kOk = "\r\nOK\r\n";
constexpr const char* kError = "\r\nERROR\r\n";

class OrgHandsetTest : public ScriptedAppTest {
protected:
    static COrgItem Item(int slot, OrgClass cls) {
        COrgItem item;
        item.m_ID = COrgItem::MakeKey(slot, cls);
        item.m_strText = L"keep";
        return item;
    }
    // The command sent, without its creation stamp (15 characters), when it has one at from.
    std::string Sent(std::size_t k) const { return ScriptedAppTest::Sent().at(k); }
    std::string Info(const char* counts) const { return std::string("\r\n#PCPIT: ") + counts + "\r\n\r\nOK\r\n"; }
};

}  // namespace

TEST_F(OrgHandsetTest, DeletesSendTheWriteCommandWithTheSlotAlone) {
    struct Case {
        bool (CBaseApp::*remove)(COrgItem&);
        OrgClass cls;
        const char* command;
    };
    const Case cases[] = {{&CBaseApp::DeleteSchedule, ORG_SCHEDULE, "AT#PISHW=7\r"},
                          {&CBaseApp::DeleteCountdown, ORG_COUNTDOWN, "AT#PIDYW=7\r"},
                          {&CBaseApp::DeleteTasklist, ORG_TASK, "AT#PITDW=7\r"},
                          {&CBaseApp::DeleteMemo, ORG_MEMO, "AT#PIMMW=7\r"}};
    for (const auto& c : cases) {
        for (const char* reply : {kOk, kError}) {
            link->ClearCommands();
            link->QueueReply(reply);
            COrgItem item = Item(7, c.cls);
            EXPECT_EQ((app.*c.remove)(item), reply == kOk) << c.command;
            EXPECT_EQ(ScriptedAppTest::Sent(), std::vector<std::string>{c.command});
            EXPECT_EQ(item.m_strText, L"keep");
        }
    }
}

TEST_F(OrgHandsetTest, AlarmOperationsSendNothing) {
    COrgItem item = Item(3, ORG_ALARM);
    const COrgItem before = item;
    EXPECT_TRUE(app.ReadAlarm(item));
    EXPECT_TRUE(app.WriteAlarm(item));
    EXPECT_TRUE(app.DeleteAlarm(item));
    EXPECT_EQ(item.m_ID, before.m_ID);
    EXPECT_EQ(item.m_strText, before.m_strText);
    EXPECT_TRUE(ScriptedAppTest::Sent().empty());
}

TEST_F(OrgHandsetTest, ReadOutcomes) {
    const std::string memo3 = "\r\n#PIMMR: 3,20070310T000000,0,\"memo\"\r\n\r\nOK\r\n";
    const std::string memo5 = "\r\n#PIMMR: 5,20070310T000000,0,\"other\"\r\n\r\nOK\r\n";
    struct Case {
        std::string reply;
        std::string again;  // the answer to the second ask, when there is one
        bool read;
        zdz::ReadOutcome outcome;
        const wchar_t* text;
    };
    const Case cases[] = {
        {memo3, "", true, zdz::ReadOutcome::Entry, L"memo"},
        {kError, "", false, zdz::ReadOutcome::EmptyByError, L"keep"},           // the handset's empty slot
        {"\r\n+CME ERROR: 515\r\n", "", false, zdz::ReadOutcome::Refused, L"keep"},  // busy: says nothing of the slot
        // A text that merely holds the word is not a refusal.
        {"\r\n#PIMMR: 3,20070310T000000,0,\"ERROR\"\r\n\r\nOK\r\n", "", true, zdz::ReadOutcome::Entry, L"ERROR"},
        // ... nor a line of it that begins with the word.
        {"\r\n#PIMMR: 3,20070310T000000,0,\"Log:\nERROR 5\"\r\n\r\nOK\r\n", "", true, zdz::ReadOutcome::Entry, L"Log:\nERROR 5"},
        // What is no answer for slot 3 is asked for once more; the second answer stands.
        {kOk, kOk, false, zdz::ReadOutcome::Unreadable, L"keep"},
        {memo5, memo3, true, zdz::ReadOutcome::Entry, L"memo"},
        {memo5, memo5, false, zdz::ReadOutcome::Unreadable, L"keep"},
        {"#ZZ: junk\r\n\r\nOK\r\n", kError, false, zdz::ReadOutcome::EmptyByError, L"keep"},
    };
    for (const auto& c : cases) {
        link->ClearCommands();
        link->QueueReply(c.reply);
        if (!c.again.empty()) link->QueueReply(c.again);
        COrgItem item = Item(3, ORG_MEMO);
        EXPECT_EQ(app.ReadMemo(item), c.read) << c.reply;
        EXPECT_EQ(app.m_eLastRead, c.outcome) << c.reply;
        EXPECT_EQ(item.m_strText, c.text) << c.reply;
        EXPECT_EQ(item.Index(), 3) << c.reply;
        std::vector<std::string> sent{"AT#PIMMR=3\r"};
        if (!c.again.empty()) sent.insert(sent.end(), {"AT\r", "AT#PIMMR=3\r"});
        if (!c.again.empty() && c.outcome == zdz::ReadOutcome::Unreadable) sent.push_back("AT\r");  // in step for the next
        EXPECT_EQ(ScriptedAppTest::Sent(), sent) << c.reply;
    }
}

TEST_F(OrgHandsetTest, ScheduleTakesTheModelAsItIsAndCountdownUpperCased) {
    // "r204" in lower case: the schedule looks at the name as it stands, the countdown upper-cases it.
    UseModel(L"qx-r204");
    link->QueueReply("\r\n#PISHR: 1,,,,30,0,\"std\",1,77,\r\n\r\nOK\r\n");
    COrgItem schedule = Item(1, ORG_SCHEDULE);
    ASSERT_TRUE(app.ReadSchedule(schedule));
    EXPECT_EQ(schedule.m_strContact, L"Contact:77");
    EXPECT_EQ(schedule.m_nAlarm, 5);

    link->QueueReply("\r\n#PIDYR: 2,,20071224T000000,0,\"long\",3,20071225T000000,20071225T000000,2\r\n\r\nOK\r\n");
    COrgItem countdown = Item(2, ORG_COUNTDOWN);
    ASSERT_TRUE(app.ReadCountdown(countdown));
    EXPECT_EQ(countdown.m_nAlarm, 9);
    EXPECT_EQ(countdown.m_dtEnd, COleDateTime(2007, 12, 25, 0, 0, 0));

    link->QueueReply(kOk);
    countdown.m_dtEnd = COleDateTime(2008, 1, 1, 0, 0, 0);
    ASSERT_TRUE(app.WriteCountdown(countdown));
    EXPECT_EQ(Sent(2), "AT#PIDYW=2,20071224T000000,20071224T000000,\"long\",3,20080101T000000,20080101T000000,2\r");

    UseModel(L"QX-R204");
    link->QueueReply("\r\n#PISHR: 1,,,,3,0,\"long\",,1,,2,0,1\r\n\r\nOK\r\n");
    ASSERT_TRUE(app.ReadSchedule(schedule));
    EXPECT_EQ(schedule.Class(), ORG_ANNIVERSARY);
    EXPECT_EQ(schedule.m_nRepeat, 5);
}

TEST_F(OrgHandsetTest, StandardScheduleOnTheHindiLocaleAndTheOpenModels) {
    ScopedEnv locale("ZEDUDUZA_LOCALE", "1081");
    link->QueueReply("\r\n#PISHR: 4,,,,3,0,\"x\",2,77,\r\n\r\nOK\r\n");
    COrgItem item = Item(4, ORG_SCHEDULE);
    ASSERT_TRUE(app.ReadSchedule(item));
    EXPECT_EQ(item.m_strCategory, L"\u0938\u093e\u0932\u0917\u093f\u0930\u0939");
    EXPECT_EQ(item.m_nAlarm, 2);
    link->QueueReply(kOk);
    ASSERT_TRUE(app.WriteSchedule(item));
    const std::string sent = Sent(1);
    EXPECT_EQ(sent.substr(0, 14), "AT#PISHW=4,,,2");
    EXPECT_NE(sent.find(",3,\"x\",2,Contact:77,\r"), std::string::npos) << sent;

    UseModel(L"TX-360 Open_Beta");
    link->QueueReply("\r\n#PISHR: 4,,,,3,0,\"x\",2,77,\r\n\r\nOK\r\n");
    ASSERT_TRUE(app.ReadSchedule(item));
    EXPECT_EQ(item.m_nAlarm, 0);
}

TEST_F(OrgHandsetTest, AWriteThatCannotTravelSendsNothing) {
    COrgItem item = Item(1, ORG_SCHEDULE);
    item.m_strContact = L"12,13";
    EXPECT_FALSE(app.WriteSchedule(item));
    item = Item(1, ORG_MEMO);
    item.m_strText = L"a \"quote\"";
    EXPECT_FALSE(app.WriteMemo(item));
    EXPECT_TRUE(ScriptedAppTest::Sent().empty());
    link->QueueReply(kError);
    item.m_strText = L"fine";
    EXPECT_FALSE(app.WriteMemo(item));  // and a refusal is a failure
}

TEST_F(OrgHandsetTest, ReadOrgInfoAndGetFreeIndex) {
    const auto filled = [](int slot) { return "\r\n#PISHR: " + std::to_string(slot) + ",,,,0,0,\"x\",0,,\r\n\r\nOK\r\n"; };
    // Schedule slots 0 and 2 of 3 hold entries.
    link->QueueReply(Info("1,2,3,4,5,6,7,8,9"));
    for (const std::string& r : {filled(0), std::string(kError), filled(2)}) link->QueueReply(r);
    CArray<int, int&> list;
    int seven = 7;
    list.Add(seven);
    ASSERT_TRUE(app.ReadOrgInfo(list, PIM_OP_SCHEDULE));
    ASSERT_EQ(list.GetSize(), 3);
    EXPECT_EQ(list[1], 0);
    EXPECT_EQ(list[2], 2);
    EXPECT_EQ(ScriptedAppTest::Sent(),
              (std::vector<std::string>{"AT#PCPIT?\r", "AT#PISHR=0\r", "AT#PISHR=1\r", "AT#PISHR=2\r"}));

    // A slot that answers for another stops the walk: the list would lack an item.
    link->ClearCommands();
    link->QueueReply(Info("1,2,3,4,5,6,7,8,9"));
    for (const std::string& r : {filled(0), filled(9), filled(9)}) link->QueueReply(r);
    CArray<int, int&> stopped;
    EXPECT_FALSE(app.ReadOrgInfo(stopped, PIM_OP_SCHEDULE));
    EXPECT_EQ(app.m_eLastRead, zdz::ReadOutcome::Unreadable);
    EXPECT_EQ(ScriptedAppTest::Sent(),
              (std::vector<std::string>{"AT#PCPIT?\r", "AT#PISHR=0\r", "AT#PISHR=1\r", "AT\r", "AT#PISHR=1\r", "AT\r"}));

    // A slot answered ERROR is free once a second read says so too.
    link->ClearCommands();
    link->QueueReply(Info("1,2,3,4,5,6,7,8,9"));
    for (const std::string& r : {filled(0), std::string(kError), std::string(kError)}) link->QueueReply(r);
    EXPECT_EQ(app.GetFreeIndex(ORG_SCHEDULE), 1);
    EXPECT_EQ(ScriptedAppTest::Sent(),  // it stops at the first free slot
              (std::vector<std::string>{"AT#PCPIT?\r", "AT#PISHR=0\r", "AT#PISHR=1\r", "AT#PISHR=1\r"}));

    // Every memo slot used: none free, all ten listed.
    const auto memo = [](int slot) { return "\r\n#PIMMR: " + std::to_string(slot) + ",,0,\"m\"\r\n\r\nOK\r\n"; };
    link->QueueReply(Info("0,0,0,0,0,0,0,0,0"));
    for (int i = 0; i < 10; ++i) link->QueueReply(memo(i));
    EXPECT_EQ(app.GetFreeIndex(ORG_MEMO), -1);
    link->QueueReply(Info("0,0,0,0,0,0,0,0,0"));
    for (int i = 0; i < 10; ++i) link->QueueReply(memo(i));
    CArray<int, int&> memos;
    ASSERT_TRUE(app.ReadOrgInfo(memos, PIM_OP_MEMO));
    EXPECT_EQ(memos.GetSize(), 10);
}

TEST_F(OrgHandsetTest, WalksThatProbeNothing) {
    struct Case {
        const char* what;
        std::string info;
        int (*run)(CBaseApp&);
        int result;
        bool askedAgain = false;  // a reply without the counts: asked once more, answered alike
    };
    const Case cases[] = {
        {"an unknown walk", Info("1,2,3,4,5,6,7,8,9"),
         [](CBaseApp& a) { CArray<int, int&> l; return a.ReadOrgInfo(l, static_cast<pim_operate_type>(7)) ? l.GetSize() : -2; }, 0},
        {"alarm", Info("1,2,3,4,5,6,7,8,9"), [](CBaseApp& a) { return a.GetFreeIndex(ORG_ALARM); }, -1},
        {"anniversary", Info("1,2,3,4,5,6,7,8,9"), [](CBaseApp& a) { return a.GetFreeIndex(ORG_ANNIVERSARY); }, -1},
        {"no schedule slots", Info("1,2,0,4,5,6,7,8,9"), [](CBaseApp& a) { return a.GetFreeIndex(ORG_SCHEDULE); }, -1},
        {"a reply without its numbers", "\r\nOK\r\n", [](CBaseApp& a) { return a.GetFreeIndex(ORG_TASK); }, -1, true},
        {"a reply without its numbers leaves the list", "#ZZ: junk\r\n\r\nOK\r\n",
         [](CBaseApp& a) { CArray<int, int&> l; return a.ReadOrgInfo(l, PIM_OP_MEMO) ? -2 : l.GetSize(); }, 0, true},
        {"a refused information command", kError, [](CBaseApp& a) { return a.GetFreeIndex(ORG_MEMO); }, -1},
        {"a refused information command leaves the list", kError,
         [](CBaseApp& a) { CArray<int, int&> l; return a.ReadOrgInfo(l, PIM_OP_MEMO) ? -2 : l.GetSize(); }, 0},
    };
    for (const auto& c : cases) {
        link->ClearCommands();
        link->QueueReply(c.info);
        if (c.askedAgain) link->QueueReply(c.info);
        EXPECT_EQ(c.run(app), c.result) << c.what;
        const std::vector<std::string> once{"AT#PCPIT?\r"}, twice{"AT#PCPIT?\r", "AT\r", "AT#PCPIT?\r", "AT\r"};
        EXPECT_EQ(ScriptedAppTest::Sent(), c.askedAgain ? twice : once) << c.what;
    }
}

TEST_F(OrgHandsetTest, OnlyTheHandsetsEmptyAnswerFreesASlot) {
    // Slot 0 answers something unreadable, twice: it may hold an item, so slot 1 is the free one
    // (its ERROR read twice).
    link->QueueReply(Info("0,0,0,0,0,0,0,0,3"));
    for (const char* r : {kOk, kOk, kError, kError}) link->QueueReply(r);
    EXPECT_EQ(app.GetFreeIndex(ORG_TASK), 1);
    EXPECT_EQ(Sent(1), "AT#PITDR=0\r");

    // Nor does a refusal.
    link->QueueReply(Info("0,0,0,0,0,0,0,0,3"));
    for (const char* r : {"\r\n+CME ERROR: 515\r\n", kError, kError}) link->QueueReply(r);
    EXPECT_EQ(app.GetFreeIndex(ORG_TASK), 1);

    // Nor one ERROR that the second read of the slot finds an item behind.
    link->QueueReply(Info("0,0,0,0,0,0,0,0,3"));
    for (const char* r : {kError, "\r\n#PITDR: 0,3,20070310T000000,,0,\"Tax\",2\r\n\r\nOK\r\n", kError, kError}) link->QueueReply(r);
    EXPECT_EQ(app.GetFreeIndex(ORG_TASK), 1);

    // A link that hangs up is an error, never a free slot.
    link->QueueReply(Info("0,0,0,0,0,0,0,0,3"));
    link->HangUpWhenDry(true);
    EXPECT_THROW(app.GetFreeIndex(ORG_TASK), CConMgrError);
}
