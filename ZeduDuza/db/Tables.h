#pragma once
// The six tables of the local databases, each a consumer table over its accessor record.
//
// The bool given at construction picks the table: true the main one (the first phone mirror
// in a handset's database, the PC table in the PC database), false the second phone mirror.

#include <zeduduza/db/Views.h>
#include <zeduduza/framework/CString.h>
#include <zeduduza/rowset/Columns.h>
#include <zeduduza/rowset/Rowset.h>
#include <zeduduza/vllib/VLLib.h>

#include <cstdint>
#include <string>

namespace zdz {

// A table with the opening calls: OpenPhone in the handset's mirror database, OpenPC in the
// PC database of its family. Each returns an HRESULT, negative on failure; when the database
// cannot be opened, the table stays closed, its row operations fail and
// GetRowset().LastError() says why.
template <class TAccessor, vllib::PcStore Store>
class COpenableTable : public rowset::CTable<TAccessor> {
public:
    // The name is kept as a pointer, not copied, so it must outlive the table; the classes below
    // pass string literals.
    COpenableTable(const char* name, bool main) : m_bMain(main), m_pszName(name) {}

    long OpenPhone(const wchar_t* first, const wchar_t* second) {
        std::string error;
        return OpenOn(vllib::OpenPhoneDatabase(first ? first : L"", second ? second : L"", error), error,
                      zdz::views::Place::Mirror);
    }
    long OpenPC() {
        std::string error;
        return OpenOn(vllib::OpenPcDatabase(Store, error), error, zdz::views::Place::Pc);
    }
    // OpenPC at the table's first use: a task that never reads or writes the PC table leaves
    // its database unopened.
    void OpenPCOnFirstUse() {
        this->GetRowset().OpenOnFirstUse([this] { OpenPC(); });
    }
    // Closes the table; it can be opened again.
    void CloseAll() { this->Close(); }

    // The main table of a database ("Phonebook"), or the second phone mirror ("Phonebook2").
    std::string TableName() const { return std::string(m_pszName) + (m_bMain ? "" : "2"); }

    // Read whenever TableName is called. A change after opening leaves the open table as it is and
    // takes effect at the next opening.
    bool m_bMain;

private:
    // Shared end of both opening calls; a null db means that the database could not be opened,
    // with the reason in error.
    long OpenOn(std::shared_ptr<rowset::Database> db, const std::string& error, zdz::views::Place place) {
        if (!db) {
            // Closing first drops a table left open by an earlier call, so that its rows are not
            // taken for those of the database just asked for.
            this->Close();
            this->GetRowset().FailOpen(error);
            return E_FAIL;
        }
        const long hr = this->Open(db, TableName());
        // The readable view is for people with sqlite3: a database that cannot take it (a
        // read-only file) still serves its table.
        if (SUCCEEDED(hr)) zdz::views::CreateView<TAccessor>(*db, TableName(), place);
        // The result is that of Open alone; what CreateView did does not change it.
        return hr;
    }

    const char* m_pszName;
};

}  // namespace zdz

