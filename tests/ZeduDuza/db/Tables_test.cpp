/*
 * Exercises the bound database tables over real SQLite files: how values, lengths and statuses
 * travel between a record and a row, how the cursor moves while rows change, and how transactions
 * and separate processes share one file. The fixture points ZEDUDUZA_DATA at a temporary directory
 * before a table is opened, so the files a test makes are its own. A typical test fills a table
 * object's fields, calls Insert or SetData, and reads back with MoveFirst and MoveNext, which load
 * rows into that same record. Where the stored form matters, a plain SQLite connection works on
 * the file beside the table. Tests that fork do so while no table is open in the parent, since a
 * SQLite connection must not be carried into a child.
 */
#include "db/Binding.h"
#include "db/Tables.h"
#include "rowset/Transaction.h"
#include "support/TempDir.h"
#include "vllib/VLLib.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>

using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

// Holds the temporary directory and the two helpers the tests share. GoogleTest builds a new
// fixture for each test, so no rows pass from one test to the next.
class TablesTest : public testing::Test {
protected:
    // Must stay declared before data, whose initializer reads dir.path(): members are built in the
    // order they are declared.
    TempDir dir;
    ScopedEnv data{"ZEDUDUZA_DATA", dir.path()};

    // Appends a phonebook row with the given id and name.
    static void AddRow(PimMdb::CPhonebook& t, int id, const CString& name) {
        // Clears what the last move or insert left in the record, so that the row carries only the
        // id and the name given here. The statuses of the other columns are not set here; a test
        // may prepare one before the call.
        t.FreeRecordMemory();
        zdz::SetInt(t.m_EntryId, t.m_length[0], t.m_status[0], id);
        zdz::SetText(t.m_Name, t.m_length[2], t.m_status[2], name);
        // A failed ASSERT leaves only this helper: the test that called it is marked failed but
        // runs on.
        ASSERT_EQ(t.Insert(), S_OK);
    }
    // Collects the ids in the cursor's order, which is the order the rows were added and not that
    // of the ids. It moves the table's own cursor to the end and overwrites its record, so a
    // caller that needs a current row must move again afterwards. Any result but S_OK ends the
    // loop.
    static std::vector<int> Walk(PimMdb::CPhonebook& t) {
        std::vector<int> ids;
        for (HRESULT hr = t.MoveFirst(); hr == S_OK; hr = t.MoveNext()) ids.push_back(t.m_EntryId);
        return ids;
    }
};

}  // namespace

// Lengths count two bytes for each character, without the terminator, whatever the size of wchar_t
// is. The note field holds 255 characters, so a text of 300 is cut to 255 and its length is 2 *
// 255 = 510.
TEST_F(TablesTest, BindingConventionCutsAndCounts) {
    PimMdb::CPhonebook t;
    ASSERT_EQ(t.OpenPC(), S_OK);
    t.FreeRecordMemory();
    zdz::SetText(t.m_Note, t.m_length[12], t.m_status[12], CString(std::wstring(300, L'n')));
    EXPECT_EQ(t.m_length[12], 510u);
    EXPECT_EQ(std::wcslen(t.m_Note), 255u);
    // An empty text is a value, not a null: its length is 0 and its status stays OK. The checks
    // after MoveFirst show that the row keeps this difference.
    zdz::SetText(t.m_Name, t.m_length[2], t.m_status[2], L"");
    EXPECT_EQ(t.m_length[2], 0u);
    EXPECT_EQ(t.m_status[2], DBSTATUS_S_OK);
    ASSERT_EQ(t.Insert(), S_OK);
    ASSERT_EQ(t.MoveFirst(), S_OK);
    // The row gives back the text as it was cut when set; the 45 characters beyond the field were
    // never stored.
    EXPECT_EQ(zdz::GetText(t.m_Note, t.m_status[12]), CString(std::wstring(255, L'n')));
    EXPECT_EQ(t.m_length[12], 510u);
    EXPECT_EQ(t.m_status[2], DBSTATUS_S_OK);
    EXPECT_EQ(t.m_length[2], 0u);
}

// One field of each kind is filled first (integer, date, floating point, short and long text),
// because a record left uncleared would carry the old row's values into the next insert.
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

// The flag chooses between the main table and the second mirror, so a copy that lost it would work
// on another table than its source. Both table families start with it true.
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
    // Assignment must replace the flag too: this object starts as a main table and takes false
    // from the source.
    PimMdb::CPhonebook assigned;
    assigned = second;
    EXPECT_FALSE(assigned.m_bMain);
    EXPECT_STREQ(assigned.m_Name, L"Zoë");
    // The copy's bindings point into its own record.
    std::wcscpy(copy.m_Name, L"Changed");
    // The bindings hold addresses of fields. Had the copy taken over its source's addresses, a
    // move in the copy would write into the source's record, so they have to be made anew for each
    // object.
    EXPECT_STREQ(second.m_Name, L"Zoë");
    EXPECT_EQ(copy.Bindings()[2].value, static_cast<void*>(copy.m_Name));
}

// Follows one cursor through the empty table, the end of the rows, deletes and changes. End of
// rows is DB_S_ENDOFROWSET, a success code that is not S_OK, while real failures are negative;
// hence the two kinds of check.
TEST_F(TablesTest, CursorOverEmptyAndFilledTablesAndDeletes) {
    PimMdb::CPhonebook t;
    ASSERT_EQ(t.OpenPhone(L"TX-100", L"SN1"), S_OK);
    EXPECT_EQ(t.MoveFirst(), DB_S_ENDOFROWSET);
    EXPECT_EQ(t.MoveNext(), DB_S_ENDOFROWSET);
    // Delete and SetData act on the row the cursor stands on. With none there they must fail, not
    // pick a row.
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
    // Removes row 2 and leaves the cursor in the gap between 1 and 3, so the next move gives 3 and
    // skips nothing.
    ASSERT_EQ(t.Delete(), S_OK);
    ASSERT_EQ(t.MoveNext(), S_OK);
    EXPECT_EQ(t.m_EntryId, 3);
    // Delete the first row, then the first row is the table's new first.
    ASSERT_EQ(t.MoveFirst(), S_OK);
    // Rows 1 and 2 are now both gone, which makes 3 the first row.
    ASSERT_EQ(t.Delete(), S_OK);
    ASSERT_EQ(t.MoveFirst(), S_OK);
    EXPECT_EQ(t.m_EntryId, 3);
    // Change the current row.
    t.m_EntryId = 33;
    // SetData writes the record over the current row in its place. The changed row therefore still
    // comes first, although 33 is the highest id.
    ASSERT_EQ(t.SetData(), S_OK);
    EXPECT_EQ(Walk(t), (std::vector<int>{33, 4, 5}));
    // Delete every row the way the mapping does: delete, then move to the first again.
    HRESULT hr = t.MoveFirst();
    // Each round removes the first row and asks for the first again, so the loop ends only if
    // MoveFirst really sees the rows that are left.
    while (hr == S_OK) {
        ASSERT_EQ(t.Delete(), S_OK);
        hr = t.MoveFirst();
    }
    EXPECT_EQ(hr, DB_S_ENDOFROWSET);
}

