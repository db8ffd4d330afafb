#include "db/Binding.h"
#include "db/Tables.h"
#include "support/TempDir.h"
#include "vllib/VLLib.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

class TablesTest : public testing::Test {
protected:
    TempDir dir;
    ScopedEnv data{"ZEDUDUZA_DATA", dir.path()};

    // Appends a phonebook row with the given id and name.
    static void AddRow(PimMdb::CPhonebook& t, int id, const CString& name) {
        t.FreeRecordMemory();
        zdz::SetInt(t.m_EntryId, t.m_length[0], t.m_status[0], id);
        zdz::SetText(t.m_Name, t.m_length[2], t.m_status[2], name);
        ASSERT_EQ(t.Insert(), S_OK);
    }
    static std::vector<int> Walk(PimMdb::CPhonebook& t) {
        std::vector<int> ids;
        for (HRESULT hr = t.MoveFirst(); hr == S_OK; hr = t.MoveNext()) ids.push_back(t.m_EntryId);
        return ids;
    }
};

}  // namespace

TEST_F(TablesTest, BindingConventionCutsAndCounts) {
    PimMdb::CPhonebook t;
    ASSERT_EQ(t.OpenPC(), S_OK);
    t.FreeRecordMemory();
    zdz::SetText(t.m_Note, t.m_length[12], t.m_status[12], CString(std::wstring(300, L'n')));
    EXPECT_EQ(t.m_length[12], 510u);
    EXPECT_EQ(std::wcslen(t.m_Note), 255u);
    zdz::SetText(t.m_Name, t.m_length[2], t.m_status[2], L"");
    EXPECT_EQ(t.m_length[2], 0u);
    EXPECT_EQ(t.m_status[2], DBSTATUS_S_OK);
    ASSERT_EQ(t.Insert(), S_OK);
    ASSERT_EQ(t.MoveFirst(), S_OK);
    EXPECT_EQ(zdz::GetText(t.m_Note, t.m_status[12]), CString(std::wstring(255, L'n')));
    EXPECT_EQ(t.m_length[12], 510u);
    EXPECT_EQ(t.m_status[2], DBSTATUS_S_OK);
    EXPECT_EQ(t.m_length[2], 0u);
}

TEST_F(TablesTest, FreeRecordMemoryClearsEveryValue) {
    PimMdb::COrganiser t;
    t.m_OrgKey = 5;
    t.m_OrgStart = 39448.5;
    t.m_OrgTag = 2.5;
    std::wcscpy(t.m_OrgText, L"memo");
    std::wcscpy(t.m_OrgExtra, L"x");
    t.FreeRecordMemory();
    EXPECT_EQ(t.m_OrgKey, 0);
    EXPECT_EQ(t.m_OrgStart, 0.0);
    EXPECT_EQ(t.m_OrgTag, 0.0);
    EXPECT_STREQ(t.m_OrgText, L"");
    EXPECT_STREQ(t.m_OrgExtra, L"");
}

TEST_F(TablesTest, CopyKeepsTheFlagAndTheRecord) {
    EXPECT_TRUE(PimMdb::CPhonebook().m_bMain);
    EXPECT_TRUE(SetMdb::CProfile().m_bMain);
    PimMdb::CPhonebook second(false);
    second.m_EntryId = 42;
    std::wcscpy(second.m_Name, L"Zoë");
    PimMdb::CPhonebook copy(second);
    EXPECT_FALSE(copy.m_bMain);
    EXPECT_EQ(copy.m_EntryId, 42);
    EXPECT_STREQ(copy.m_Name, L"Zoë");
    PimMdb::CPhonebook assigned;
    assigned = second;
    EXPECT_FALSE(assigned.m_bMain);
    EXPECT_STREQ(assigned.m_Name, L"Zoë");
    // The copy's bindings point into its own record.
    std::wcscpy(copy.m_Name, L"Changed");
    EXPECT_STREQ(second.m_Name, L"Zoë");
    EXPECT_EQ(copy.Bindings()[2].value, static_cast<void*>(copy.m_Name));
}