namespace PimMdb {

// Phonebook rows; see the phonebook mapping for what each column holds.
class CPhonebookAccessor {
public:
    // Neither this nor m_nReserved is in kPhonebookColumns, so neither is bound to a column or
    // counted in the arrays of 17.
    CString m_strText;
    std::int32_t m_EntryId = 0;
    std::int32_t m_Spare = 0;           // always written as 65535
    // Sizes count the terminating null: 51 leaves room for 50 characters, 128 for 127 and 256 for
    // 255.
    wchar_t m_Name[51] = {};
    wchar_t m_Name2[51] = {};
    wchar_t m_Number1[128] = {};
    wchar_t m_Number2[128] = {};
    wchar_t m_Number3[128] = {};
    // Ordinal 8 is number 5 and ordinal 9 is number 4, so code that walks the columns in order
    // meets the numbers as 1, 2, 3, 5, 4. Both are texts of one size, so exchanging them would
    // still compile while swapping the stored numbers.
    wchar_t m_Number5[128] = {};        // number 5 before number 4, as the table has always kept them
    wchar_t m_Number4[128] = {};
    wchar_t m_Extra10[256] = {};
    wchar_t m_Emails[256] = {};
    wchar_t m_Url[256] = {};
    wchar_t m_Note[256] = {};
    wchar_t m_Location[256] = {};
    wchar_t m_Extra15[256] = {};
    wchar_t m_Extra16[256] = {};
    wchar_t m_Extra17[256] = {};
    // One element for each of the 17 described columns, as for m_length; Tables.cpp refuses to
    // compile when the counts differ.
    DBSTATUS m_status[17] = {};
    DBLENGTH m_length[17] = {};
    std::int32_t m_nReserved = 0;

protected:
    void MapColumns(rowset::ColumnMap& map);
};

// The phonebook table's columns; see the phonebook mapping for what each holds.
inline constexpr rowset::Column<CPhonebookAccessor> kPhonebookColumns[] = {
    rowset::Int<&CPhonebookAccessor::m_EntryId>(1, "EntryId"),
    rowset::Int<&CPhonebookAccessor::m_Spare>(2, "Spare"),
    rowset::Text<&CPhonebookAccessor::m_Name>(3, "Name"),
    rowset::Text<&CPhonebookAccessor::m_Name2>(4, "Name2"),
    rowset::Text<&CPhonebookAccessor::m_Number1>(5, "Number1"),
    rowset::Text<&CPhonebookAccessor::m_Number2>(6, "Number2"),
    rowset::Text<&CPhonebookAccessor::m_Number3>(7, "Number3"),
    rowset::Text<&CPhonebookAccessor::m_Number5>(8, "Number5"),
    rowset::Text<&CPhonebookAccessor::m_Number4>(9, "Number4"),
    rowset::Text<&CPhonebookAccessor::m_Extra10>(10, "Extra10"),
    rowset::Text<&CPhonebookAccessor::m_Emails>(11, "Emails"),
    rowset::Text<&CPhonebookAccessor::m_Url>(12, "Url"),
    rowset::Text<&CPhonebookAccessor::m_Note>(13, "Note"),
    rowset::Text<&CPhonebookAccessor::m_Location>(14, "Location"),
    rowset::Text<&CPhonebookAccessor::m_Extra15>(15, "Extra15"),
    rowset::Text<&CPhonebookAccessor::m_Extra16>(16, "Extra16"),
    rowset::Text<&CPhonebookAccessor::m_Extra17>(17, "Extra17"),
};

class CPhonebook : public zdz::COpenableTable<CPhonebookAccessor, vllib::PcStore::Pim> {
public:
    // A table made with no argument is the main one, "Phonebook"; false gives "Phonebook2". Being
    // explicit, the constructor keeps a bare bool from turning into a table.
    explicit CPhonebook(bool main = true) : COpenableTable("Phonebook", main) {}
};

// One number and three texts, four columns in all, which is the size of both arrays; m_strText and
// m_nReserved stay outside the count.
class CGroupAccessor {
public:
    CString m_strText;
    std::int32_t m_GroupId = 0;
    wchar_t m_GroupName[51] = {};
    wchar_t m_Column3[256] = {};
    wchar_t m_Column4[256] = {};
    DBSTATUS m_status[4] = {};
    DBLENGTH m_length[4] = {};
    std::int32_t m_nReserved = 0;

protected:
    void MapColumns(rowset::ColumnMap& map);
};

// The entry kind has to suit the member: Int for the 32-bit key, Text for the wide character
// arrays. Ordinals run from 1 without a gap, in one block.
inline constexpr rowset::Column<CGroupAccessor> kGroupColumns[] = {
    rowset::Int<&CGroupAccessor::m_GroupId>(1, "GroupId"),
    rowset::Text<&CGroupAccessor::m_GroupName>(2, "GroupName"),
    rowset::Text<&CGroupAccessor::m_Column3>(3, "Column3"),
    rowset::Text<&CGroupAccessor::m_Column4>(4, "Column4"),
};

// Built on rowset::CTable itself, so it has no OpenPhone, OpenPC or TableName, and opening it
// creates no view through OpenOn.
class CGroup : public rowset::CTable<CGroupAccessor> {
public:
    explicit CGroup(bool main = true) : m_bMain(main) {}
    // Holds the choice made at construction; this class does not turn it into a table name, as
    // COpenableTable does.
    bool m_bMain;
};

// Thirteen columns of four kinds: whole numbers, texts, dates and one plain real number. The C++
// type alone does not tell the last two apart, since both are double; the description does.
class COrganiserAccessor {
public:
    CString m_strText;
    std::int32_t m_OrgKey = 0;
    std::int32_t m_OrgSpare = 0;
    wchar_t m_OrgCategory[256] = {};
    wchar_t m_OrgText[256] = {};
    wchar_t m_OrgText2[256] = {};
    double m_OrgStart = 0;
    double m_OrgEnd = 0;
    std::int32_t m_OrgAlarm = 0;
    // A double like the start and end, but described as Real and not as Date, so it must not be
    // handled as a time.
    double m_OrgTag = 0;
    std::int32_t m_OrgRepeat = 0;
    double m_OrgRepeatEnd = 0;
    std::int32_t m_OrgTaskParams = 0;
    wchar_t m_OrgExtra[256] = {};
    DBSTATUS m_status[13] = {};
    DBLENGTH m_length[13] = {};
    std::int32_t m_nReserved = 0;

protected:
    void MapColumns(rowset::ColumnMap& map);
};

// The organiser table's columns; see the organiser mapping for what each holds.
inline constexpr rowset::Column<COrganiserAccessor> kOrganiserColumns[] = {
    rowset::Int<&COrganiserAccessor::m_OrgKey>(1, "OrgKey"),
    rowset::Int<&COrganiserAccessor::m_OrgSpare>(2, "OrgSpare"),
    rowset::Text<&COrganiserAccessor::m_OrgCategory>(3, "OrgCategory"),
    rowset::Text<&COrganiserAccessor::m_OrgText>(4, "OrgText"),
    rowset::Text<&COrganiserAccessor::m_OrgText2>(5, "OrgText2"),
    rowset::Date<&COrganiserAccessor::m_OrgStart>(6, "OrgStart"),
    rowset::Date<&COrganiserAccessor::m_OrgEnd>(7, "OrgEnd"),
    rowset::Int<&COrganiserAccessor::m_OrgAlarm>(8, "OrgAlarm"),
    rowset::Real<&COrganiserAccessor::m_OrgTag>(9, "OrgTag"),
    rowset::Int<&COrganiserAccessor::m_OrgRepeat>(10, "OrgRepeat"),
    rowset::Date<&COrganiserAccessor::m_OrgRepeatEnd>(11, "OrgRepeatEnd"),
    rowset::Int<&COrganiserAccessor::m_OrgTaskParams>(12, "OrgTaskParams"),
    rowset::Text<&COrganiserAccessor::m_OrgExtra>(13, "OrgExtra"),
};

// Shares its PC store with CPhonebook; the table name, "Organiser" or "Organiser2", keeps the two
// apart there.
class COrganiser : public zdz::COpenableTable<COrganiserAccessor, vllib::PcStore::Pim> {
public:
    explicit COrganiser(bool main = true) : COpenableTable("Organiser", main) {}
};

}  // namespace PimMdb

