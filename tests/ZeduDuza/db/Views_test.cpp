// The readable views, read as a person reads them: rows written through the family mappings,
// then SELECT * FROM the view on a connection of its own.

#include "db/Views.h"
#include "organiser/OrgCodes.h"
#include "db/Binding.h"
#include "rowset/Columns.h"
#include "support/ScriptedApp.h"
#include "vllib/VLLib.h"

#include <sqlite3.h>

#include <climits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using testing_support::ScriptedAppTest;

namespace {

using Value = std::optional<std::string>;  // nullopt for SQL NULL
using Row = std::map<std::string, Value>;

const Value kNull = std::nullopt;

// Every row of a query on a read-only connection of its own, as the sqlite3 shell would make it.
std::vector<Row> Select(const std::string& path, const std::string& sql) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
    if (rc != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(raw);
        sqlite3_finalize(stmt);
        return {};
    }
    std::vector<Row> rows;
    int step;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
        Row row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const auto* text = sqlite3_column_text(stmt, i);
            row[sqlite3_column_name(stmt, i)] = text ? Value(reinterpret_cast<const char*>(text)) : kNull;
        }
        rows.push_back(std::move(row));
    }
    EXPECT_EQ(step, SQLITE_DONE) << sql << ": " << sqlite3_errmsg(raw);
    sqlite3_finalize(stmt);
    return rows;
}

template <class TTable>
std::string PathOf(const TTable& table) {
    return table.GetRowset().GetDatabase()->Path();
}

template <class TTable>
std::vector<Row> View(const TTable& table) {
    return Select(PathOf(table), "SELECT * FROM " + zdz::views::ViewName(table.TableName()));
}

// The statement sqlite_master keeps for a view; nullopt when there is no such view.
Value StoredView(const std::string& path, const std::string& view) {
    const std::vector<Row> rows = Select(path, "SELECT sql FROM sqlite_master WHERE type = 'view' AND name = '" + view + "'");
    return rows.empty() ? kNull : rows[0].at("sql");
}

// Counts up with every change to a database's schema.
Value SchemaVersion(const std::string& path) {
    const std::vector<Row> rows = Select(path, "PRAGMA schema_version");
    return rows.empty() ? kNull : rows[0].at("schema_version");
}

// A phonebook view as the first version made it, with the record index under a keyword.
constexpr const char* kOlderPhonebookView =
    "CREATE VIEW phonebook_view AS SELECT (EntryId & 65535) AS \"index\", Location AS location, Name AS name FROM Phonebook";

COleDateTime T(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return COleDateTime(y, mo, d, h, mi, s); }

COleDateTime NoTime() {
    COleDateTime none;
    none.SetStatus(COleDateTime::invalid);
    return none;
}

class ViewsTest : public ScriptedAppTest {
protected:
    void SetUp() override {
        ScriptedAppTest::SetUp();
        app.m_eTarget = TARGET_ME;
    }
};

CPboItem Contact(int index) {
    CPboItem item;
    item.m_nIndex = index;
    item.m_nDialIndex = index + 10;
    item.m_strName = L"Zoë";
    return item;
}

}  // namespace

TEST_F(ViewsTest, PhonebookKeySplitsIntoMemoryAndEntry) {
    ASSERT_EQ(app.m_PhonePbo.OpenPhone(L"TX-100", L"SN-1"), S_OK);
    ASSERT_EQ(app.m_PCPbo.OpenPC(), S_OK);
    struct Case {
        PimMdb::CPhonebook* table;
        PCSuiteType type;
        int index;
        const char* memory;
    };
    const Case cases[] = {
        {&app.m_PhonePbo, PCSUITE_PBO_ME, 5, "ME"},
        {&app.m_PhonePbo, PCSUITE_PBO_SM, 42, "SM"},
        {&app.m_PhonePbo, static_cast<PCSuiteType>(0x2001), 7, nullptr},  // a storage neither memory
        {&app.m_PhonePbo, PCSUITE_PBO_ME, 65535, "ME"},
        {&app.m_PCPbo, PCSUITE_PBO_ME, 3, "PC"},  // the PC's own rows are the PC's
        {&app.m_PCPbo, PCSUITE_PBO_SM, 4, "PC"},
    };
    for (const Case& c : cases) app.WritePboToDB(Contact(c.index), *c.table, EDB_PC, c.type);
    std::map<PimMdb::CPhonebook*, std::vector<Row>> views = {{&app.m_PhonePbo, View(app.m_PhonePbo)},
                                                              {&app.m_PCPbo, View(app.m_PCPbo)}};
    std::map<PimMdb::CPhonebook*, std::size_t> next;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index));
        const auto& rows = views[c.table];
        const std::size_t at = next[c.table]++;
        ASSERT_LT(at, rows.size());
        const Row& row = rows[at];
        EXPECT_EQ(row.at("memory"), c.memory ? Value(c.memory) : kNull);
        EXPECT_EQ(row.at("entry"), std::to_string(c.index));
        EXPECT_EQ(row.at("location"), std::to_string(c.index + 10));
        EXPECT_EQ(row.at("name"), "Zoë");
    }
}

