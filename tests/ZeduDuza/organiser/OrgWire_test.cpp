// The organiser's wire text: replies parsed and commands formatted, with no link and no clock.

#include "organiser/OrgWire.h"
#include "res/Strings.h"

#include <gtest/gtest.h>

using namespace zdz::org;

namespace {

// The readers and writers take the category texts as an argument, so both languages can be tried
// side by side without changing the locale.
const CategoryTexts kEnglish = zdz::res::CategoryTexts(0x0409);
const CategoryTexts kHindi = zdz::res::CategoryTexts(1081);
// The creation stamp is handed to the formatters instead of being taken from the clock, so whole
// commands can be compared with fixed texts.
const CString kCreated = L"20070301T120000";

COleDateTime T(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return COleDateTime(y, mo, d, h, mi, s); }

// A record whose members show what a reader leaves alone.
COrgItem Kept() {
    // 42 is not a code that the tables below expect from a reply, so finding it afterwards means
    // the reader did not touch the member. The text "keep" does the same for the strings.
    COrgItem item;
    item.m_ID = COrgItem::MakeKey(3, ORG_SCHEDULE, 1);
    item.m_strCategory = L"keep";
    item.m_strText = L"keep";
    item.m_strContact = L"keep";
    item.m_nAlarm = 42;
    item.m_nRepeat = 42;
    item.m_nTaskParam = 42;
    return item;
}

// The same record at the slot asked: a reader takes only that slot's reply.
COrgItem KeptAt(int slot) {
    COrgItem item = Kept();
    // SetIndex changes the slot within the key and leaves class and kind, which the tests check
    // afterwards.
    item.SetIndex(slot);
    return item;
}

}  // namespace

TEST(OrgWire, StandardScheduleReply) {
    struct Case {
        int slot;  // asked
        const wchar_t* reply;
        bool parsed;
        int alarm;
        const wchar_t *text, *category, *contact;
    };
    // In the first reply the alarm code 30 becomes 5, category 1 becomes its text, and the bare 77
    // gets the contact prefix. The reader must refuse a reply before it changes the record: in
    // each case that returns false, alarm, texts and category are still the preset ones.
    const Case cases[] = {
        {4, L"\r\n#PISHR: 4,20070305T080000,20070305T090000,20070301T120000,30,0,\"Meet\",1,77,20070305T073000\r\n\r\nOK\r\n",
         true, 5, L"Meet", L"Business", L"Contact:77"},
        // A category outside 0 to 3 leaves the record's; a comma inside the text stays.
        {4, L"\r\n#PISHR: 4,20070305T080000,,,1,0,\"a, b\",9,,\r\n", true, 11, L"a, b", L"keep", L"Contact:"},
        // An alarm code the coding does not list is carried as it is.
        {5, L"\r\n#PISHR: 5,20070305T080000,,,15,0,\"x\",3,1,\r\n", true, 15, L"x", L"Event", L"Contact:1"},
        // Cut after the slot number: texts empty, the contact the prefix alone, numbers kept.
        {6, L"\r\n#PISHR: 6,", true, 42, L"", L"keep", L"Contact:"},
        // Slot 5's reply where slot 3's was due is not slot 3's content.
        {3, L"\r\n#PISHR: 5,20070305T080000,,,15,0,\"x\",3,1,\r\n", false, 42, L"keep", L"keep", L"keep"},
        {3, L"\r\n#PISHR: x3,20070305T080000,,,15,0,\"x\",3,1,\r\n", false, 42, L"keep", L"keep", L"keep"},
        // Another kind's answer, or a line that is no answer, is not read.
        {3, L"\r\n#PIDYR: 3,20071224T000000,20070301T120000,0,\"Xmas\",1\r\n\r\nOK\r\n", false, 42, L"keep", L"keep", L"keep"},
        {3, L"#ZZ: junk\r\n\r\nOK\r\n", false, 42, L"keep", L"keep", L"keep"},
        {3, L"\r\nOK\r\n", false, 42, L"keep", L"keep", L"keep"},
        {6, L"\r\n#PISHR: 6\r\n\r\nOK\r\n", false, 42, L"keep", L"keep", L"keep"},  // no slot number
        {3, L"", false, 42, L"keep", L"keep", L"keep"},
    };
    for (const auto& c : cases) {
        COrgItem item = KeptAt(c.slot);
        // The false says that alarm code 3 keeps its usual reading; the next test covers the other
        // one.
        EXPECT_EQ(ParseSchedule(c.reply, kEnglish, false, item), c.parsed) << c.reply;
        EXPECT_EQ(item.Index(), c.slot) << c.reply;
        EXPECT_EQ(item.Class(), ORG_SCHEDULE);
        // The reply carries no kind, so the 1 from the record must survive the parse.
        EXPECT_EQ(item.Kind(), 1) << c.reply;
        EXPECT_EQ(item.m_nAlarm, c.alarm) << c.reply;
        EXPECT_EQ(item.m_strText, c.text) << c.reply;
        EXPECT_EQ(item.m_strCategory, c.category) << c.reply;
        EXPECT_EQ(item.m_strContact, c.contact) << c.reply;
    }
    COrgItem item = KeptAt(4);
    // The same reply with the other language: code 1 picks the second text of whichever table is
    // given.
    ASSERT_TRUE(ParseSchedule(cases[0].reply, kHindi, false, item));
    EXPECT_EQ(item.m_dtStart, T(2007, 3, 5, 8));
    EXPECT_EQ(item.m_dtEnd, T(2007, 3, 5, 9));
    EXPECT_EQ(item.m_dtAlarm, T(2007, 3, 5, 7, 30));
    EXPECT_EQ(item.m_strCategory, L"\u0935\u094d\u092f\u093e\u092a\u093e\u0930");
}