// A row found by a reader is deleted by its id, wherever the cursor stands; a walk standing on
// it goes on after it, and an id no row has deletes nothing.
TEST_F(TablesTest, ARowIsDeletedByItsId) {
    PimMdb::CPhonebook t;
    ASSERT_EQ(t.OpenPC(), S_OK);
    std::vector<std::int64_t> ids;
    for (int id = 1; id <= 4; ++id) {
        AddRow(t, id, L"n");
        // Row ids belong to the database and are separate from EntryId, so they are noted as each
        // row is added.
        ids.push_back(t.GetRowset().InsertedRowId());
    }
    std::vector<std::int64_t> read;
    // The reader goes over the rows by itself and gives their ids without loading them into the
    // table's record.
    rowset::RowReader reader = t.GetRowset().ReadRows();
    while (reader.Next() == S_OK) read.push_back(reader.RowId());
    EXPECT_EQ(read, ids);

    ASSERT_EQ(t.MoveFirst(), S_OK);
    ASSERT_EQ(t.MoveNext(), S_OK);  // on the second row
    // ids[2] is the third row, while the cursor stands on the second. The walk must then step from
    // 2 straight to 4.
    ASSERT_EQ(t.GetRowset().DeleteRow(ids[2]), S_OK);
    ASSERT_EQ(t.MoveNext(), S_OK);
    EXPECT_EQ(t.m_EntryId, 4);
    ASSERT_EQ(t.MoveFirst(), S_OK);
    ASSERT_EQ(t.GetRowset().DeleteRow(ids[0]), S_OK);  // the current row: the walk goes on from its gap
    // The row under the cursor went by its id, so there is no current row to delete, yet the
    // cursor keeps its place: the next move gives 2.
    EXPECT_LT(t.Delete(), 0);
    ASSERT_EQ(t.MoveNext(), S_OK);
    EXPECT_EQ(t.m_EntryId, 2);
    // Deleting the same id a second time finds no row. That is told as a bad row handle, and
    // LastChange keeps the same result.
    EXPECT_EQ(t.GetRowset().DeleteRow(ids[0]), DB_E_BADROWHANDLE);
    EXPECT_EQ(t.GetRowset().LastChange(), DB_E_BADROWHANDLE);
    EXPECT_EQ(Walk(t), (std::vector<int>{2, 4}));
}

// The status decides whether a column is stored as null, not the text in the field. A null reads
// back with an empty field, so only the status tells it from an empty text.
TEST_F(TablesTest, NullStatusIsStoredAsNull) {
    PimMdb::CPhonebook t;
    ASSERT_EQ(t.OpenPC(), S_OK);
    std::wcscpy(t.m_Number1, L"ignored");
    // Set before AddRow on purpose: the null reaches the row only because AddRow clears the values
    // and leaves this status as it is.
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
        // The inner scope ends with the table open again, so the rows must survive both an
        // explicit CloseAll and the end of the object.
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
    // Opened with the same phone and serial; the false flag alone leads it to a table of its own,
    // which is still empty.
    PimMdb::CPhonebook mirror2(false);
    ASSERT_EQ(mirror2.OpenPhone(L"TX-100", L"SN1"), S_OK);
    EXPECT_EQ(Walk(mirror2), std::vector<int>{});   // the second mirror is its own table

    // A person reading the file sees text as text, dates as day counts.
    sqlite3* raw = nullptr;
    // A connection of plain SQLite shows what is really in the file, past the binding that could
    // hide a wrong stored form by undoing it on the way back.
    ASSERT_EQ(sqlite3_open((dir.path() + "/" + vllib::MirrorFileName(L"TX-100", L"SN1")).c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // typeof tells text from a blob, which the bytes alone would not. The name itself must be
    // there as UTF-8: the two accented letters take two bytes each.
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT typeof(Name), Name FROM Phonebook ORDER BY rid", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "text");
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), "Zo\xC3\xAB \xC3\x9Cnal");
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
}

// Both processes insert at once, each row as a change of its own, so they keep meeting at the
// database's write lock. Neither may fail or lose a row because the other was writing.
TEST_F(TablesTest, TwoProcessesWriteTheSameDatabase) {
    constexpr int kRows = 200;
    // Returns 1 when the table does not open and 2 when an insert fails, so that the child's exit
    // status tells which step went wrong.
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
    // The table has been made and its object is gone by now. Each side opens its own after the
    // fork, and neither has to create the table in a race with the other.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child at once. A return would let it run the remaining tests and the
    // fixture's teardown as a second copy of the parent.
    if (child == 0) _exit(writer(10000));
    const int mine = writer(20000);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(mine, 0);
    // The exit status has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    PimMdb::CPhonebook t;
    ASSERT_EQ(t.OpenPC(), S_OK);
    // Each writer adds 200 rows from a base of its own, 10000 and 20000, so no ids overlap and 400
    // rows must be there.
    EXPECT_EQ(Walk(t).size(), 2u * kRows);
}

// Each insert outside a transaction is committed by itself. A kill at an arbitrary moment may lose
// the insert under way, but none that had returned.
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
    // Blocks until the child reports its fiftieth row, so the kill cannot come before there is
    // something to lose.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    // SIGKILL cannot be caught: no destructor and no closing of the database runs in the child.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    PimMdb::CPhonebook t;
    ASSERT_EQ(t.OpenPC(), S_OK);
    const auto ids = Walk(t);
    // The child goes on inserting until the signal arrives, so 50 is the least count and not the
    // exact one.
    ASSERT_GE(ids.size(), 50u);
    // The ids were given from 1 upward, so a missing or half-written row would show as a jump.
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], static_cast<int>(i + 1));
    AddRow(t, 9999, L"after");   // and the database still takes changes
}

