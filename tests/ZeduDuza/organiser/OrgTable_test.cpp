// Organiser items to and from table rows, on a fresh data directory.

#include "db/Binding.h"
#include "support/ScriptedApp.h"

#include <cmath>

using testing_support::ScriptedAppTest;

namespace {

// The time of day defaults to midnight, so a case about whole days can name the date alone.
COleDateTime T(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return COleDateTime(y, mo, d, h, mi, s); }

// The members are public because the case tables below hold plain function pointers: their lambdas
// capture nothing and reach AddRows through an OrgTableTest reference, which protected access
// would refuse inside a test class derived from this one.
class OrgTableTest : public ScriptedAppTest {
public:
    // The base runs first because the phone table opened here is a member of the app it sets up. A
    // fatal failure in SetUp keeps the test body from running, so the tests use both tables
    // without checking them again.
    void SetUp() override {
        ScriptedAppTest::SetUp();
        ASSERT_EQ(table.OpenPC(), S_OK);
        ASSERT_EQ(app.m_PhoneOrg.OpenPhone(L"TX-100", L"SN-1"), S_OK);
    }
    // The item comes in by value and goes back out after the read, so a caller can preset members
    // and see which ones the row left alone. Without an argument the read starts from a default
    // item.
    COrgItem ReadFirst(COrgItem item = {}) {
        EXPECT_EQ(table.MoveFirst(), S_OK);
        app.ReadOrgFromDB(table, item);
        return item;
    }
    // Counts by walking the cursor and stops at the first result other than S_OK. The cursor is
    // then past the last row, so a caller must move to a row again before it looks at the table's
    // members.
    int Rows(PimMdb::COrganiser& t) {
        int n = 0;
        for (HRESULT hr = t.MoveFirst(); hr == S_OK; hr = t.MoveNext()) ++n;
        return n;
    }
    // Rewrites column 8 and column 13 of the first row.
    void SetFirstRow(int alarm, const wchar_t* extra) {
        // A failed ASSERT returns from this helper and not from the test, so the caller would go
        // on with the row as it was.
        ASSERT_EQ(table.MoveFirst(), S_OK);
        table.m_OrgAlarm = alarm;
        // Columns are counted from 1 and the length and status arrays from 0, so column 13 has
        // index 12. Text, length and status are set together, because SetData sends what all three
        // say.
        zdz::SetText(table.m_OrgExtra, table.m_length[12], table.m_status[12], extra);
        ASSERT_EQ(table.SetData(), S_OK);
    }
    // Writes one row for each slot from first to first + count - 1, all with the same start. The
    // default start is the morning of the day that CheckWritableOrg asks about, so rows added
    // without a date count towards that day.
    void AddRows(PimMdb::COrganiser& t, OrgClass cls, int count, COleDateTime start = T(2007, 5, 1, 9), int first = 0) {
        for (int i = 0; i < count; ++i) app.WriteOrgToDB(Entry(first + i, cls, start), t);
    }
    // An item with a distinct value in nearly each member, so that a swapped or dropped column
    // shows. Kind 1 is part of the key and must be the same for a later modify or delete to find
    // the row.
    static COrgItem Entry(int slot, OrgClass cls, COleDateTime start = T(2007, 3, 5, 8)) {
        COrgItem item;
        item.m_ID = COrgItem::MakeKey(slot, cls, 1);
        item.m_strCategory = L"Business";
        item.m_strText = L"Zoë\rmeets";
        item.m_strText2 = L"second";
        item.m_strContact = L"Contact:12";
        item.m_dtStart = start;
        item.m_dtEnd = T(2007, 3, 5, 9);
        item.m_dtAlarm = T(2007, 3, 5, 8, 30);
        item.m_nAlarm = 11;
        // The largest 32-bit value. The column is a double, which holds it exactly, while a detour
        // through a signed int would not bring it back.
        item.m_dwTag = 0xFFFFFFFFu;
        item.m_nMelody = 3;
        item.m_nRepeat = 2;
        item.m_dtRepeatEnd = T(2007, 12, 31);
        return item;
    }
    PimMdb::COrganiser table;
};

}  // namespace

