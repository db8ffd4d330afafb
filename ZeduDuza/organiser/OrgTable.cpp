// Organiser items to and from rows of the organiser tables; capacity and free-slot answers
// from a table's contents.

#include "organiser/OrganiserSession.h"
#include "db/Binding.h"
#include "link/Token.h"
#include "organiser/OrgCodes.h"
#include "record/EntryId.h"
#include "record/Limits.h"

#include <limits>

namespace {

using PimMdb::COrganiser;

// Element of the status and length arrays of each column, from the table's description.
constexpr std::size_t Slot(const char* name) { return rowset::SlotOf(PimMdb::kOrganiserColumns, name); }
enum Column : std::size_t {
    kKey = Slot("OrgKey"), kCategory = Slot("OrgCategory"), kText = Slot("OrgText"), kText2 = Slot("OrgText2"),
    kStart = Slot("OrgStart"), kEnd = Slot("OrgEnd"), kAlarm = Slot("OrgAlarm"), kTag = Slot("OrgTag"),
    kRepeat = Slot("OrgRepeat"), kRepeatEnd = Slot("OrgRepeatEnd"), kTaskParams = Slot("OrgTaskParams"),
    kExtra = Slot("OrgExtra")
};

OrgClass ClassOfKey(std::int32_t key) { return static_cast<OrgClass>((static_cast<std::uint32_t>(key) >> 16) & 0xFFu); }

// Schedule entries and anniversaries share the schedule's slots.
bool IsScheduleClass(OrgClass cls) { return cls == ORG_SCHEDULE || cls == ORG_ANNIVERSARY; }

// A stored 0.0 stands for a null date-time.
double DayCount(const COleDateTime& value) { return value.GetStatus() == COleDateTime::null ? 0.0 : value.m_dt; }

COleDateTime FromDayCount(double days) { return days == 0.0 ? NullDateTime() : COleDateTime(days); }

// The tag column is a double: a broken row (negative, past 32 bits, not a number) reads as
// the nearest 32-bit value rather than as an undefined conversion.
std::uint32_t TagOf(double stored) {
    if (!(stored > 0)) return 0;
    if (stored >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(stored);
}

// Column 13: "Contact:12;MT:2007,3,5,8,30,0,;Melody:3;", every alarm number -1 when the alarm
// time is not valid.
CString PackedExtra(const COrgItem& item) {
    const bool valid = item.m_dtAlarm.GetStatus() == COleDateTime::valid;
    const auto part = [valid](int value) { return valid ? value : -1; };
    CString text;
    text.Format(L"%s;MT:%d,%d,%d,%d,%d,%d,;Melody:%d;", item.m_strContact, part(item.m_dtAlarm.GetYear()),
                part(item.m_dtAlarm.GetMonth()), part(item.m_dtAlarm.GetDay()), part(item.m_dtAlarm.GetHour()),
                part(item.m_dtAlarm.GetMinute()), part(item.m_dtAlarm.GetSecond()), item.m_nMelody);
    return text;
}

// The alarm time of the second segment of column 13; the start when the segment is missing
// or holds fewer than six numbers (the start is what an empty column gives, too).
COleDateTime StoredAlarm(const CString& extra, const COleDateTime& start) {
    CString segment;
    const wchar_t* rest = zdz::GetToken(extra, L";", segment);
    if (!zdz::GetToken(rest, L";", segment)) return start;
    segment.Replace(L"MT:", L"");
    int parts[6] = {};
    const wchar_t* p = segment;
    for (int& value : parts) {
        p = zdz::GetToken(p, L",", &value);
        if (!p) return start;
    }
    return COleDateTime(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
}

// The row buffer from a record, column 13 given by the caller.
void Store(COrganiser& t, const COrgItem& item, const CString& extra) {
    zdz::SetInt(t.m_OrgKey, t.m_length[kKey], t.m_status[kKey], static_cast<std::int32_t>(item.m_ID));
    zdz::SetText(t.m_OrgCategory, t.m_length[kCategory], t.m_status[kCategory], item.m_strCategory);
    zdz::SetText(t.m_OrgText, t.m_length[kText], t.m_status[kText], item.m_strText);
    zdz::SetText(t.m_OrgText2, t.m_length[kText2], t.m_status[kText2], item.m_strText2);
    zdz::SetDouble(t.m_OrgStart, t.m_length[kStart], t.m_status[kStart], DayCount(item.m_dtStart));
    zdz::SetDouble(t.m_OrgEnd, t.m_length[kEnd], t.m_status[kEnd], DayCount(item.m_dtEnd));
    zdz::SetInt(t.m_OrgAlarm, t.m_length[kAlarm], t.m_status[kAlarm], item.m_nAlarm);
    zdz::SetDouble(t.m_OrgTag, t.m_length[kTag], t.m_status[kTag], static_cast<double>(item.m_dwTag));
    zdz::SetInt(t.m_OrgRepeat, t.m_length[kRepeat], t.m_status[kRepeat], item.m_nRepeat);
    zdz::SetDouble(t.m_OrgRepeatEnd, t.m_length[kRepeatEnd], t.m_status[kRepeatEnd], item.m_dtRepeatEnd.m_dt);
    const std::uint32_t params = item.Class() == ORG_TASK ? (static_cast<std::uint32_t>(item.m_nTaskParam2) & 0xFFFFu) << 16 |
                                                                (static_cast<std::uint32_t>(item.m_nTaskParam) & 0xFFFFu)
                                                          : 0u;
    zdz::SetInt(t.m_OrgTaskParams, t.m_length[kTaskParams], t.m_status[kTaskParams], static_cast<std::int32_t>(params));
    zdz::SetText(t.m_OrgExtra, t.m_length[kExtra], t.m_status[kExtra], extra);
}

// Moves to the first row whose key equals key, all 32 bits; false at the end of the rows.
bool FindKey(COrganiser& table, std::uint32_t key) {
    for (HRESULT hr = table.MoveFirst(); hr == S_OK; hr = table.MoveNext())
        if (static_cast<std::uint32_t>(table.m_OrgKey) == key) return true;
    return false;
}

bool SameDay(const COleDateTime& a, const COleDateTime& b) {
    return a.GetStatus() == COleDateTime::valid && b.GetStatus() == COleDateTime::valid && a.GetYear() == b.GetYear() &&
           a.GetMonth() == b.GetMonth() && a.GetDay() == b.GetDay();
}

}  // namespace

void zdz::OrganiserSession::ReadOrgFromDB(COrganiser& table, COrgItem& item) {
    item.m_ID = static_cast<std::uint32_t>(table.m_OrgKey);
    item.m_strCategory = zdz::GetText(table.m_OrgCategory, table.m_status[kCategory]);
    item.m_strText = zdz::GetText(table.m_OrgText, table.m_status[kText]);
    item.m_strText2 = zdz::GetText(table.m_OrgText2, table.m_status[kText2]);
    item.m_dtStart = FromDayCount(table.m_OrgStart);
    item.m_dtEnd = FromDayCount(table.m_OrgEnd);
    item.m_nAlarm = table.m_OrgAlarm;
    item.m_dwTag = TagOf(table.m_OrgTag);

    const CString extra = zdz::GetText(table.m_OrgExtra, table.m_status[kExtra]);
    if (!extra.IsEmpty()) {
        CString contact;
        zdz::GetToken(extra, L";", contact);
        contact.Replace(L"Contact:", L"");
        item.m_strContact = contact;
    }
    // The alarm time is kept only for alarms the handset family keeps one for.
    const COleDateTime start(table.m_OrgStart);
    const bool parsed = zdz::org::KeepsAlarmTime(table.m_OrgAlarm, zdz::IsLongRecordModel(CurrentPhone().GetModel(), zdz::ModelCase::Upper));
    item.m_dtAlarm = parsed && !extra.IsEmpty() ? StoredAlarm(extra, start) : start;

    item.m_nRepeat = table.m_OrgRepeat;
    // A stored 0.0 is a null date here too, not 30 December 1899.
    if (item.m_nRepeat != -1) item.m_dtRepeatEnd = FromDayCount(table.m_OrgRepeatEnd);
    if (item.Class() == ORG_TASK) {
        const auto params = static_cast<std::uint32_t>(table.m_OrgTaskParams);
        item.m_nTaskParam = static_cast<int>(params & 0xFFFFu);
        item.m_nTaskParam2 = static_cast<int>(params >> 16);
    }
    item.m_strCategory.Remove(L'\r');
    item.m_strText.Remove(L'\r');
}

void zdz::OrganiserSession::WriteOrgToDB(COrgItem item, COrganiser& table) {
    Store(table, item, PackedExtra(item));
    table.Insert();
}

// Column 13 as an insert writes it: with the melody alone the row would lose its contact
// and its alarm time on the next read.
void zdz::OrganiserSession::ModifyOrgToDB(COrgItem item, COrganiser& table) {
    if (!FindKey(table, item.m_ID)) return;
    Store(table, item, PackedExtra(item));
    table.SetData();
}

int zdz::OrganiserSession::DeleteOrgFromDB(COrgItem item, COrganiser& table, int bAll) {
    if (bAll) {
        table.DeleteWhere({});
        return 1;
    }
    if (FindKey(table, item.m_ID)) table.Delete();
    return 1;
}

pim_check_count_type zdz::OrganiserSession::CheckWritableOrg(COrgItem item, COrganiser& table) {
    const OrgClass cls = item.Class();
    int count = 0;
    int sameDay = 0;
    for (HRESULT hr = table.MoveFirst(); hr == S_OK; hr = table.MoveNext()) {
        const OrgClass row = ClassOfKey(table.m_OrgKey);
        if (zdz::IsLongRecordModel(CurrentPhone().GetModel(), zdz::ModelCase::Upper)) {
            if (IsScheduleClass(cls) ? IsScheduleClass(row) : row == cls) ++count;
            continue;
        }
        if (row != cls) continue;
        ++count;
        if (cls == ORG_SCHEDULE && SameDay(FromDayCount(table.m_OrgStart), item.m_dtStart)) ++sameDay;
    }
    const bool longRecord = zdz::IsLongRecordModel(CurrentPhone().GetModel(), zdz::ModelCase::Upper);
    if (cls == ORG_SCHEDULE && sameDay >= zdz::org::kScheduleDayLimit) return PIM_CHECK_DAY_FULL;
    const int capacity = zdz::org::CapacityOf(cls, longRecord);
    return capacity >= 0 && count >= capacity ? PIM_CHECK_FULL : PIM_CHECK_OK;
}

int zdz::OrganiserSession::GetOrgFreeIndex(OrgClass eClass) {
    bool used[zdz::org::kTableSlots] = {};
    const bool longRecord = zdz::IsLongRecordModel(CurrentPhone().GetModel(), zdz::ModelCase::Upper);
    const OrgClass wanted = longRecord && eClass == ORG_ANNIVERSARY ? ORG_SCHEDULE : eClass;
    for (HRESULT hr = m_PhoneOrg.MoveFirst(); hr == S_OK; hr = m_PhoneOrg.MoveNext()) {
        const OrgClass row = ClassOfKey(m_PhoneOrg.m_OrgKey);
        if ((IsScheduleClass(row) ? ORG_SCHEDULE : row) != wanted) continue;
        const int slot = zdz::EntryIndex(m_PhoneOrg.m_OrgKey);
        if (slot < zdz::org::kTableSlots) used[slot] = true;
    }
    for (int slot = 0; slot < zdz::org::kTableSlots; ++slot)
        if (!used[slot]) return slot;
    return -1;
}