// Rows chosen by bits of their key go in one statement, the key read as a move reads it: a
// NULL as 0, bit 31 set (a negative stored word) as the same bits; the same inside a
// transaction, where a delete that leaves no row empties the table whole.
TEST_F(TablesTest, RowsAreDeletedByTheBitsOfTheirKey) {
    // A key of nullopt stands for a row whose EntryId is stored as NULL.
    struct Row {
        std::optional<std::uint32_t> key;
        const wchar_t* name;
    };
    const Row rows[] = {
        {0x00000001u, L"me"}, {0x30000002u, L"sim"}, {0x10010003u, L"one"},
        {0xB0020004u, L"sim-high"}, {std::nullopt, L"null"}, {0x00020005u, L"me-2"},
    };
    // A condition names a column, a shift, a mask and the values wanted: the key is shifted right,
    // masked and compared. Here the list of values is empty, so no key can match.
    const rowset::KeyBits noBoxes{"EntryId", 16, 0xF, {}};
    // A row goes when it meets every condition of where, and it meets a condition when its bits
    // equal any one of the values. The names in left follow the order of rows.
    struct Case {
        const char* what;
        std::vector<rowset::KeyBits> where;
        std::vector<std::wstring> left;
    };
    // Traced for the row sim-high, 0xB0020004: shifted by 28 it is 0xB, and masked with 7 it is 3,
    // the same storage as 0x30000002. Shifted by 16 and masked with 0xF it is 2. So storage 3 with
    // class 2 takes it alone. The last case masks with 0, which makes every key 0 and takes all
    // rows.
    const Case cases[] = {
        {"no condition: every row", {}, {}},
        {"storage 0, a NULL key among them", {{"EntryId", 28, 7, {0}}}, {L"sim", L"one", L"sim-high"}},
        {"storage 3, bit 31 set or not", {{"EntryId", 28, 7, {3}}}, {L"me", L"one", L"null", L"me-2"}},
        {"either of two storages", {{"EntryId", 28, 7, {0, 1}}}, {L"sim", L"sim-high"}},
        {"storage and class both", {{"EntryId", 28, 7, {3}}, {"EntryId", 16, 0xF, {2}}},
         {L"me", L"sim", L"one", L"null", L"me-2"}},
        {"class 2 in any storage", {{"EntryId", 16, 0xF, {2}}}, {L"me", L"sim", L"one", L"null"}},
        {"a condition with no values holds for no row", {{"EntryId", 28, 7, {0}}, noBoxes},
         {L"me", L"sim", L"one", L"sim-high", L"null", L"me-2"}},
        {"a storage no row has", {{"EntryId", 28, 7, {5}}}, {L"me", L"sim", L"one", L"sim-high", L"null", L"me-2"}},
        {"a condition every row meets", {{"EntryId", 0, 0, {0}}}, {}},
    };
    for (const bool held : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (held ? ", in a transaction" : ""));
        PimMdb::CPhonebook t;
        ASSERT_EQ(t.OpenPhone(L"TX-100", L"SN1"), S_OK);
        // The cases share one mirror file, so the rows the last case left are cleared first; an
        // empty list of conditions matches every row.
        t.DeleteWhere({});
        for (const Row& row : rows) {
            AddRow(t, static_cast<int>(row.key.value_or(0)), row.name);
            if (!row.key) {
                // AddRow cannot store a null key, because SetInt gives the column a value. The row
                // is added with 0, then found again as the last one and rewritten with the null
                // status.
                ASSERT_EQ(t.MoveLast(), S_OK);
                t.m_status[0] = DBSTATUS_S_ISNULL;
                ASSERT_EQ(t.SetData(), S_OK);
            }
        }
        // Declared after the table so that it is destroyed first, and empty unless this round runs
        // inside a transaction.
        std::optional<rowset::Transaction> transaction;
        if (held) transaction.emplace(t.GetRowset());
        ASSERT_EQ(t.DeleteWhere(c.where), S_OK) << t.GetRowset().LastError();
        EXPECT_EQ(t.GetRowset().LastChange(), S_OK);
        if (held) {
            // Committed before the rows are read, so both rounds compare what the table finally
            // holds.
            ASSERT_EQ(transaction->Commit(), S_OK);
        }
        std::vector<std::wstring> left;
        for (HRESULT hr = t.MoveFirst(); hr == S_OK; hr = t.MoveNext()) left.emplace_back(t.m_Name);
        EXPECT_EQ(left, c.left);
    }
}

// A walk standing on a row the delete took goes on from its gap; a closed table or a column
// the table lacks fails and says so.
TEST_F(TablesTest, ADeleteByKeyBitsLeavesAWalkInItsGapAndFailsPlainly) {
    // Of the four keys, 0x00000001 and 0x00000003 have storage 0 and the other two storage 3. The
    // cursor stands on the first, which the delete takes.
    PimMdb::CPhonebook t;
    ASSERT_EQ(t.OpenPC(), S_OK);
    for (const int id : {0x00000001, 0x30000002, 0x00000003, 0x30000004}) AddRow(t, id, L"n");
    ASSERT_EQ(t.MoveFirst(), S_OK);
    ASSERT_EQ(t.DeleteWhere({{"EntryId", 28, 7, {0}}}), S_OK);
    EXPECT_LT(t.Delete(), 0);  // its row is gone
    // The gap lies before 0x30000002, so that row comes next, although the row after it in the
    // table, 0x00000003, was deleted by the same statement.
    ASSERT_EQ(t.MoveNext(), S_OK);
    EXPECT_EQ(t.m_EntryId, 0x30000002);
    EXPECT_EQ(Walk(t), (std::vector<int>{0x30000002, 0x30000004}));

    // The failed statement must name the column in its message and leave the rows alone, which the
    // walk below confirms.
    EXPECT_LT(t.DeleteWhere({{"NoSuchColumn", 0, 1, {1}}}), 0);
    EXPECT_NE(t.GetRowset().LastError().find("NoSuchColumn"), std::string::npos) << t.GetRowset().LastError();
    EXPECT_LT(t.GetRowset().LastChange(), 0);
    EXPECT_EQ(Walk(t), (std::vector<int>{0x30000002, 0x30000004}));
    t.CloseAll();
    // Even the delete that has no conditions must fail on a closed table, and LastChange must show
    // the failure, not the success of an earlier delete.
    EXPECT_LT(t.DeleteWhere({}), 0);
    EXPECT_LT(t.GetRowset().LastChange(), 0);
}

