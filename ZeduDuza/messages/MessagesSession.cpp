// The message session's own part of start-up and of the tables, and the memory selection.

#include "messages/MessagesSession.h"
#include "link/Exchange.h"

namespace zdz {

MessagesSession::MessagesSession(AppState& app, MsgMdb::CSms& mirror, MsgMdb::CSms& mirror2, MsgMdb::CSms& pc)
    : m_app(app), m_PhoneSms(mirror), m_PhoneSms2(mirror2), m_PCSms(pc) {}

void MessagesSession::OpenTables(const wchar_t* model, const wchar_t* serial, bool mirror) {
    if (mirror) m_PhoneSms.OpenPhone(model, serial);
    m_PhoneSms2.OpenPhone(model, serial);
    m_PCSms.OpenPCOnFirstUse();
}

void MessagesSession::CloseTables() {
    m_PhoneSms.CloseAll();
    m_PhoneSms2.CloseAll();
    m_PCSms.CloseAll();
}

// Whole or not at all.
void MessagesSession::EmptyMirror() { DeleteSMSFromDB(CSmsItem(), m_PhoneSms, 1); }

void MessagesSession::SelectMemory() {
    m_app.m_eLastRead = AskSelection(m_app.m_eTarget == TARGET_SM ? L"AT#PSMEM=1\r" : L"AT#PSMEM=0\r");
}

}  // namespace zdz