// The location as the agent's list shows it: the handset's location as the mirror recorded it
// (the number its text starts with), or, for a row that records none (a SIM contact), the
// record index.
TEST_F(ViewsTest, PhonebookLocationAsListShowsIt) {
    ASSERT_EQ(app.m_PhonePbo.OpenPhone(L"TX-100", L"SN-1"), S_OK);
    struct Case {
        ETargetType target;
        PCSuiteType type;
        int index;
        const wchar_t* stored;  // the Location text put in afterwards; null: as the mapping wrote it
        Value shown;
    };
    const Case cases[] = {
        {TARGET_ME, PCSUITE_PBO_ME, 5, nullptr, "15"},  // the contact's location
        {TARGET_SM, PCSUITE_PBO_SM, 42, nullptr, "42"},  // a SIM contact: no location text
        // Texts another program may leave.
        {TARGET_ME, PCSUITE_PBO_ME, 3, L"", "3"},
        {TARGET_ME, PCSUITE_PBO_ME, 3, L" 12", "12"},
        {TARGET_ME, PCSUITE_PBO_ME, 3, L"12b", "12"},
        {TARGET_ME, PCSUITE_PBO_ME, 3, L"x", "0"},
        {TARGET_ME, PCSUITE_PBO_ME, 3, L"-7", "-7"},
        {TARGET_ME, PCSUITE_PBO_ME, 3, L"99999999999", std::to_string(INT_MAX)},
        {TARGET_ME, PCSUITE_PBO_ME, 3, L"-99999999999", std::to_string(INT_MIN)},
    };
    for (const Case& c : cases) {
        app.m_eTarget = c.target;
        app.WritePboToDB(Contact(c.index), app.m_PhonePbo, EDB_PC, c.type);
    }
    constexpr std::size_t kLocation = rowset::SlotOf(PimMdb::kPhonebookColumns, "Location");
    HRESULT hr = app.m_PhonePbo.MoveFirst();
    for (const Case& c : cases) {
        ASSERT_EQ(hr, S_OK);
        if (c.stored) {
            zdz::SetText(app.m_PhonePbo.m_Location, app.m_PhonePbo.m_length[kLocation], app.m_PhonePbo.m_status[kLocation],
                         c.stored);
            ASSERT_EQ(app.m_PhonePbo.SetData(), S_OK);
        }
        hr = app.m_PhonePbo.MoveNext();
    }
    const std::vector<Row> rows = View(app.m_PhonePbo);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].at("location"), cases[i].shown);
    }
}

TEST_F(ViewsTest, PhonebookNumbersStandApartFromTheirTypeNames) {
    ASSERT_EQ(app.m_PCPbo.OpenPC(), S_OK);
    struct Case {
        const wchar_t* model;
        const wchar_t* number;
        int pcType;
        Value shown;
        Value type;
    };
    const Case cases[] = {
        // With dynamic fields the stored text is "[n]" and the number.
        {L"TX-310 NORTH_ALPHA", L"111", 1, "111", "cell"},
        {L"TX-310 NORTH_ALPHA", L"222", 2, "222", "home"},
        {L"TX-310 NORTH_ALPHA", L"333", 3, "333", "work"},
        {L"TX-310 NORTH_ALPHA", L"444", 4, "444", "voice"},
        {L"TX-310 NORTH_ALPHA", L"+4930 55", 5, "+4930 55", "fax"},
        {L"TX-310 NORTH_ALPHA", L"0123", 12, "0123", "12"},  // a code no type has: shown as it is
        {L"TX-310 NORTH_ALPHA", L"0123", 0, "0123", kNull},  // stored bare
        {L"TX-310 NORTH_ALPHA", L"", 2, kNull, kNull},       // "[2]" alone types no number
        {L"TX-310 NORTH_ALPHA", L"[9", 0, "[9", kNull},      // a "[" without "]" is shown whole
        // Without dynamic fields every number is bare.
        {L"TX-100", L"111", 1, "111", kNull},
    };
    for (const Case& c : cases) {
        UseModel(c.model);
        // The case's number in every slot, so that all five columns (number 5 kept before
        // number 4) are read.
        CPboItem item = Contact(1);
        for (int k = 1; k <= 5; ++k) {
            item.Number(k) = c.number;
            item.NumberType(k) = c.pcType;
        }
        app.WritePboToDB(item, app.m_PCPbo, EDB_PC, PCSUITE_PBO_ME);
    }
    const std::vector<Row> rows = View(app.m_PCPbo);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (int k = 1; k <= 5; ++k) {
            SCOPED_TRACE(std::to_string(i) + ", number " + std::to_string(k));
            const std::string n = "number" + std::to_string(k);
            EXPECT_EQ(rows[i].at(n), cases[i].shown);
            EXPECT_EQ(rows[i].at(n + "_type"), cases[i].type);
        }
    }
}