// A PC table left for its first use opens at a row operation, a reader, a transaction or a
// call for its database, not before; closed, it is not opened again; one that cannot open
// fails its first use with the reason.
TEST_F(TablesTest, APcTableLeftForItsFirstUseOpensThenAndOnlyThen) {
    const std::string file = dir.path() + "/pim.db";
    // Each entry is one kind of first use and returns whether it worked. They run on separate
    // table objects, because after the first use the table is open and would prove nothing more.
    const std::vector<std::pair<const char*, std::function<bool(PimMdb::CPhonebook&)>>> uses = {
        {"a walk", [](PimMdb::CPhonebook& t) { return t.MoveFirst() == DB_S_ENDOFROWSET; }},
        {"an insert", [](PimMdb::CPhonebook& t) { return AddRow(t, 1, L"n"), t.GetRowset().LastChange() == S_OK; }},
        {"a reader", [](PimMdb::CPhonebook& t) { return t.GetRowset().ReadRows().Next() != E_FAIL; }},
        {"a transaction", [](PimMdb::CPhonebook& t) { return rowset::Transaction(t.GetRowset()).IsActive(); }},
        {"its database, asked of a const table", [](PimMdb::CPhonebook& t) {
             // Asking through a const reference must open the table as well, so the opening cannot
             // depend on a call that changes the rowset.
             const rowset::Rowset& rows = t.GetRowset();
             return rows.GetDatabase() != nullptr;
         }},
        {"a delete by key", [](PimMdb::CPhonebook& t) { return t.DeleteWhere({}) == S_OK; }},
    };
    for (const auto& [what, use] : uses) {
        SCOPED_TRACE(what);
        // The file of the round before is removed, so its presence afterwards shows that this use
        // made it and its absence before shows that nothing opened early.
        std::filesystem::remove(file);
        PimMdb::CPhonebook t;
        t.OpenPCOnFirstUse();
        EXPECT_FALSE(t.GetRowset().IsOpen());
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_TRUE(use(t)) << t.GetRowset().LastError();
        EXPECT_TRUE(t.GetRowset().IsOpen());
        EXPECT_TRUE(std::filesystem::exists(file));
    }
    PimMdb::CPhonebook closed;
    closed.OpenPCOnFirstUse();
    // CloseAll also withdraws the opening that was still waiting. Otherwise the move below would
    // open a table its owner had closed.
    closed.CloseAll();
    EXPECT_LT(closed.MoveFirst(), 0);
    EXPECT_FALSE(closed.GetRowset().IsOpen());

    { std::ofstream(dir.path() + "/file") << "x"; }
    // The data directory is set below a plain file, where no directory can be made, so the opening
    // must fail at the first use.
    ScopedEnv bad("ZEDUDUZA_DATA", dir.path() + "/file/sub");
    PimMdb::CPhonebook unusable;
    unusable.OpenPCOnFirstUse();
    EXPECT_LT(unusable.MoveFirst(), 0);
    EXPECT_NE(unusable.GetRowset().LastError().find("file"), std::string::npos) << unusable.GetRowset().LastError();
}

// The file is there but is no SQLite database. SQLite reads a file only when it is first needed,
// so the failure has to be noticed within OpenPC, and the row operations after it must fail too,
// not act on nothing.
TEST_F(TablesTest, ABrokenDatabaseFailsRowOperations) {
    { std::ofstream(dir.path() + "/pim.db") << std::string(8192, 'x'); }
    PimMdb::CPhonebook t;
    EXPECT_LT(t.OpenPC(), 0);
    EXPECT_LT(t.MoveFirst(), 0);
    EXPECT_LT(t.Insert(), 0);
    EXPECT_FALSE(t.GetRowset().LastError().empty());
    // A second table of the same file fails in the same way, here with MoveNext as its very first
    // move.
    PimMdb::COrganiser o;
    EXPECT_LT(o.OpenPC(), 0);
    EXPECT_LT(o.MoveNext(), 0);
}

TEST_F(TablesTest, AnUnusableDataDirectoryFailsRowOperations) {
    { std::ofstream(dir.path() + "/file") << "x"; }
    // The path runs through a plain file, so the directory cannot be made. The error kept from
    // OpenPC must still be there after the failed move and name the path.
    ScopedEnv bad("ZEDUDUZA_DATA", dir.path() + "/file/sub");
    MsgMdb::CSms t;
    EXPECT_LT(t.OpenPC(), 0);
    EXPECT_LT(t.MoveFirst(), 0);
    EXPECT_NE(t.GetRowset().LastError().find("file"), std::string::npos);
}

// The profile table keeps its statuses and lengths in two arrays, so a column's place in them
// differs from its ordinal. A slip there would make one column report the null or the length of
// another.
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
    // The text limits differ between columns, 510 in the third and 512 in the fifteenth, so they
    // cannot be taken from one common width.
    EXPECT_EQ(b[2].maxLength, 510u);
    EXPECT_EQ(b[14].maxLength, 512u);
    EXPECT_EQ(b[1].maxLength, 96u);
    EXPECT_EQ(b[4].maxLength, 128u);
    // Ordinals 20 to 22 keep their status and length in the second block.
    EXPECT_EQ(b[19].status, &p.m_status2[0]);
    // From ordinal 23 on, the place in the first block is the ordinal less four: one for counting
    // from zero and three for the ordinals kept in the second block. So 23 is at 19 and 25 at 21.
    EXPECT_EQ(b[22].status, &p.m_status[19]);
    EXPECT_EQ(b[24].length, &p.m_length[21]);
}

// Writes a null, integers, text and both floating-point kinds, and reads them back through the
// same record. The profile table is opened on a database given to it, the organiser by its own
// OpenPC.
TEST_F(TablesTest, EveryTableRoundTripsItsTypes) {
    std::string error;
    auto db = vllib::OpenPcDatabase(vllib::PcStore::Settings, error);
    ASSERT_TRUE(db) << error;
    SetMdb::CProfile p;
    ASSERT_EQ(p.Open(db, "Profile"), S_OK);
    p.m_status[0] = DBSTATUS_S_ISNULL;
    zdz::SetInt(p.m_Col25, p.m_length[21], p.m_status[21], -9);
    // Col21 is the second column of the second block, so its length and status are at index 1
    // there.
    zdz::SetText(p.m_Col21, p.m_length2[1], p.m_status2[1], L"block two");
    ASSERT_EQ(p.Insert(), S_OK);
    // Empties the record before the read, so the values checked below can have come only from the
    // row.
    p.FreeRecordMemory();
    ASSERT_EQ(p.MoveFirst(), S_OK);
    EXPECT_EQ(p.m_Col25, -9);
    EXPECT_STREQ(p.m_Col21, L"block two");
    EXPECT_EQ(p.m_status[0], DBSTATUS_S_ISNULL);

    PimMdb::COrganiser o;
    ASSERT_EQ(o.OpenPC(), S_OK);
    // Both numbers are sums of powers of two and therefore exact in a double, which lets the
    // checks compare for equality. The negative one shows that day counts below zero are kept.
    zdz::SetDouble(o.m_OrgStart, o.m_length[5], o.m_status[5], -1.25);
    zdz::SetDouble(o.m_OrgTag, o.m_length[8], o.m_status[8], 3.75);
    ASSERT_EQ(o.Insert(), S_OK);
    ASSERT_EQ(o.MoveFirst(), S_OK);
    EXPECT_EQ(o.m_OrgStart, -1.25);
    EXPECT_EQ(o.m_OrgTag, 3.75);
    EXPECT_EQ(o.m_length[5], 8u);
}

