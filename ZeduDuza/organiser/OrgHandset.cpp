// Organiser items to and from the handset: each operation is one exchange and a call into
// the wire module; the slot walks of the information command probe with the readers.

#include "organiser/OrganiserSession.h"
#include "link/Completion.h"
#include "link/DateText.h"
#include "link/Exchange.h"
#include "organiser/OrgHandset.h"
#include "organiser/OrgWire.h"
#include "platform/VLLib.h"
#include "record/Limits.h"
#include "res/Strings.h"

#include <cwchar>
#include <optional>
#include <string_view>

namespace {

using zdz::ReadOutcome;

zdz::org::CategoryTexts Categories() { return zdz::res::CategoryTexts(vllib::GetAppLocale()); }

// The creation time a write stamps on the item.
CString Stamp() { return zdz::MakeCreatedTime(COleDateTime::GetCurrentTime()); }

bool LongRecord(zdz::ModelCase form) { return zdz::IsLongRecordModel(CurrentPhone().GetModel(), form); }

// The schedule's commands go by the model's name as it is given, the other kinds' by its
// upper-case form.
bool LongRecordFor(OrgClass cls) { return LongRecord(cls == ORG_SCHEDULE ? zdz::ModelCase::AsIs : zdz::ModelCase::Upper); }

// A read's reply parsed by the reader of its kind, for the connected model.
bool ParseReply(OrgClass cls, const wchar_t* reply, COrgItem& r) {
    switch (cls) {
    case ORG_SCHEDULE:
        if (LongRecordFor(ORG_SCHEDULE)) return zdz::org::ParseScheduleLong(reply, r);
        return zdz::org::ParseSchedule(reply, Categories(), zdz::org::ReadsAlarmThreeAsNone(CurrentPhone().GetModel()), r);
    case ORG_COUNTDOWN: return zdz::org::ParseCountdown(reply, LongRecordFor(ORG_COUNTDOWN), r);
    case ORG_TASK: return zdz::org::ParseTask(reply, r);
    case ORG_MEMO: return zdz::org::ParseMemo(reply, r);
    default: return false;
    }
}

// One read of a slot: a plain ERROR is the handset's answer for a slot that holds nothing
// (EmptyByError: a write reads the slot again first); "+CME ERROR: n" is a refusal (busy, not
// allowed), and a reply that is neither an error nor this slot's entry says nothing about it.
template <class Parse>
bool ReadSlot(zdz::OrganiserSession& app, OrgClass cls, COrgItem& item, Parse parse) {
    const COrgItem asked = item;
    app.m_app.m_eLastRead = zdz::AskRead(zdz::org::FormatRead(cls, item.Index()), [&](const zdz::Reply& reply) {
        item = asked;
        // The answer line first: an item's text may hold a line that begins with "ERROR".
        if (parse(reply.Text(), item)) return ReadOutcome::Entry;
        item = asked;
        if (zdz::IsPlainError(reply.Text())) return ReadOutcome::EmptyByError;
        return reply.IsError() ? ReadOutcome::Refused : ReadOutcome::Unreadable;
    });
    return app.m_app.m_eLastRead == ReadOutcome::Entry || app.m_app.m_eLastRead == ReadOutcome::Truncated;
}

// A write whose answer was lost counts as sent: the read-back that follows tells.
bool Send(zdz::OrganiserSession& app, const std::optional<CString>& command) {
    app.m_app.m_eLastChange = command ? zdz::AskChange(*command) : zdz::ChangeAnswer::Refused;
    return app.m_app.m_eLastChange != zdz::ChangeAnswer::Refused;
}

bool Delete(zdz::OrganiserSession& app, OrgClass cls, const COrgItem& item) {
    app.m_app.m_eLastChange = zdz::AskChange(zdz::org::FormatDelete(cls, item.Index()));
    return app.m_app.m_eLastChange == zdz::ChangeAnswer::Done;
}

std::optional<zdz::org::SlotCounts> SlotCounts(zdz::OrganiserSession& app) { return zdz::org::AskSlotCounts(app.m_app.m_eLastRead); }

// Probes slot i of a kind with the kind's reader; the outcome is left in m_app.m_eLastRead.
void Probe(zdz::OrganiserSession& app, COrgItem& probe, OrgClass cls, int slot) {
    probe.m_ID = COrgItem::MakeKey(slot, cls, 1);
    if (const zdz::org::KindInfo* kind = zdz::org::KindOf(cls)) (app.*kind->reader)(probe);
}

}  // namespace

namespace zdz::org {

std::optional<SlotCounts> AskSlotCounts(ReadOutcome& outcome) {
    SlotCounts counts;
    outcome = AskRead(kOrgInfoCommand, [&counts](const Reply& reply) {
        const bool answered = !reply.IsError() && AnswerLine(reply.Text(), L"#PCPIT:");
        if (answered) counts = ParseOrgInfo(reply.Text());
        return Judged(reply, answered);
    });
    if (outcome != ReadOutcome::Entry) return std::nullopt;
    return counts;
}

COrgItem AsHandsetKeeps(const COrgItem& given) {
    const OrgClass cls = given.Class() == ORG_ANNIVERSARY && LongRecordFor(ORG_SCHEDULE) ? ORG_SCHEDULE : given.Class();
    const KindInfo* kind = KindOf(cls);
    if (!kind) return given;
    COrgItem sent = given;
    sent.m_strContact.Replace(L"Contact:", L"");  // the read's own prefix, never sent
    const std::optional<CString> command = kind->format(sent, LongRecordFor(cls), L"20000101T000000", Categories());
    if (!command) return given;
    // "AT#PISHW=4,...,\"text\",...\r" answered as "#PISHR: 4,...,0,\"text\",...": one field more
    // before the quoted text.
    std::wstring line = command->str();
    const std::wstring write = std::wstring(kind->write) + L"=";
    if (!line.starts_with(write)) return given;
    line = std::wstring(kind->read + 2) + L": " + line.substr(write.size());
    if (const std::size_t opener = line.find(L",\""); opener != std::wstring::npos) line.insert(opener, L",0");
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    const std::wstring reply = L"\r\n" + line + L"\r\n\r\nOK\r\n";
    COrgItem kept;
    kept.m_ID = given.m_ID;
    if (!ParseReply(cls, reply.c_str(), kept)) return given;
    return kept;
}

}  // namespace zdz::org