TEST_F(OrgTableTest, RoundTrip) {
    app.WriteOrgToDB(Entry(4, ORG_SCHEDULE), table);
    ASSERT_EQ(table.MoveFirst(), S_OK);
    EXPECT_EQ(static_cast<std::uint32_t>(table.m_OrgKey), COrgItem::MakeKey(4, ORG_SCHEDULE, 1));
    // Column 13 packs three members into one text: the contact with its prefix, the alarm time as
    // six numbers after MT, and the melody, each closed by a semicolon.
    EXPECT_STREQ(table.m_OrgExtra, L"Contact:12;MT:2007,3,5,8,30,0,;Melody:3;");
    EXPECT_EQ(table.m_OrgTaskParams, 0);
    EXPECT_EQ(table.m_OrgTag, 4294967295.0);

    const COrgItem back = ReadFirst();
    EXPECT_EQ(back.m_ID, COrgItem::MakeKey(4, ORG_SCHEDULE, 1));
    EXPECT_EQ(back.m_strCategory, L"Business");
    EXPECT_EQ(back.m_strText, L"Zoëmeets");  // carriage returns removed on the way back
    EXPECT_EQ(back.m_strText2, L"second");
    EXPECT_EQ(back.m_strContact, L"12");     // without its prefix
    EXPECT_EQ(back.m_dtStart, T(2007, 3, 5, 8));
    EXPECT_EQ(back.m_dtEnd, T(2007, 3, 5, 9));
    EXPECT_EQ(back.m_dtAlarm, T(2007, 3, 5, 8, 30));
    EXPECT_EQ(back.m_nAlarm, 11);
    EXPECT_EQ(back.m_dwTag, 0xFFFFFFFFu);
    EXPECT_EQ(back.m_nRepeat, 2);
    EXPECT_EQ(back.m_dtRepeatEnd, T(2007, 12, 31));
    EXPECT_EQ(back.m_nMelody, 0);  // not read back
}

TEST_F(OrgTableTest, TaskParametersAndEmptyDates) {
    COrgItem task = Entry(1, ORG_TASK);
    // One integer column carries both parameters, the second in the upper 16 bits and the low 16
    // bits of the first below. 0x12345 loses its leading 1 and is stored as 0x2345; with 7 above
    // it the column holds 458752 + 9029 = 467781.
    task.m_nTaskParam = 0x12345;
    task.m_nTaskParam2 = 7;
    // The two empty dates take different roads. A null start has a column of its own and is stored
    // as 0.0, while an invalid alarm time goes into column 13 as six times -1. Each must come back
    // with the status it left with.
    task.m_dtStart = NullDateTime();
    task.m_dtAlarm.SetStatus(COleDateTime::invalid);
    app.WriteOrgToDB(task, table);
    ASSERT_EQ(table.MoveFirst(), S_OK);
    EXPECT_EQ(table.m_OrgTaskParams, 7 << 16 | 0x2345);
    EXPECT_EQ(table.m_OrgStart, 0.0);
    EXPECT_STREQ(table.m_OrgExtra, L"Contact:12;MT:-1,-1,-1,-1,-1,-1,;Melody:3;");
    COrgItem back = ReadFirst();
    EXPECT_EQ(back.m_nTaskParam, 0x2345);
    EXPECT_EQ(back.m_nTaskParam2, 7);
    EXPECT_EQ(back.m_dtStart.GetStatus(), COleDateTime::null);
    EXPECT_EQ(back.m_dtAlarm.GetStatus(), COleDateTime::invalid);

    // A repetition without its end reads back without one.
    EXPECT_EQ(back.m_dtRepeatEnd, T(2007, 12, 31));
    // With 1 as its last argument the delete empties the table whatever the item's key. It is
    // needed here because WriteOrgToDB adds a row even when the key exists, and ReadFirst would
    // return the older one.
    app.DeleteOrgFromDB(COrgItem(), table, 1);
    task.m_dtRepeatEnd = NullDateTime();
    app.WriteOrgToDB(task, table);
    EXPECT_EQ(ReadFirst().m_dtRepeatEnd.GetStatus(), COleDateTime::null);

    // Any other class stores 0 and reads back with both members as they were.
    app.DeleteOrgFromDB(COrgItem(), table, 1);
    // The copy still carries the task's parameters, so the 0 expected in the column comes from the
    // class and not from empty members.
    COrgItem schedule = task;
    schedule.SetClass(ORG_SCHEDULE);
    app.WriteOrgToDB(schedule, table);
    ASSERT_EQ(table.MoveFirst(), S_OK);
    EXPECT_EQ(table.m_OrgTaskParams, 0);
    COrgItem kept;
    kept.m_nTaskParam = 5;
    kept.m_nTaskParam2 = 6;
    back = ReadFirst(kept);
    EXPECT_EQ(back.m_nTaskParam, 5);
    EXPECT_EQ(back.m_nTaskParam2, 6);
}