// ---- the column descriptions ----

namespace {

// The binding of a table follows its description, element by element.
template <class Table, class TAccessor, std::size_t N>
void ExpectBoundAsDescribed(Table& table, const rowset::Column<TAccessor> (&columns)[N]) {
    // Compares the bindings the table object built with the constant array that describes its
    // columns. N comes from the array, so a column added to one and not the other fails at the
    // size check, before any element is read.
    const auto& b = table.Bindings();
    ASSERT_EQ(b.size(), N);
    // The object's own bytes, from begin up to but not including end. A binding that points
    // outside them belongs to another object or to memory elsewhere.
    const auto* begin = reinterpret_cast<const char*>(&table);
    const auto* end = begin + sizeof(Table);
    for (std::size_t i = 0; i < N; ++i) {
        SCOPED_TRACE(columns[i].name);
        EXPECT_EQ(b[i].ordinal, columns[i].ordinal);
        EXPECT_STREQ(b[i].name, columns[i].name);
        EXPECT_EQ(b[i].type, columns[i].type);
        EXPECT_EQ(b[i].maxLength, columns[i].maxLength);
        // The description works out the address for the table it is given, so this must be the
        // very field of this object and not merely one of the same type.
        EXPECT_EQ(b[i].value, columns[i].value(table));
        // Every part lies inside this table's own record, and no two columns share a part.
        for (const void* part : {static_cast<const void*>(b[i].value), static_cast<const void*>(b[i].length),
                                  static_cast<const void*>(b[i].status)}) {
            EXPECT_GE(static_cast<const char*>(part), begin);
            EXPECT_LT(static_cast<const char*>(part), end);
        }
        // Comparing with the earlier columns alone covers each pair once. Two columns with a
        // common status or length would overwrite each other's on every move.
        for (std::size_t k = 0; k < i; ++k) {
            EXPECT_NE(b[k].status, b[i].status);
            EXPECT_NE(b[k].length, b[i].length);
        }
    }
}

}  // namespace

TEST_F(TablesTest, EveryTableIsBoundAsItsDescriptionSays) {
    PimMdb::CPhonebook phonebook;
    PimMdb::CGroup group;
    PimMdb::COrganiser organiser;
    MsgMdb::CSms sms;
    MsgMdb::CMms mms;
    SetMdb::CProfile profile;
    ExpectBoundAsDescribed(phonebook, PimMdb::kPhonebookColumns);
    ExpectBoundAsDescribed(group, PimMdb::kGroupColumns);
    ExpectBoundAsDescribed(organiser, PimMdb::kOrganiserColumns);
    ExpectBoundAsDescribed(sms, MsgMdb::kSmsColumns);
    ExpectBoundAsDescribed(mms, MsgMdb::kMmsColumns);
    ExpectBoundAsDescribed(profile, SetMdb::kProfileColumns);
}

// Pins the types and widths as literal values, since the comparison of binding and description
// would still pass if both were wrong in the same way.
TEST_F(TablesTest, DescriptionsGiveTheWidthsAndTypesOfTheColumnMaps) {
    struct Case {
        const char* name;
        DBTYPE type;
        std::size_t width;  // characters with the terminator
    };
    const Case phonebook[] = {{"EntryId", DBTYPE_I4, 0}, {"Name", DBTYPE_WSTR, 51},     {"Number1", DBTYPE_WSTR, 128},
                              {"Number4", DBTYPE_WSTR, 128}, {"Emails", DBTYPE_WSTR, 256}, {"Extra17", DBTYPE_WSTR, 256}};
    for (const auto& c : phonebook) {
        // SlotOf finds a column by its name; here the slot also serves as the index into the
        // description.
        const auto& column = PimMdb::kPhonebookColumns[rowset::SlotOf(PimMdb::kPhonebookColumns, c.name)];
        EXPECT_EQ(column.type, c.type) << c.name;
        EXPECT_EQ(column.Width(), c.width) << c.name;
    }
    const Case organiser[] = {{"OrgStart", DBTYPE_DATE, 0}, {"OrgTag", DBTYPE_R8, 0}, {"OrgExtra", DBTYPE_WSTR, 256}};
    for (const auto& c : organiser) {
        const auto& column = PimMdb::kOrganiserColumns[rowset::SlotOf(PimMdb::kOrganiserColumns, c.name)];
        EXPECT_EQ(column.type, c.type) << c.name;
        EXPECT_EQ(column.Width(), c.width) << c.name;
    }
    // Number 5 is kept before number 4; the profile's ordinals 20 to 22 in the second block.
    static_assert(rowset::SlotOf(PimMdb::kPhonebookColumns, "Number5") + 1 == rowset::SlotOf(PimMdb::kPhonebookColumns, "Number4"));
    // The slot is the place within a column's own block of statuses and lengths, not its ordinal:
    // Col21 is second among ordinals 20 to 22, so 1, and Col23 follows nineteen columns of the
    // first block, so 19. As static assertions these stop the build, not just the test.
    static_assert(rowset::SlotOf(SetMdb::kProfileColumns, "Col21") == 1);
    static_assert(rowset::SlotOf(SetMdb::kProfileColumns, "Col23") == 19);
    EXPECT_EQ(MsgMdb::kSmsColumns[rowset::SlotOf(MsgMdb::kSmsColumns, "SmsTime")].type, DBTYPE_DATE);
}

// ---- texts read straight into the field ----