TEST_F(ViewsTest, PhonebookNumbersInTheirOwnPlaces) {
    UseModel(L"TX-310 NORTH_ALPHA");
    ASSERT_EQ(app.m_PCPbo.OpenPC(), S_OK);
    CPboItem item = Contact(1);
    for (int k = 1; k <= 5; ++k) {
        item.Number(k).Format(L"%d%d%d", k, k, k);
        item.NumberType(k) = k;
    }
    app.WritePboToDB(item, app.m_PCPbo, EDB_PC, PCSUITE_PBO_ME);
    const std::vector<Row> rows = View(app.m_PCPbo);
    ASSERT_EQ(rows.size(), 1u);
    const char* types[] = {"cell", "home", "work", "voice", "fax"};
    for (int k = 1; k <= 5; ++k) {
        const std::string n = "number" + std::to_string(k);
        EXPECT_EQ(rows[0].at(n), std::string(3, static_cast<char>('0' + k)));
        EXPECT_EQ(rows[0].at(n + "_type"), types[k - 1]);
    }
}

TEST_F(ViewsTest, PhonebookEmailsApart) {
    ASSERT_EQ(app.m_PCPbo.OpenPC(), S_OK);
    struct Case {
        const wchar_t* first;
        const wchar_t* second;
        Value email1;
        Value email2;
    };
    const Case cases[] = {
        {L"a@example.org", L"b@example.org", "a@example.org", "b@example.org"},
        {L"a@example.org", L"", "a@example.org", kNull},
        {L"", L"", kNull, kNull},
        {L"a", L"b;c", "a", "b;c"},  // stored a;b;c: the second is everything after the first ";"
        {L"", L"b", kNull, "b"},
    };
    for (const Case& c : cases) {
        CPboItem item = Contact(1);
        item.m_strEmail1 = c.first;
        item.m_strEmail2 = c.second;
        item.m_strUrl = L"http://u";
        item.m_strNote = L"Met at the fair";
        app.WritePboToDB(item, app.m_PCPbo, EDB_PC, PCSUITE_PBO_ME);
    }
    const std::vector<Row> rows = View(app.m_PCPbo);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].at("email1"), cases[i].email1);
        EXPECT_EQ(rows[i].at("email2"), cases[i].email2);
        EXPECT_EQ(rows[i].at("url"), "http://u");
        EXPECT_EQ(rows[i].at("note"), "Met at the fair");
    }
}

TEST_F(ViewsTest, MessageKeySplitsIntoMemoryBoxAndPosition) {
    ASSERT_EQ(app.m_PhoneSms.OpenPhone(L"TX-100", L"SN-1"), S_OK);
    ASSERT_EQ(app.m_PCSms.OpenPC(), S_OK);
    struct Case {
        MsgMdb::CSms* table;
        int cls;
        int storage;
        int index;
        Value memory;
        Value box;
    };
    const Case cases[] = {
        {&app.m_PhoneSms, MSGCLASS_INBOX, STORAGE_ME, 0, "ME", "inbox"},
        {&app.m_PhoneSms, MSGCLASS_DRAFTS, STORAGE_SM, 199, "SM", "drafts"},
        {&app.m_PhoneSms, MSGCLASS_OUTBOX, STORAGE_ME, 65535, "ME", "outbox"},
        {&app.m_PhoneSms, 7, 5, 3, kNull, kNull},  // a class and a storage no name is kept for
        {&app.m_PCSms, MSGCLASS_OUTBOX, STORAGE_SM, 2, "PC", "outbox"},
    };
    for (const Case& c : cases) {
        CSmsItem item;
        item.SetClass(static_cast<MsgClass>(c.cls));
        item.SetStorage(c.storage);
        item.SetIndex(c.index);
        item.SetStorageUnset(true);  // bit 31: the key is negative as stored
        item.SetKeyBits(0xAB);
        item.m_strText = L"Grüße";
        app.WriteSmsToDB(item, *c.table);
    }
    std::map<MsgMdb::CSms*, std::vector<Row>> views = {{&app.m_PhoneSms, View(app.m_PhoneSms)},
                                                        {&app.m_PCSms, View(app.m_PCSms)}};
    std::map<MsgMdb::CSms*, std::size_t> next;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index));
        const auto& rows = views[c.table];
        const std::size_t at = next[c.table]++;
        ASSERT_LT(at, rows.size());
        EXPECT_EQ(rows[at].at("memory"), c.memory);
        EXPECT_EQ(rows[at].at("box"), c.box);
        EXPECT_EQ(rows[at].at("position"), std::to_string(c.index));
        EXPECT_EQ(rows[at].at("text"), "Grüße");
    }
}

