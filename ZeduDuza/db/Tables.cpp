#include "db/Tables.h"

#include "vllib/VLLib.h"

namespace {

template <class Table>
long OpenOnPhone(Table& table, const wchar_t* first, const wchar_t* second) {
    std::string error;
    auto db = vllib::OpenPhoneDatabase(first ? first : L"", second ? second : L"", error);
    if (!db) {
        table.Close();
        table.GetRowset().FailOpen(error);
        return E_FAIL;
    }
    return table.Open(std::move(db), table.TableName());
}

template <class Table>
long OpenOnPc(Table& table, vllib::PcStore store) {
    std::string error;
    auto db = vllib::OpenPcDatabase(store, error);
    if (!db) {
        table.Close();
        table.GetRowset().FailOpen(error);
        return E_FAIL;
    }
    return table.Open(std::move(db), table.TableName());
}

}  // namespace

namespace PimMdb {

void CPhonebookAccessor::MapColumns(rowset::ColumnMap& map) {
    map.Block(m_status, m_length);
    map.I4(1, m_EntryId, "EntryId");
    map.I4(2, m_Spare, "Spare");
    map.WStr(3, m_Name, "Name");
    map.WStr(4, m_Name2, "Name2");
    map.WStr(5, m_Number1, "Number1");
    map.WStr(6, m_Number2, "Number2");
    map.WStr(7, m_Number3, "Number3");
    map.WStr(8, m_Number5, "Number5");
    map.WStr(9, m_Number4, "Number4");
    map.WStr(10, m_Extra10, "Extra10");
    map.WStr(11, m_Emails, "Emails");
    map.WStr(12, m_Url, "Url");
    map.WStr(13, m_Note, "Note");
    map.WStr(14, m_Location, "Location");
    map.WStr(15, m_Extra15, "Extra15");
    map.WStr(16, m_Extra16, "Extra16");
    map.WStr(17, m_Extra17, "Extra17");
}

long CPhonebook::OpenPhone(const wchar_t* first, const wchar_t* second) { return OpenOnPhone(*this, first, second); }
long CPhonebook::OpenPC() { return OpenOnPc(*this, vllib::PcStore::Pim); }
void CPhonebook::CloseAll() { Close(); }

void CGroupAccessor::MapColumns(rowset::ColumnMap& map) {
    map.Block(m_status, m_length);
    map.I4(1, m_GroupId, "GroupId");
    map.WStr(2, m_GroupName, "GroupName");
    map.WStr(3, m_Column3, "Column3");
    map.WStr(4, m_Column4, "Column4");
}

void COrganiserAccessor::MapColumns(rowset::ColumnMap& map) {
    map.Block(m_status, m_length);
    map.I4(1, m_OrgKey, "OrgKey");
    map.I4(2, m_OrgSpare, "OrgSpare");
    map.WStr(3, m_OrgCategory, "OrgCategory");
    map.WStr(4, m_OrgText, "OrgText");
    map.WStr(5, m_OrgText2, "OrgText2");
    map.Date(6, m_OrgStart, "OrgStart");
    map.Date(7, m_OrgEnd, "OrgEnd");
    map.I4(8, m_OrgAlarm, "OrgAlarm");
    map.R8(9, m_OrgTag, "OrgTag");
    map.I4(10, m_OrgRepeat, "OrgRepeat");
    map.Date(11, m_OrgRepeatEnd, "OrgRepeatEnd");
    map.I4(12, m_OrgTaskParams, "OrgTaskParams");
    map.WStr(13, m_OrgExtra, "OrgExtra");
}

long COrganiser::OpenPhone(const wchar_t* first, const wchar_t* second) { return OpenOnPhone(*this, first, second); }
long COrganiser::OpenPC() { return OpenOnPc(*this, vllib::PcStore::Pim); }
void COrganiser::CloseAll() { Close(); }

}  // namespace PimMdb

namespace MsgMdb {

void CSmsAccessor::MapColumns(rowset::ColumnMap& map) {
    map.Block(m_status, m_length);
    map.I4(1, m_SmsKey, "SmsKey");
    map.I4(2, m_SmsAttr, "SmsAttr");
    map.WStr(3, m_SmsCallback, "SmsCallback");
    map.WStr(4, m_SmsRecipients, "SmsRecipients");
    map.Date(5, m_SmsOtherTime, "SmsOtherTime");
    map.Date(6, m_SmsTime, "SmsTime");
    map.WStr(7, m_SmsText, "SmsText");
}

long CSms::OpenPhone(const wchar_t* first, const wchar_t* second) { return OpenOnPhone(*this, first, second); }
long CSms::OpenPC() { return OpenOnPc(*this, vllib::PcStore::Messages); }
void CSms::CloseAll() { Close(); }

void CMmsAccessor::MapColumns(rowset::ColumnMap& map) {
    map.Block(m_status, m_length);
    map.I4(1, m_Col1, "Col1");
    map.WStr(2, m_Text2, "Text2");
    map.WStr(3, m_Text3, "Text3");
    map.WStr(4, m_Text4, "Text4");
    map.WStr(5, m_Text5, "Text5");
    map.WStr(6, m_Text6, "Text6");
    map.WStr(7, m_Text7, "Text7");
    map.WStr(8, m_Text8, "Text8");
    std::int32_t* ints[] = {&m_Int9, &m_Int10, &m_Int11, &m_Int12, &m_Int13, &m_Int14,
                            &m_Int15, &m_Int16, &m_Int17, &m_Int18, &m_Int19};
    static const char* const names[] = {"Int9", "Int10", "Int11", "Int12", "Int13", "Int14",
                                        "Int15", "Int16", "Int17", "Int18", "Int19"};
    for (int i = 0; i < 11; ++i) map.I4(static_cast<DBORDINAL>(9 + i), *ints[i], names[i]);
    map.WStr(20, m_Text20, "Text20");
    map.WStr(21, m_Text21, "Text21");
}

}  // namespace MsgMdb

namespace SetMdb {

void CProfileAccessor::MapColumns(rowset::ColumnMap& map) {
    map.Block(m_status, m_length);
    map.I4(1, m_Col1, "Col1");
    map.WStr(2, m_Col2, "Col2");
    map.WStr(3, m_Col3, "Col3");
    map.I4(4, m_Col4, "Col4");
    map.WStr(5, m_Col5, "Col5");
    map.WStr(6, m_Col6, "Col6");
    map.I4(7, m_Col7, "Col7");
    map.WStr(8, m_Col8, "Col8");
    map.I4(9, m_Col9, "Col9");
    map.I4(10, m_Col10, "Col10");
    map.WStr(11, m_Col11, "Col11");
    map.I4(12, m_Col12, "Col12");
    map.WStr(13, m_Col13, "Col13");
    map.I4(14, m_Col14, "Col14");
    map.WStr(15, m_Col15, "Col15");
    map.WStr(16, m_Col16, "Col16");
    map.WStr(17, m_Col17, "Col17");
    map.I4(18, m_Col18, "Col18");
    map.I4(19, m_Col19, "Col19");
    map.Block(m_status2, m_length2);
    map.WStr(20, m_Col20, "Col20");
    map.WStr(21, m_Col21, "Col21");
    map.WStr(22, m_Col22, "Col22");
    map.Block(m_status, m_length, 19);
    map.I4(23, m_Col23, "Col23");
    map.WStr(24, m_Col24, "Col24");
    map.I4(25, m_Col25, "Col25");
}

}  // namespace SetMdb
