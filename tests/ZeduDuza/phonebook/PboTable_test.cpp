/*
 * Checks how contacts travel between CPboItem records and rows of the phonebook table, and how the
 * index tables follow. A test usually writes a record with WritePboToDB, moves the table to the
 * row, looks at its columns and reads it back with ReadPboFromDB, which works on the current row.
 * The result also depends on state in app: the model decides whether numbers carry a type prefix,
 * m_eTarget whether a row is reduced to SIM contents, and m_eOperation whether handset limits
 * apply.
 */
#include "db/Binding.h"
#include "support/ScriptedApp.h"

using testing_support::ScriptedAppTest;

namespace {

class PboTableTest : public ScriptedAppTest {
protected:
    void SetUp() override {
        ScriptedAppTest::SetUp();
        ASSERT_EQ(table.OpenPC(), S_OK);
        // Fifty locations make tables of 51 entries, 0 to 50, so an index or location serves
        // directly as the subscript. They need their size before the first row is written.
        app.InitIndexArray(SPboInfo{50, 0, 0, 0, 0, 0, 0}, SPboInfo{50, 0, 0, 0, 0, 0, 0});
        app.m_eTarget = TARGET_ME;
    }
    CPboItem ReadFirst(EDBType type = EDB_PC, bool limits = false) {
        CPboItem item;
        EXPECT_EQ(table.MoveFirst(), S_OK);
        app.ReadPboFromDB(table, item, type, limits);
        return item;
    }
    // Ends past the last row, so move to a row again before using the columns.
    int Rows() {
        int n = 0;
        for (HRESULT hr = table.MoveFirst(); hr == S_OK; hr = table.MoveNext()) ++n;
        return n;
    }
    void StoreLimits(int numberLen, int nameLen, int emailLen, int urlLen) {
        // SPboInfo takes the e-mail limit before the name limit, unlike the arguments here. The
        // SIM gets no e-mail or URL limit, since its rows hold neither.
        app.SaveRestrictPbo(SPboInfo{50, 0, numberLen, emailLen, nameLen, 0, urlLen},
                            SPboInfo{50, 0, numberLen, 0, nameLen, 0, 0});
    }
    PimMdb::CPhonebook table;
};

// Index and location differ by 10, so a test can tell which of the two ended up in a column or
// table. Number k is its digit three times with type k, such as 333 with type 3.
CPboItem Contact(int index = 5) {
    CPboItem item;
    item.m_nIndex = index;
    item.m_nDialIndex = index + 10;
    item.m_strName = L"Zoë";
    for (int k = 1; k <= 5; ++k) {
        item.Number(k).Format(L"%d%d%d", k, k, k);
        item.NumberType(k) = k;
    }
    item.m_strEmail1 = L"a";
    item.m_strEmail2 = L"b";
    item.m_strUrl = L"http://u";
    item.m_strNote = L"line\rtwo";
    return item;
}

}  // namespace

TEST_F(PboTableTest, RoundTripWithDynamicFields) {
    UseModel(L"TX-310 NORTH_ALPHA");
    app.WritePboToDB(Contact(), table, EDB_ME, PCSUITE_PBO_ME);
    ASSERT_EQ(table.MoveFirst(), S_OK);
    // The kind of storage sits above the low 16 bits and the record index within them.
    EXPECT_EQ(table.m_EntryId, (PCSUITE_PBO_ME << 16) | 5);
    EXPECT_EQ(table.m_Spare, 65535);
    EXPECT_STREQ(table.m_Number1, L"[1]111");
    EXPECT_STREQ(table.m_Number5, L"[5]555");   // column 8 holds number 5
    EXPECT_STREQ(table.m_Number4, L"[4]444");
    EXPECT_STREQ(table.m_Emails, L"a;b");
    EXPECT_STREQ(table.m_Location, L"15");
    EXPECT_EQ(table.m_status[3], DBSTATUS_S_ISNULL);   // never-written columns stay empty
    EXPECT_EQ(app.m_aPboDialIndexME[15], 1);
    EXPECT_EQ(app.m_aPboTblIndexME[5], 1);

    const CPboItem back = ReadFirst();
    // Reading turns the stored types into handset codes one lower, except for the last two: 4
    // stays 4 and 5 becomes 3.
    const int handset[] = {0, 1, 2, 4, 3};
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(back.NumberType(k), handset[k - 1]) << k;
        EXPECT_EQ(back.Number(k), Contact().Number(k)) << k;
    }
    EXPECT_EQ(back.m_nIndex, 5);
    EXPECT_EQ(back.m_nDialIndex, 5);   // both from the identifier; the location column is not read
    EXPECT_EQ(back.m_strEmail1, L"a");
    EXPECT_EQ(back.m_strEmail2, L"b");
    EXPECT_EQ(back.m_strNote, L"linetwo");
}