TEST_F(OrgTableTest, ContactAndAlarmTimeFromColumn13) {
    // A single row serves all cases: SetFirstRow rewrites its alarm code and column 13, and the
    // rest stays as written here.
    app.WriteOrgToDB(Entry(1, ORG_SCHEDULE), table);
    const COleDateTime start = T(2007, 3, 5, 8), stored = T(2007, 3, 5, 8, 30);
    // The stored alarm time counts only when the model and the alarm code together call for it: on
    // TX-100 code 11 takes 8:30 and code 4 falls back to the start at 8:00, while on tx-r204 it is
    // code 9 that takes 8:30. The contact is read in either case.
    struct Case {
        const wchar_t* model;
        int alarm;
        const wchar_t* extra;
        const wchar_t* contact;
        COleDateTime alarmTime;
    };
    const Case cases[] = {
        {L"TX-100", 11, L"Contact:12;MT:2007,3,5,8,30,0,;Melody:3;", L"12", stored},
        {L"TX-100", 4, L"Contact:12;MT:2007,3,5,8,30,0,;Melody:3;", L"12", start},
        {L"TX-310 NORTH_ALPHA", 0, L"Contact:12;MT:2007,3,5,8,30,0,;Melody:3;", L"12", start},
        {L"tx-r204", 9, L"Contact:12;MT:2007,3,5,8,30,0,;Melody:3;", L"12", stored},
        {L"TX-100", 11, L"", L"kept", start},                 // an empty column keeps the contact
        {L"TX-100", 11, L";x;", L"", start},                  // too few numbers: the start
        {L"TX-100", 11, L"3", L"", start},                    // the melody alone: the start
        {L"TX-100", 11, L"Contact:7;", L"7", start},          // no alarm segment: the start
        {L"TX-100", 11, L"c;MT:2007,3,5,8,30;", L"c", start}, // five numbers: the start
        {L"TX-100", 11, L"c;MT:2007,2,30,8,30,0,;", L"c", COleDateTime(2007, 2, 30, 0, 0, 0)},  // invalid
        {L"TX-100", 11, L"Contact:Contact:9;MT:1,1,1,1,1,1,", L"9", start},
    };
    for (const auto& c : cases) {
        // The model must be set before the row is read, because the reading looks at it to judge
        // the alarm code.
        UseModel(c.model);
        SetFirstRow(c.alarm, c.extra);
        COrgItem item;
        // Preset so that an empty column, which leaves the contact alone, can be told from one
        // whose contact is empty, which clears it.
        item.m_strContact = L"kept";
        item = ReadFirst(item);
        EXPECT_EQ(item.m_strContact, c.contact) << c.extra;
        EXPECT_EQ(item.m_dtAlarm, c.alarmTime) << c.model << " " << c.alarm << " " << c.extra;
    }
}