TEST_F(TablesTest, CursorOverEmptyAndFilledTablesAndDeletes) {
    PimMdb::CPhonebook t;
    ASSERT_EQ(t.OpenPhone(L"TX-100", L"SN1"), S_OK);
    EXPECT_EQ(t.MoveFirst(), DB_S_ENDOFROWSET);
    EXPECT_EQ(t.MoveNext(), DB_S_ENDOFROWSET);
    EXPECT_LT(t.Delete(), 0);   // no current row
    EXPECT_LT(t.SetData(), 0);
    for (int id = 1; id <= 5; ++id) AddRow(t, id, L"n");
    EXPECT_EQ(Walk(t), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(t.MoveNext(), DB_S_ENDOFROWSET);  // stays at the end
    ASSERT_EQ(t.MoveLast(), S_OK);
    EXPECT_EQ(t.m_EntryId, 5);

    // Delete during a walk: the walk goes on with the next row.
    ASSERT_EQ(t.MoveFirst(), S_OK);
    ASSERT_EQ(t.MoveNext(), S_OK);
    ASSERT_EQ(t.Delete(), S_OK);
    ASSERT_EQ(t.MoveNext(), S_OK);
    EXPECT_EQ(t.m_EntryId, 3);
    // Delete the first row, then the first row is the table's new first.
    ASSERT_EQ(t.MoveFirst(), S_OK);
    ASSERT_EQ(t.Delete(), S_OK);
    ASSERT_EQ(t.MoveFirst(), S_OK);
    EXPECT_EQ(t.m_EntryId, 3);
    // Change the current row.
    t.m_EntryId = 33;
    ASSERT_EQ(t.SetData(), S_OK);
    EXPECT_EQ(Walk(t), (std::vector<int>{33, 4, 5}));
    // Delete every row the way the mapping does: delete, then move to the first again.
    HRESULT hr = t.MoveFirst();
    while (hr == S_OK) {
        ASSERT_EQ(t.Delete(), S_OK);
        hr = t.MoveFirst();
    }
    EXPECT_EQ(hr, DB_S_ENDOFROWSET);
}

TEST_F(TablesTest, NullStatusIsStoredAsNull) {
    PimMdb::CPhonebook t;
    ASSERT_EQ(t.OpenPC(), S_OK);
    std::wcscpy(t.m_Number1, L"ignored");
    t.m_status[4] = DBSTATUS_S_ISNULL;
    AddRow(t, 7, L"only a name");
    ASSERT_EQ(t.MoveFirst(), S_OK);
    EXPECT_EQ(t.m_status[4], DBSTATUS_S_ISNULL);
    EXPECT_STREQ(t.m_Number1, L"");
    EXPECT_EQ(zdz::GetText(t.m_Number1, t.m_status[4]), L"");
    EXPECT_EQ(t.m_status[2], DBSTATUS_S_OK);
}

TEST_F(TablesTest, RowsPersistAcrossCloseAndReopen) {
    {
        PimMdb::CPhonebook t;
        ASSERT_EQ(t.OpenPhone(L"TX-100", L"SN1"), S_OK);
        AddRow(t, 1, L"Zoë Ünal");
        t.CloseAll();
        EXPECT_LT(t.MoveFirst(), 0);  // closed
        ASSERT_EQ(t.OpenPhone(L"TX-100", L"SN1"), S_OK);
        AddRow(t, 2, L"second");
    }
    PimMdb::CPhonebook again;
    ASSERT_EQ(again.OpenPhone(L"TX-100", L"SN1"), S_OK);
    EXPECT_EQ(Walk(again), (std::vector<int>{1, 2}));
    PimMdb::CPhonebook mirror2(false);
    ASSERT_EQ(mirror2.OpenPhone(L"TX-100", L"SN1"), S_OK);
    EXPECT_EQ(Walk(mirror2), std::vector<int>{});   // the second mirror is its own table

    // A person reading the file sees text as text, dates as day counts.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() + "/" + vllib::MirrorFileName(L"TX-100", L"SN1")).c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT typeof(Name), Name FROM Phonebook ORDER BY rid", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "text");
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), "Zo\xC3\xAB \xC3\x9Cnal");
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
}

TEST_F(TablesTest, TwoProcessesWriteTheSameDatabase) {
    constexpr int kRows = 200;
    const auto writer = [](int base) {
        PimMdb::CPhonebook t;
        if (t.OpenPC() != S_OK) return 1;
        for (int i = 0; i < kRows; ++i) {
            t.FreeRecordMemory();
            zdz::SetInt(t.m_EntryId, t.m_length[0], t.m_status[0], base + i);
            if (t.Insert() != S_OK) return 2;
        }
        return 0;
    };
    { PimMdb::CPhonebook create; ASSERT_EQ(create.OpenPC(), S_OK); }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(writer(10000));
    const int mine = writer(20000);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(mine, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    PimMdb::CPhonebook t;
    ASSERT_EQ(t.OpenPC(), S_OK);
    EXPECT_EQ(Walk(t).size(), 2u * kRows);
}

TEST_F(TablesTest, AProcessKilledBetweenTwoChangesLosesNothingCommitted) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PimMdb::CPhonebook t;
        t.OpenPC();
        for (int i = 1;; ++i) {
            AddRow(t, i, L"row");
            if (i == 50) (void)!write(ready[1], "x", 1);  // 50 rows are committed; go on until killed
        }
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    PimMdb::CPhonebook t;
    ASSERT_EQ(t.OpenPC(), S_OK);
    const auto ids = Walk(t);
    ASSERT_GE(ids.size(), 50u);
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], static_cast<int>(i + 1));
    AddRow(t, 9999, L"after");   // and the database still takes changes
}

