// The organiser session's own part of start-up and of the tables.

#include "organiser/OrganiserSession.h"

namespace zdz {

// Keeps references only, so the application state and the three tables must outlive the session.
OrganiserSession::OrganiserSession(AppState& app, PimMdb::COrganiser& mirror, PimMdb::COrganiser& mirror2,
                                   PimMdb::COrganiser& pc)
    : m_app(app), m_PhoneOrg(mirror), m_PhoneOrg2(mirror2), m_PCOrg(pc) {}

void OrganiserSession::OpenTables(const wchar_t* model, const wchar_t* serial, bool) {
    m_PhoneOrg.OpenPhone(model, serial);
    m_PhoneOrg2.OpenPhone(model, serial);
    m_PCOrg.OpenPCOnFirstUse();
}

void OrganiserSession::CloseTables() {
    m_PhoneOrg.CloseAll();
    m_PhoneOrg2.CloseAll();
    m_PCOrg.CloseAll();
}

// One statement: whole or not at all.
void OrganiserSession::EmptyMirror() { DeleteOrgFromDB(COrgItem(), m_PhoneOrg, 1); }

}  // namespace zdz