TEST_F(OrgTableTest, ModifyKeepsContactAndAlarmTime) {
    app.WriteOrgToDB(Entry(1, ORG_SCHEDULE), table);
    app.WriteOrgToDB(Entry(2, ORG_SCHEDULE), table);
    // The same key a second time, which the table accepts. It shows what modify and delete do with
    // duplicates.
    app.WriteOrgToDB(Entry(2, ORG_SCHEDULE), table);
    COrgItem changed = Entry(2, ORG_SCHEDULE);
    changed.m_strText = L"changed";
    // The modify writes column 13 anew from the item, so the contact becomes 99 while the alarm
    // time stays 8:30, because the item still carries it.
    changed.m_strContact = L"Contact:99";
    app.ModifyOrgToDB(changed, table);
    std::vector<std::wstring> texts;
    for (HRESULT hr = table.MoveFirst(); hr == S_OK; hr = table.MoveNext()) texts.emplace_back(table.m_OrgText);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Zoë\rmeets", L"changed", L"Zoë\rmeets"}));  // the first match only
    ASSERT_EQ(table.MoveFirst(), S_OK);
    ASSERT_EQ(table.MoveNext(), S_OK);
    COrgItem back;
    app.ReadOrgFromDB(table, back);
    EXPECT_EQ(back.m_strContact, L"99");
    EXPECT_EQ(back.m_dtAlarm, T(2007, 3, 5, 8, 30));

    // A key that differs in its class or kind byte matches no row.
    COrgItem other = changed;
    // Slot and class stay the same and the kind byte alone goes from 1 to 0, which is enough for
    // neither the modify nor the delete below to find a row.
    other.SetKind(0);
    other.m_strText = L"nowhere";
    app.ModifyOrgToDB(other, table);
    app.DeleteOrgFromDB(other, table, 0);
    EXPECT_EQ(Rows(table), 3);
    // With 0 the delete goes by key and takes the first match, the changed row. The duplicate
    // behind it stays, so two rows are left.
    app.DeleteOrgFromDB(changed, table, 0);
    texts.clear();
    for (HRESULT hr = table.MoveFirst(); hr == S_OK; hr = table.MoveNext()) texts.emplace_back(table.m_OrgText);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Zoë\rmeets", L"Zoë\rmeets"}));
    // The result is 1 although two rows go, so it is not a count of deleted rows.
    EXPECT_EQ(app.DeleteOrgFromDB(COrgItem(), table, 1), 1);
    EXPECT_EQ(Rows(table), 0);
}

TEST_F(OrgTableTest, BrokenRowsReadAsClearValues) {
    app.WriteOrgToDB(Entry(1, ORG_SCHEDULE), table);
    struct Case {
        double tag;
        std::uint32_t read;
    };
    // In C++ the conversion of a negative, too large or NaN double to an unsigned integer is
    // undefined, so the reader has to bound the value first: below zero and NaN give 0, 1e20 gives
    // the maximum, and 12.75 loses its fraction.
    const Case cases[] = {{-5.0, 0}, {1e20, 0xFFFFFFFFu}, {std::nan(""), 0}, {12.75, 12}};
    for (const auto& c : cases) {
        ASSERT_EQ(table.MoveFirst(), S_OK);
        table.m_OrgTag = c.tag;
        // The status travels with the value: without S_OK here the number set above might not be
        // what is stored.
        table.m_status[8] = DBSTATUS_S_OK;
        ASSERT_EQ(table.SetData(), S_OK);
        EXPECT_EQ(ReadFirst().m_dwTag, c.read) << c.tag;
    }
    // Texts past the column are cut to 255 characters.
    COrgItem longText = Entry(2, ORG_MEMO);
    longText.m_strText = CString(L'x', 400);
    app.WriteOrgToDB(longText, table);
    // The row from the start of the test is still first, so the long one is looked up at the end.
    ASSERT_EQ(table.MoveLast(), S_OK);
    // wcslen counts up to the terminator, so 255 also shows that the cut text is still closed.
    EXPECT_EQ(std::wcslen(table.m_OrgText), 255u);
}