TEST(OrgWire, StandardScheduleAlarmThreeOnTwoModels) {
    const wchar_t* reply = L"\r\n#PISHR: 1,,,,3,0,\"x\",0,,\r\n";
    for (const bool none : {false, true}) {
        COrgItem item;
        // The reader compares the slot of the record with the one in the reply, so a new item
        // needs its slot set before it can take slot 1's answer.
        item.SetIndex(1);
        ASSERT_TRUE(ParseSchedule(reply, kEnglish, none, item));
        // The handset's 3 is PC alarm 2 on ordinary models and no alarm on those that
        // ReadsAlarmThreeAsNone picks out.
        EXPECT_EQ(item.m_nAlarm, none ? 0 : 2);
    }
    // The name is matched without regard to case, and OPEN without its ending is not enough.
    EXPECT_TRUE(ReadsAlarmThreeAsNone(L"tx-360 open_beta"));
    EXPECT_TRUE(ReadsAlarmThreeAsNone(L"TX-360 OPEN_ALPHA"));
    EXPECT_FALSE(ReadsAlarmThreeAsNone(L"TX-360 OPEN"));
}

TEST(OrgWire, LongRecordScheduleReply) {
    struct Case {
        const wchar_t* reply;
        OrgClass cls;
        int alarm, repeat;
    };
    // The last field decides the class, and the class decides how the repeat code is read: code 1
    // gives 5 for an anniversary but 1 for a schedule entry. Code 0 means no repetition, held as
    // -1, and so does 3 for an anniversary. Alarm codes 2, 3 and 4 become 8, 9 and 10, code 1
    // stays, and the unlisted 7 gives 0.
    const Case cases[] = {
        {L"\r\n#PISHR: 4,20070305T080000,20070305T090000,20070301T120000,3,0,\"Meet\",20070305T073000,1,20071231T000000,2,0,1\r\n",
         ORG_ANNIVERSARY, 9, 5},
        {L"\r\n#PISHR: 4,,,,3,0,\"Meet\",,1,,2,0,0\r\n", ORG_SCHEDULE, 9, 1},
        {L"\r\n#PISHR: 4,,,,7,0,\"Meet\",,0,,2,0,0\r\n", ORG_SCHEDULE, 0, -1},
        {L"\r\n#PISHR: 4,,,,4,0,\"Meet\",,2,,2,0,1\r\n", ORG_ANNIVERSARY, 10, 4},
        {L"\r\n#PISHR: 4,,,,2,0,\"Meet\",,3,,2,0,1\r\n", ORG_ANNIVERSARY, 8, -1},
        {L"\r\n#PISHR: 4,,,,1,0,\"Meet\",,4,,2,0\r\n", ORG_SCHEDULE, 1, 4},  // no flag: a schedule entry
    };
    for (const auto& c : cases) {
        COrgItem item = KeptAt(4);
        // Starting as an anniversary makes the schedule cases count: the reader has to set the
        // class back and not just leave it.
        item.SetClass(ORG_ANNIVERSARY);
        ASSERT_TRUE(ParseScheduleLong(c.reply, item)) << c.reply;
        EXPECT_EQ(item.Class(), c.cls) << c.reply;
        EXPECT_EQ(item.Index(), 4);
        EXPECT_EQ(item.Kind(), 1);
        EXPECT_EQ(item.m_nAlarm, c.alarm) << c.reply;
        EXPECT_EQ(item.m_nRepeat, c.repeat) << c.reply;
        EXPECT_EQ(item.m_strText, L"Meet");
        EXPECT_EQ(item.m_strCategory, L"keep");  // neither category nor contact travel here
        EXPECT_EQ(item.m_strContact, L"keep");
    }
    COrgItem item;
    item.SetIndex(4);
    ASSERT_TRUE(ParseScheduleLong(cases[0].reply, item));
    EXPECT_EQ(item.m_dtAlarm, T(2007, 3, 5, 7, 30));
    EXPECT_EQ(item.m_dtRepeatEnd, T(2007, 12, 31));
    // Neither an empty answer nor another slot's reply is read into the record.
    for (const wchar_t* reply : {L"\r\nOK\r\n", cases[0].reply}) {
        // The second reply is a good one for slot 4, so it is refused for its slot number alone.
        COrgItem untouched = KeptAt(3);
        EXPECT_FALSE(ParseScheduleLong(reply, untouched)) << reply;
        EXPECT_EQ(untouched.m_strText, L"keep");
        EXPECT_EQ(untouched.Index(), 3);
    }
}

