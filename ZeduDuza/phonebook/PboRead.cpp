// Reading one location of the handset memory or the SIM.

#include "phonebook/PhonebookSession.h"
#include "link/Exchange.h"
#include "phonebook/PboWire.h"

// Returns 1 only when the reply parsed as an entry; on 0, m_eLastRead tells an empty location from
// a failed read.
int zdz::PhonebookSession::ReadPbo(CPboItem& item) {
    if (m_app.m_eTarget != TARGET_ME && m_app.m_eTarget != TARGET_SM) {
        m_app.m_eLastRead = zdz::ReadOutcome::Unreadable;
        return 0;
    }
    const bool sim = m_app.m_eTarget == TARGET_SM;
    const bool longRecord = !sim && zdz::IsLongRecordModel(CurrentPhone().GetModel());
    const CPboItem asked = item;
    bool entry = false;
    const zdz::ReadOutcome outcome = zdz::AskRead(zdz::pbo::ReadCommand(sim, item.m_nDialIndex), [&](const zdz::Reply& reply) {
        // Each reply is parsed into the item as it was asked for, so fields from an earlier parse
        // cannot mix in if the callback runs again.
        item = asked;
        const zdz::ReadOutcome read =
            sim ? zdz::pbo::ParseSimReply(item, reply.Text()) : zdz::pbo::ParseMemoryReply(item, reply.Text(), longRecord);
        entry = read == zdz::ReadOutcome::Entry;
        return read;
    });
    // The parser's verdict was kept in entry beforehand, so the return value does not depend on
    // what Resolve makes of the outcome.
    m_app.m_eLastRead = m_pboEmptyForm.Resolve(outcome);
    // A reply cut at the buffer still gives what it holds; m_app.m_eLastRead says it may be short.
    return entry ? 1 : 0;
}

// Parses a reply already at hand and sends nothing. Unlike ReadPbo, it does not reset the item
// first, and its return value follows the resolved outcome.
int zdz::PhonebookSession::ParsePhonebook(CPboItem& item, const wchar_t* reply) {
    switch (m_app.m_eTarget) {
    case TARGET_ME:
        m_app.m_eLastRead = zdz::pbo::ParseMemoryReply(item, reply, zdz::IsLongRecordModel(CurrentPhone().GetModel()));
        break;
    case TARGET_SM: m_app.m_eLastRead = zdz::pbo::ParseSimReply(item, reply); break;
    case TARGET_ALL:
    case TARGET_PC:
    case TARGET_NONE: m_app.m_eLastRead = zdz::ReadOutcome::Unreadable; break;
    }
    m_app.m_eLastRead = m_pboEmptyForm.Resolve(m_app.m_eLastRead);
    return m_app.m_eLastRead == zdz::ReadOutcome::Entry ? 1 : 0;
}