TEST_F(ViewsTest, MessageNumbersMarksAndTime) {
    ASSERT_EQ(app.m_PCSms.OpenPC(), S_OK);
    CSmsItem sent;
    sent.SetClass(MSGCLASS_OUTBOX);
    sent.m_strRecipient[0] = L"111";
    sent.m_strRecipient[3] = L"222";
    sent.m_strCallback = L"999";
    sent.m_bMark2 = true;
    sent.m_nExtra = 0x12345;  // the table keeps the low 16 bits
    sent.m_dtTime = T(2026, 12, 22, 10, 15, 30);
    app.WriteSmsToDB(sent, app.m_PCSms);
    CSmsItem received;
    received.m_strCallback = L"+4930";
    received.m_bMark1 = true;
    received.m_dtTime = NullDateTime();  // no time: stored as the 0.0 of a null date-time
    app.WriteSmsToDB(received, app.m_PCSms);

    const std::vector<Row> rows = View(app.m_PCSms);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("recipients"), "111;222");
    EXPECT_EQ(rows[0].at("callback"), "999");
    EXPECT_EQ(rows[0].at("time"), "2026-12-22T10:15:30");
    EXPECT_EQ(rows[0].at("mark1"), "0");
    EXPECT_EQ(rows[0].at("mark2"), "1");
    EXPECT_EQ(rows[0].at("extra"), std::to_string(0x2345));
    EXPECT_EQ(rows[1].at("recipients"), kNull);
    EXPECT_EQ(rows[1].at("callback"), "+4930");
    EXPECT_EQ(rows[1].at("time"), kNull);
    EXPECT_EQ(rows[1].at("mark1"), "1");
    EXPECT_EQ(rows[1].at("mark2"), "0");
}

TEST_F(ViewsTest, OrganiserKeyAndKindNames) {
    ASSERT_EQ(app.m_PhoneOrg.OpenPhone(L"TX-100", L"SN-1"), S_OK);
    struct Case {
        int cls;
        int slot;
        int kind;
        Value name;
    };
    const Case cases[] = {
        {ORG_SCHEDULE, 0, 1, "schedule"}, {ORG_ANNIVERSARY, 199, 0, "anniversary"},
        {ORG_TASK, 12, 1, "todo"},        {ORG_ALARM, 3, 0, "alarm"},
        {ORG_MEMO, 9, 255, "memo"},       {ORG_COUNTDOWN, 65535, 1, "countdown"},
        {6, 1, 0, kNull},
    };
    for (const Case& c : cases) {
        COrgItem item;
        item.m_ID = COrgItem::MakeKey(c.slot, static_cast<OrgClass>(c.cls), c.kind);
        item.m_strText = L"Straßenfest";
        app.WriteOrgToDB(item, app.m_PhoneOrg);
    }
    const std::vector<Row> rows = View(app.m_PhoneOrg);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].at("kind"), cases[i].name);
        EXPECT_EQ(rows[i].at("slot"), std::to_string(cases[i].slot));
        EXPECT_EQ(rows[i].at("kind_byte"), std::to_string(cases[i].kind));
        EXPECT_EQ(rows[i].at("text"), "Straßenfest");
    }
}

TEST_F(ViewsTest, OrganiserDates) {
    ASSERT_EQ(app.m_PCOrg.OpenPC(), S_OK);
    struct Case {
        COleDateTime value;
        Value shown;
    };
    COleDateTime invalid;
    invalid.SetDateTime(2007, 2, 30, 0, 0, 0);  // no such day: the value turns invalid
    const Case cases[] = {
        {T(2007, 3, 5, 8, 30, 0), "2007-03-05T08:30:00"},
        {T(1899, 12, 30, 0, 0, 1), "1899-12-30T00:00:01"},
        {COleDateTime(-1.25), "1899-12-29T06:00:00"},  // before the epoch the fraction is still the time
        {T(100, 1, 1), "0100-01-01T00:00:00"},
        {T(9999, 12, 31, 23, 59, 59), "9999-12-31T23:59:59"},
        {COleDateTime(39146.354166666664), "2007-03-05T08:30:00"},  // rounded to the second
        {NullDateTime(), kNull},
        {invalid, kNull},                        // an invalid value keeps no day count
        {COleDateTime(1e9), "invalid"},          // a day count no calendar has
        {COleDateTime(-700000.0), "invalid"},
    };
    for (const Case& c : cases) {
        COrgItem item;
        item.m_ID = COrgItem::MakeKey(1, ORG_SCHEDULE);
        item.m_dtStart = c.value;
        item.m_dtEnd = c.value;
        item.m_nRepeat = 2;
        item.m_dtRepeatEnd = c.value;
        app.WriteOrgToDB(item, app.m_PCOrg);
    }
    const std::vector<Row> rows = View(app.m_PCOrg);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].at("start"), cases[i].shown);
        EXPECT_EQ(rows[i].at("ends"), cases[i].shown);
        EXPECT_EQ(rows[i].at("repeat_end"), cases[i].shown);
        EXPECT_EQ(rows[i].at("repeat"), "2");
    }
}