TEST(OrgWire, CountdownTaskAndMemoReplies) {
    struct Case {
        int slot;  // asked
        const wchar_t* reply;
        char kind;  // 'c' standard countdown, 'C' long-record countdown, 't' to-do, 'm' memo
        bool parsed;
        const wchar_t* text;
        // A kind that has no alarm or parameter in its reply leaves the preset 42, as the memo
        // cases show for both.
        int alarm, param;
        COleDateTime start, end;
    };
    // The last date is a marker no reply holds, so it is found again only when a reader left the
    // dates alone.
    const COleDateTime xmas = T(2007, 12, 24), boxing = T(2007, 12, 25), tax = T(2007, 3, 10), kept = T(2001, 1, 1);
    // Replies with one date set both start and end to it. The long-record countdown takes its
    // start from the third field, as the reply with an empty second field shows, and its end from
    // a later one. Its alarm code 3 becomes 9 and 7 becomes 0, while a standard countdown keeps 7
    // as it is. A to-do's alarm 2 becomes 11 and the unlisted 9 gives 0. The priority-like 70000
    // stays whole here, although a table row keeps just 16 bits of it.
    const Case cases[] = {
        {2, L"\r\n#PIDYR: 2,20071224T000000,20070301T120000,0,\"Xmas\",1\r\n\r\nOK\r\n", 'c', true, L"Xmas", 1, 42, xmas, xmas},
        {2, L"\r\n#PIDYR: 2,20071224T000000,20070301T120000,0,\"Xmas\",7\r\n", 'c', true, L"Xmas", 7, 42, xmas, xmas},
        {2, L"\r\n#PIDYR: 2,20071224T000000,20071224T000000,0,\"Xmas\",3,20071225T000000,20071225T000000,2\r\n", 'C', true,
         L"Xmas", 9, 42, xmas, boxing},
        {2, L"\r\n#PIDYR: 2,,20071224T000000,0,\"Xmas\",7,,,2\r\n", 'C', true, L"Xmas", 0, 42, xmas, COleDateTime(0, 0, 0, 0, 0, 0)},
        {1, L"\r\n#PITDR: 1,3,20070310T000000,20070301T120000,0,\"Tax\",2\r\n\r\nOK\r\n", 't', true, L"Tax", 11, 3, tax, tax},
        {1, L"\r\n#PITDR: 1,70000,20070310T000000,,0,\"Tax\",9\r\n", 't', true, L"Tax", 0, 70000, tax, tax},
        // A memo keeps a comma; a quotation mark ends its text.
        {0, L"\r\n#PIMMR: 0,20070310T000000,0,\"a, b\"\r\n\r\nOK\r\n", 'm', true, L"a, b", 42, 42, tax, tax},
        {0, L"\r\n#PIMMR: 0,20070310T000000,0,\"say \"hi\"\"\r\n", 'm', true, L"say ", 42, 42, tax, tax},
        {0, L"\r\n+CME ERROR: 21\r\n", 'm', false, L"keep", 42, 42, kept, kept},
        {1, L"\r\n#PITDR: 1\r\n", 't', false, L"keep", 42, 42, kept, kept},
        // Another slot's reply, another kind's, and a line that is no answer are not read.
        {3, L"\r\n#PIDYR: 2,20071224T000000,20070301T120000,0,\"Xmas\",1\r\n\r\nOK\r\n", 'c', false, L"keep", 42, 42, kept, kept},
        {3, L"\r\n#PIDYR: 2,20071224T000000,20071224T000000,0,\"Xmas\",3,20071225T000000,20071225T000000,2\r\n", 'C', false,
         L"keep", 42, 42, kept, kept},
        {2, L"\r\n#PITDR: 1,3,20070310T000000,20070301T120000,0,\"Tax\",2\r\n\r\nOK\r\n", 't', false, L"keep", 42, 42, kept, kept},
        {1, L"\r\n#PIMMR: 0,20070310T000000,0,\"a, b\"\r\n\r\nOK\r\n", 'm', false, L"keep", 42, 42, kept, kept},
        {0, L"\r\n#PIMMR: 0,20070310T000000,0,\"a, b\"\r\n\r\nOK\r\n", 't', false, L"keep", 42, 42, kept, kept},
        {0, L"#ZZ: junk\r\n\r\nOK\r\n", 'm', false, L"keep", 42, 42, kept, kept},
    };
    for (const auto& c : cases) {
        COrgItem item = KeptAt(c.slot);
        // Both dates are preset, so a reader that refuses a reply can be seen to change neither.
        item.m_dtStart = item.m_dtEnd = kept;
        bool parsed = false;
        switch (c.kind) {
        case 'c': parsed = ParseCountdown(c.reply, false, item); break;
        case 'C': parsed = ParseCountdown(c.reply, true, item); break;
        case 't': parsed = ParseTask(c.reply, item); break;
        default: parsed = ParseMemo(c.reply, item); break;
        }
        EXPECT_EQ(parsed, c.parsed) << c.reply;
        EXPECT_EQ(item.Index(), c.slot) << c.reply;
        EXPECT_EQ(item.m_strText, c.text) << c.reply;
        EXPECT_EQ(item.m_nAlarm, c.alarm) << c.reply;
        EXPECT_EQ(item.m_nTaskParam, c.param) << c.reply;
        EXPECT_EQ(item.m_dtStart, c.start) << c.reply;
        EXPECT_EQ(item.m_dtEnd, c.end) << c.reply;
        EXPECT_EQ(item.Class(), ORG_SCHEDULE) << c.reply;  // these readers leave the class alone
    }
}

