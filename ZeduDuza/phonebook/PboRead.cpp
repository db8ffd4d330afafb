// Reading one location of the handset memory or the SIM.

#include "app/BaseApp.h"
#include "link/Exchange.h"
#include "phonebook/PboWire.h"

#include <cwchar>

int CBaseApp::ReadPbo(CPboItem& item) {
    if (m_eTarget != TARGET_ME && m_eTarget != TARGET_SM) {
        m_eLastRead = zdz::ReadOutcome::Unreadable;
        return 0;
    }
    const zdz::Reply reply = zdz::Exchange(zdz::pbo::ReadCommand(m_eTarget == TARGET_SM, item.m_nDialIndex));
    const int result = ParsePhonebook(item, reply.Text());
    // A reply that filled the whole buffer was cut by it: what was read may be short.
    if (std::wcslen(reply.Text()) + 1 >= CM_RESPONSE_CHARS) m_eLastRead = zdz::ReadOutcome::Truncated;
    return result;
}

int CBaseApp::ParsePhonebook(CPboItem& item, const wchar_t* reply) {
    switch (m_eTarget) {
    case TARGET_ME:
        m_eLastRead = zdz::pbo::ParseMemoryReply(item, reply, zdz::IsLongRecordModel(CurrentPhone().GetModel()));
        break;
    case TARGET_SM: m_eLastRead = zdz::pbo::ParseSimReply(item, reply); break;
    case TARGET_ALL:
    case TARGET_PC:
    case TARGET_NONE: m_eLastRead = zdz::ReadOutcome::Unreadable; break;
    }
    return m_eLastRead == zdz::ReadOutcome::Entry ? 1 : 0;
}