bool zdz::OrganiserSession::ReadSchedule(COrgItem& item) {
    return ReadSlot(*this, ORG_SCHEDULE, item, [](const wchar_t* reply, COrgItem& r) { return ParseReply(ORG_SCHEDULE, reply, r); });
}

bool zdz::OrganiserSession::ReadScheduleR204(COrgItem& item, wchar_t* pszReply) {
    const bool parsed = zdz::org::ParseScheduleLong(pszReply, item);
    m_app.m_eLastRead = parsed ? ReadOutcome::Entry : ReadOutcome::Unreadable;
    return parsed;
}

bool zdz::OrganiserSession::WriteSchedule(COrgItem& item) {
    return Send(*this, zdz::org::FormatScheduleWrite(item, LongRecordFor(ORG_SCHEDULE), Stamp(), Categories()));
}

bool zdz::OrganiserSession::ReadCountdown(COrgItem& item) {
    return ReadSlot(*this, ORG_COUNTDOWN, item, [](const wchar_t* reply, COrgItem& r) { return ParseReply(ORG_COUNTDOWN, reply, r); });
}

bool zdz::OrganiserSession::WriteCountdown(COrgItem& item) {
    return Send(*this, zdz::org::FormatCountdownWrite(item, LongRecordFor(ORG_COUNTDOWN), Stamp()));
}

bool zdz::OrganiserSession::ReadTasklist(COrgItem& item) {
    return ReadSlot(*this, ORG_TASK, item, [](const wchar_t* reply, COrgItem& r) { return ParseReply(ORG_TASK, reply, r); });
}

bool zdz::OrganiserSession::WriteTasklist(COrgItem& item) { return Send(*this, zdz::org::FormatTaskWrite(item, Stamp())); }

bool zdz::OrganiserSession::ReadMemo(COrgItem& item) {
    return ReadSlot(*this, ORG_MEMO, item, [](const wchar_t* reply, COrgItem& r) { return ParseReply(ORG_MEMO, reply, r); });
}

bool zdz::OrganiserSession::WriteMemo(COrgItem& item) { return Send(*this, zdz::org::FormatMemoWrite(item, Stamp())); }

bool zdz::OrganiserSession::DeleteSchedule(COrgItem& item) { return Delete(*this, ORG_SCHEDULE, item); }
bool zdz::OrganiserSession::DeleteCountdown(COrgItem& item) { return Delete(*this, ORG_COUNTDOWN, item); }
bool zdz::OrganiserSession::DeleteTasklist(COrgItem& item) { return Delete(*this, ORG_TASK, item); }
bool zdz::OrganiserSession::DeleteMemo(COrgItem& item) { return Delete(*this, ORG_MEMO, item); }

// The handset keeps no alarms of its own that this library moves.
bool zdz::OrganiserSession::ReadAlarm(COrgItem&) { return true; }
bool zdz::OrganiserSession::WriteAlarm(COrgItem&) { return true; }
bool zdz::OrganiserSession::DeleteAlarm(COrgItem&) { return true; }

// A slot that is refused or gives no answer stops the walk (false): the list would lack an item.
bool zdz::OrganiserSession::ReadOrgInfo(CArray<int, int&>& list, pim_operate_type op) {
    const auto counts = SlotCounts(*this);
    if (!counts) return false;
    const zdz::org::KindInfo* kind = zdz::org::KindOf(op);
    if (!kind) return true;
    COrgItem probe;
    for (int slot = 0; slot < counts->Of(kind->cls); ++slot) {
        Probe(*this, probe, kind->cls, slot);
        if (m_app.m_eLastRead == ReadOutcome::Entry || m_app.m_eLastRead == ReadOutcome::Truncated) list.Add(slot);
        else if (!zdz::IsEmpty(m_app.m_eLastRead)) return false;
    }
    return true;
}

int zdz::OrganiserSession::GetFreeIndex(OrgClass eClass) {
    const auto counts = SlotCounts(*this);
    if (!counts || !zdz::org::KindOf(eClass)) return -1;
    COrgItem probe;
    for (int slot = 0; slot < counts->Of(eClass); ++slot) {
        Probe(*this, probe, eClass, slot);
        // Only the handset's own answer for an empty slot frees it, and an ERROR only when a
        // second read says so too: an unreadable reply or one refusal may stand for an item,
        // and a write there would replace it.
        if (m_app.m_eLastRead == ReadOutcome::EmptyByError) Probe(*this, probe, eClass, slot);
        if (zdz::IsEmpty(m_app.m_eLastRead)) return slot;
    }
    return -1;
}