TEST_F(OrgTableTest, CheckWritableOrg) {
    struct Case {
        const char* what;
        const wchar_t* model;
        void (*fill)(OrgTableTest&, PimMdb::COrganiser&);
        OrgClass cls;
        pim_check_count_type result;
    };
    // On TX-100 nine entries fill a day and twenty fill the schedule, so the twenty rows of June
    // give FULL and not DAY_FULL. The long-record models have no limit for the day, and there
    // schedule entries and anniversaries share 200 places: 150 + 50 leaves none.
    const Case cases[] = {
        {"empty table", L"TX-100", [](OrgTableTest&, PimMdb::COrganiser&) {}, ORG_SCHEDULE, PIM_CHECK_OK},
        {"nine on the day", L"TX-100", [](OrgTableTest& f, PimMdb::COrganiser& t) { f.AddRows(t, ORG_SCHEDULE, 9); },
         ORG_SCHEDULE, PIM_CHECK_DAY_FULL},
        {"eight on the day", L"TX-100", [](OrgTableTest& f, PimMdb::COrganiser& t) { f.AddRows(t, ORG_SCHEDULE, 8); },
         ORG_SCHEDULE, PIM_CHECK_OK},
        {"twenty on other days", L"TX-100",
         [](OrgTableTest& f, PimMdb::COrganiser& t) { f.AddRows(t, ORG_SCHEDULE, 20, T(2007, 6, 1)); }, ORG_SCHEDULE,
         PIM_CHECK_FULL},
        {"long-record: the day does not count", L"TX-310 NORTH_ALPHA",
         [](OrgTableTest& f, PimMdb::COrganiser& t) { f.AddRows(t, ORG_SCHEDULE, 12); }, ORG_SCHEDULE, PIM_CHECK_OK},
        {"long-record: 150 and 50 together", L"QX-R204",
         [](OrgTableTest& f, PimMdb::COrganiser& t) {
             f.AddRows(t, ORG_SCHEDULE, 150, T(2007, 6, 1));
             // Slots go on at 150, as the two classes share one run of slots from 0 to 199.
             f.AddRows(t, ORG_ANNIVERSARY, 50, T(2007, 6, 1), 150);
         },
         ORG_ANNIVERSARY, PIM_CHECK_FULL},
        {"standard anniversaries alone", L"TX-100",
         [](OrgTableTest& f, PimMdb::COrganiser& t) { f.AddRows(t, ORG_ANNIVERSARY, 9); }, ORG_ANNIVERSARY, PIM_CHECK_FULL},
        {"ten memos", L"TX-100", [](OrgTableTest& f, PimMdb::COrganiser& t) { f.AddRows(t, ORG_MEMO, 10); }, ORG_MEMO,
         PIM_CHECK_FULL},
        {"twenty countdowns, long-record", L"QX-R204",
         [](OrgTableTest& f, PimMdb::COrganiser& t) { f.AddRows(t, ORG_COUNTDOWN, 20); }, ORG_COUNTDOWN, PIM_CHECK_OK},
    };
    for (const auto& c : cases) {
        app.DeleteOrgFromDB(COrgItem(), table, 1);
        UseModel(c.model);
        c.fill(*this, table);
        // The rows start at 9:00 and this item at 18:00 of the same day, so a match shows that the
        // date is compared without its time.
        COrgItem item = Entry(0, c.cls, T(2007, 5, 1, 18));
        EXPECT_EQ(app.CheckWritableOrg(item, table), c.result) << c.what;
        if (c.cls == ORG_ANNIVERSARY && CString(c.model) == L"QX-R204") {
            // The same 200 rows must refuse a schedule entry as well, since the places are shared
            // in both directions.
            item.SetClass(ORG_SCHEDULE);
            EXPECT_EQ(app.CheckWritableOrg(item, table), PIM_CHECK_FULL) << c.what;
        }
    }
    // A record whose start is not valid matches no day.
    app.DeleteOrgFromDB(COrgItem(), table, 1);
    UseModel(L"TX-100");
    AddRows(table, ORG_SCHEDULE, 9);
    // Nine rows fill 1 May but not the twenty places of the schedule, so an item without a day is
    // let through.
    COrgItem undated = Entry(0, ORG_SCHEDULE, NullDateTime());
    EXPECT_EQ(app.CheckWritableOrg(undated, table), PIM_CHECK_OK);
    // Nothing has been written to the phone table in this test, so each class value from 0 to 5
    // finds room in it.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(app.CheckWritableOrg(Entry(0, static_cast<OrgClass>(k)), app.m_PhoneOrg), PIM_CHECK_OK);
}