namespace MsgMdb {

// Seven columns, with both times described as dates and the three texts of one size.
class CSmsAccessor {
public:
    CString m_strText;
    std::int32_t m_SmsKey = 0;
    std::int32_t m_SmsAttr = 0;
    wchar_t m_SmsCallback[256] = {};
    wchar_t m_SmsRecipients[256] = {};
    // This time comes before m_SmsTime, at ordinal 5 against 6. Both are dates held in a double,
    // so nothing in their types would reveal an exchange of the two.
    double m_SmsOtherTime = 0;
    double m_SmsTime = 0;
    // Room for 255 characters and the terminating null; a longer text does not fit in this buffer.
    wchar_t m_SmsText[256] = {};
    DBSTATUS m_status[7] = {};
    DBLENGTH m_length[7] = {};
    std::int32_t m_nReserved = 0;

protected:
    void MapColumns(rowset::ColumnMap& map);
};

// The message table's columns; see the message mapping for what each holds.
inline constexpr rowset::Column<CSmsAccessor> kSmsColumns[] = {
    rowset::Int<&CSmsAccessor::m_SmsKey>(1, "SmsKey"),
    rowset::Int<&CSmsAccessor::m_SmsAttr>(2, "SmsAttr"),
    rowset::Text<&CSmsAccessor::m_SmsCallback>(3, "SmsCallback"),
    rowset::Text<&CSmsAccessor::m_SmsRecipients>(4, "SmsRecipients"),
    rowset::Date<&CSmsAccessor::m_SmsOtherTime>(5, "SmsOtherTime"),
    rowset::Date<&CSmsAccessor::m_SmsTime>(6, "SmsTime"),
    rowset::Text<&CSmsAccessor::m_SmsText>(7, "SmsText"),
};

// The one table here whose OpenPC asks for the Messages store; the phone side is opened as for the
// other openable tables.
class CSms : public zdz::COpenableTable<CSmsAccessor, vllib::PcStore::Messages> {
public:
    explicit CSms(bool main = true) : COpenableTable("Sms", main) {}
};

// The number in each column member's name is its ordinal. The count is 1 key column, 7 texts (2 to
// 8), 11 numbers (9 to 19) and 2 texts (20 and 21), which makes the 21 of the arrays.
class CMmsAccessor {
public:
    CString m_strText;
    std::int32_t m_Col1 = 0;
    // These hold 255 units, one fewer than the 256 common in the other records, so 254 characters
    // and the null; a copy should take its limit from the member itself.
    wchar_t m_Text2[255] = {}, m_Text3[255] = {}, m_Text4[255] = {}, m_Text5[255] = {}, m_Text6[255] = {},
        m_Text7[255] = {}, m_Text8[255] = {};
    std::int32_t m_Int9 = 0, m_Int10 = 0, m_Int11 = 0, m_Int12 = 0, m_Int13 = 0, m_Int14 = 0, m_Int15 = 0,
        m_Int16 = 0, m_Int17 = 0, m_Int18 = 0, m_Int19 = 0;
    wchar_t m_Text20[255] = {}, m_Text21[255] = {};
    DBSTATUS m_status[21] = {};
    DBLENGTH m_length[21] = {};
    std::int32_t m_nReserved = 0;

protected:
    void MapColumns(rowset::ColumnMap& map);
};

// Text and number columns come in runs, so a column put in the middle renumbers all that follow
// it, and both arrays grow by one.
inline constexpr rowset::Column<CMmsAccessor> kMmsColumns[] = {
    rowset::Int<&CMmsAccessor::m_Col1>(1, "Col1"),
    rowset::Text<&CMmsAccessor::m_Text2>(2, "Text2"),
    rowset::Text<&CMmsAccessor::m_Text3>(3, "Text3"),
    rowset::Text<&CMmsAccessor::m_Text4>(4, "Text4"),
    rowset::Text<&CMmsAccessor::m_Text5>(5, "Text5"),
    rowset::Text<&CMmsAccessor::m_Text6>(6, "Text6"),
    rowset::Text<&CMmsAccessor::m_Text7>(7, "Text7"),
    rowset::Text<&CMmsAccessor::m_Text8>(8, "Text8"),
    rowset::Int<&CMmsAccessor::m_Int9>(9, "Int9"),
    rowset::Int<&CMmsAccessor::m_Int10>(10, "Int10"),
    rowset::Int<&CMmsAccessor::m_Int11>(11, "Int11"),
    rowset::Int<&CMmsAccessor::m_Int12>(12, "Int12"),
    rowset::Int<&CMmsAccessor::m_Int13>(13, "Int13"),
    rowset::Int<&CMmsAccessor::m_Int14>(14, "Int14"),
    rowset::Int<&CMmsAccessor::m_Int15>(15, "Int15"),
    rowset::Int<&CMmsAccessor::m_Int16>(16, "Int16"),
    rowset::Int<&CMmsAccessor::m_Int17>(17, "Int17"),
    rowset::Int<&CMmsAccessor::m_Int18>(18, "Int18"),
    rowset::Int<&CMmsAccessor::m_Int19>(19, "Int19"),
    rowset::Text<&CMmsAccessor::m_Text20>(20, "Text20"),
    rowset::Text<&CMmsAccessor::m_Text21>(21, "Text21"),
};

// Like CGroup, it lacks the opening calls of COpenableTable and leaves the choice of database and
// table name to its user.
class CMms : public rowset::CTable<CMmsAccessor> {
public:
    explicit CMms(bool main = true) : m_bMain(main) {}
    bool m_bMain;
};

}  // namespace MsgMdb