TEST_F(ViewsTest, OrganiserAlarmContactAndPackedColumn) {
    ASSERT_EQ(app.m_PCOrg.OpenPC(), S_OK);
    const COleDateTime noAlarm = NoTime();
    struct Case {
        int alarm;
        const wchar_t* contact;
        COleDateTime alarmTime;
        Value alarmName;
        Value contactShown;
        Value alarmShown;
    };
    const Case cases[] = {
        {11, L"Contact:12", T(2007, 3, 5, 8, 30), "at 2007-03-05 08:30", "12", "2007-03-05T08:30:00"},
        {5, L"", noAlarm, "30 min before", kNull, kNull},  // MT:-1,-1,-1,-1,-1,-1,
        {0, L"77", T(2030, 1, 2, 3, 4, 5), kNull, "77", "2030-01-02T03:04:05"},
        {99, L"", T(2007, 3, 5), "at 2007-03-05 00:00", kNull, "2007-03-05T00:00:00"},  // a code no coding gives
    };
    for (const Case& c : cases) {
        COrgItem item;
        item.m_ID = COrgItem::MakeKey(2, ORG_SCHEDULE);
        item.m_nAlarm = c.alarm;
        item.m_strContact = c.contact;
        item.m_dtAlarm = c.alarmTime;
        item.m_nMelody = 3;
        item.m_nRepeat = -1;
        item.m_dtRepeatEnd = T(2007, 12, 31);
        app.WriteOrgToDB(item, app.m_PCOrg);
    }
    const std::vector<Row> rows = View(app.m_PCOrg);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].at("alarm"), cases[i].alarmName);
        EXPECT_EQ(rows[i].at("alarm_code"), std::to_string(cases[i].alarm));
        EXPECT_EQ(rows[i].at("contact"), cases[i].contactShown);
        EXPECT_EQ(rows[i].at("alarm_time"), cases[i].alarmShown);
        EXPECT_EQ(rows[i].at("melody"), "3");
        EXPECT_EQ(rows[i].at("repeat"), kNull);      // -1: no repetition
        EXPECT_EQ(rows[i].at("repeat_end"), kNull);  // and so no last day
    }
}

TEST_F(ViewsTest, OrganiserPackedColumnAsOtherProgramsLeaveIt) {
    ASSERT_EQ(app.m_PCOrg.OpenPC(), S_OK);
    struct Case {
        const wchar_t* extra;
        Value contact;
        Value alarmTime;
        Value melody;
    };
    const Case cases[] = {
        {L"", kNull, kNull, kNull},
        {L"3", kNull, kNull, kNull},  // a melody alone, as an update once wrote it
        {L";x;", kNull, kNull, kNull},
        {L"Contact:1;MT:2007,2,30,8,0,0,;Melody:1;", "1", kNull, "1"},  // no 30 February
        {L"Contact:1;MT:2007,3,5,8,0,;Melody:1;", "1", kNull, "1"},     // five numbers
        {L"Contact:1;MT:x,3,5,8,0,0,;", "1", kNull, kNull},
        {L"Contact:1;MT:2007,3,5,24,0,0,;", "1", kNull, kNull},
        {L"Contact:Contact:9;MT:2007,3,5,8,0,0,;Melody:-2;", "9", "2007-03-05T08:00:00", "-2"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) app.WriteOrgToDB(COrgItem{}, app.m_PCOrg);
    // The packed column rewritten row by row, as another program may leave it.
    HRESULT hr = app.m_PCOrg.MoveFirst();
    for (const Case& c : cases) {
        ASSERT_EQ(hr, S_OK);
        zdz::SetText(app.m_PCOrg.m_OrgExtra, app.m_PCOrg.m_length[12], app.m_PCOrg.m_status[12], c.extra);
        ASSERT_EQ(app.m_PCOrg.SetData(), S_OK);
        hr = app.m_PCOrg.MoveNext();
    }
    const std::vector<Row> rows = View(app.m_PCOrg);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].at("contact"), cases[i].contact);
        EXPECT_EQ(rows[i].at("alarm_time"), cases[i].alarmTime);
        EXPECT_EQ(rows[i].at("melody"), cases[i].melody);
    }
}