TEST(OrgWire, InformationReply) {
    struct Case {
        const wchar_t* reply;
        int schedule, countdown, task;
    };
    // The schedule count is the third number, the countdown count the seventh and the to-do count
    // the ninth. A number without its proper end counts as 0: the 20 followed by CR in the reply
    // of three numbers is lost just like the ninth without CR. Values are held between 0 and
    // 65536, so -4 gives 0 and 99999999 gives 65536.
    const Case cases[] = {
        {L"\r\n#PCPIT: 1,2,3,4,5,6,7,8,9\r\n\r\nOK\r\n", 3, 7, 9},
        {L"\r\n#PCPIT: 0,0,200,0,0,0,30,0,20\r\n", 200, 30, 20},
        {L"\r\n#PCPIT: 0,0,20,0,0,0,20,0,20", 20, 20, 0},  // the ninth lacks its CR
        {L"\r\n#PCPIT: 0,0,20\r\n", 0, 0, 0},
        {L"0,0,20,0,0,0,20,0,20\r\n", 0, 0, 0},  // no header
        {L"\r\n#PCPIT: 0,0,99999999,0,0,0,-4,0,65536\r\n", 65536, 0, 65536},
    };
    for (const auto& c : cases) {
        const SlotCounts counts = ParseOrgInfo(c.reply);
        EXPECT_EQ(counts.schedule, c.schedule) << c.reply;
        EXPECT_EQ(counts.countdown, c.countdown) << c.reply;
        EXPECT_EQ(counts.task, c.task) << c.reply;
        // The memo count is fixed at ten and does not come from the reply, so it holds even when
        // no header is found.
        EXPECT_EQ(counts.memo, 10);
        // Anniversaries have no count of their own, which leaves a walk for that class no slot to
        // probe.
        EXPECT_EQ(counts.Of(ORG_ANNIVERSARY), 0);
    }
}