namespace SetMdb {

// Two blocks: ordinals 1 to 19 and 23 to 25, then ordinals 20 to 22.
class CProfileAccessor {
public:
    CString m_strText;
    std::int32_t m_Col1 = 0;
    // Text sizes vary within this record (48, 64, 255 and 256 units, null included), so no single
    // limit suits them all.
    wchar_t m_Col2[48] = {};
    wchar_t m_Col3[255] = {};
    std::int32_t m_Col4 = 0;
    wchar_t m_Col5[64] = {};
    wchar_t m_Col6[48] = {};
    std::int32_t m_Col7 = 0;
    wchar_t m_Col8[255] = {};
    std::int32_t m_Col9 = 0;
    std::int32_t m_Col10 = 0;
    wchar_t m_Col11[255] = {};
    std::int32_t m_Col12 = 0;
    wchar_t m_Col13[48] = {};
    std::int32_t m_Col14 = 0;
    wchar_t m_Col15[256] = {};
    wchar_t m_Col16[256] = {};
    wchar_t m_Col17[256] = {};
    std::int32_t m_Col18 = 0;
    std::int32_t m_Col19 = 0;
    // Follows m_Col19 because ordinals 20 to 22 belong to the second block; it is still bound as
    // column 23.
    std::int32_t m_Col23 = 0;
    wchar_t m_Col24[256] = {};
    std::int32_t m_Col25 = 0;
    // Block 0 has ordinals 1 to 19 and 23 to 25, so 19 + 3 = 22 elements, not 25.
    DBSTATUS m_status[22] = {};
    DBLENGTH m_length[22] = {};
    // What puts these three in the second block is the last argument, 1, of their entries in
    // kProfileColumns, not their place in the class; entries without that argument fall in block
    // 0.
    wchar_t m_Col20[256] = {};
    wchar_t m_Col21[256] = {};
    wchar_t m_Col22[256] = {};
    // Three elements for ordinals 20 to 22; a column added to block 1 needs one more here and in
    // m_length2.
    DBSTATUS m_status2[3] = {};
    DBLENGTH m_length2[3] = {};
    std::int32_t m_nReserved = 0;

protected:
    void MapColumns(rowset::ColumnMap& map);
};

// Ordinals 20 to 22 keep their status and length in the second block (m_status2, m_length2).
inline constexpr rowset::Column<CProfileAccessor> kProfileColumns[] = {
    rowset::Int<&CProfileAccessor::m_Col1>(1, "Col1"),
    rowset::Text<&CProfileAccessor::m_Col2>(2, "Col2"),
    rowset::Text<&CProfileAccessor::m_Col3>(3, "Col3"),
    rowset::Int<&CProfileAccessor::m_Col4>(4, "Col4"),
    rowset::Text<&CProfileAccessor::m_Col5>(5, "Col5"),
    rowset::Text<&CProfileAccessor::m_Col6>(6, "Col6"),
    rowset::Int<&CProfileAccessor::m_Col7>(7, "Col7"),
    rowset::Text<&CProfileAccessor::m_Col8>(8, "Col8"),
    rowset::Int<&CProfileAccessor::m_Col9>(9, "Col9"),
    rowset::Int<&CProfileAccessor::m_Col10>(10, "Col10"),
    rowset::Text<&CProfileAccessor::m_Col11>(11, "Col11"),
    rowset::Int<&CProfileAccessor::m_Col12>(12, "Col12"),
    rowset::Text<&CProfileAccessor::m_Col13>(13, "Col13"),
    rowset::Int<&CProfileAccessor::m_Col14>(14, "Col14"),
    rowset::Text<&CProfileAccessor::m_Col15>(15, "Col15"),
    rowset::Text<&CProfileAccessor::m_Col16>(16, "Col16"),
    rowset::Text<&CProfileAccessor::m_Col17>(17, "Col17"),
    rowset::Int<&CProfileAccessor::m_Col18>(18, "Col18"),
    rowset::Int<&CProfileAccessor::m_Col19>(19, "Col19"),
    rowset::Text<&CProfileAccessor::m_Col20>(20, "Col20", 1),
    rowset::Text<&CProfileAccessor::m_Col21>(21, "Col21", 1),
    rowset::Text<&CProfileAccessor::m_Col22>(22, "Col22", 1),
    rowset::Int<&CProfileAccessor::m_Col23>(23, "Col23"),
    rowset::Text<&CProfileAccessor::m_Col24>(24, "Col24"),
    rowset::Int<&CProfileAccessor::m_Col25>(25, "Col25"),
};

// Also built directly on rowset::CTable; its two blocks are passed on by MapColumns and need
// nothing from this class.
class CProfile : public rowset::CTable<CProfileAccessor> {
public:
    explicit CProfile(bool main = true) : m_bMain(main) {}
    bool m_bMain;
};

}  // namespace SetMdb
