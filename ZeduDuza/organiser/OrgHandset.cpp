// Organiser items to and from the handset: each operation is one exchange and a call into
// the wire module; the slot walks of the information command probe with the readers.

#include "app/BaseApp.h"
#include "link/Completion.h"
#include "link/Exchange.h"
#include "organiser/OrgWire.h"
#include "platform/VLLib.h"
#include "record/Limits.h"
#include "res/Strings.h"

#include <cwchar>
#include <string_view>

namespace {

using zdz::ReadOutcome;

zdz::org::CategoryTexts Categories() { return zdz::res::CategoryTexts(vllib::GetAppLocale()); }

bool LongRecord(zdz::ModelCase form) { return zdz::IsLongRecordModel(CurrentPhone().GetModel(), form); }

// One read of a slot: a plain ERROR is the handset's answer for a slot that holds nothing;
// "+CME ERROR: n" is a refusal (busy, not allowed), and a reply that is neither an error nor
// an entry says nothing about the slot either.
template <class Parse>
bool ReadSlot(CBaseApp& app, OrgClass cls, COrgItem& item, Parse parse) {
    zdz::Reply reply = zdz::Exchange(zdz::org::FormatRead(cls, item.Index()));
    if (reply.IsError()) {
        const bool empty = zdz::HasLineStarting(std::wstring_view(reply.Text()), L"ERROR");
        app.m_eLastRead = empty ? ReadOutcome::Empty : ReadOutcome::Refused;
        return false;
    }
    if (!parse(reply.Buffer(), item)) {
        app.m_eLastRead = ReadOutcome::Unreadable;
        return false;
    }
    const bool full = std::wcslen(reply.Text()) + 1 >= CM_RESPONSE_CHARS;
    app.m_eLastRead = full ? ReadOutcome::Truncated : ReadOutcome::Entry;
    return true;
}

bool Send(const std::optional<CString>& command) { return command && !zdz::Exchange(*command).IsError(); }

bool Delete(OrgClass cls, const COrgItem& item) { return !zdz::Exchange(zdz::org::FormatDelete(cls, item.Index())).IsError(); }

// Probes slot i of a kind with the kind's reader; the outcome is left in m_eLastRead.
void Probe(CBaseApp& app, COrgItem& probe, OrgClass cls, int slot) {
    probe.m_ID = COrgItem::MakeKey(slot, cls, 1);
    switch (cls) {
    case ORG_SCHEDULE: app.ReadSchedule(probe); return;
    case ORG_COUNTDOWN: app.ReadCountdown(probe); return;
    case ORG_TASK: app.ReadTasklist(probe); return;
    case ORG_MEMO: app.ReadMemo(probe); return;
    case ORG_ANNIVERSARY:
    case ORG_ALARM: return;
    }
}

}  // namespace

bool CBaseApp::ReadSchedule(COrgItem& item) {
    const bool longRecord = LongRecord(zdz::ModelCase::AsIs);
    const bool alarmThreeIsNone = zdz::org::ReadsAlarmThreeAsNone(CurrentPhone().GetModel());
    return ReadSlot(*this, ORG_SCHEDULE, item, [&](wchar_t* reply, COrgItem& r) {
        if (longRecord) return zdz::org::ParseScheduleLong(reply, r);
        return zdz::org::ParseSchedule(reply, Categories(), alarmThreeIsNone, r);
    });
}

bool CBaseApp::ReadScheduleR204(COrgItem& item, wchar_t* pszReply) {
    const bool parsed = zdz::org::ParseScheduleLong(pszReply, item);
    m_eLastRead = parsed ? ReadOutcome::Entry : ReadOutcome::Unreadable;
    return parsed;
}

bool CBaseApp::WriteSchedule(COrgItem& item) {
    return Send(zdz::org::FormatScheduleWrite(item, LongRecord(zdz::ModelCase::AsIs), MakeCreatedTime(), Categories()));
}

bool CBaseApp::ReadCountdown(COrgItem& item) {
    const bool longRecord = LongRecord(zdz::ModelCase::Upper);
    return ReadSlot(*this, ORG_COUNTDOWN, item,
                    [&](const wchar_t* reply, COrgItem& r) { return zdz::org::ParseCountdown(reply, longRecord, r); });
}

bool CBaseApp::WriteCountdown(COrgItem& item) {
    return Send(zdz::org::FormatCountdownWrite(item, LongRecord(zdz::ModelCase::Upper), MakeCreatedTime()));
}

bool CBaseApp::ReadTasklist(COrgItem& item) {
    return ReadSlot(*this, ORG_TASK, item, [](const wchar_t* reply, COrgItem& r) { return zdz::org::ParseTask(reply, r); });
}

bool CBaseApp::WriteTasklist(COrgItem& item) { return Send(zdz::org::FormatTaskWrite(item, MakeCreatedTime())); }

bool CBaseApp::ReadMemo(COrgItem& item) {
    return ReadSlot(*this, ORG_MEMO, item, [](const wchar_t* reply, COrgItem& r) { return zdz::org::ParseMemo(reply, r); });
}

bool CBaseApp::WriteMemo(COrgItem& item) { return Send(zdz::org::FormatMemoWrite(item, MakeCreatedTime())); }

bool CBaseApp::DeleteSchedule(COrgItem& item) { return Delete(ORG_SCHEDULE, item); }
bool CBaseApp::DeleteCountdown(COrgItem& item) { return Delete(ORG_COUNTDOWN, item); }
bool CBaseApp::DeleteTasklist(COrgItem& item) { return Delete(ORG_TASK, item); }
bool CBaseApp::DeleteMemo(COrgItem& item) { return Delete(ORG_MEMO, item); }

// The handset keeps no alarms of its own that this library moves.
bool CBaseApp::ReadAlarm(COrgItem&) { return true; }
bool CBaseApp::WriteAlarm(COrgItem&) { return true; }
bool CBaseApp::DeleteAlarm(COrgItem&) { return true; }

bool CBaseApp::ReadOrgInfo(CArray<int, int&>& list, pim_operate_type op) {
    const zdz::Reply reply = zdz::Exchange(zdz::org::kOrgInfoCommand);
    if (reply.IsError()) {
        m_eLastRead = ReadOutcome::Refused;
        return false;
    }
    const zdz::org::SlotCounts counts = zdz::org::ParseOrgInfo(reply.Text());
    const zdz::org::KindInfo* kind = zdz::org::KindOf(op);
    if (!kind) return true;
    COrgItem probe;
    for (int slot = 0; slot < counts.Of(kind->cls); ++slot) {
        Probe(*this, probe, kind->cls, slot);
        if (m_eLastRead == ReadOutcome::Entry || m_eLastRead == ReadOutcome::Truncated) list.Add(slot);
    }
    return true;
}

int CBaseApp::GetFreeIndex(OrgClass eClass) {
    const zdz::Reply reply = zdz::Exchange(zdz::org::kOrgInfoCommand);
    if (reply.IsError()) {
        m_eLastRead = ReadOutcome::Refused;
        return -1;
    }
    const zdz::org::SlotCounts counts = zdz::org::ParseOrgInfo(reply.Text());
    if (!zdz::org::KindOf(eClass)) return -1;
    COrgItem probe;
    for (int slot = 0; slot < counts.Of(eClass); ++slot) {
        Probe(*this, probe, eClass, slot);
        // Only the handset's own answer for an empty slot frees it: an unreadable reply may
        // stand for an item, and a write there would replace it.
        if (m_eLastRead == ReadOutcome::Empty) return slot;
    }
    return -1;
}
