#pragma once
// One organiser item of any kind, as the handset commands and the organiser tables move it.

#include <zeduduza/framework/COleDateTime.h>
#include <zeduduza/framework/CString.h>
#include <zeduduza/platform/VLComn.h>

#include <cstdint>

// A date-time that holds nothing: what a record starts with, and a stored 0.0 reads back as.
inline COleDateTime NullDateTime() {
    COleDateTime value;
    value.SetStatus(COleDateTime::null);
    return value;
}

// The kind of an item, kept in bits 16 to 23 of its key.
enum OrgClass : int {
    ORG_SCHEDULE = 0,
    ORG_ANNIVERSARY = 1,  // long-record handsets keep these among their schedule entries
    ORG_TASK = 2,
    ORG_ALARM = 3,        // no handset command: the alarm operations do nothing
    ORG_MEMO = 4,
    ORG_COUNTDOWN = 5,
};

// Whether one more item of a class fits into a table.
enum pim_check_count_type : int { PIM_CHECK_DAY_FULL = 0, PIM_CHECK_FULL = 1, PIM_CHECK_OK = 2 };

// Which kind's slots a walk over the handset probes.
enum pim_operate_type : int { PIM_OP_SCHEDULE = 6, PIM_OP_COUNTDOWN = 9, PIM_OP_TASK = 12, PIM_OP_MEMO = 15 };

class COrgItem {
public:
    // The key: slot number in bits 0 to 15, class in 16 to 23, a kind byte carried unchanged
    // in 24 to 31.
    static std::uint32_t MakeKey(int index, OrgClass cls, int kind = 0);
    int Index() const { return static_cast<int>(m_ID & 0xFFFFu); }
    static constexpr unsigned kClassShift = 16;
    static constexpr std::uint32_t kClassMask = 0xFFu;
    OrgClass Class() const { return static_cast<OrgClass>((m_ID >> kClassShift) & kClassMask); }
    int Kind() const { return static_cast<int>(m_ID >> 24); }
    // Each setter changes its own bits only.
    void SetIndex(int index);
    void SetClass(OrgClass cls);
    void SetKind(int kind);

    std::uint32_t m_ID = 0;
    CString m_strCategory;
    CString m_strText;
    CString m_strText2;      // travels only between the table and the agent
    CString m_strContact;
    COleDateTime m_dtStart = NullDateTime();
    COleDateTime m_dtEnd = NullDateTime();
    COleDateTime m_dtAlarm = NullDateTime();
    int m_nAlarm = 0;        // PC alarm code
    std::uint32_t m_dwTag = 0;
    int m_nMelody = 0;
    int m_nRepeat = -1;      // PC repeat code; -1 no repetition
    COleDateTime m_dtRepeatEnd = NullDateTime();
    int m_nTaskParam = 0;
    int m_nTaskParam2 = 0;
};