TEST_F(TablesTest, StoredBytesReadAsTheTextDecoderReadsThem) {
    // Valid, broken and overlong byte sequences, and texts that end just before, at and beyond the
    // field's 50 characters. The place in the array is also the EntryId of the row that gets the
    // text.
    const std::string cases[] = {
        "plain",
        "Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80",  // two, three and four bytes
        "bad \xFF lead",
        "cut \xE2\x82",                                 // a sequence that ends too soon
        "over\xC0\xAFlong",
        "surrogate \xED\xA0\x80",
        "past \xF4\x90\x80\x80 Unicode",
        std::string("nul\0after", 9),
        std::string(60, 'a'),                           // longer than the field: 50 stay
        std::string(49, 'a') + "\xE2\x82\xAC" + "b",    // a wide character at the cut
        std::string(50, 'a'),
        "",
    };
    PimMdb::CPhonebook t;
    ASSERT_EQ(t.OpenPC(), S_OK);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) AddRow(t, i, L"x");
    // The bytes are written through plain SQLite, because text that goes in by way of the table is
    // converted from wide characters and could not hold broken sequences.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(vllib::PcDatabasePath(vllib::PcStore::Pim).c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* set = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "UPDATE Phonebook SET Name = ?1 WHERE EntryId = ?2", -1, &set, nullptr), SQLITE_OK);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        // The explicit size carries the bytes after an embedded NUL into the row. SQLITE_STATIC is
        // enough, since the array outlives the statement.
        sqlite3_bind_text(set, 1, cases[i].data(), static_cast<int>(cases[i].size()), SQLITE_STATIC);
        sqlite3_bind_int(set, 2, i);
        ASSERT_EQ(sqlite3_step(set), SQLITE_DONE);
        // A statement must be reset before new values can be bound to it.
        sqlite3_reset(set);
    }
    sqlite3_finalize(set);
    sqlite3_close(raw);

    // Longer than some of the texts to come, so a read that did not end its text properly would
    // show the tail of this one.
    std::wcscpy(t.m_Name, L"a longer text left by the row before");
    int i = 0;
    for (HRESULT hr = t.MoveFirst(); hr == S_OK; hr = t.MoveNext(), ++i) {
        SCOPED_TRACE(i);
        std::wstring expected = FromUtf8(cases[i]);
        // The expected text stops at the first NUL or after 50 characters, whichever comes first;
        // without a NUL, find gives npos and 50 wins. So the nine bytes with a NUL inside give
        // "nul" and a length of 6, and 49 letters with a euro sign keep the sign and lose the b.
        expected = expected.substr(0, std::min<std::size_t>(expected.find(L'\0'), 50));
        EXPECT_EQ(std::wstring(t.m_Name), expected);
        EXPECT_EQ(t.m_length[2], 2 * expected.size());
    }
    // A failed move would end the loop early and skip the remaining checks; the count shows that
    // every row was read.
    EXPECT_EQ(i, static_cast<int>(std::size(cases)));
}

// ---- the cursor: one statement stepped across moves ----

TEST_F(TablesTest, TwoWalksOfOneTableStepApart) {
    PimMdb::CPhonebook t;
    ASSERT_EQ(t.OpenPC(), S_OK);
    for (int id = 1; id <= 4; ++id) AddRow(t, id, L"n");
    // The copy is a second cursor over the same rows, with a record and a position of its own.
    PimMdb::CPhonebook copy(t);
    ASSERT_EQ(t.MoveFirst(), S_OK);
    ASSERT_EQ(copy.MoveFirst(), S_OK);
    ASSERT_EQ(copy.MoveNext(), S_OK);
    ASSERT_EQ(copy.MoveNext(), S_OK);
    // The copy has gone on to row 3 by now. If both stepped one shared statement, this move would
    // not give 2.
    ASSERT_EQ(t.MoveNext(), S_OK);
    EXPECT_EQ(t.m_EntryId, 2);
    EXPECT_EQ(copy.m_EntryId, 3);
    ASSERT_EQ(copy.MoveLast(), S_OK);
    EXPECT_EQ(copy.MoveNext(), DB_S_ENDOFROWSET);
    ASSERT_EQ(t.MoveNext(), S_OK);
    EXPECT_EQ(t.m_EntryId, 3);
}

