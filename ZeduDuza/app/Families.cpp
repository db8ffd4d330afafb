// The library's families. A family is its folder (its records, session, workflows) and one
// line here: the editor that names it and its session, made over the application object.

#include "app/BaseApp.h"
#include "messages/MessagesSession.h"
#include "organiser/OrganiserSession.h"
#include "phonebook/PhonebookSession.h"

std::vector<CBaseApp::FamilyEntry> CBaseApp::MakeSessions() {
    std::vector<FamilyEntry> families;
    families.push_back({EDITOR_PHONEBOOK, std::make_unique<zdz::PhonebookSession>(*this, m_PhonePbo, m_PhonePbo2, m_PCPbo)});
    families.push_back({EDITOR_MESSAGE, std::make_unique<zdz::MessagesSession>(*this, m_PhoneSms, m_PhoneSms2, m_PCSms)});
    families.push_back({EDITOR_ORGANISER, std::make_unique<zdz::OrganiserSession>(*this, m_PhoneOrg, m_PhoneOrg2, m_PCOrg)});
    return families;
}

// Each is registered above, so the session is there and of its family's type.
zdz::PhonebookSession& CBaseApp::Phonebook() { return static_cast<zdz::PhonebookSession&>(*Session(EDITOR_PHONEBOOK)); }
zdz::MessagesSession& CBaseApp::Messages() { return static_cast<zdz::MessagesSession&>(*Session(EDITOR_MESSAGE)); }
zdz::OrganiserSession& CBaseApp::Organiser() { return static_cast<zdz::OrganiserSession&>(*Session(EDITOR_ORGANISER)); }
