// Writing and deleting contacts on the handset, and the marks around a series of writes.

#include "app/BaseApp.h"
#include "link/Exchange.h"

namespace {

// A carriage return would end the command on the handset and start another with the rest.
bool HoldsCarriageReturn(const CPboItem& item) {
    for (int k = 1; k <= 5; ++k)
        if (item.Number(k).Find(L'\r') >= 0) return true;
    return false;
}

void DropCarriageReturns(CPboItem& item) {
    for (CString* text : {&item.m_strName, &item.m_strNote, &item.m_strEmail1, &item.m_strEmail2, &item.m_strUrl})
        text->Remove(L'\r');
}

void TypesToPc(CPboItem& item) {
    for (int k = 1; k <= 5; ++k) item.NumberType(k) = zdz::HandsetToPcType(item.NumberType(k), -1);
}

}  // namespace

int CBaseApp::PboWriteStart(int start) {
    return zdz::Exchange(start ? L"AT#PBSRT=S\r" : L"AT#PBEND=E\r").IsError() ? 0 : 1;
}

int CBaseApp::WritePbo(CPboItem& item) {
    const CString created = MakeCreatedTime();
    CString command;
    if (m_eTarget == TARGET_SM) {
        if (!zdz::HasNumber(item)) return 0;
        for (int k = 2; k <= 5 && item.m_strNumber1.IsEmpty(); ++k) item.m_strNumber1 = item.Number(k);
        for (int k = 2; k <= 5; ++k) item.Number(k).Empty();
        item.m_nNumberType0 = 0;
        item.m_nNumberType1 = 1;
        item.m_strName = zdz::CutToLimit(item.m_strName, m_PboInfoSM.nNameLen);
        item.m_strNumber1 = zdz::CutToLimit(item.m_strNumber1, m_PboInfoSM.nNumberLen);
        if (HoldsCarriageReturn(item)) return 0;
        DropCarriageReturns(item);
        command.Format(L"AT#PBSCW=%d,\"%s\",%s\r", item.m_nDialIndex, item.m_strName, item.m_strNumber1);
    } else {
        if (!zdz::HoldsContact(item) || HoldsCarriageReturn(item)) return 0;
        DropCarriageReturns(item);
        if (zdz::IsLongRecordModel(CurrentPhone().GetModel())) {
            command.Format(L"AT#PBOKW=0,%d,%d,4,0,\"%s\",%s,%d,%s,%d,%s,%d,%s,%d,%s,%d,,,,,,,\"%s\",\"%s\",\"%s\",\"%s\",\"0\",%s\r",
                           item.m_nDialIndex, item.m_nDialIndex, item.m_strName, item.m_strNumber1, item.m_nNumberType1,
                           item.m_strNumber2, item.m_nNumberType2, item.m_strNumber3, item.m_nNumberType3,
                           item.m_strNumber4, item.m_nNumberType4, item.m_strNumber5, item.m_nNumberType5,
                           item.m_strEmail1, item.m_strEmail2, item.m_strUrl, item.m_strNote, created);
            TypesToPc(item);
        } else {
            command.Format(L"AT#PBOKW=0,%d,%d,0,0,0,\"%s\",%s,0,%s,0,%s,0,%s,0,%s,0,\"%s\",\"%s\",\"%s\",\"%s\",\"200\",\"\",%s\r",
                           item.m_nDialIndex, item.m_nDialIndex, item.m_strName, item.m_strNumber1, item.m_strNumber2,
                           item.m_strNumber3, item.m_strNumber4, item.m_strNumber5, item.m_strEmail1, item.m_strEmail2,
                           item.m_strUrl, item.m_strNote, created);
        }
    }
    return zdz::Exchange(command).IsError() ? 0 : 1;
}

int CBaseApp::DeletePbo(CPboItem& item, PCSuiteID id) {
    CString command;
    if (id.Storage() == STORAGE_SM) {
        command.Format(L"AT#PBSCW=%d\r", item.m_nIndex);
    } else {
        command.Format(L"AT#PBOKW=%d\r", item.m_nIndex);
        if (zdz::IsLongRecordModel(CurrentPhone().GetModel()) && m_eTarget == TARGET_PC) TypesToPc(item);
    }
    return zdz::Exchange(command).IsError() ? 0 : 1;
}