TEST_F(TablesTest, ABrokenDatabaseFailsRowOperations) {
    { std::ofstream(dir.path() + "/pim.db") << std::string(8192, 'x'); }
    PimMdb::CPhonebook t;
    EXPECT_LT(t.OpenPC(), 0);
    EXPECT_LT(t.MoveFirst(), 0);
    EXPECT_LT(t.Insert(), 0);
    EXPECT_FALSE(t.GetRowset().LastError().empty());
    PimMdb::COrganiser o;
    EXPECT_LT(o.OpenPC(), 0);
    EXPECT_LT(o.MoveNext(), 0);
}

TEST_F(TablesTest, AnUnusableDataDirectoryFailsRowOperations) {
    { std::ofstream(dir.path() + "/file") << "x"; }
    ScopedEnv bad("ZEDUDUZA_DATA", dir.path() + "/file/sub");
    MsgMdb::CSms t;
    EXPECT_LT(t.OpenPC(), 0);
    EXPECT_LT(t.MoveFirst(), 0);
    EXPECT_NE(t.GetRowset().LastError().find("file"), std::string::npos);
}

TEST_F(TablesTest, ProfileBindsTwentyFiveColumnsInMapOrder) {
    SetMdb::CProfile p;
    const auto& b = p.Bindings();
    ASSERT_EQ(b.size(), 25u);
    for (std::size_t i = 0; i < b.size(); ++i) {
        EXPECT_EQ(b[i].ordinal, i + 1);
        EXPECT_NE(b[i].value, nullptr);
        EXPECT_NE(b[i].length, nullptr);
        EXPECT_NE(b[i].status, nullptr);
    }
    EXPECT_EQ(b[2].maxLength, 510u);
    EXPECT_EQ(b[14].maxLength, 512u);
    EXPECT_EQ(b[1].maxLength, 96u);
    EXPECT_EQ(b[4].maxLength, 128u);
    // Ordinals 20 to 22 keep their status and length in the second block.
    EXPECT_EQ(b[19].status, &p.m_status2[0]);
    EXPECT_EQ(b[22].status, &p.m_status[19]);
    EXPECT_EQ(b[24].length, &p.m_length[21]);
}

TEST_F(TablesTest, EveryTableRoundTripsItsTypes) {
    std::string error;
    auto db = vllib::OpenPcDatabase(vllib::PcStore::Settings, error);
    ASSERT_TRUE(db) << error;
    SetMdb::CProfile p;
    ASSERT_EQ(p.Open(db, "Profile"), S_OK);
    p.m_status[0] = DBSTATUS_S_ISNULL;
    zdz::SetInt(p.m_Col25, p.m_length[21], p.m_status[21], -9);
    zdz::SetText(p.m_Col21, p.m_length2[1], p.m_status2[1], L"block two");
    ASSERT_EQ(p.Insert(), S_OK);
    p.FreeRecordMemory();
    ASSERT_EQ(p.MoveFirst(), S_OK);
    EXPECT_EQ(p.m_Col25, -9);
    EXPECT_STREQ(p.m_Col21, L"block two");
    EXPECT_EQ(p.m_status[0], DBSTATUS_S_ISNULL);

    PimMdb::COrganiser o;
    ASSERT_EQ(o.OpenPC(), S_OK);
    zdz::SetDouble(o.m_OrgStart, o.m_length[5], o.m_status[5], -1.25);
    zdz::SetDouble(o.m_OrgTag, o.m_length[8], o.m_status[8], 3.75);
    ASSERT_EQ(o.Insert(), S_OK);
    ASSERT_EQ(o.MoveFirst(), S_OK);
    EXPECT_EQ(o.m_OrgStart, -1.25);
    EXPECT_EQ(o.m_OrgTag, 3.75);
    EXPECT_EQ(o.m_length[5], 8u);
}