TEST_F(PboTableTest, ATypedNumberBesideAnUntypedOneKeepsBothApart) {
    UseModel(L"TX-310 NORTH_ALPHA");
    CPboItem item;
    item.m_nIndex = 1;
    item.m_strName = L"A";
    item.m_strNumber1 = L"0301";        // no type
    item.m_strNumber2 = L"+3012";
    item.m_nNumberType2 = 2;
    app.WritePboToDB(item, table, EDB_PC, PCSUITE_PBO_ME);
    ASSERT_EQ(table.MoveFirst(), S_OK);
    // The prefix has to be looked for in each number by itself. Judging the row by number 1, which
    // has no type, would leave "[2]" inside number 2.
    ASSERT_STREQ(table.m_Number2, L"[2]+3012");
    const CPboItem back = ReadFirst();
    EXPECT_EQ(back.m_strNumber1, L"0301");
    EXPECT_EQ(back.m_strNumber2, L"+3012");   // never "[2]+3012" on its way to the handset
    EXPECT_EQ(back.m_nNumberType2, 1);
}

TEST_F(PboTableTest, MappingEdges) {
    // Bare numbers without dynamic fields; a;b;c splits at the first semicolon.
    CPboItem item = Contact();
    item.m_strEmail1 = L"a";
    item.m_strEmail2 = L"b;c";
    app.WritePboToDB(item, table, EDB_PC, PCSUITE_PBO_ME);
    CPboItem back = ReadFirst();
    EXPECT_EQ(back.m_strNumber1, L"111");
    EXPECT_EQ(back.m_nNumberType1, 0);
    EXPECT_EQ(back.m_strEmail2, L"b;c");
    EXPECT_EQ(app.m_aPboDialIndexME[15], 0);  // PC rows leave the index tables alone

    // Dynamic text in column 5 but a bare number in column 6: the bare number is not lost.
    std::wcscpy(table.m_Number1, L"[2]0301");
    // Lengths are in bytes, and the subscript is the column less one: "[2]0301" is 7 characters of
    // 2 bytes, so 14, for column 5.
    table.m_length[4] = 14;
    ASSERT_EQ(table.SetData(), S_OK);
    back = ReadFirst();
    EXPECT_EQ(back.m_nNumberType1, 1);
    EXPECT_EQ(back.m_strNumber2, L"222");
    EXPECT_EQ(back.m_nNumberType2, 0);
}

