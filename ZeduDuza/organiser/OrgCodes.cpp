/*
 * Translates between the handset's numeric codes and those a PC record carries, and tells which
 * commands, session members and limits belong to a class of item. The lookups search small
 * constant tables from the top. Within one alarm coding, or one class of the repeat table, no code
 * appears twice on either side, so a listed code survives the trip there and back. An alarm takes
 * two steps: AlarmCodingOf picks the coding from the class and handset family, then AlarmToPc or
 * AlarmToHandset applies it, with Fallback answering for a code the coding lacks.
 */
#include "organiser/OrgCodes.h"
#include "organiser/OrgWire.h"
#include "organiser/OrganiserSession.h"

#include <cstring>
#include <vector>

namespace zdz::org {

namespace {

// The writers in one form: the kinds that take no model family or categories ignore them.
std::optional<CString> ScheduleCommand(const COrgItem& item, bool longRecord, const CString& created,
                                       const CategoryTexts& categories) {
    return FormatScheduleWrite(item, longRecord, created, categories);
}
std::optional<CString> CountdownCommand(const COrgItem& item, bool longRecord, const CString& created, const CategoryTexts&) {
    return FormatCountdownWrite(item, longRecord, created);
}
std::optional<CString> TaskCommand(const COrgItem& item, bool, const CString& created, const CategoryTexts&) {
    return FormatTaskWrite(item, created);
}
std::optional<CString> MemoCommand(const COrgItem& item, bool, const CString& created, const CategoryTexts&) {
    return FormatMemoWrite(item, created);
}

using S = OrganiserSession;
// Rows are filled by position, so their order must follow KindInfo's members. Anniversary and
// alarm have no row, which is why KindOf gives null for them.
constexpr KindInfo kKinds[] = {
    {ORG_SCHEDULE, L"AT#PISHR", L"AT#PISHW", PIM_OP_SCHEDULE, "schedule", "the schedule", "schedule entry",
     "schedule entries", &SlotCounts::schedule, &S::ReadSchedule, &S::WriteSchedule, &S::DeleteSchedule, &ScheduleCommand},
    {ORG_COUNTDOWN, L"AT#PIDYR", L"AT#PIDYW", PIM_OP_COUNTDOWN, "countdown", "the countdown list", "countdown",
     "countdowns", &SlotCounts::countdown, &S::ReadCountdown, &S::WriteCountdown, &S::DeleteCountdown, &CountdownCommand},
    {ORG_TASK, L"AT#PITDR", L"AT#PITDW", PIM_OP_TASK, "todo", "the to-do list", "to-do entry", "to-do entries",
     &SlotCounts::task, &S::ReadTasklist, &S::WriteTasklist, &S::DeleteTasklist, &TaskCommand},
    {ORG_MEMO, L"AT#PIMMR", L"AT#PIMMW", PIM_OP_MEMO, "memo", "the memo list", "memo", "memos", &SlotCounts::memo, &S::ReadMemo,
     &S::WriteMemo, &S::DeleteMemo, &MemoCommand},
};

constexpr CodePair kLongRecordPairs[] = {{0, 0}, {1, 1}, {2, 8}, {3, 9}, {4, 10}};
constexpr CodePair kStandardSchedulePairs[] = {{0, 0}, {1, 11}, {3, 2}, {5, 3}, {10, 4}, {30, 5}, {60, 6}, {120, 7}};
constexpr CodePair kTaskPairs[] = {{0, 0}, {1, 1}, {2, 11}};
constexpr CodePair kStandardCountdownPairs[] = {{0, 0}, {1, 1}};

struct RepeatPair {
    OrgClass cls;
    int handset;
    int pc;
};
// The class is part of the key because the same number differs between classes: handset code 1 is
// PC code 1 for a schedule entry but 5 for an anniversary, and PC code 4 goes out as 4 or as 2.
constexpr RepeatPair kRepeat[] = {
    {ORG_SCHEDULE, 1, 1}, {ORG_SCHEDULE, 2, 2}, {ORG_SCHEDULE, 3, 3}, {ORG_SCHEDULE, 4, 4},
    {ORG_ANNIVERSARY, 1, 5}, {ORG_ANNIVERSARY, 2, 4},
};

struct Capacity {
    OrgClass cls;
    int longRecord;
    int standard;
};
// Long-record schedule and anniversary rows count together against the 200.
constexpr Capacity kCapacities[] = {
    {ORG_SCHEDULE, 200, 20}, {ORG_ANNIVERSARY, 200, 9}, {ORG_TASK, 20, 20},
    {ORG_ALARM, 9, 9},       {ORG_MEMO, 10, 10},        {ORG_COUNTDOWN, 30, 20},
};

constexpr const wchar_t* kAlarmThreeAsNone[] = {L"TX-360 OPEN_ALPHA", L"TX-360 OPEN_BETA"};

int Fallback(Unlisted rule, int code) {
    switch (rule) {
    case Unlisted::Zero: return 0;
    case Unlisted::Same: return code;
    case Unlisted::One: return 1;
    }
    return 0;
}

}  // namespace

const AlarmCoding kLongRecordAlarm{kLongRecordPairs, Unlisted::Zero, Unlisted::Zero};
// The two rules differ by direction: an unlisted handset code 45 reads as 45, but PC code 45 is
// written as 0.
const AlarmCoding kStandardScheduleAlarm{kStandardSchedulePairs, Unlisted::Same, Unlisted::Zero};
const AlarmCoding kTaskAlarm{kTaskPairs, Unlisted::Zero, Unlisted::Zero};
// On writing, any PC code except 0 becomes 1, so a lead time such as 6 still switches the alarm
// on.
const AlarmCoding kStandardCountdownAlarm{kStandardCountdownPairs, Unlisted::Same, Unlisted::One};

std::span<const KindInfo> Kinds() { return kKinds; }

const KindInfo* KindOf(OrgClass cls) {
    for (const auto& k : kKinds)
        if (k.cls == cls) return &k;
    return nullptr;
}

const KindInfo* KindOf(pim_operate_type walk) {
    for (const auto& k : kKinds)
        if (k.walk == walk) return &k;
    return nullptr;
}

// The match is exact and case-sensitive; a null word finds nothing.
const KindInfo* KindNamed(const char* word) {
    for (const auto& k : kKinds)
        if (word && std::strcmp(k.word, word) == 0) return &k;
    return nullptr;
}

// An anniversary has no row in kKinds but still gets the schedule's coding. Callers must test for
// null before using the result, since memo and alarm have none.
const AlarmCoding* AlarmCodingOf(OrgClass cls, bool longRecord) {
    switch (cls) {
    case ORG_SCHEDULE:
    case ORG_ANNIVERSARY: return longRecord ? &kLongRecordAlarm : &kStandardScheduleAlarm;
    case ORG_COUNTDOWN: return longRecord ? &kLongRecordAlarm : &kStandardCountdownAlarm;
    case ORG_TASK: return &kTaskAlarm;
    case ORG_ALARM:
    case ORG_MEMO: return nullptr;
    }
    return nullptr;  // a class value read from elsewhere that names no class
}

// With the standard schedule's coding, handset code 10 gives PC code 4, and AlarmToHandset turns 4
// back into 10.
int AlarmToPc(const AlarmCoding& coding, int handset) {
    for (const auto& p : coding.pairs)
        if (p.handset == handset) return p.pc;
    return Fallback(coding.reading, handset);
}

int AlarmToHandset(const AlarmCoding& coding, int pc) {
    for (const auto& p : coding.pairs)
        if (p.pc == pc) return p.handset;
    return Fallback(coding.writing, pc);
}

// The whole model name must match, ignoring case; a longer name that merely begins the same way
// does not.
bool ReadsAlarmThreeAsNone(const CString& model) {
    for (const wchar_t* name : kAlarmThreeAsNone)
        if (model.CompareNoCase(name) == 0) return true;
    return false;
}

// "No repeat" is -1 on the PC side and 0 on the handset's, so handset code 0 misses the table and
// reads as -1, which RepeatToHandset sends as 0 again.
int RepeatToPc(OrgClass cls, int handset) {
    for (const auto& r : kRepeat)
        if (r.cls == cls && r.handset == handset) return r.pc;
    return -1;
}

int RepeatToHandset(OrgClass cls, int pc) {
    for (const auto& r : kRepeat)
        if (r.cls == cls && r.pc == pc) return r.handset;
    return 0;
}

// RepeatToHandset's 0 cannot tell "none" from a code the class lacks; this can, for example PC
// code 5 is false for a schedule entry and true for an anniversary. It is also false for -1, so a
// caller must handle "none" itself.
bool RepeatTravels(OrgClass cls, int pc) {
    for (const auto& r : kRepeat)
        if (r.cls == cls && r.pc == pc) return true;
    return false;
}

int CapacityOf(OrgClass cls, bool longRecord) {
    for (const auto& c : kCapacities)
        if (c.cls == cls) return longRecord ? c.longRecord : c.standard;
    return -1;
}

std::span<const ClassWord> ClassWords() {
    // Built once, on the first call, and never changed afterwards, so the returned span stays
    // valid.
    static const std::vector<ClassWord> words = [] {
        std::vector<ClassWord> all;
        for (const KindInfo& kind : Kinds()) all.push_back({kind.cls, kind.word});
        all.push_back({ORG_ANNIVERSARY, "anniversary"});
        all.push_back({ORG_ALARM, "alarm"});
        return all;
    }();
    return words;
}

const char* WordOf(int cls) {
    for (const ClassWord& w : ClassWords())
        if (w.cls == cls) return w.word;
    return nullptr;
}

}  // namespace zdz::org
