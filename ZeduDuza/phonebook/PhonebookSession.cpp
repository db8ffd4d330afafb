// The phonebook session's own part of start-up and of the tables.

#include "phonebook/PhonebookSession.h"
#include "record/TargetScope.h"

namespace zdz {

PhonebookSession::PhonebookSession(AppState& app, PimMdb::CPhonebook& mirror, PimMdb::CPhonebook& mirror2,
                                   PimMdb::CPhonebook& pc)
    : m_app(app), m_PhonePbo(mirror), m_PhonePbo2(mirror2), m_PCPbo(pc) {}

void PhonebookSession::OpenTables(const wchar_t* model, const wchar_t* serial, bool) {
    m_PhonePbo.OpenPhone(model, serial);
    m_PhonePbo2.OpenPhone(model, serial);
    m_PCPbo.OpenPCOnFirstUse();
}

void PhonebookSession::CloseTables() {
    m_PhonePbo.CloseAll();
    m_PhonePbo2.CloseAll();
    m_PCPbo.CloseAll();
}

void PhonebookSession::Start() {
    m_PboInfoME = SPboInfo{};
    m_PboInfoSM = SPboInfo{};
    {
        const TargetScope me(m_app, TARGET_ME);
        GetPboInfo(m_PboInfoME);
        // Copied at once, because the SIM's read below sets m_eLastRead again and the check before
        // SaveRestrictPbo needs both outcomes.
        m_eInfoReadME = m_app.m_eLastRead;
    }
    {
        const TargetScope sm(m_app, TARGET_SM);
        GetPboInfo(m_PboInfoSM);
        m_eInfoReadSM = m_app.m_eLastRead;
    }
    InitIndexArray(m_PboInfoME, m_PboInfoSM);
    // Limits from a refused or unreadable answer would replace good ones with zeros.
    if (m_eInfoReadME == ReadOutcome::Entry && m_eInfoReadSM == ReadOutcome::Entry) SaveRestrictPbo(m_PboInfoME, m_PboInfoSM);
}

// One statement: whole or not at all.
void PhonebookSession::EmptyMirror() { DeletePboFromDB(CPboItem(), m_PhonePbo, EDB_ME, 1); }

}  // namespace zdz
