#pragma once
// The six tables of the local databases, each a consumer table over its accessor record.
//
// The bool given at construction picks the table: true the main one (the first phone mirror
// in a handset's database, the PC table in the PC database), false the second phone mirror.

#include "framework/CString.h"
#include "rowset/Rowset.h"

#include <cstdint>

namespace zdz {

// Opening calls of the tables that have them; the result is an HRESULT, negative on failure.
// When the database cannot be opened, the table stays closed and its row operations fail.
class COpenableTable {
public:
    explicit COpenableTable(const char* name, bool main) : m_bMain(main), m_pszName(name) {}
    std::string TableName() const { return std::string(m_pszName) + (m_bMain ? "" : "2"); }

    bool m_bMain;

private:
    const char* m_pszName;
};

}  // namespace zdz

namespace PimMdb {

// Phonebook rows; see the phonebook mapping for what each column holds.
class CPhonebookAccessor {
public:
    CString m_strText;
    std::int32_t m_EntryId = 0;
    std::int32_t m_Spare = 0;           // always written as 65535
    wchar_t m_Name[51] = {};
    wchar_t m_Name2[51] = {};
    wchar_t m_Number1[128] = {};
    wchar_t m_Number2[128] = {};
    wchar_t m_Number3[128] = {};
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
    DBSTATUS m_status[17] = {};
    DBLENGTH m_length[17] = {};
    std::int32_t m_nReserved = 0;

protected:
    void MapColumns(rowset::ColumnMap& map);
};

class CPhonebook : public rowset::CTable<CPhonebookAccessor>, public zdz::COpenableTable {
public:
    explicit CPhonebook(bool main = true) : zdz::COpenableTable("Phonebook", main) {}
    long OpenPhone(const wchar_t* first, const wchar_t* second);
    long OpenPC();
    void CloseAll();
};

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

class CGroup : public rowset::CTable<CGroupAccessor> {
public:
    explicit CGroup(bool main = true) : m_bMain(main) {}
    bool m_bMain;
};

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

class COrganiser : public rowset::CTable<COrganiserAccessor>, public zdz::COpenableTable {
public:
    explicit COrganiser(bool main = true) : zdz::COpenableTable("Organiser", main) {}
    long OpenPhone(const wchar_t* first, const wchar_t* second);
    long OpenPC();
    void CloseAll();
};

}  // namespace PimMdb

namespace MsgMdb {

class CSmsAccessor {
public:
    CString m_strText;
    std::int32_t m_SmsKey = 0;
    std::int32_t m_SmsAttr = 0;
    wchar_t m_SmsCallback[256] = {};
    wchar_t m_SmsRecipients[256] = {};
    double m_SmsOtherTime = 0;
    double m_SmsTime = 0;
    wchar_t m_SmsText[256] = {};
    DBSTATUS m_status[7] = {};
    DBLENGTH m_length[7] = {};
    std::int32_t m_nReserved = 0;

protected:
    void MapColumns(rowset::ColumnMap& map);
};

class CSms : public rowset::CTable<CSmsAccessor>, public zdz::COpenableTable {
public:
    explicit CSms(bool main = true) : zdz::COpenableTable("Sms", main) {}
    long OpenPhone(const wchar_t* first, const wchar_t* second);
    long OpenPC();
    void CloseAll();
};

class CMmsAccessor {
public:
    CString m_strText;
    std::int32_t m_Col1 = 0;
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
    std::int32_t m_Col23 = 0;
    wchar_t m_Col24[256] = {};
    std::int32_t m_Col25 = 0;
    DBSTATUS m_status[22] = {};
    DBLENGTH m_length[22] = {};
    wchar_t m_Col20[256] = {};
    wchar_t m_Col21[256] = {};
    wchar_t m_Col22[256] = {};
    DBSTATUS m_status2[3] = {};
    DBLENGTH m_length2[3] = {};
    std::int32_t m_nReserved = 0;

protected:
    void MapColumns(rowset::ColumnMap& map);
};

class CProfile : public rowset::CTable<CProfileAccessor> {
public:
    explicit CProfile(bool main = true) : m_bMain(main) {}
    bool m_bMain;
};

}  // namespace SetMdb