TEST_F(PboTableTest, SimRowsKeepNameAndFirstNumber) {
    UseModel(L"TX-310 NORTH_ALPHA");
    app.m_eTarget = TARGET_SM;
    app.WritePboToDB(Contact(42), table, EDB_SM, PCSUITE_PBO_SM);
    ASSERT_EQ(table.MoveFirst(), S_OK);
    EXPECT_STREQ(table.m_Name, L"Zoë");
    EXPECT_STREQ(table.m_Number1, L"[1]111");
    for (const wchar_t* empty : {table.m_Number2, table.m_Number3, table.m_Number4, table.m_Number5, table.m_Emails,
                                 table.m_Url, table.m_Note, table.m_Location})
        EXPECT_STREQ(empty, L"");
    EXPECT_EQ(app.m_aPboTblIndexSM[42], 1);
    EXPECT_EQ(app.m_aPboDialIndexME[52 - 10], 0);

    // Deleting with the handset-memory kind does nothing; with the SIM kind it frees and deletes.
    CPboItem record;
    record.m_nIndex = 42;
    record.m_nDialIndex = 7;
    // Contact(42) has location 52, beyond the tables, so the delete below uses location 7, marked
    // here first so that its release can be seen.
    app.UpdatePboDialIndex(7, 1, STORAGE_SM);
    app.DeletePboFromDB(record, table, EDB_ME, 0);
    EXPECT_EQ(Rows(), 1);
    app.DeletePboFromDB(record, table, static_cast<EDBType>(1), 0);
    EXPECT_EQ(Rows(), 1);
    app.DeletePboFromDB(record, table, EDB_SM, 0);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(app.m_aPboTblIndexSM[42], 0);
    EXPECT_EQ(app.m_aPboDialIndexSM[7], 0);
}

TEST_F(PboTableTest, LimitsForTheHandset) {
    // Number 4, name 2, e-mail 3 and URL 5 characters. They take effect when a read asks for
    // limits during OP_WRITE.
    StoreLimits(4, 2, 3, 5);
    app.m_eOperation = OP_WRITE;
    app.m_eTarget = TARGET_SM;
    CPboItem two = Contact();
    two.m_strNumber3 = two.m_strNumber4 = two.m_strNumber5 = L"";
    app.WritePboToDB(two, table, EDB_PC, PCSUITE_PBO_ME);   // stored as SIM: only number 1
    ASSERT_EQ(table.MoveFirst(), S_OK);
    // The SIM row has no second number, so one is put in by hand. The length is 5 characters of 2
    // bytes, and the status must be OK because a null status would make the text be ignored.
    std::wcscpy(table.m_Number2, L"22222");
    table.m_length[5] = 10;
    table.m_status[5] = DBSTATUS_S_OK;
    ASSERT_EQ(table.SetData(), S_OK);
    CPboItem back = ReadFirst(EDB_PC, true);
    EXPECT_TRUE(app.m_bPboTooLong);   // two numbers for the SIM
    EXPECT_EQ(back.m_strNumber2, L"2222");  // kept in the record, cut to the limit
    EXPECT_EQ(back.m_strName, L"Zo");

    // Handset memory: e-mail too long is dropped, the URL cut; the flag stays set.
    app.m_eTarget = TARGET_ME;
    CPboItem wide = Contact(6);
    // Four characters against a limit of 3: the address is dropped whole, as a shortened one would
    // be another address, while the URL is cut to its first 5 characters.
    wide.m_strEmail1 = L"abcd";
    wide.m_strEmail2 = L"";
    wide.m_strUrl = L"http://longer";
    app.WritePboToDB(wide, table, EDB_PC, PCSUITE_PBO_ME);
    ASSERT_EQ(table.MoveLast(), S_OK);
    app.ReadPboFromDB(table, back, EDB_PC, true);
    EXPECT_EQ(back.m_strEmail1, L"");
    EXPECT_EQ(back.m_strUrl, L"http:");
    EXPECT_EQ(back.m_strNumber1, L"111");

    // Without the limit check, or outside a write, nothing is cut.
    app.m_eOperation = OP_LOAD;
    app.ReadPboFromDB(table, back, EDB_PC, true);
    EXPECT_EQ(back.m_strUrl, L"http://longer");
}

