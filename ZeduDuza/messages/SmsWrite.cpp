// Writing a draft, sending, following a sending, and deleting a stored message.

#include "app/BaseApp.h"
#include "app/TargetScope.h"
#include "link/Exchange.h"
#include "messages/SmsWire.h"

namespace {

// The text as the handset will keep it, and whether every field can travel.
bool ReadyToTravel(CSmsItem& item) {
    item.m_strText = zdz::sms::TextForWire(item.m_strText);
    return zdz::sms::UntravellableField(item) == nullptr;
}

}  // namespace

bool CBaseApp::WriteSms(CSmsItem& item) {
    item.SetClass(MSGCLASS_DRAFTS);
    if (!ReadyToTravel(item)) return false;
    return !zdz::Exchange(zdz::sms::WriteCommand(item)).IsError();
}

bool CBaseApp::SendSms(CSmsItem& item, int&, int&) {
    if (!ReadyToTravel(item)) return false;
    return !zdz::Exchange(zdz::sms::SendCommand(item)).IsError();
}

ESendingStatus CBaseApp::ReadSendInfo() {
    return zdz::sms::ParseSendState(zdz::Exchange(zdz::sms::SendStateCommand()).Text());
}

SMSTxtType CBaseApp::IsSendSMSSucess(CSmsItem&, int, int) { return SMSTXT_TEXT; }

void CBaseApp::StopSendingSMS() { zdz::Exchange(zdz::sms::StopCommand()); }

bool CBaseApp::DeleteSms(CSmsItem& item) {
    {
        const zdz::TargetScope scope(*this, item.Storage() == STORAGE_SM ? TARGET_SM : TARGET_ME);
        SelectMemory();
    }
    const auto command = zdz::sms::DeleteCommand(item.Class(), item.Index());
    if (!command) return false;
    return !zdz::Exchange(*command).IsError();
}
