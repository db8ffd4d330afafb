#pragma once
// Organiser items as iCalendar text (RFC 5545), the form every calendar program exports and
// imports. Pure text in, records out: no file, no table, no clock.
//
// A long-record schedule entry as Write gives it (lines folded at 75 octets, CR LF ends):
//   BEGIN:VEVENT\r\n
//   UID:350000000000001-schedule-9c1e...\r\n
//   DTSTAMP:20070306T101500Z\r\n
//   X-ZEDUDUZA-KEY:4\r\n
//   SUMMARY:Mittagessen mit Zoë\r\n
//   DTSTART:20070305T123000\r\n
//   DTEND:20070305T133000\r\n
//   RRULE:FREQ=DAILY;UNTIL=20071231T235959\r\n
//   X-ZEDUDUZA-REPEAT:1\r\n
//   X-ZEDUDUZA-REPEAT-END:20071231T000000\r\n
//   X-ZEDUDUZA-ALARM:9\r\n
//   X-ZEDUDUZA-ALARM-TIME:20070305T120000\r\n
//   BEGIN:VALARM\r\n
//   ACTION:DISPLAY\r\n
//   DESCRIPTION:Mittagessen mit Zoë\r\n
//   TRIGGER:-PT30M\r\n
//   END:VALARM\r\n
//   END:VEVENT\r\n

#include "organiser/OrgItem.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zdz::ical {

// What a PC alarm code means to a calendar comes from the organiser's codes (org::kPcAlarms):
// an alarm so many minutes before the start, or, for the other codes but 0 (no alarm), at the
// item's own alarm time (m_dtAlarm), which the handset reports beside them.

// The RRULE of each PC repeat code. Both directions read this table; an anniversary whose
// code is not listed still repeats yearly, since that is what an anniversary does.
struct RepeatRule {
    int pc;
    const char* freq;
    int interval;
};
inline constexpr RepeatRule kRepeatRules[] = {
    {1, "DAILY", 1}, {2, "WEEKLY", 1}, {3, "WEEKLY", 2}, {4, "MONTHLY", 1}, {5, "YEARLY", 1}};

// A PC repeat code in a person's words, from the rules above: "none" (-1), "every week",
// "every 2 weeks"; "code N" for one no rule gives.
inline std::string RepeatWords(int pc) {
    if (pc == -1) return "none";
    for (const RepeatRule& r : kRepeatRules)
        if (r.pc == pc) {
            const std::string_view freq = r.freq;
            const std::string unit = freq == "DAILY" ? "day" : freq == "WEEKLY" ? "week" : freq == "MONTHLY" ? "month" : "year";
            return r.interval == 1 ? "every " + unit : "every " + std::to_string(r.interval) + " " + unit + "s";
        }
    return "code " + std::to_string(pc);
}

// A VCALENDAR (PRODID, VERSION 2.0) with one component per item: schedule entries,
// anniversaries, countdowns and alarms as VEVENT (the last three marked X-ZEDUDUZA-KIND),
// to-do entries as VTODO (DUE from m_dtEnd; STATUS from m_nTaskParam: 1 completed, 0 needs
// action), memos as VJOURNAL. Times are floating (the handset's local time); a date-time that
// is not valid is left out. Line breaks in a text travel as LF (CR LF and CR become LF). Each
// component carries uids[i] as its UID (none given, or an empty one: one made from its key,
// which another handset's item may share), stamp (seconds since 1970, UTC) as its DTSTAMP, its
// key as X-ZEDUDUZA-KEY, and X-ZEDUDUZA- properties for what iCalendar has no field for, so
// that Read gives back the same item.
std::string Write(const std::vector<COrgItem>& items, const std::vector<std::string>& uids, std::int64_t stamp);

// Every VEVENT, VTODO and VJOURNAL of the text, in order, as an item; uids, when given, gets
// the UID of each ("" where it had none we keep). A component written by Write comes back as
// the item it was written from (a date-time that was not valid comes back null; its
// X-ZEDUDUZA- properties win over the standard ones). One from another calendar program gets
// slot 0 and kind byte 0 (the importer gives it a free slot) and is mapped as well as the
// record allows:
// times with a time zone or in UTC are turned into local time, an all-day event runs from
// 00:00 of its first day to 23:59 of its last, an RRULE becomes a repeat code, a VALARM an
// alarm code. Whatever cannot be kept (another component, an RRULE or alarm no code
// expresses, a VALARM inside another component or with parts the handset has no room for, a
// property the record has no room for, a malformed line, a text that is not UTF-8) is named
// in problems, one line each, starting with the component's kind, number and summary. Time
// and memory grow with the text's length alone, however long one line is. A text whose
// components nest more than 32 deep is not read at all: std::invalid_argument names the line.
std::vector<COrgItem> Read(std::string_view text, std::vector<std::string>& problems, std::vector<std::string>* uids = nullptr);

// The two above live in a module of their own (zeduduza-ical.so, beside the programs'
// libraries), which a program loads the first time it reads or writes a calendar: a run that
// never touches one loads neither the calendar library nor the Unicode tables behind it. The
// calls above are the same either way; when the module cannot be loaded they throw
// std::runtime_error saying why.
struct Module {
    decltype(&Write) write;
    decltype(&Read) read;
};

}  // namespace zdz::ical

// The module's one exported name: its two functions.
extern "C" const zdz::ical::Module* zdz_ical_module();