namespace {

// A child process that waits for the word, then runs the task in a table of its own and
// exits with the task's result. Fork before this process opens the database: a connection
// must not cross a fork.
class Child {
public:
    // The fork happens in the constructor, but the task waits for Go. A test can thus fork first,
    // open its tables afterwards and still choose the moment the child starts work.
    explicit Child(const std::function<int()>& task) {
        // m_pid stays -1 when there is no pipe, which Started reports as not started.
        if (pipe(m_go) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            char byte = 0;
            // The child sleeps in read until the byte arrives. It leaves by _exit, so it never
            // returns into the parent's test; 100 means the wait itself failed.
            _exit(read(m_go[0], &byte, 1) == 1 ? task() : 100);
        }
    }
    ~Child() {
        close(m_go[0]);
        close(m_go[1]);
        // Collects a child the test did not wait for, so that none is left behind. After Wait the
        // process id is spent and must not be waited for again.
        if (m_pid > 0 && !m_waited) waitpid(m_pid, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool Started() const { return m_pid > 0; }
    void Go() { (void)!write(m_go[1], "x", 1); }
    // The child's exit status, -1 when it did not exit.
    int Wait() {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_waited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // The value -1 is no valid descriptor, so closing these in the destructor does nothing when
    // the pipe was never made.
    int m_go[2] = {-1, -1};
    pid_t m_pid = -1;
    bool m_waited = false;
};

// Opens a table of its own, adds one row and closes it again, all in the calling process. It gives
// 0 for success, 1 when the opening failed and 2 when the insert did.
int InsertOwnRow(int id) {
    PimMdb::CPhonebook mine;
    if (mine.OpenPC() != S_OK) return 1;
    mine.FreeRecordMemory();
    zdz::SetInt(mine.m_EntryId, mine.m_length[0], mine.m_status[0], id);
    return mine.Insert() == S_OK ? 0 : 2;
}

}  // namespace

// A walk left between two moves must not keep this process from writing what another
// process committed meanwhile (its read would hold an old snapshot of the database).
TEST_F(TablesTest, AWalkLeftHalfwayDoesNotStopALaterWrite) {
    { PimMdb::CPhonebook create; ASSERT_EQ(create.OpenPC(), S_OK); }
    // Made before t opens the database, as Child demands.
    Child child([] { return InsertOwnRow(50); });
    ASSERT_TRUE(child.Started());
    PimMdb::CPhonebook t;
    ASSERT_EQ(t.OpenPC(), S_OK);
    for (int id = 1; id <= 3; ++id) AddRow(t, id, L"n");
    ASSERT_EQ(t.MoveFirst(), S_OK);
    // Leaves the walk on row 2 with more rows to come, the state in which an unfinished read could
    // still be holding its snapshot.
    ASSERT_EQ(t.MoveNext(), S_OK);
    child.Go();
    ASSERT_EQ(child.Wait(), 0);
    {
        // Beginning and writing here fail if the halted walk still reads the database as it was
        // before the child's row 50.
        rowset::Transaction tx(t.GetRowset());
        ASSERT_TRUE(tx.IsActive()) << tx.LastError();
        AddRow(t, 60, L"after");
        ASSERT_EQ(tx.Commit(), S_OK) << tx.LastError();
    }
    // The same must hold for a single insert that commits by itself. The final walk shows row 50
    // between the rows of this process, in the order of the commits.
    AddRow(t, 70, L"and without a transaction");
    EXPECT_EQ(Walk(t), (std::vector<int>{1, 2, 3, 50, 60, 70}));
}

// ---- the transaction scope ----

namespace {

// Changes in two tables of the PC database: a row of each added, the first phonebook row
// changed, the second deleted.
void ChangeBothTables(PimMdb::CPhonebook& phonebook, PimMdb::COrganiser& organiser) {
    // Starting from phonebook rows 1 and 2, the phonebook ends with 10 and 30 and the organiser
    // with 7. Changing, deleting and inserting are all used, so a rollback has each kind to undo.
    ASSERT_EQ(phonebook.MoveFirst(), S_OK);
    phonebook.m_EntryId = 10;
    ASSERT_EQ(phonebook.SetData(), S_OK);
    ASSERT_EQ(phonebook.MoveNext(), S_OK);
    ASSERT_EQ(phonebook.Delete(), S_OK);
    phonebook.FreeRecordMemory();
    zdz::SetInt(phonebook.m_EntryId, phonebook.m_length[0], phonebook.m_status[0], 30);
    ASSERT_EQ(phonebook.Insert(), S_OK);
    organiser.FreeRecordMemory();
    zdz::SetInt(organiser.m_OrgKey, organiser.m_length[0], organiser.m_status[0], 7);
    ASSERT_EQ(organiser.Insert(), S_OK);
}

std::vector<int> OrganiserKeys(PimMdb::COrganiser& t) {
    std::vector<int> keys;
    for (HRESULT hr = t.MoveFirst(); hr == S_OK; hr = t.MoveNext()) keys.push_back(t.m_OrgKey);
    return keys;
}

}  // namespace

TEST_F(TablesTest, AWalkGoesOnAcrossChangesMadeDuringIt) {
    // seen holds the keys as the walk meets them, after what a new walk finds. The cases run in
    // order on the same rows, so each starts from what the one before left: after the even rows
    // go, 1, 3 and 5 become 101, 103 and 105.
    struct Case {
        const char* what;
        std::function<void(PimMdb::CPhonebook&, PimMdb::COrganiser&)> change;  // on the row the walk stands on
        std::vector<int> seen, after;
    };
    const Case cases[] = {
        {"delete of the current row", [](PimMdb::CPhonebook& w, auto&) { if (w.m_EntryId % 2 == 0) w.Delete(); },
         {1, 2, 3, 4, 5, 6}, {1, 3, 5}},
        {"change of the current row", [](PimMdb::CPhonebook& w, auto&) { w.m_EntryId += 100; w.SetData(); },
         {1, 3, 5}, {101, 103, 105}},
        {"insert into another table of the database",
         [](auto&, PimMdb::COrganiser& other) { other.FreeRecordMemory(); other.Insert(); },
         {101, 103, 105}, {101, 103, 105}},
        {"insert into the table walked", [](PimMdb::CPhonebook& w, auto&) { if (w.m_EntryId == 103) AddRow(w, 7, L"new"); },
         {101, 103, 105, 7}, {101, 103, 105, 7}},
    };
    // Outside a transaction every change resets every walk; inside one only the walks of the
    // table changed: both must go on alike.
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "inside a transaction" : "outside a transaction");
        // Each round gets a new directory, so the second begins again with rows 1 to 6.
        TempDir fresh;
        ScopedEnv here("ZEDUDUZA_DATA", fresh.path());
        PimMdb::CPhonebook t;
        PimMdb::COrganiser other;
        ASSERT_EQ(t.OpenPC(), S_OK);
        ASSERT_EQ(other.OpenPC(), S_OK);
        for (int id = 1; id <= 6; ++id) AddRow(t, id, L"n");
        std::optional<rowset::Transaction> tx;
        // One transaction spans all the cases, so each walk inside it meets changes that are not
        // yet committed.
        if (inTransaction) tx.emplace(t.GetRowset());
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            std::vector<int> seen;
            for (HRESULT hr = t.MoveFirst(); hr == S_OK; hr = t.MoveNext()) {
                // The key is noted before the change, which may overwrite the record: the insert
                // of row 7 puts 7 into m_EntryId while the cursor still stands on 103. The new row
                // goes to the end, so this same walk reaches it.
                seen.push_back(t.m_EntryId);
                c.change(t, other);
            }
            EXPECT_EQ(seen, c.seen);
            EXPECT_EQ(Walk(t), c.after);
        }
        if (tx) {
            EXPECT_EQ(tx->Commit(), S_OK);
        }
        EXPECT_EQ(Walk(t), (std::vector<int>{101, 103, 105, 7}));
        // The insert into the other table ran once for each of the three rows walked.
        EXPECT_EQ(OrganiserKeys(other).size(), 3u);
    }
}

