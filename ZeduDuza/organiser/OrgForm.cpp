#include "organiser/OrgForm.h"

#include "organiser/OrgCodes.h"
#include "organiser/OrgHandset.h"
#include "platform/VLComn.h"
#include "record/Limits.h"

#include <cstdint>
#include <cstdio>

namespace zdz {

namespace {

// Which kinds carry a field: bits by class.
constexpr unsigned Bit(OrgClass cls) { return 1u << cls; }
constexpr unsigned kSchedule = Bit(ORG_SCHEDULE) | Bit(ORG_ANNIVERSARY);
constexpr unsigned kCountdown = Bit(ORG_COUNTDOWN);
constexpr unsigned kTask = Bit(ORG_TASK);
constexpr unsigned kMemo = Bit(ORG_MEMO);

CString When(const COleDateTime& t) {
    if (t.GetStatus() != COleDateTime::valid || t.Days() == 0.0) return CString();
    return t.Format(L"%Y-%m-%d %H:%M");
}

CString Number(int n) { return CString(std::to_wstring(n).c_str()); }

CString AlarmName(int pc) {
    for (const org::PcAlarm& a : org::kPcAlarms)
        if (a.pc == pc) return CString(FromUtf8(a.name).c_str());
    return Number(pc);
}

CString Plain(CString text) {
    text.Remove(L'\r');
    return text;
}

CString ContactOf(const COrgItem& item) {
    CString contact = item.m_strContact;
    contact.Replace(L"Contact:", L"");
    return contact;
}

// One field: the kinds that carry it, its value as told, and where a handset's change of it
// lands in the PC item (the members the write sends it from); for a form, the key of a JSON
// line that gives it and the kinds whose write sends it to each family of handset.
struct OrgField {
    const char* name;
    unsigned kinds;
    bool code;  // kept as it is or not at all; a text may be cut by the handset's own count
    CString (*value)(const COrgItem& item);
    void (*take)(COrgItem& pc, const COrgItem& handset);
    const char* key;
    unsigned standardSends;
    unsigned longRecordSends;
};

// A to-do's due date travels in its end and comes back in both.
constexpr OrgField kFields[] = {
    {"text", kSchedule | kCountdown | kTask | kMemo, false, [](const COrgItem& i) { return Plain(i.m_strText); },
     [](COrgItem& p, const COrgItem& h) { p.m_strText = h.m_strText; }, "m_strText", kSchedule | kCountdown | kTask | kMemo, kSchedule | kCountdown | kTask | kMemo},
    {"start", kSchedule | kCountdown, true, [](const COrgItem& i) { return When(i.m_dtStart); },
     [](COrgItem& p, const COrgItem& h) { p.m_dtStart = h.m_dtStart; }, "m_dtStart", kSchedule | kCountdown, kSchedule | kCountdown},
    {"end", kSchedule | kCountdown, true, [](const COrgItem& i) { return When(i.m_dtEnd); },
     [](COrgItem& p, const COrgItem& h) { p.m_dtEnd = h.m_dtEnd; }, "m_dtEnd", kSchedule, kSchedule | kCountdown},
    {"due", kTask, true, [](const COrgItem& i) { return When(i.m_dtEnd); },
     [](COrgItem& p, const COrgItem& h) {
         p.m_dtEnd = h.m_dtEnd;
         p.m_dtStart = h.m_dtStart;
     }, "m_dtEnd", kTask, kTask},
    {"priority", kTask, true, [](const COrgItem& i) { return Number(i.m_nTaskParam); },
     [](COrgItem& p, const COrgItem& h) { p.m_nTaskParam = h.m_nTaskParam; }, "m_nTaskParam", kTask, kTask},
    {"category", kSchedule, true, [](const COrgItem& i) { return Plain(i.m_strCategory); },
     [](COrgItem& p, const COrgItem& h) { p.m_strCategory = h.m_strCategory; }, "m_strCategory", kSchedule, 0},
    {"contact", kSchedule, true, &ContactOf, [](COrgItem& p, const COrgItem& h) { p.m_strContact = ContactOf(h); }, "m_strContact", kSchedule, 0},
    {"alarm", kSchedule | kCountdown | kTask, true, [](const COrgItem& i) { return AlarmName(i.m_nAlarm); },
     [](COrgItem& p, const COrgItem& h) { p.m_nAlarm = h.m_nAlarm; }, "m_nAlarm", kSchedule | kCountdown | kTask, kSchedule | kCountdown | kTask},
    {"alarm time", kSchedule | kCountdown, true,
     [](const COrgItem& i) {
         // A lead time's alarm rings by its code alone: its time is the start's, no field of its own.
         const bool own = org::KeepsAlarmTime(i.m_nAlarm, IsLongRecordModel(CurrentPhone().GetModel(), ModelCase::Upper));
         return own ? When(i.m_dtAlarm) : CString();
     },
     [](COrgItem& p, const COrgItem& h) { p.m_dtAlarm = h.m_dtAlarm; }, "m_dtAlarm", kSchedule, kSchedule},
    {"repeat", kSchedule, true, [](const COrgItem& i) { return i.m_nRepeat == -1 ? CString(L"none") : Number(i.m_nRepeat); },
     [](COrgItem& p, const COrgItem& h) { p.m_nRepeat = h.m_nRepeat; }, "m_nRepeat", 0, kSchedule},
    {"repeat end", kSchedule, true, [](const COrgItem& i) { return i.m_nRepeat == -1 ? CString() : When(i.m_dtRepeatEnd); },
     [](COrgItem& p, const COrgItem& h) { p.m_dtRepeatEnd = h.m_dtRepeatEnd; }, "m_dtRepeatEnd", 0, kSchedule},
    {"kind", kSchedule, true, [](const COrgItem& i) { return CString(FromUtf8(org::WordOf(i.Class()) ? org::WordOf(i.Class()) : "").c_str()); },
     nullptr, nullptr, 0, 0},
};

}  // namespace

std::vector<KeptField> OrgForm::Fields(const COrgItem& item) const {
    const COrgItem kept = org::AsHandsetKeeps(item);
    std::vector<KeptField> fields;
    for (const OrgField& f : kFields)
        if (f.kinds & Bit(item.Class())) fields.push_back({f.name, f.value(kept), 0, false, 0, f.code});
    return fields;
}

std::string OrgForm::Print(const COrgItem& item) const {
    std::uint64_t hash = 14695981039346656037ull;
    for (const KeptField& f : Fields(item)) {
        for (const char ch : f.name + '=' + ToUtf8(f.value.str()) + '\x1f') {
            hash ^= static_cast<unsigned char>(ch);
            hash *= 1099511628211ull;
        }
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::vector<OrgFormField> FormFields(OrgClass cls, bool longRecord) {
    std::vector<OrgFormField> fields;
    for (const OrgField& f : kFields)
        if (f.key && ((longRecord ? f.longRecordSends : f.standardSends) & Bit(cls))) fields.push_back({f.name, f.key});
    return fields;
}

std::string OrgForm::Name(const COrgItem& item) const { return ToUtf8(item.m_strText.str()); }

COrgItem OrgForm::Merged(const COrgItem& pc, const COrgItem& handset, bool known) const {
    COrgItem merged = pc;
    const auto h = Fields(handset), p = Fields(pc);
    if (h.size() != p.size()) return merged;
    for (std::size_t i = 0; i < h.size(); ++i) {
        if (HeldAs(h[i], p[i], known)) continue;
        for (const OrgField& f : kFields)
            if (h[i].name == f.name && f.take) f.take(merged, handset);
    }
    return merged;
}

}  // namespace zdz