TEST(OrgWire, ReadAndDeleteCommands) {
    struct Case {
        OrgClass cls;
        const wchar_t *read, *remove;
    };
    // A delete is the write command with the slot and no content, so it differs from the read by
    // its last letter. The two classes without a command of their own give an empty text.
    const Case cases[] = {
        {ORG_SCHEDULE, L"AT#PISHR=7\r", L"AT#PISHW=7\r"}, {ORG_COUNTDOWN, L"AT#PIDYR=7\r", L"AT#PIDYW=7\r"},
        {ORG_TASK, L"AT#PITDR=7\r", L"AT#PITDW=7\r"},     {ORG_MEMO, L"AT#PIMMR=7\r", L"AT#PIMMW=7\r"},
        {ORG_ANNIVERSARY, L"", L""},                      {ORG_ALARM, L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatRead(c.cls, 7), c.read);
        EXPECT_EQ(FormatDelete(c.cls, 7), c.remove);
    }
    // 0x10007 has a bit set above the lower 16, which must not reach the handset: it would ask for
    // slot 65543 instead of 7.
    EXPECT_EQ(FormatRead(ORG_MEMO, 0x10007), L"AT#PIMMR=7\r");  // the 16 bits of the key only
}

TEST(OrgWire, ScheduleWrites) {
    COrgItem base;
    // The key is for slot 4 and a schedule entry. Cases that need another class set it in their
    // change, so each starts from the same item.
    base.m_ID = COrgItem::MakeKey(4, ORG_SCHEDULE);
    base.m_dtStart = T(2007, 3, 5, 8);
    base.m_dtEnd = T(2007, 3, 5, 9);
    base.m_dtAlarm = T(2007, 3, 5, 7, 30);
    base.m_strText = L"Zoë's";
    base.m_strCategory = L"Business";
    base.m_strContact = L"Contact:77";
    base.m_nAlarm = 11;
    base.m_dtRepeatEnd = T(2007, 12, 31);
    struct Case {
        const char* what;
        bool longRecord;
        void (*change)(COrgItem&);
        const wchar_t* command;  // null: refused
    };
    // Alarms go out through the reverse coding: 11 as 1, 1 as 0 and 2 as 3 on standard models, 9
    // as 3 and 8 as 2 on long-record ones, with unlisted codes as 0. The contact travels with its
    // prefix. It has no quotes around it, so a comma or carriage return would break the fields and
    // the write is refused. The quoted text can hold a lone quotation mark but not one followed by
    // a comma, which is where a reader ends it.
    const Case cases[] = {
        {"standard", false, [](COrgItem&) {},
         L"AT#PISHW=4,20070305T080000,20070305T090000,20070301T120000,1,\"Zoë's\",1,Contact:77,20070305T073000\r"},
        {"category matched with case, PC alarm 1 sent as 0", false,
         [](COrgItem& i) { i.m_strCategory = L"business"; i.m_nAlarm = 1; },
         L"AT#PISHW=4,20070305T080000,20070305T090000,20070301T120000,0,\"Zoë's\",0,Contact:77,20070305T073000\r"},
        {"PC alarm 2 sent as 3, dates not valid sent empty", false,
         [](COrgItem& i) { i.m_nAlarm = 2; i.m_dtEnd = NullDateTime(); i.m_dtAlarm.SetStatus(COleDateTime::invalid); },
         L"AT#PISHW=4,20070305T080000,,20070301T120000,3,\"Zoë's\",1,Contact:77,\r"},
        {"carriage returns dropped from the text", false, [](COrgItem& i) { i.m_strText = L"a\rb\r"; },
         L"AT#PISHW=4,20070305T080000,20070305T090000,20070301T120000,1,\"ab\",1,Contact:77,20070305T073000\r"},
        {"a quotation mark alone travels", false, [](COrgItem& i) { i.m_strText = L"say \"hi\""; },
         L"AT#PISHW=4,20070305T080000,20070305T090000,20070301T120000,1,\"say \"hi\"\",1,Contact:77,20070305T073000\r"},
        {"contact with a comma", false, [](COrgItem& i) { i.m_strContact = L"1,2"; }, nullptr},
        {"contact with a carriage return", false, [](COrgItem& i) { i.m_strContact = L"1\r2"; }, nullptr},
        {"text holding its closer", false, [](COrgItem& i) { i.m_strText = L"a\",b"; }, nullptr},
        {"long-record anniversary", true, [](COrgItem& i) { i.SetClass(ORG_ANNIVERSARY); i.m_nRepeat = 5; i.m_nAlarm = 9; },
         L"AT#PISHW=4,20070305T080000,20070305T090000,20070301T120000,3,\"Zoë's\",20070305T073000,1,20071231T000000,2,0,1\r"},
        {"long-record schedule without repetition; the contact does not travel", true,
         [](COrgItem& i) { i.m_nRepeat = -1; i.m_nAlarm = 5; i.m_strContact = L"1,2"; },
         L"AT#PISHW=4,20070305T080000,20070305T090000,20070301T120000,0,\"Zoë's\",20070305T073000,0,20071231T000000,2,0,0\r"},
        {"long-record repeat 5 of a schedule entry", true, [](COrgItem& i) { i.m_nRepeat = 5; i.m_nAlarm = 8; },
         L"AT#PISHW=4,20070305T080000,20070305T090000,20070301T120000,2,\"Zoë's\",20070305T073000,0,20071231T000000,2,0,0\r"},
    };
    for (const auto& c : cases) {
        COrgItem item = base;
        // The change works on a copy, so no case sees what an earlier one did.
        c.change(item);
        const std::optional<CString> command = FormatScheduleWrite(item, c.longRecord, kCreated, kEnglish);
        // A refused write gives an empty optional. The case ends here, since there is no command
        // to compare.
        if (!c.command) {
            EXPECT_FALSE(command) << c.what;
            continue;
        }
        ASSERT_TRUE(command) << c.what;
        EXPECT_EQ(*command, c.command) << c.what;
    }
    COrgItem hindi = base;
    // Stored categories are matched by their text in the table given. The third Hindi text is sent
    // as 2 with the Hindi table and as 0 with the English one, where it is unknown.
    hindi.m_strCategory = kHindi[2];
    // The search begins with the closing quotation mark of the text, which ties the number to the
    // field right behind it and not to some other 2 in the command.
    EXPECT_NE(FormatScheduleWrite(hindi, false, kCreated, kHindi)->Find(L"\",2,"), -1);
    EXPECT_NE(FormatScheduleWrite(hindi, false, kCreated, kEnglish)->Find(L"\",0,"), -1);
}