// Every PC code an alarm coding can give a record reads as list prints it: a lead time by the
// name the code table gives it, every other code at its alarm time, no alarm as nothing.
TEST_F(ViewsTest, EveryCodedAlarmReadsAsListPrintsIt) {
    ASSERT_EQ(app.m_PCOrg.OpenPC(), S_OK);
    std::set<int> codes;
    for (const auto* coding : {&zdz::org::kLongRecordAlarm, &zdz::org::kStandardScheduleAlarm, &zdz::org::kTaskAlarm,
                               &zdz::org::kStandardCountdownAlarm})
        for (const auto& pair : coding->pairs) codes.insert(pair.pc);
    for (const int code : codes) {
        COrgItem item;
        item.m_ID = COrgItem::MakeKey(0, ORG_SCHEDULE);
        item.m_nAlarm = code;
        item.m_dtStart = T(2007, 3, 5, 9);
        item.m_dtAlarm = T(2007, 3, 5, 8, 30);
        app.WriteOrgToDB(item, app.m_PCOrg);
    }
    const std::vector<Row> rows = View(app.m_PCOrg);
    ASSERT_EQ(rows.size(), codes.size());
    std::set<std::string> leads;
    auto row = rows.begin();
    for (const int code : codes) {
        SCOPED_TRACE(code);
        Value shown = code == 0 ? kNull : Value("at 2007-03-05 08:30");
        for (const auto& alarm : zdz::org::kPcAlarms)
            if (alarm.pc == code && alarm.minutesBefore > 0) shown = alarm.name;
        EXPECT_EQ(row->at("alarm"), shown);
        EXPECT_EQ(row->at("alarm_code"), std::to_string(code));
        if (shown && shown->rfind("at ", 0) != 0) leads.insert(*shown);
        ++row;
    }
    EXPECT_EQ(leads.size(), 6u);  // the standard schedule's six lead times, each by a name of its own
}

// A countdown's alarm reads as list prints it: one without a time of its own (a standard
// handset's, on or off) rings at its target; a long-record handset's at the time it reports.
TEST_F(ViewsTest, CountdownAlarmReadsAsListPrintsIt) {
    ASSERT_EQ(app.m_PCOrg.OpenPC(), S_OK);
    const COleDateTime target = T(2007, 12, 24);
    struct Case {
        OrgClass cls;
        int alarm;
        COleDateTime at;
        Value shown;
    };
    const Case cases[] = {
        {ORG_COUNTDOWN, 1, NoTime(), "at 2007-12-24 00:00"},
        {ORG_COUNTDOWN, 10, T(2007, 12, 26), "at 2007-12-26 00:00"},
        {ORG_COUNTDOWN, 1, T(2007, 12, 23, 18), "at 2007-12-23 18:00"},
        {ORG_COUNTDOWN, 0, T(2007, 12, 26), kNull},
        {ORG_COUNTDOWN, 4, NoTime(), "10 min before"},
        // Only a countdown rings at its start: a to-do keeps no alarm time.
        {ORG_TASK, 11, NoTime(), "on"},
    };
    for (const Case& c : cases) {
        COrgItem item;
        item.m_ID = COrgItem::MakeKey(0, c.cls);
        item.m_dtStart = item.m_dtEnd = target;
        item.m_nAlarm = c.alarm;
        item.m_dtAlarm = c.at;
        app.WriteOrgToDB(item, app.m_PCOrg);
    }
    const std::vector<Row> rows = View(app.m_PCOrg);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].at("alarm"), cases[i].shown);
        EXPECT_EQ(rows[i].at("alarm_code"), std::to_string(cases[i].alarm));
    }
}

// A to-do's values, and whether it is done: its first value 1, as the handset gives a finished
// to-do and a calendar's COMPLETED reads; NULL for every other kind.
TEST_F(ViewsTest, ToDoValuesAndDoneOnlyForToDoItems) {
    ASSERT_EQ(app.m_PCOrg.OpenPC(), S_OK);
    struct Case {
        OrgClass cls;
        int param;
        int param2;
        Value done;
        Value shownParam;
        Value shownParam2;
    };
    const Case cases[] = {
        {ORG_TASK, 1, 0, "1", "1", "0"},
        {ORG_TASK, 0, 0, "0", "0", "0"},
        {ORG_TASK, 2, 0, "0", "2", "0"},
        {ORG_TASK, 0x10001, 7, "1", "1", "7"},  // the table keeps the low 16 bits of each
        {ORG_TASK, 0x10005, 7, "0", "5", "7"},
        {ORG_MEMO, 1, 7, kNull, kNull, kNull},
        {ORG_COUNTDOWN, 1, 0, kNull, kNull, kNull},
    };
    for (const Case& c : cases) {
        COrgItem item;
        item.m_ID = COrgItem::MakeKey(0, c.cls);
        item.m_nTaskParam = c.param;
        item.m_nTaskParam2 = c.param2;
        item.m_dwTag = 0xFFFFFFFFu;
        app.WriteOrgToDB(item, app.m_PCOrg);
    }
    const std::vector<Row> rows = View(app.m_PCOrg);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].at("done"), cases[i].done);
        EXPECT_EQ(rows[i].at("task_param"), cases[i].shownParam);
        EXPECT_EQ(rows[i].at("task_param2"), cases[i].shownParam2);
        EXPECT_EQ(rows[i].at("tag"), "4294967295");
    }
}

