// Writing a draft, sending, following a sending, and deleting a stored message.

#include "messages/MessagesSession.h"
#include "record/TargetScope.h"
#include "link/Exchange.h"
#include "messages/SmsWire.h"

namespace {

// The text as the handset will keep it, and whether every field can travel.
bool ReadyToTravel(CSmsItem& item) {
    item.m_strText = zdz::sms::TextForWire(item.m_strText);
    return zdz::sms::UntravellableField(item) == nullptr;
}

}  // namespace

bool zdz::MessagesSession::WriteSms(CSmsItem& item) {
    item.SetClass(MSGCLASS_DRAFTS);
    m_app.m_eLastChange = zdz::ChangeAnswer::Refused;
    if (!ReadyToTravel(item)) return false;
    m_app.m_eLastChange = zdz::AskChange(zdz::sms::WriteCommand(item));
    return m_app.m_eLastChange == zdz::ChangeAnswer::Done;
}

bool zdz::MessagesSession::SendSms(CSmsItem& item, int&, int&) {
    m_app.m_eLastChange = zdz::ChangeAnswer::Refused;
    if (!ReadyToTravel(item)) return false;
    m_app.m_eLastChange = zdz::AskChange(zdz::sms::SendCommand(item));
    return m_app.m_eLastChange == zdz::ChangeAnswer::Done;
}

// An error answer is no state: it reads as unknown, as does a reply that is not the answer.
ESendingStatus zdz::MessagesSession::ReadSendInfo() {
    ESendingStatus state = SENDING_UNKNOWN;
    m_app.m_eLastRead = zdz::AskRead(zdz::sms::SendStateCommand(), [&state](const zdz::Reply& reply) {
        state = zdz::sms::ParseSendState(reply.Text());
        return zdz::Judged(reply, state != SENDING_UNKNOWN);
    });
    return m_app.m_eLastRead == zdz::ReadOutcome::Entry ? state : SENDING_UNKNOWN;
}

SMSTxtType zdz::MessagesSession::IsSendSMSSucess(CSmsItem&, int, int) { return SMSTXT_TEXT; }

void zdz::MessagesSession::StopSendingSMS() { m_app.m_eLastChange = zdz::AskChange(zdz::sms::StopCommand()); }

// The memory is selected first; a selection the handset refuses deletes nothing (the same
// position of the other memory is another message). m_app.m_eLastRead says how the selection went.
bool zdz::MessagesSession::DeleteSms(CSmsItem& item) {
    m_app.m_eLastChange = zdz::ChangeAnswer::Refused;
    {
        const zdz::TargetScope scope(m_app, item.Storage() == STORAGE_SM ? TARGET_SM : TARGET_ME);
        SelectMemory();
    }
    if (m_app.m_eLastRead != zdz::ReadOutcome::Entry) return false;
    const auto command = zdz::sms::DeleteCommand(item.Class(), item.Index());
    if (!command) return false;
    m_app.m_eLastChange = zdz::AskChange(*command);
    return m_app.m_eLastChange == zdz::ChangeAnswer::Done;
}