TEST(OrgWire, CountdownTaskAndMemoWrites) {
    COrgItem base;
    // Start and end differ so that the commands show which of them is sent: a standard countdown
    // sends the start, a to-do the end, and a long-record countdown both, each one twice.
    base.m_dtStart = T(2007, 12, 24);
    base.m_dtEnd = T(2007, 12, 25);
    base.m_strText = L"Xmas";
    base.m_nTaskParam = 3;
    struct Case {
        const char* what;
        char kind;
        int alarm;
        const wchar_t* text;
        const wchar_t* command;
    };
    // A standard countdown sends its alarm as on or off, so 7 becomes 1. The long-record one sends
    // 9 as 3 and the unlisted 5 as 0, and a to-do sends 11 as 2, 1 as 1 and 5 as 0. A memo is
    // refused for a single quotation mark, where a countdown needs one followed by a comma,
    // because the memo reader ends the text at the first mark it meets.
    const Case cases[] = {
        {"standard countdown, alarm on", 'c', 7, L"Xmas", L"AT#PIDYW=2,20071224T000000,20070301T120000,\"Xmas\",1\r"},
        {"standard countdown, alarm off", 'c', 0, L"Xmas", L"AT#PIDYW=2,20071224T000000,20070301T120000,\"Xmas\",0\r"},
        {"long-record countdown", 'C', 9, L"Xmas",
         L"AT#PIDYW=2,20071224T000000,20071224T000000,\"Xmas\",3,20071225T000000,20071225T000000,2\r"},
        {"long-record countdown, unlisted alarm", 'C', 5, L"Xmas",
         L"AT#PIDYW=2,20071224T000000,20071224T000000,\"Xmas\",0,20071225T000000,20071225T000000,2\r"},
        {"countdown holding its closer", 'c', 0, L"x\",y", nullptr},
        {"to-do sends the due date", 't', 11, L"Tax", L"AT#PITDW=2,3,20071225T000000,20070301T120000,\"Tax\",2\r"},
        {"to-do alarm 1", 't', 1, L"Tax", L"AT#PITDW=2,3,20071225T000000,20070301T120000,\"Tax\",1\r"},
        {"to-do alarm 5", 't', 5, L"T\rax", L"AT#PITDW=2,3,20071225T000000,20070301T120000,\"Tax\",0\r"},
        {"memo sends the moment of writing", 'm', 0, L"a, b", L"AT#PIMMW=2,20070301T120000,\"a, b\"\r"},
        {"memo with a quotation mark", 'm', 0, L"say \"hi", nullptr},
    };
    for (const auto& c : cases) {
        COrgItem item = base;
        // The key names a countdown whatever is formatted, so the formatters take the slot from it
        // and bring their own command.
        item.m_ID = COrgItem::MakeKey(2, ORG_COUNTDOWN);
        item.m_nAlarm = c.alarm;
        item.m_strText = c.text;
        std::optional<CString> command;
        switch (c.kind) {
        // The creation stamp goes into the standard form alone; the long-record form below gets it
        // too but sends the start in its place.
        case 'c': command = FormatCountdownWrite(item, false, kCreated); break;
        case 'C': command = FormatCountdownWrite(item, true, kCreated); break;
        case 't': command = FormatTaskWrite(item, kCreated); break;
        default: command = FormatMemoWrite(item, kCreated); break;
        }
        if (!c.command) {
            EXPECT_FALSE(command) << c.what;
            continue;
        }
        ASSERT_TRUE(command) << c.what;
        EXPECT_EQ(*command, c.command) << c.what;
    }
}