// Every column of every view can be selected by its bare name: none is named with an SQL
// keyword. The names are the view's own, so a column added later is tried too.
TEST_F(ViewsTest, EveryColumnSelectsByItsBareName) {
    ASSERT_EQ(app.m_PhonePbo.OpenPhone(L"TX-100", L"SN-1"), S_OK);
    ASSERT_EQ(app.m_PhoneSms.OpenPhone(L"TX-100", L"SN-1"), S_OK);
    ASSERT_EQ(app.m_PhoneOrg.OpenPhone(L"TX-100", L"SN-1"), S_OK);
    app.WritePboToDB(Contact(1), app.m_PhonePbo, EDB_PC, PCSUITE_PBO_ME);
    app.WriteSmsToDB(CSmsItem{}, app.m_PhoneSms);
    app.WriteOrgToDB(COrgItem{}, app.m_PhoneOrg);
    const std::string path = PathOf(app.m_PhonePbo);
    for (const char* view : {"phonebook_view", "sms_view", "organiser_view"}) {
        SCOPED_TRACE(view);
        std::set<std::string> names;
        std::string list;
        for (const Row& column : Select(path, std::string("PRAGMA table_info(") + view + ")")) {
            names.insert(*column.at("name"));
            list += (list.empty() ? "" : ", ") + *column.at("name");
        }
        ASSERT_FALSE(names.empty());
        const std::vector<Row> rows = Select(path, "SELECT " + list + " FROM " + view);
        ASSERT_EQ(rows.size(), 1u);
        std::set<std::string> got;
        for (const auto& [name, value] : rows[0]) got.insert(name);
        EXPECT_EQ(got, names);
    }
}

// Each table of each database has its view; opening a table again, or a second object on the
// same table, keeps them and writes nothing to the schema.
TEST_F(ViewsTest, EveryTableHasItsViewAfterOpeningTwice) {
    std::map<std::string, Value> versions;  // each database's schema version after the first round
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CBaseApp fresh;
        for (auto* t : {&fresh.m_PhonePbo, &fresh.m_PhonePbo2}) ASSERT_EQ(t->OpenPhone(L"TX-100", L"SN-1"), S_OK);
        for (auto* t : {&fresh.m_PhoneOrg, &fresh.m_PhoneOrg2}) ASSERT_EQ(t->OpenPhone(L"TX-100", L"SN-1"), S_OK);
        for (auto* t : {&fresh.m_PhoneSms, &fresh.m_PhoneSms2}) ASSERT_EQ(t->OpenPhone(L"TX-100", L"SN-1"), S_OK);
        ASSERT_EQ(fresh.m_PCPbo.OpenPC(), S_OK);
        ASSERT_EQ(fresh.m_PCOrg.OpenPC(), S_OK);
        ASSERT_EQ(fresh.m_PCSms.OpenPC(), S_OK);
        fresh.m_eTarget = TARGET_ME;
        fresh.WritePboToDB(Contact(round), fresh.m_PhonePbo2, EDB_PC, PCSUITE_PBO_SM);
        struct Case {
            std::string path;
            const char* view;
        };
        const Case cases[] = {
            {PathOf(fresh.m_PhonePbo), "phonebook_view"},  {PathOf(fresh.m_PhonePbo2), "phonebook2_view"},
            {PathOf(fresh.m_PCPbo), "phonebook_view"},     {PathOf(fresh.m_PhoneOrg), "organiser_view"},
            {PathOf(fresh.m_PhoneOrg2), "organiser2_view"}, {PathOf(fresh.m_PCOrg), "organiser_view"},
            {PathOf(fresh.m_PhoneSms), "sms_view"},        {PathOf(fresh.m_PhoneSms2), "sms2_view"},
            {PathOf(fresh.m_PCSms), "sms_view"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.view);
            Select(c.path, std::string("SELECT * FROM ") + c.view);  // fails the test when it cannot be read
            // Opening is a cost of every run: views as they are made are not made again.
            if (round == 0) versions[c.path] = SchemaVersion(c.path);
            else EXPECT_EQ(SchemaVersion(c.path), versions[c.path]);
        }
        const std::vector<Row> rows = View(fresh.m_PhonePbo2);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(round + 1));
        EXPECT_EQ(rows.back().at("memory"), "SM");
        EXPECT_EQ(rows.back().at("entry"), std::to_string(round));
    }
}

