// Writing and deleting contacts on the handset, and the marks around a series of writes.

#include "phonebook/PhonebookSession.h"
#include "link/DateText.h"
#include "link/Exchange.h"
#include "phonebook/PboWire.h"

namespace {

// A carriage return would end the command on the handset and start another with the rest.
void DropCarriageReturns(CPboItem& item) {
    for (CString* text : {&item.m_strName, &item.m_strNote, &item.m_strEmail1, &item.m_strEmail2, &item.m_strUrl})
        text->Remove(L'\r');
}

void TypesToPc(CPboItem& item) {
    for (int k = 1; k <= 5; ++k) item.NumberType(k) = zdz::HandsetToPcType(item.NumberType(k), -1);
}

// The SIM keeps a name and one number: whatever else the contact holds is dropped, and said.
bool DropWhatTheSimCannotHold(CPboItem& item) {
    bool dropped = false;
    for (int k = 2; k <= 5; ++k) {
        dropped = dropped || !item.Number(k).IsEmpty();
        item.Number(k).Empty();
    }
    for (CString* text : {&item.m_strEmail1, &item.m_strEmail2, &item.m_strUrl, &item.m_strNote}) {
        dropped = dropped || !text->IsEmpty();
        text->Empty();
    }
    return dropped;
}

}  // namespace

// The marks change nothing stored, so an answer lost on the way is asked for again.
int zdz::PhonebookSession::PboWriteStart(int start) {
    m_app.m_eLastRead = zdz::AskSelection(zdz::pbo::SeriesCommand(start != 0));
    return m_app.m_eLastRead == zdz::ReadOutcome::Entry ? 1 : 0;
}

// 1 when the handset took the contact, or when its answer was lost (m_app.m_eLastChange Unknown):
// then the read-back tells whether it is there.
int zdz::PhonebookSession::WritePbo(CPboItem& item) {
    m_app.m_eLastChange = zdz::ChangeAnswer::Refused;
    CString command;
    if (m_app.m_eTarget == TARGET_SM) {
        if (!zdz::HasNumber(item)) return 0;
        for (int k = 2; k <= 5 && item.m_strNumber1.IsEmpty(); ++k) item.m_strNumber1 = item.Number(k);
        if (DropWhatTheSimCannotHold(item)) m_bPboTooLong = true;
        item.m_nNumberType0 = 0;
        item.m_nNumberType1 = 1;
        if (zdz::ExceedsLimit(item.m_strName, m_PboInfoSM.nNameLen) ||
            zdz::ExceedsLimit(item.m_strNumber1, m_PboInfoSM.nNumberLen))
            m_bPboTooLong = true;
        item.m_strName = zdz::CutToLimit(item.m_strName, m_PboInfoSM.nNameLen);
        item.m_strNumber1 = zdz::CutToLimit(item.m_strNumber1, m_PboInfoSM.nNumberLen);
        DropCarriageReturns(item);
        if (zdz::pbo::UntravellableField(item, true)) return 0;
        command = zdz::pbo::SimWriteCommand(item);
    } else {
        if (!zdz::HoldsContact(item)) return 0;
        DropCarriageReturns(item);
        if (zdz::pbo::UntravellableField(item, false)) return 0;
        const bool longRecord = zdz::IsLongRecordModel(CurrentPhone().GetModel());
        command = zdz::pbo::MemoryWriteCommand(item, longRecord, zdz::MakeCreatedTime(COleDateTime::GetCurrentTime()));
        if (longRecord) TypesToPc(item);
    }
    m_app.m_eLastChange = zdz::AskChange(command);
    return m_app.m_eLastChange == zdz::ChangeAnswer::Refused ? 0 : 1;
}

int zdz::PhonebookSession::DeletePbo(CPboItem& item, PCSuiteID id) {
    const bool sim = id.Storage() == STORAGE_SM;
    if (!sim && zdz::IsLongRecordModel(CurrentPhone().GetModel()) && m_app.m_eTarget == TARGET_PC) TypesToPc(item);
    m_app.m_eLastChange = zdz::AskChange(zdz::pbo::DeleteCommand(sim, item.m_nIndex));
    return m_app.m_eLastChange == zdz::ChangeAnswer::Done ? 1 : 0;
}