TEST_F(TablesTest, ATransactionCommitsOrRollsBackEveryTableOfItsDatabase) {
    // The ways to leave the scope of a transaction. Only those that reach Commit may keep the
    // changes.
    enum class End { Commit, Return, Throw, CommitTwice };
    struct Case {
        const char* what;
        End end;
        std::vector<int> phonebook, organiser;
    };
    const Case cases[] = {
        {"left by a return", End::Return, {1, 2}, {}},
        {"left by an exception", End::Throw, {1, 2}, {}},
        {"committed", End::Commit, {10, 30}, {7}},
        {"committed, then committed again", End::CommitTwice, {10, 30}, {7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir fresh;
        ScopedEnv here("ZEDUDUZA_DATA", fresh.path());
        PimMdb::CPhonebook phonebook;
        PimMdb::COrganiser organiser;
        ASSERT_EQ(phonebook.OpenPC(), S_OK);
        ASSERT_EQ(organiser.OpenPC(), S_OK);
        AddRow(phonebook, 1, L"one");
        AddRow(phonebook, 2, L"two");
        // A function of its own, so that a return or an exception leaves the transaction's scope
        // while the tables stay open for the checks.
        const auto run = [&] {
            // Begun on the phonebook's rowset, yet it must cover the organiser as well, since both
            // tables are in the same database.
            rowset::Transaction tx(phonebook.GetRowset());
            ASSERT_TRUE(tx.IsActive()) << tx.LastError();
            ChangeBothTables(phonebook, organiser);
            if (c.end == End::Throw) throw std::runtime_error("the handset went away");
            if (c.end == End::Return) return;
            ASSERT_EQ(tx.Commit(), S_OK) << tx.LastError();
            if (c.end == End::CommitTwice) {
                // The first commit ended the transaction, so the second has nothing to commit and
                // fails; the rows already committed must stay.
                EXPECT_LT(tx.Commit(), 0);
            }
        };
        if (c.end == End::Throw) EXPECT_THROW(run(), std::runtime_error);
        else run();
        // What this process sees, and what another connection to the file sees.
        EXPECT_EQ(Walk(phonebook), c.phonebook);
        // Both tables are checked, as a rollback that reached only the phonebook would leave key 7
        // in the organiser.
        EXPECT_EQ(OrganiserKeys(organiser), c.organiser);
        sqlite3* raw = nullptr;
        // A separate connection sees only what is committed. It would show rows that this process
        // still held in an open transaction as missing.
        ASSERT_EQ(sqlite3_open(vllib::PcDatabasePath(vllib::PcStore::Pim).c_str(), &raw), SQLITE_OK);
        sqlite3_stmt* count = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT (SELECT count(*) FROM Phonebook), (SELECT count(*) FROM Organiser)", -1, &count, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(count, 0), static_cast<int>(c.phonebook.size()));
        EXPECT_EQ(sqlite3_column_int(count, 1), static_cast<int>(c.organiser.size()));
        sqlite3_finalize(count);
        sqlite3_close(raw);
    }
}

TEST_F(TablesTest, ATransactionOnAClosedTableFailsAndChangesNothing) {
    PimMdb::CPhonebook closed;
    // This table was never opened, nor left for its first use, so there is no database to begin
    // on. The object is still made, and tells of the failure by IsActive and LastError.
    rowset::Transaction tx(closed.GetRowset());
    EXPECT_FALSE(tx.IsActive());
    EXPECT_FALSE(tx.LastError().empty());
    EXPECT_LT(tx.Commit(), 0);
}

TEST_F(TablesTest, AnotherProcessWaitsForTheCommitAndThenWrites) {
    {
        PimMdb::CPhonebook before;
        ASSERT_EQ(before.OpenPC(), S_OK);
        AddRow(before, 1, L"before");
    }
    // Forked after the first table is gone and before t opens. Its exit status is 1 or 2 from the
    // insert, 3 when the rows are not the expected ones.
    Child child([] {
        if (const int failed = InsertOwnRow(3)) return failed;   // waits on the lock until the commit
        // The row committed while it waited is there, before its own.
        PimMdb::CPhonebook mine;
        if (mine.OpenPC() != S_OK) return 1;
        std::vector<int> ids;
        for (HRESULT hr = mine.MoveFirst(); hr == S_OK; hr = mine.MoveNext()) ids.push_back(mine.m_EntryId);
        return ids == std::vector<int>{1, 2, 3} ? 0 : 3;
    });
    ASSERT_TRUE(child.Started());
    PimMdb::CPhonebook t;
    ASSERT_EQ(t.OpenPC(), S_OK);
    {
        rowset::Transaction tx(t.GetRowset());
        ASSERT_TRUE(tx.IsActive());
        AddRow(t, 2, L"inside the transaction");
        // Sent after row 2 is written and before it is committed, so the child asks to write while
        // the lock is held.
        child.Go();
        // Hold the lock a while so that the child's insert meets it; the busy timeout is far longer.
        usleep(300 * 1000);
        ASSERT_EQ(tx.Commit(), S_OK);
    }
    EXPECT_EQ(child.Wait(), 0);
    // Row 3 comes after row 2, which shows that the child's insert had to wait for the commit.
    EXPECT_EQ(Walk(t), (std::vector<int>{1, 2, 3}));
}

TEST_F(TablesTest, AProcessKilledInsideATransactionLeavesTheOldRows) {
    PimMdb::CPhonebook t;
    ASSERT_EQ(t.OpenPhone(L"TX-100", L"SN1"), S_OK);
    for (int id = 1; id <= 20; ++id) AddRow(t, id, L"old");
    // Closed before the fork, so that the child does not inherit an open connection.
    t.CloseAll();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PimMdb::CPhonebook mirror;
        PimMdb::CPhonebook mirror2(false);
        if (mirror.OpenPhone(L"TX-100", L"SN1") != S_OK || mirror2.OpenPhone(L"TX-100", L"SN1") != S_OK) _exit(1);
        // One transaction, begun on the first mirror, has to hold the changes to the second
        // mirror's table too.
        rowset::Transaction tx(mirror.GetRowset());
        // The mirror replaced halfway: every old row gone, some new ones in, in both tables.
        for (HRESULT hr = mirror.MoveFirst(); hr == S_OK; hr = mirror.MoveNext()) mirror.Delete();
        for (int id = 100; id < 110; ++id) {
            AddRow(mirror, id, L"new");
            AddRow(mirror2, id, L"new");
        }
        (void)!write(ready[1], "x", 1);
        // Keeps the transaction open until the kill. If the child left this block, the destructor
        // would roll back in good order, and that is not what is tested.
        for (;;) pause();
    }
    char byte = 0;
    // The byte comes after the last change, so at the kill all twenty deletes and the new rows are
    // in the transaction and none is committed.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ(t.OpenPhone(L"TX-100", L"SN1"), S_OK);
    std::vector<int> old(20);
    // Gives 1 to 20, the rows as they were before the child touched them.
    std::iota(old.begin(), old.end(), 1);
    EXPECT_EQ(Walk(t), old);
    PimMdb::CPhonebook mirror2(false);
    ASSERT_EQ(mirror2.OpenPhone(L"TX-100", L"SN1"), S_OK);
    // The second mirror was empty before, so the ten rows added to it must be gone as well.
    EXPECT_EQ(Walk(mirror2), std::vector<int>{});
    // The lock died with the process.
    rowset::Transaction tx(t.GetRowset());
    // The new transaction can begin only if the dead process no longer holds the lock, and a
    // commit after it shows that the file still takes changes.
    ASSERT_TRUE(tx.IsActive()) << tx.LastError();
    AddRow(t, 21, L"after");
    EXPECT_EQ(tx.Commit(), S_OK);
}