// A table made before the views were: opening it adds the view, which shows the old rows.
TEST_F(ViewsTest, ViewOverATableMadeBeforeIt) {
    {
        // The table as the table layer alone makes it, with no view.
        std::string error;
        const auto db = vllib::OpenPcDatabase(vllib::PcStore::Pim, error);
        ASSERT_TRUE(db) << error;
        rowset::CTable<PimMdb::CPhonebookAccessor> old;
        ASSERT_EQ(old.Open(db, "Phonebook"), S_OK);
        for (DBSTATUS& status : old.m_status) status = DBSTATUS_S_ISNULL;
        zdz::SetInt(old.m_EntryId, old.m_length[0], old.m_status[0], (PCSUITE_PBO_ME << 16) | 8);
        zdz::SetText(old.m_Name, old.m_length[2], old.m_status[2], L"Åsa");
        zdz::SetText(old.m_Number1, old.m_length[4], old.m_status[4], L"[3]0301");
        zdz::SetText(old.m_Emails, old.m_length[10], old.m_status[10], L"a;b");
        ASSERT_EQ(old.Insert(), S_OK);
        EXPECT_TRUE(Select(db->Path(), "SELECT name FROM sqlite_master WHERE name = 'phonebook_view'").empty());
    }
    ASSERT_EQ(app.m_PCPbo.OpenPC(), S_OK);
    const std::vector<Row> rows = View(app.m_PCPbo);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("memory"), "PC");
    EXPECT_EQ(rows[0].at("entry"), "8");
    EXPECT_EQ(rows[0].at("location"), "8");  // none stored: the record index
    EXPECT_EQ(rows[0].at("name"), "Åsa");
    EXPECT_EQ(rows[0].at("number1"), "0301");
    EXPECT_EQ(rows[0].at("number1_type"), "work");
    EXPECT_EQ(rows[0].at("number2"), kNull);
    EXPECT_EQ(rows[0].at("email1"), "a");
    EXPECT_EQ(rows[0].at("email2"), "b");
}

// A view an older version made is made again when its table opens, and only then: the next
// opening finds it as we make it and writes nothing.
TEST_F(ViewsTest, AnOlderViewIsMadeAgainOnce) {
    {
        PimMdb::CPhonebook made;
        ASSERT_EQ(made.OpenPC(), S_OK);
        app.WritePboToDB(Contact(4), made, EDB_PC, PCSUITE_PBO_ME);
    }
    std::string error;
    const auto db = vllib::OpenPcDatabase(vllib::PcStore::Pim, error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(db->Execute("DROP VIEW phonebook_view"));
    ASSERT_TRUE(db->Execute(kOlderPhonebookView));

    ASSERT_EQ(app.m_PCPbo.OpenPC(), S_OK);
    const std::string path = db->Path();
    EXPECT_EQ(StoredView(path, "phonebook_view"),
              zdz::views::ViewSql<PimMdb::CPhonebookAccessor>("Phonebook", zdz::views::Place::Pc));
    const std::vector<Row> rows = View(app.m_PCPbo);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].count("index"), 0u);
    EXPECT_EQ(rows[0].at("entry"), "4");
    EXPECT_EQ(rows[0].at("location"), "14");

    const Value version = SchemaVersion(path);
    PimMdb::CPhonebook again;
    ASSERT_EQ(again.OpenPC(), S_OK);
    EXPECT_EQ(SchemaVersion(path), version);
}

// Only a name of our own makes a view: the name goes into the SQL as it is.
TEST(ViewNames, OnlyOurOwnNamesMakeAView) {
    EXPECT_EQ(zdz::views::ViewName("Sms2"), "sms2_view");
    EXPECT_EQ(zdz::views::ViewName("Phonebook\"; DROP TABLE x; --"), "");
    EXPECT_EQ(zdz::views::ViewName(""), "");
    EXPECT_EQ(zdz::views::ViewSql<PimMdb::CPhonebookAccessor>("a b", zdz::views::Place::Pc), "");
}

// A database this process may only read still serves its table; the view is left as it is,
// missing or an older version's.
TEST_F(ViewsTest, ADatabaseThatCannotTakeTheViewKeepsItsTable) {
    std::string error;
    const auto db = vllib::OpenPcDatabase(vllib::PcStore::Pim, error);  // the connection every table shares
    ASSERT_TRUE(db) << error;
    {
        PimMdb::CPhonebook made;
        ASSERT_EQ(made.OpenPC(), S_OK);
        app.WritePboToDB(Contact(4), made, EDB_PC, PCSUITE_PBO_ME);
    }
    struct Case {
        const char* name;
        std::vector<std::string> before;  // run while the database can still be written
        Value view;                       // the view it keeps
    };
    const Case cases[] = {
        {"no view", {"DROP VIEW IF EXISTS phonebook_view"}, kNull},
        {"an older view", {"DROP VIEW IF EXISTS phonebook_view", kOlderPhonebookView}, kOlderPhonebookView},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& sql : c.before) ASSERT_TRUE(db->Execute(sql)) << sql;
        ASSERT_TRUE(db->Execute("PRAGMA query_only = ON"));
        EXPECT_FALSE(zdz::views::CreateView<PimMdb::CPhonebookAccessor>(*db, "Phonebook", zdz::views::Place::Pc));
        ASSERT_EQ(app.m_PCPbo.OpenPC(), S_OK);
        ASSERT_EQ(app.m_PCPbo.MoveFirst(), S_OK);
        CPboItem back;
        app.ReadPboFromDB(app.m_PCPbo, back, EDB_PC, false);
        EXPECT_EQ(back.m_nIndex, 4);
        EXPECT_EQ(StoredView(db->Path(), "phonebook_view"), c.view);
        ASSERT_TRUE(db->Execute("PRAGMA query_only = OFF"));
    }
}