TEST_F(PboTableTest, UnknownLimitsCutNothing) {
    // StoreLimits was not called, so the name and number lengths are unknown and must not act as a
    // limit of zero.
    app.m_eOperation = OP_WRITE;
    app.WritePboToDB(Contact(), table, EDB_PC, PCSUITE_PBO_ME);
    const CPboItem back = ReadFirst(EDB_PC, true);
    EXPECT_EQ(back.m_strName, L"Zoë");
    EXPECT_EQ(back.m_strNumber1, L"111");
    EXPECT_FALSE(app.m_bPboTooLong);
}

TEST_F(PboTableTest, ModifyFindsTheRowByIndex) {
    app.WritePboToDB(Contact(5), table, EDB_ME, PCSUITE_PBO_ME);
    app.WritePboToDB(Contact(6), table, EDB_ME, PCSUITE_PBO_ME);
    CPboItem changed = Contact(6);
    changed.m_nDialIndex = 30;
    changed.m_strName = L"Changed";
    changed.m_strEmail2 = L"";
    // The row is found by index 6, so the new location 30 does not hinder the search. Index 99
    // further down matches nothing, and the table still has two rows.
    app.ModifyPboToDB(changed, table);
    ASSERT_EQ(table.MoveLast(), S_OK);
    EXPECT_STREQ(table.m_Name, L"Changed");
    EXPECT_STREQ(table.m_Location, L"30");
    EXPECT_STREQ(table.m_Emails, L"a");
    EXPECT_EQ(table.m_EntryId & 0xFFFF, 6);
    EXPECT_EQ(app.m_aPboDialIndexME[30], 1);

    CPboItem nobody = Contact(99);
    app.ModifyPboToDB(nobody, table);
    EXPECT_EQ(Rows(), 2);
    EXPECT_STREQ(ReadFirst().m_strName, L"Zoë");
}

TEST_F(PboTableTest, DeleteOneAndAll) {
    // The last argument picks the scope: 1 clears the whole table and 0 removes the row whose
    // index matches the record.
    app.DeletePboFromDB(CPboItem(), table, EDB_PC, 1);   // empty table: nothing happens
    for (int i = 1; i <= 4; ++i) app.WritePboToDB(Contact(i), table, EDB_ME, PCSUITE_PBO_ME);
    CPboItem record;
    record.m_nIndex = 3;
    record.m_nDialIndex = 13;
    app.DeletePboFromDB(record, table, EDB_SM, 0);   // storage does not fit: passed over
    EXPECT_EQ(Rows(), 4);
    app.DeletePboFromDB(record, table, EDB_ME, 0);
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(app.m_aPboTblIndexME[3], 0);
    EXPECT_EQ(app.m_aPboDialIndexME[13], 0);
    record.m_nIndex = 2;
    app.DeletePboFromDB(record, table, EDB_PC, 0);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(app.m_aPboTblIndexME[2], 1);   // PC deletes leave the tables alone
    app.DeletePboFromDB(CPboItem(), table, EDB_ME, 1);
    EXPECT_EQ(Rows(), 0);
}

TEST_F(PboTableTest, RowsOfAnotherHandsetNeverWriteOutsideTheTables) {
    // Both values lie far beyond the 51 entries, and the calls below must pass over the tables
    // without growing them. The index still fits the low 16 bits of the identifier, so 60000 comes
    // back whole.
    CPboItem far = Contact(60000);
    far.m_nDialIndex = 70000;
    app.WritePboToDB(far, table, EDB_ME, PCSUITE_PBO_ME);
    CPboItem back;
    ASSERT_EQ(table.MoveFirst(), S_OK);
    EXPECT_NO_THROW(app.ReadPboFromDB(table, back, EDB_ME, false));
    EXPECT_EQ(back.m_nIndex, 60000);
    EXPECT_NO_THROW(app.ModifyPboToDB(back, table));
    EXPECT_NO_THROW(app.DeletePboFromDB(back, table, EDB_ME, 0));
    EXPECT_EQ(app.m_aPboTblIndexME.GetSize(), 51);
}