TEST_F(OrgTableTest, GetOrgFreeIndex) {
    struct Case {
        const char* what;
        const wchar_t* model;
        void (*fill)(OrgTableTest&, PimMdb::COrganiser&);
        OrgClass cls;
        int result;
    };
    const Case cases[] = {
        {"no rows", L"TX-100", [](OrgTableTest&, PimMdb::COrganiser&) {}, ORG_MEMO, 0},
        {"memos at 0, 1 and 3", L"TX-100",
         [](OrgTableTest& f, PimMdb::COrganiser& t) {
             f.AddRows(t, ORG_MEMO, 2);
             // Leaves a gap at slot 2, which the task row added next has as its slot. The expected
             // 2 shows that a row of another class does not occupy a memo slot.
             f.AddRows(t, ORG_MEMO, 1, T(2007, 1, 1), 3);
             f.AddRows(t, ORG_TASK, 1, T(2007, 1, 1), 2);
         },
         ORG_MEMO, 2},
        {"anniversaries count as schedule entries", L"TX-100",
         [](OrgTableTest& f, PimMdb::COrganiser& t) { f.AddRows(t, ORG_ANNIVERSARY, 2); }, ORG_SCHEDULE, 2},
        {"standard: an anniversary request matches no row", L"TX-100",
         [](OrgTableTest& f, PimMdb::COrganiser& t) { f.AddRows(t, ORG_ANNIVERSARY, 2); }, ORG_ANNIVERSARY, 0},
        {"long-record: an anniversary request is a schedule request", L"QX-R204",
         [](OrgTableTest& f, PimMdb::COrganiser& t) { f.AddRows(t, ORG_SCHEDULE, 3); }, ORG_ANNIVERSARY, 3},
        {"all 200 used", L"QX-R204", [](OrgTableTest& f, PimMdb::COrganiser& t) { f.AddRows(t, ORG_SCHEDULE, 200); },
         ORG_SCHEDULE, -1},
        {"slot numbers past 199 are not marked", L"TX-100",
         [](OrgTableTest& f, PimMdb::COrganiser& t) { f.AddRows(t, ORG_TASK, 1, T(2007, 1, 1), 250); }, ORG_TASK, 0},
    };
    for (const auto& c : cases) {
        // GetOrgFreeIndex takes no table and looks at the app's phone table, so the rows are
        // cleared and added there and not in the fixture's own table.
        app.DeleteOrgFromDB(COrgItem(), app.m_PhoneOrg, 1);
        UseModel(c.model);
        c.fill(*this, app.m_PhoneOrg);
        EXPECT_EQ(app.GetOrgFreeIndex(c.cls), c.result) << c.what;
    }
}

TEST_F(OrgTableTest, StartupEmptiesTheMirrorWhenALoadCannotSwitch) {
    for (const wchar_t* op : {L"/OP:LOAD", L"/OP:WRITE"}) {
        // The agent brings up its own connection, so the fixture's is closed first and the
        // scripted link handed over again for the agent to use.
        CM_DeInitConMgr();
        conmgr::UseTransport(link);
        app.DeleteOrgFromDB(COrgItem(), app.m_PhoneOrg, 1);
        AddRows(app.m_PhoneOrg, ORG_MEMO, 3);
        CBaseApp agent;
        agent.m_eEditorType = EDITOR_ORGANISER;
        agent.m_strCmdLine = op;
        // The reply holds no OK, so the switch that the load needs cannot succeed.
        link->QueueReply("\r\nMENU\r\n");
        EXPECT_EQ(agent.InitInstance(), 0);
        // The agent is a second app object, yet the rows are counted through the fixture's table:
        // both work on the same stored rows. The failed load leaves 0 of the 3 memos, the write
        // leaves them all.
        EXPECT_EQ(Rows(app.m_PhoneOrg), CString(op).Find(L"LOAD") >= 0 ? 0 : 3) << op;
        agent.ExitInstance();
        // Puts back the connection that the fixture had before, for the next pass and for the end
        // of the test.
        conmgr::UseTransport(link);
        CM_InitConMgr(0, &CBaseApp::EndCheckProc, &CBaseApp::StatusProc, &CBaseApp::ChangeProc, 0);
    }
}
