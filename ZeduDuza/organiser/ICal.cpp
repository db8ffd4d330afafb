#include "organiser/ICal.h"

#include "organiser/OrgCodes.h"
#include "db/ItemUids.h"
#include "record/Printable.h"

#include <libical/ical.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zdz::ical {
namespace {

constexpr const char* kProdId = "-//ZeduDuza//Organiser//EN";
constexpr const char* kKey = "X-ZEDUDUZA-KEY";
constexpr const char* kKind = "X-ZEDUDUZA-KIND";
// A text that a parser would not give back whole (spaces at either end, all spaces, a comma
// in the one category) also travels between quotation marks in one of these.
constexpr const char* kExactSummary = "X-ZEDUDUZA-SUMMARY";
constexpr const char* kExactDescription = "X-ZEDUDUZA-DESCRIPTION";
constexpr const char* kExactCategories = "X-ZEDUDUZA-CATEGORIES";
constexpr const char* kExactContact = "X-ZEDUDUZA-CONTACT";
constexpr const char* kEnd = "X-ZEDUDUZA-END";
// Deeper than any calendar program writes (a VALARM in a VEVENT in a VCALENDAR is three).
constexpr int kMostNesting = 32;
constexpr const char* kAlarm = "X-ZEDUDUZA-ALARM";
constexpr const char* kAlarmTime = "X-ZEDUDUZA-ALARM-TIME";
constexpr const char* kRepeat = "X-ZEDUDUZA-REPEAT";
constexpr const char* kRepeatEnd = "X-ZEDUDUZA-REPEAT-END";
constexpr const char* kTag = "X-ZEDUDUZA-TAG";
constexpr const char* kMelody = "X-ZEDUDUZA-MELODY";
constexpr const char* kTaskParam = "X-ZEDUDUZA-TASK-PARAM";
constexpr const char* kTaskParam2 = "X-ZEDUDUZA-TASK-PARAM2";
constexpr int kTaskDone = 1;
constexpr const char* kAlarmWords = "Alarm";
// Occurrences compared to tell whether an RRULE is one a repeat code expresses, and the
// most walked to find the last one of a COUNT.
constexpr int kRuleProbe = 60;
constexpr int kLastOccurrenceWalk = 10000;
// What the reader is handed in place of a line that holds a NUL byte, which libical would take
// for the end of the text: the component it stands in is refused, the rest is read.
constexpr std::string_view kNulLine = "X-ZEDUDUZA-NUL:1\n";
constexpr const char* kNul = "X-ZEDUDUZA-NUL";
// An offset from UTC is less than a day (RFC 5545: hours 00 to 23).
constexpr int kOffsetLimit = 24 * 3600;

// The component of each class, and the word that marks a VEVENT that is not a schedule entry.
struct ClassForm {
    OrgClass cls;
    icalcomponent_kind component;
    const char* word;  // null: the component alone says it
};
// Four classes share VEVENT, so three of them need a word; a VEVENT without one reads as a
// schedule entry. A new class on VEVENT needs a word of its own here, or reading cannot tell it
// from a schedule entry.
constexpr ClassForm kClassForms[] = {
    {ORG_SCHEDULE, ICAL_VEVENT_COMPONENT, nullptr},       {ORG_ANNIVERSARY, ICAL_VEVENT_COMPONENT, "ANNIVERSARY"},
    {ORG_TASK, ICAL_VTODO_COMPONENT, nullptr},            {ORG_ALARM, ICAL_VEVENT_COMPONENT, "ALARM"},
    {ORG_MEMO, ICAL_VJOURNAL_COMPONENT, nullptr},         {ORG_COUNTDOWN, ICAL_VEVENT_COMPONENT, "COUNTDOWN"},
};

// Properties that say nothing about the item itself: dropping them loses nothing.
constexpr icalproperty_kind kNothingToKeep[] = {ICAL_UID_PROPERTY,      ICAL_DTSTAMP_PROPERTY,  ICAL_CREATED_PROPERTY,
                                               ICAL_LASTMODIFIED_PROPERTY, ICAL_SEQUENCE_PROPERTY, ICAL_TRANSP_PROPERTY};

// Freeing a component frees the properties and components inside it, so this owner is for a root
// or a component not yet added to a parent. Pointers to inner parts are plain views into that
// tree.
struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;
struct IteratorFree {
    void operator()(icalrecur_iterator* i) const { icalrecur_iterator_free(i); }
};
using RecurIterator = std::unique_ptr<icalrecur_iterator, IteratorFree>;
// For strings that libical allocates and leaves to the caller, as the _r function in Write does.
struct CFree {
    void operator()(char* p) const { std::free(p); }
};
struct ParserFree {
    void operator()(icalparser* p) const { icalparser_free(p); }
};

// The text handed to libical's parser a piece at a time, as it asks (some 80 bytes each). Its
// own reader of a string looks for the end of the line again for every piece, so a line cost
// the square of its length; here each line's end is found once. As there: the text ends at a
// a leading byte order mark is skipped, and a text without LF ends its lines at each CR. A line
// that holds a NUL byte is handed on as kNulLine.
class LineFeed {
public:
    explicit LineFeed(std::string_view text) : m_pos(text.data()), m_end(text.data() + text.size()) {
        if (std::string_view(m_pos, static_cast<size_t>(m_end - m_pos)).substr(0, 3) == "\xEF\xBB\xBF") m_pos += 3;
        m_lineEnd = m_pos;
    }

    // The callback in the form libical's parser wants; feed is the pointer given to
    // icalparser_set_gen_data.
    static char* Next(char* out, size_t size, void* feed) { return static_cast<LineFeed*>(feed)->Fill(out, size); }

private:
    char* Fill(char* out, size_t size) {
        if (size < 2 || (m_pos == m_end && m_stand.empty())) return nullptr;
        if (m_stand.empty() && m_lineEnd == m_pos) {
            FindLineEnd();
            if (std::memchr(m_pos, '\0', static_cast<size_t>(m_lineEnd - m_pos))) {
                m_stand = kNulLine;
                m_pos = m_lineEnd;
            }
        }
        if (!m_stand.empty()) {
            const auto n = std::min(m_stand.size(), size - 1);
            std::memcpy(out, m_stand.data(), n);
            m_stand.remove_prefix(n);
            out[n] = '\0';
            return out;
        }
        const auto n = std::min(static_cast<size_t>(m_lineEnd - m_pos), size - 1);
        std::memcpy(out, m_pos, n);
        m_pos += n;
        if (m_endsAtCr && m_pos == m_lineEnd) out[n - 1] = '\n';
        out[n] = '\0';
        return out;
    }

    // An LF is looked for first, so a CR before it stays within the line. For "A\rB\nC\rD" the
    // lines are "A\rB\n", then "C" and "D", because no LF is left after the second line starts.
    void FindLineEnd() {
        const auto rest = static_cast<size_t>(m_end - m_pos);
        const void* lf = m_lfLeft ? std::memchr(m_pos, '\n', rest) : nullptr;
        // Remembered, so that a text with CR line ends is not searched to its very end for an LF
        // again at each line.
        m_lfLeft = lf != nullptr;
        const void* end = lf ? lf : std::memchr(m_pos, '\r', rest);
        // False for a last line that has no end mark, so Fill leaves that line's last byte as it
        // is.
        m_endsAtCr = !lf && end;
        m_lineEnd = end ? static_cast<const char*>(end) + 1 : m_end;
    }

    const char* m_pos;
    const char* m_end;
    const char* m_lineEnd;   // one past the current line's last byte
    bool m_lfLeft = true;    // whether an LF may still follow
    bool m_endsAtCr = false;
    std::string_view m_stand;  // what is left to hand on in place of the current line
};

// libical keeps one iterator per component, which its getters move too: a walk takes the
// list first.
std::vector<icalproperty*> Properties(icalcomponent* c, icalproperty_kind kind) {
    std::vector<icalproperty*> out;
    for (icalproperty* p = icalcomponent_get_first_property(c, kind); p; p = icalcomponent_get_next_property(c, kind)) out.push_back(p);
    return out;
}
// Gives the direct children only; a caller that wants deeper levels must descend itself, as
// AlarmsWithin does.
std::vector<icalcomponent*> Components(icalcomponent* c, icalcomponent_kind kind) {
    std::vector<icalcomponent*> out;
    for (icalcomponent* s = icalcomponent_get_first_component(c, kind); s; s = icalcomponent_get_next_component(c, kind)) out.push_back(s);
    return out;
}

// libical names no component of a kind it does not know.
std::string KindName(icalcomponent_kind kind) {
    const char* name = icalcomponent_kind_to_string(kind);
    return name ? name : "a component of no known kind";
}

// Null for a class without a row. The callers then take VEVENT as the component, and Entry writes
// the class as a number.
const ClassForm* FormOf(OrgClass cls) {
    for (const auto& f : kClassForms)
        if (f.cls == cls) return &f;
    return nullptr;
}

bool Valid(const COleDateTime& value) { return value.GetStatus() == COleDateTime::valid; }

// ---------------------------------------------------------------- writing

// libical drops a CR from a text value, so a line break travels as LF alone.
std::string Utf8Text(const CString& text) {
    const std::string bytes = ToUtf8(text.str());
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r') { out += bytes[i]; continue; }
        // Skips the LF of a CR LF pair, so "a\r\nb" becomes "a\nb" with one break and not two.
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        out += '\n';
    }
    return out;
}

// Starting from the null time leaves no zone and no date mark, so the value is written as a plain
// local date-time, such as 20240305T090000, without Z or TZID. Local keeps such a time as written
// when it is read back.
icaltimetype Floating(const COleDateTime& value) {
    icaltimetype t = icaltime_null_time();
    t.year = value.GetYear();
    t.month = value.GetMonth();
    t.day = value.GetDay();
    t.hour = value.GetHour();
    t.minute = value.GetMinute();
    t.second = value.GetSecond();
    return t;
}

// Copied into a string at once, as libical hands out a temporary buffer of its own here.
std::string TimeText(const COleDateTime& value) { return icaltime_as_ical_string(Floating(value)); }

// The component takes over the property and frees it with itself.
void AddX(icalcomponent* c, const char* name, const std::string& value) {
    icalproperty* p = icalproperty_new_x(value.c_str());
    icalproperty_set_x_name(p, name);
    icalcomponent_add_property(c, p);
}
// A zero is not written; ReadOwnCodes puts 0 back where the property is missing. Use it only for
// codes whose default there is 0.
void AddNumber(icalcomponent* c, const char* name, long long value) {
    if (value != 0) AddX(c, name, std::to_string(value));
}
// A date-time that is not valid leaves no property, and XTime gives a null date-time for a missing
// one.
void AddTime(icalcomponent* c, const char* name, const COleDateTime& value) {
    if (Valid(value)) AddX(c, name, TimeText(value));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Parsers strip the blanks at either end of a value.
bool KeepsWhole(const std::string& text) { return !text.empty() && !IsBlank(text.front()) && !IsBlank(text.back()); }

// Writes the standard property for other programs and, where that would not come back whole, a
// quoted copy under exactName. "milk" gives the standard property alone, " milk" gives both, and a
// text of blanks gives the quoted copy alone. Listed is for a property whose value is a list,
// where a comma also calls for the copy.
void AddText(icalcomponent* c, icalproperty* (*make)(const char*), const char* exactName, const std::string& text,
             bool listed = false) {
    if (text.empty()) return;
    const bool whole = KeepsWhole(text) && !(listed && text.find(',') != std::string::npos);
    if (std::any_of(text.begin(), text.end(), [](char ch) { return !IsBlank(ch); }))
        icalcomponent_add_property(c, make(text.c_str()));
    // The quotation marks keep the blanks away from the ends of the value. Exact takes off just
    // the first and last character, so marks within the text need no escape.
    if (!whole) AddX(c, exactName, '"' + text + '"');
}

// The code's lead time, or null for a code that rings at the item's own time (or never).
const org::PcAlarm* LeadOf(int pc) {
    for (const auto& a : org::kPcAlarms)
        if (a.pc == pc && a.minutesBefore > 0) return &a;
    return nullptr;
}

// Null for a code that no rule expresses: no RRULE is written then, and the code travels in its X-
// property alone.
const RepeatRule* RuleOf(int pc) {
    for (const auto& r : kRepeatRules)
        if (r.pc == pc) return &r;
    return nullptr;
}

// What an anniversary repeats by when its code names no rule.
const RepeatRule* YearlyRule() {
    for (const auto& r : kRepeatRules)
        if (std::string_view(r.freq) == "YEARLY" && r.interval == 1) return &r;
    return nullptr;
}

// Seconds from the start to the alarm: the code's lead, or the item's own alarm time.
int AlarmOffset(const COrgItem& item) {
    // A lead of 10 minutes gives -600: a negative offset lies before the start. The code's lead
    // goes before the item's own alarm time.
    if (const org::PcAlarm* lead = LeadOf(item.m_nAlarm)) return -lead->minutesBefore * 60;
    // Without both times there is no distance to measure, and the alarm is set at the start
    // itself.
    if (!Valid(item.m_dtAlarm) || !Valid(item.m_dtStart)) return 0;
    // Kept to what a duration in seconds can say (some 68 years either way).
    const double seconds = std::clamp((item.m_dtAlarm.Days() - item.m_dtStart.Days()) * 86400.0, -2147483647.0, 2147483647.0);
    // Rounded because a fraction of a day times 86400 is seldom a whole number: 15 minutes may
    // come out just under 900, and cutting it off would lose a second.
    return static_cast<int>(std::lround(seconds));
}

void AddAlarm(icalcomponent* c, const COrgItem& item, const std::string& summary) {
    icalcomponent* alarm = icalcomponent_new_valarm();
    icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
    // A display alarm needs words to show; an item without a text shows the word alone.
    const bool words = std::any_of(summary.begin(), summary.end(), [](char ch) { return !IsBlank(ch); });
    icalcomponent_add_property(alarm, icalproperty_new_description(words ? summary.c_str() : kAlarmWords));
    icaltriggertype trigger;
    // A trigger with a null time is written as its duration; a time here would take the duration's
    // place.
    trigger.time = icaltime_null_time();
    trigger.duration = icaldurationtype_from_int(AlarmOffset(item));
    icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
    icalcomponent_add_component(c, alarm);
}

void AddRepeat(icalcomponent* c, const COrgItem& item) {
    const RepeatRule* rule = RuleOf(item.m_nRepeat);
    // Other calendars see the yearly repetition, while the item's own code goes unchanged into its
    // X- property in Entry. The added rule therefore does not come back as a repeat code of ours.
    if (!rule && item.Class() == ORG_ANNIVERSARY) rule = YearlyRule();
    if (!rule) return;
    icalrecurrencetype recur;
    // Sets the rule's BY lists to unused and its end to open; the fields below are filled on top
    // of that.
    icalrecurrencetype_clear(&recur);
    recur.freq = icalrecur_string_to_freq(rule->freq);
    recur.interval = static_cast<short>(rule->interval);
    if (Valid(item.m_dtRepeatEnd)) {
        // The repeat end is the last day: a bare date runs to that day's end, or a calendar
        // would drop the day's occurrence.
        recur.until = Floating(item.m_dtRepeatEnd);
        // A repeat end of 31 May 00:00 is written as UNTIL 31 May 23:59:59. The stored value
        // itself travels unchanged under kRepeatEnd, so reading our own file gives midnight back.
        if (recur.until.hour == 0 && recur.until.minute == 0 && recur.until.second == 0) {
            recur.until.hour = 23;
            recur.until.minute = 59;
            recur.until.second = 59;
        }
    }
    icalcomponent_add_property(c, icalproperty_new_rrule(recur));
}

// Builds the component for one item and returns its owner; Write releases it into the calendar.
// The standard properties may simplify what the record holds, so the exact codes follow in X-
// properties, which ReadOwnCodes reads back.
Component Entry(const COrgItem& item, const std::string& uid, const icaltimetype& stamp) {
    const ClassForm* form = FormOf(item.Class());
    const icalcomponent_kind kind = form ? form->component : ICAL_VEVENT_COMPONENT;
    Component c(icalcomponent_new(kind));
    icalcomponent* e = c.get();
    // A UID made from the key is the same at each writing, so another program can recognise the
    // entry. A key of 6699 gives zeduduza-00001A2B.
    if (uid.empty()) {
        char fromKey[32];
        std::snprintf(fromKey, sizeof fromKey, "zeduduza-%08X", static_cast<unsigned>(item.m_ID));
        icalcomponent_add_property(e, icalproperty_new_uid(fromKey));
    } else {
        icalcomponent_add_property(e, icalproperty_new_uid(uid.c_str()));
    }
    icalcomponent_add_property(e, icalproperty_new_dtstamp(stamp));
    AddX(e, kKey, std::to_string(item.m_ID));
    // A class outside the table travels as a VEVENT marked with its number, such as CLASS-200,
    // which ReadClass turns back into the class.
    if (!form) AddX(e, kKind, "CLASS-" + std::to_string(item.Class()));
    else if (form->word) AddX(e, kKind, form->word);

    const std::string summary = Utf8Text(item.m_strText);
    AddText(e, icalproperty_new_summary, kExactSummary, summary);
    AddText(e, icalproperty_new_description, kExactDescription, Utf8Text(item.m_strText2));
    // CATEGORIES is a list: a comma inside the one category would split it.
    AddText(e, icalproperty_new_categories, kExactCategories, Utf8Text(item.m_strCategory), true);
    AddText(e, icalproperty_new_contact, kExactContact, Utf8Text(item.m_strContact));

    if (Valid(item.m_dtStart)) icalcomponent_add_property(e, icalproperty_new_dtstart(Floating(item.m_dtStart)));
    // The end goes where the component has room for it: DTEND for an event, DUE for a task, and
    // the X- property for a journal entry.
    if (Valid(item.m_dtEnd)) {
        if (kind == ICAL_VEVENT_COMPONENT) icalcomponent_add_property(e, icalproperty_new_dtend(Floating(item.m_dtEnd)));
        else if (kind == ICAL_VTODO_COMPONENT) icalcomponent_add_property(e, icalproperty_new_due(Floating(item.m_dtEnd)));
        else AddTime(e, kEnd, item.m_dtEnd);
    }
    // Two states only; the exact m_nTaskParam follows below for our own reading.
    if (kind == ICAL_VTODO_COMPONENT)
        icalcomponent_add_property(
            e, icalproperty_new_status(item.m_nTaskParam == kTaskDone ? ICAL_STATUS_COMPLETED : ICAL_STATUS_NEEDSACTION));

    AddRepeat(e, item);
    // -1 is what ReadOwnCodes assumes when the property is missing, so a code of 0 has to be
    // written.
    if (item.m_nRepeat != -1) AddX(e, kRepeat, std::to_string(item.m_nRepeat));
    AddTime(e, kRepeatEnd, item.m_dtRepeatEnd);

    // The code and the alarm time are written even where a VALARM follows: the VALARM holds just
    // an offset, from which the code could not be told for certain.
    AddNumber(e, kAlarm, item.m_nAlarm);
    AddTime(e, kAlarmTime, item.m_dtAlarm);
    // A journal entry has no alarm in iCalendar; its code travels in the X- property alone.
    if (item.m_nAlarm != 0 && kind != ICAL_VJOURNAL_COMPONENT) AddAlarm(e, item, summary);

    AddNumber(e, kTag, item.m_dwTag);
    AddNumber(e, kMelody, item.m_nMelody);
    AddNumber(e, kTaskParam, item.m_nTaskParam);
    AddNumber(e, kTaskParam2, item.m_nTaskParam2);
    return c;
}

// ---------------------------------------------------------------- reading

std::string Upper(std::string_view text) {
    // Changes ASCII letters only, whatever the locale. It serves to compare names and words that
    // iCalendar lets a program write in either case.
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

template <typename T>
std::optional<T> Number(std::string_view text) {
    // The whole text must be the number: an empty text, "12 ", "+5", or a value too large for T
    // gives nothing. For an unsigned T a minus sign gives nothing either.
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// A summary as a problem line names it: one line, and not too long to read.
std::string Headline(std::string_view summary) {
    constexpr size_t kMost = 60;
    if (summary.size() <= kMost) return Printable(summary);
    size_t cut = kMost;
    while (cut > 0 && (static_cast<unsigned char>(summary[cut]) & 0xC0) == 0x80) --cut;
    return Printable(summary.substr(0, cut)) + "...";
}

// One component being read: its item, and the problems said under its name.
class Reader {
public:
    Reader(icalcomponent* c, int number, std::vector<std::string>& problems)
        : m_c(c), m_problems(problems) {
        m_name = KindName(icalcomponent_isa(c)) + " " + std::to_string(number);
        if (const char* summary = icalcomponent_get_summary(c); summary && *summary) m_name += " \"" + Headline(summary) + "\"";
    }

    // Moves the item out, so it is to be called once, and before Uid.
    COrgItem Read();
    // The component's UID, "" when it had none we keep.
    const std::string& Uid() const { return m_uid; }

private:
    void Say(const std::string& what) { m_problems.push_back(m_name + ": " + what); }
    CString Text(const char* what, std::string_view bytes);
    icalproperty* X(const char* name) const;
    // Nothing when the property is missing, "" when it is there without a value: XNumber is silent
    // about the first and reports the second.
    std::optional<std::string> XText(const char* name) const;
    std::optional<CString> Exact(const char* name);
    template <typename T>
    T XNumber(const char* name, T fallback);
    COleDateTime XTime(const char* name);

    COleDateTime Local(icaltimetype t, icalproperty* p, const char* what);
    COleDateTime Time(icalproperty_kind kind, const char* what);
    void ReadClass();
    void ReadTexts();
    void ReadTimes();
    void ReadOwnCodes();
    void ReadEditedRules();
    void ReadAlarm();
    bool OwnAlarmAgrees(int seconds);
    void ReadRepeat();
    void ReadStatus();
    void ReadUid();
    void SayAlarmsLeftOut();
    void SayLeftOut();

    icalcomponent* m_c;
    std::vector<std::string>& m_problems;
    std::string m_name;
    COrgItem m_item;
    // Set by ReadClass when the key is a number. It decides whether the X- codes or the standard
    // properties fill the item.
    bool m_own = false;
    // Whether DTSTART was a bare date. Time sets it, and ReadTimes uses it for an event without an
    // end.
    bool m_allDay = false;
    std::string m_uid;
};

// The first property of that name counts. The name asked for must be in capitals, as the
// property's own name is raised to capitals for the comparison.
icalproperty* Reader::X(const char* name) const {
    for (icalproperty* p : Properties(m_c, ICAL_X_PROPERTY))
        if (const char* n = icalproperty_get_x_name(p); n && Upper(n) == name) return p;
    return nullptr;
}

std::optional<std::string> Reader::XText(const char* name) const {
    icalproperty* p = X(name);
    if (!p) return std::nullopt;
    const char* value = icalproperty_get_x(p);
    return std::string(value ? value : "");
}

// A missing property gives the fallback silently; one that does not fit T, such as 4294967296 for
// a 32-bit tag, gives it with a problem.
template <typename T>
T Reader::XNumber(const char* name, T fallback) {
    const std::optional<std::string> text = XText(name);
    if (!text) return fallback;
    if (const std::optional<T> value = Number<T>(*text)) return *value;
    Say(std::string(name) + " " + *text + " is not a number: left out");
    return fallback;
}

COleDateTime Reader::XTime(const char* name) {
    const std::optional<std::string> text = XText(name);
    if (!text) return NullDateTime();
    const icaltimetype t = icaltime_from_string(text->c_str());
    if (icaltime_is_null_time(t)) {
        Say(std::string(name) + " " + *text + " is not a date-time: left out");
        return NullDateTime();
    }
    // There is no property to take a TZID from, so a value as TimeText writes it is kept as
    // written; one that ends in Z is still turned into local time.
    return Local(t, nullptr, name);
}

// Only a name such as "Europe/Berlin" is looked up among the system's zones: the name comes
// from the file and must not lead the lookup anywhere else.
bool ZoneNamed(std::string_view tzid) {
    if (tzid.empty() || tzid.size() > 64 || tzid.front() == '/' || tzid.find("..") != std::string_view::npos) return false;
    // A name with a space or a dot, such as "W. Europe Standard Time", is not looked up. Its times
    // are converted only if libical has already found their zone.
    return std::all_of(tzid.begin(), tzid.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '_' || c == '-' || c == '+';
    });
}

// The handset keeps local time: a time with a zone or in UTC is turned into it, a floating
// time or a date is kept as written.
COleDateTime Reader::Local(icaltimetype t, icalproperty* p, const char* what) {
    const char* tzid = p ? icalproperty_get_parameter_as_string(p, "TZID") : nullptr;
    // A zone already set on the time goes before the system's. A bare date has no hour to shift,
    // so its TZID is passed over.
    if (!t.is_date && !t.zone && tzid) {
        if (icaltimezone* zone = ZoneNamed(tzid) ? icaltimezone_get_builtin_timezone(tzid) : nullptr) t.zone = zone;
        else Say(std::string("time zone ") + tzid + " of " + what + " is unknown: the time is kept as written");
    }
    if (!t.is_date && (t.zone || icaltime_is_utc(t))) {
        // The instant is worked out in the time's zone and then split by the local zone of the
        // machine this runs on: 12:00Z becomes 14:00 where local time is two hours ahead. If
        // localtime_r fails, the fields stay as they were read.
        const std::time_t seconds = icaltime_as_timet_with_zone(t, t.zone ? t.zone : icaltimezone_get_utc_timezone());
        std::tm local{};
        if (localtime_r(&seconds, &local)) {
            t.year = local.tm_year + 1900;
            t.month = local.tm_mon + 1;
            t.day = local.tm_mday;
            t.hour = local.tm_hour;
            t.minute = local.tm_min;
            t.second = local.tm_sec;
        }
    }
    COleDateTime value;
    // SetDate and SetDateTime return 0 for success, so a non-zero result is the refusal, as for 30
    // February.
    if (t.is_date ? value.SetDate(t.year, t.month, t.day) : value.SetDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second)) {
        Say(std::string(what) + " " + icaltime_as_ical_string(t) + " is not a date-time: left out");
        return NullDateTime();
    }
    return value;
}

COleDateTime Reader::Time(icalproperty_kind kind, const char* what) {
    icalproperty* p = icalcomponent_get_first_property(m_c, kind);
    // Stops here for an event that has a DURATION and no DTEND; ReadTimes covers that case for
    // items from elsewhere.
    if (!p) return NullDateTime();
    icaltimetype t = icaltime_null_time();
    switch (kind) {
    case ICAL_DTSTART_PROPERTY: t = icalcomponent_get_dtstart(m_c); break;
    case ICAL_DTEND_PROPERTY: t = icalcomponent_get_dtend(m_c); break;
    case ICAL_DUE_PROPERTY: t = icalcomponent_get_due(m_c); break;
    default: t = icalproperty_get_datetime_with_component(p, m_c); break;
    }
    if (icaltime_is_null_time(t)) return NullDateTime();
    // Noted before the conversion, as the COleDateTime that comes out no longer tells a bare date
    // from midnight.
    if (kind == ICAL_DTSTART_PROPERTY) m_allDay = t.is_date;
    return Local(t, p, what);
}

// The class is chosen in steps, each able to replace the one before: the component's kind, then
// the kind word on a VEVENT, then the class within the key if it fits the component.
void Reader::ReadClass() {
    const icalcomponent_kind kind = icalcomponent_isa(m_c);
    OrgClass cls = kind == ICAL_VTODO_COMPONENT ? ORG_TASK : kind == ICAL_VJOURNAL_COMPONENT ? ORG_MEMO : ORG_SCHEDULE;
    if (const std::optional<std::string> word = XText(kKind); word && kind == ICAL_VEVENT_COMPONENT) {
        bool known = false;
        for (const auto& f : kClassForms)
            if (f.word && Upper(*word) == f.word) { cls = f.cls; known = true; }
        const std::string upper = Upper(*word);
        // "CLASS-200" gives 200. A number outside 0 to 255 counts as unknown and leaves a schedule
        // entry.
        if (!known && upper.rfind("CLASS-", 0) == 0)
            if (const std::optional<int> n = Number<int>(std::string_view(upper).substr(6)); n && *n >= 0 && *n <= 255) {
                cls = static_cast<OrgClass>(*n);
                known = true;
            }
        if (!known) Say(std::string(kKind) + " " + *word + " is no kind of item: read as a schedule entry");
    }
    if (const std::optional<std::string> key = XText(kKey)) {
        if (const std::optional<std::uint32_t> id = Number<std::uint32_t>(*key)) {
            // The item counts as ours even when its key turns out below to belong to another kind
            // of component; in that case the component decides the class, and the X- codes are
            // still read.
            m_own = true;
            m_item.m_ID = *id;
            // The key has just been stored, and Class() now answers from it, so this is the form
            // that the key claims.
            const ClassForm* form = FormOf(m_item.Class());
            const icalcomponent_kind expected = form ? form->component : ICAL_VEVENT_COMPONENT;
            if (expected != kind) Say("its key " + *key + " belongs to another kind of component: read by the component");
            else cls = m_item.Class();
        } else {
            Say(std::string(kKey) + " " + *key + " is not a key: left out");
        }
    }
    // Comes after the key is stored, so that the class chosen here stands even where the key says
    // another.
    m_item.SetClass(cls);
}

// A text written whole between quotation marks wins over its standard property.
std::optional<CString> Reader::Exact(const char* name) {
    // Gives nothing when the value is not in quotation marks, and the text from the standard
    // property then stays. The size is checked first because a single mark would pass as both the
    // first and the last; two marks alone give an empty text.
    const std::optional<std::string> text = XText(name);
    if (!text || text->size() < 2 || text->front() != '"' || text->back() != '"') return std::nullopt;
    return Text(name, std::string_view(*text).substr(1, text->size() - 2));
}

// A text as the record keeps it; bytes that are not UTF-8 are read as Latin-1, and said.
CString Reader::Text(const char* what, std::string_view bytes) {
    if (!IsUtf8(bytes))
        Say(std::string(what) + " \"" + Headline(ToUtf8(FromUtf8(bytes.substr(0, 61)))) + "\" is not UTF-8: the bytes that are not were read as Latin-1");
    return CString(FromUtf8(bytes));
}

// Needs the class and m_own from ReadClass. The standard properties are read first for each item;
// for our own, the quoted copies then replace those texts that have one.
void Reader::ReadTexts() {
    if (const char* summary = icalcomponent_get_summary(m_c)) m_item.m_strText = Text("SUMMARY", summary);
    if (const char* description = icalcomponent_get_description(m_c)) {
        // A journal entry from elsewhere often keeps its words in DESCRIPTION alone.
        if (!m_own && m_item.Class() == ORG_MEMO && !icalcomponent_get_first_property(m_c, ICAL_SUMMARY_PROPERTY))
            m_item.m_strText = Text("DESCRIPTION", description);
        else
            m_item.m_strText2 = Text("DESCRIPTION", description);
    }
    // The record has one category field, so several CATEGORIES are joined: Work and Home become
    // "Work,Home".
    std::string joined;
    for (icalproperty* p : Properties(m_c, ICAL_CATEGORIES_PROPERTY)) {
        const char* value = icalproperty_get_categories(p);
        if (!value || !*value) continue;
        if (!joined.empty()) joined += ',';
        joined += value;
    }
    m_item.m_strCategory = Text("CATEGORIES", joined);
    const std::vector<icalproperty*> contacts = Properties(m_c, ICAL_CONTACT_PROPERTY);
    if (!contacts.empty()) {
        const char* contact = icalproperty_get_contact(contacts.front());
        m_item.m_strContact = Text("CONTACT", contact ? contact : "");
    }
    if (contacts.size() > 1) Say(std::to_string(contacts.size() - 1) + " more CONTACT left out: an item keeps one");
    // Items from elsewhere stop here; an X- copy in them is not looked at.
    if (!m_own) return;
    if (std::optional<CString> text = Exact(kExactSummary)) m_item.m_strText = *text;
    if (std::optional<CString> text = Exact(kExactDescription)) m_item.m_strText2 = *text;
    if (std::optional<CString> text = Exact(kExactCategories)) m_item.m_strCategory = *text;
    if (std::optional<CString> text = Exact(kExactContact)) m_item.m_strContact = *text;
}

void Reader::ReadTimes() {
    // Read first, as it sets m_allDay and gives the start that the end may be derived from.
    m_item.m_dtStart = Time(ICAL_DTSTART_PROPERTY, "DTSTART");
    const icalcomponent_kind kind = icalcomponent_isa(m_c);
    // Our own item gets the end it was written with. A missing end stays missing and is not filled
    // in from the start as below.
    if (m_own) {
        m_item.m_dtEnd = kind == ICAL_VEVENT_COMPONENT  ? Time(ICAL_DTEND_PROPERTY, "DTEND")
                         : kind == ICAL_VTODO_COMPONENT ? Time(ICAL_DUE_PROPERTY, "DUE")
                                                        : XTime(kEnd);
        return;
    }
    const bool hasEnd = icalcomponent_get_first_property(m_c, ICAL_DTEND_PROPERTY) ||
                        icalcomponent_get_first_property(m_c, ICAL_DURATION_PROPERTY);
    if (kind == ICAL_VEVENT_COMPONENT && hasEnd) {
        // icalcomponent_get_dtend counts a DURATION from the start as well.
        const icaltimetype end = icalcomponent_get_dtend(m_c);
        // With a DURATION there is no DTEND to name the zone, so the zone is taken from DTSTART,
        // from which the duration counts. A bare DTEND of 6 March ends the item on 5 March at
        // 23:59, one minute (1/1440 of a day) before midnight.
        icalproperty* p = icalcomponent_get_first_property(m_c, ICAL_DTEND_PROPERTY);
        m_item.m_dtEnd = icaltime_is_null_time(end) ? NullDateTime()
                                                     : Local(end, p ? p : icalcomponent_get_first_property(m_c, ICAL_DTSTART_PROPERTY), "DTEND");
        // An all-day end is the day after the last one; the handset ends such an item at 23:59.
        if (end.is_date && Valid(m_item.m_dtEnd)) m_item.m_dtEnd = COleDateTime(m_item.m_dtEnd.Days() - 1.0 / 1440.0);
    } else if (kind == ICAL_VTODO_COMPONENT && icalcomponent_get_first_property(m_c, ICAL_DUE_PROPERTY)) {
        m_item.m_dtEnd = Time(ICAL_DUE_PROPERTY, "DUE");
    } else {
        // The handset's own readers give an item without an end its start as the end.
        m_item.m_dtEnd = m_item.m_dtStart;
        // An event that is just the date 5 March lasts until 5 March 23:59, one day less a minute
        // after its start.
        if (kind == ICAL_VEVENT_COMPONENT && m_allDay && Valid(m_item.m_dtStart)) m_item.m_dtEnd = COleDateTime(m_item.m_dtStart.Days() + 1.0 - 1.0 / 1440.0);
    }
    if (Valid(m_item.m_dtEnd)) {
        // Rounded to whole seconds, as every date-time the handset gives.
        COleDateTime whole;
        // Taking off 1/1440 of a day leaves a fraction that is no exact second; setting the time
        // again from its fields removes it.
        whole.SetDateTime(m_item.m_dtEnd.GetYear(), m_item.m_dtEnd.GetMonth(), m_item.m_dtEnd.GetDay(),
                          m_item.m_dtEnd.GetHour(), m_item.m_dtEnd.GetMinute(), m_item.m_dtEnd.GetSecond());
        m_item.m_dtEnd = whole;
    }
}

// The counterpart of what Entry leaves out: 0 for the codes that go through AddNumber, -1 for the
// repeat code, and a null date-time for a time. A default changed here must be changed there too.
void Reader::ReadOwnCodes() {
    m_item.m_nAlarm = XNumber<int>(kAlarm, 0);
    m_item.m_dtAlarm = XTime(kAlarmTime);
    m_item.m_nRepeat = XNumber<int>(kRepeat, -1);
    m_item.m_dtRepeatEnd = XTime(kRepeatEnd);
    m_item.m_dwTag = XNumber<std::uint32_t>(kTag, 0);
    m_item.m_nMelody = XNumber<int>(kMelody, 0);
    m_item.m_nTaskParam = XNumber<int>(kTaskParam, 0);
    m_item.m_nTaskParam2 = XNumber<int>(kTaskParam2, 0);
}

// Our codes say more than RRULE and VALARM can, but only while those are as we wrote them:
// where another program has changed one since (a calendar's edit of a file of ours), the
// standard property is the item's, read as any other program's.
void Reader::ReadEditedRules() {
    const Component ours = Entry(m_item, "", icaltime_null_time());
    const auto value = [](icalcomponent* c, icalcomponent_kind inner, icalproperty_kind kind) -> std::optional<std::string> {
        if (inner != ICAL_NO_COMPONENT) c = icalcomponent_get_first_component(c, inner);
        icalproperty* p = c ? icalcomponent_get_first_property(c, kind) : nullptr;
        if (!p) return std::nullopt;
        const char* text = icalproperty_get_value_as_string(p);
        return std::string(text ? text : "");
    };
    if (value(ours.get(), ICAL_NO_COMPONENT, ICAL_RRULE_PROPERTY) != value(m_c, ICAL_NO_COMPONENT, ICAL_RRULE_PROPERTY)) {
        m_item.m_nRepeat = -1;
        m_item.m_dtRepeatEnd = NullDateTime();
        ReadRepeat();
    }
    if (icalcomponent_isa(m_c) != ICAL_VJOURNAL_COMPONENT &&
        value(ours.get(), ICAL_VALARM_COMPONENT, ICAL_TRIGGER_PROPERTY) != value(m_c, ICAL_VALARM_COMPONENT, ICAL_TRIGGER_PROPERTY)) {
        m_item.m_nAlarm = 0;
        m_item.m_dtAlarm = NullDateTime();
        ReadAlarm();
    }
}

// Whether a kind's handset commands carry a code: the codings of its family are the data.
bool Carries(OrgClass cls, int pc) {
    // A code counts as carried when a pair of the coding has it as its pc.
    const auto in = [pc](const org::AlarmCoding& coding) {
        return std::any_of(coding.pairs.begin(), coding.pairs.end(), [pc](const org::CodePair& p) { return p.pc == pc; });
    };
    // Where a kind has two codings, a code found in either is enough. Alarm and memo items have no
    // lead codes at all.
    switch (cls) {
    case ORG_TASK: return in(org::kTaskAlarm);
    case ORG_COUNTDOWN: return in(org::kLongRecordAlarm) || in(org::kStandardCountdownAlarm);
    case ORG_SCHEDULE:
    case ORG_ANNIVERSARY: return in(org::kLongRecordAlarm) || in(org::kStandardScheduleAlarm);
    case ORG_ALARM:
    case ORG_MEMO: return false;
    }
    // Reached for a class number outside the named ones, as CLASS-n can give.
    return false;
}

// The first VALARM becomes the item's alarm: a lead the kind's codes know, or an alarm at
// a time of its own where the handset keeps one.
void Reader::ReadAlarm() {
    const std::vector<icalcomponent*> alarms = Components(m_c, ICAL_VALARM_COMPONENT);
    if (alarms.size() > 1) Say(std::to_string(alarms.size() - 1) + " more VALARM left out: an item keeps one alarm");
    for (icalcomponent* a : alarms) {
        if (a != alarms.front()) break;
        icalproperty* p = icalcomponent_get_first_property(a, ICAL_TRIGGER_PROPERTY);
        if (!p) {
            Say("an alarm without a TRIGGER left out");
            continue;
        }
        const icaltriggertype trigger = icalproperty_get_trigger(p);
        const OrgClass cls = m_item.Class();
        const bool keepsTime = cls == ORG_SCHEDULE || cls == ORG_ANNIVERSARY || cls == ORG_COUNTDOWN;
        if (!icaltime_is_null_time(trigger.time)) {
            m_item.m_dtAlarm = Local(trigger.time, p, "TRIGGER");
            m_item.m_nAlarm = org::kAlarmAtItsTime;
            if (!keepsTime) Say(std::string("an alarm at ") + icaltime_as_ical_string(trigger.time) + " has no time of its own on the handset: kept as alarm code " + std::to_string(org::kAlarmAtItsTime));
            continue;
        }
        const char* related = icalproperty_get_parameter_as_string(p, "RELATED");
        const bool fromEnd = related && Upper(related) == "END";
        const COleDateTime& base = fromEnd || !Valid(m_item.m_dtStart) ? m_item.m_dtEnd : m_item.m_dtStart;
        const int seconds = icaldurationtype_as_int(trigger.duration);
        if (Valid(base)) {
            const COleDateTime at(base.Days() + seconds / 86400.0);
            m_item.m_dtAlarm.SetDateTime(at.GetYear(), at.GetMonth(), at.GetDay(), at.GetHour(), at.GetMinute(), at.GetSecond());
        }
        if (!fromEnd && OwnAlarmAgrees(seconds)) continue;
        if (!fromEnd)
            for (const auto& lead : org::kPcAlarms)
                if (lead.minutesBefore > 0 && seconds == -lead.minutesBefore * 60 && Carries(cls, lead.pc)) {
                    m_item.m_nAlarm = lead.pc;
                    break;
                }
        if (m_item.m_nAlarm != 0) continue;
        m_item.m_nAlarm = org::kAlarmAtItsTime;
        if (!keepsTime || fromEnd || seconds != 0)
            Say("an alarm " + std::string(icaldurationtype_as_ical_string(trigger.duration)) + (fromEnd ? " from the end" : " from the start") +
                " is none of the handset's lead times: kept as alarm code " + std::to_string(org::kAlarmAtItsTime) +
                (keepsTime && Valid(base) ? " at its own time" : ""));
    }
}

// Whether our own code of an alarm at the item's own time stands beside the trigger our
// export writes for it (another program kept both): the item's alarm is then that code, as
// it was, and nothing of it is lost.
bool Reader::OwnAlarmAgrees(int seconds) {
    const std::optional<std::string> text = XText(kAlarm);
    if (!text || Number<int>(*text) != org::kAlarmAtItsTime) return false;
    COrgItem own;
    own.m_dtStart = m_item.m_dtStart;
    own.m_nAlarm = org::kAlarmAtItsTime;
    own.m_dtAlarm = X(kAlarmTime) ? XTime(kAlarmTime) : m_item.m_dtAlarm;
    if (AlarmOffset(own) != seconds) return false;
    m_item.m_nAlarm = own.m_nAlarm;
    m_item.m_dtAlarm = own.m_dtAlarm;
    return true;
}

// Lists at most the given number of occurrences, which is what ends the walk for a rule without an
// end. The list is empty when libical makes no iterator for the rule.
std::vector<icaltimetype> Occurrences(const icalrecurrencetype& rule, icaltimetype start, int most) {
    std::vector<icaltimetype> out;
    RecurIterator it(icalrecur_iterator_new(rule, start));
    if (!it) return out;
    for (icaltimetype t = icalrecur_iterator_next(it.get()); !icaltime_is_null_time(t) && static_cast<int>(out.size()) < most;
         t = icalrecur_iterator_next(it.get()))
        out.push_back(t);
    return out;
}

// The sizes are compared first, as std::equal reads the second list for as long as the first one
// lasts.
bool SameOccurrences(const std::vector<icaltimetype>& a, const std::vector<icaltimetype>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const icaltimetype& x, const icaltimetype& y) { return icaltime_compare(x, y) == 0; });
}

// A repetition from elsewhere: the repeat code whose rule gives the same days, and the last
// day from UNTIL or COUNT.
void Reader::ReadRepeat() {
    const std::vector<icalproperty*> rules = Properties(m_c, ICAL_RRULE_PROPERTY);
    if (rules.size() > 1) Say(std::to_string(rules.size() - 1) + " more RRULE left out: an item keeps one repetition");
    for (icalproperty* p : rules) {
        if (p != rules.front()) break;
        icalrecurrencetype rule = icalproperty_get_rrule(p);
        const std::string text = icalproperty_get_value_as_string(p) ? icalproperty_get_value_as_string(p) : "";
        icaltimetype start = icalcomponent_get_dtstart(m_c);
        // A rule has no days of its own without a start to count from.
        if (icaltime_is_null_time(start)) {
            Say("RRULE:" + text + " without DTSTART left out");
            continue;
        }
        // The days of the rule are counted in the time the rule was written for.
        const icaltimezone* zone = start.zone;
        // Dropped for the count and kept in zone, which is put back on the last occurrence so that
        // Local can turn it into local time.
        start.zone = nullptr;
        const std::vector<icaltimetype> theirs = Occurrences(rule, start, kRuleProbe);
        const RepeatRule* match = nullptr;
        // Rules are compared by the days they give, not by their text. A weekly rule with BYDAY=TU
        // and a start on a Tuesday gives the same days as a plain weekly one; with BYDAY=TU,TH the
        // second day already differs. The first row that agrees is taken.
        for (const auto& r : kRepeatRules) {
            icalrecurrencetype ours;
            icalrecurrencetype_clear(&ours);
            ours.freq = icalrecur_string_to_freq(r.freq);
            ours.interval = static_cast<short>(r.interval);
            // The end is copied from their rule, so both lists stop alike and the comparison turns
            // on the pattern of days.
            ours.until = rule.until;
            ours.count = rule.count;
            if (SameOccurrences(Occurrences(ours, start, kRuleProbe), theirs)) {
                match = &r;
                break;
            }
        }
        if (!match) {
            Say("RRULE:" + text + " is no repetition the handset knows: left out");
            continue;
        }
        m_item.m_nRepeat = match->pc;
        if (!icaltime_is_null_time(rule.until)) {
            // A bare date stays that date; an UNTIL in UTC is turned into local time.
            m_item.m_dtRepeatEnd = Local(rule.until, nullptr, "UNTIL");
        } else if (rule.count > kLastOccurrenceWalk) {
            Say("RRULE:" + text + " counts more repetitions than are looked through: its end left open");
        } else if (rule.count > 0) {
            // The handset keeps a last day, not a number: a daily rule from 1 March with COUNT=10
            // gives 10 March. The full walk is needed because the probe above stops at 60.
            const std::vector<icaltimetype> all = Occurrences(rule, start, kLastOccurrenceWalk);
            if (!all.empty()) {
                icaltimetype last = all.back();
                last.zone = zone;
                m_item.m_dtRepeatEnd = Local(last, nullptr, "the last repetition");
            }
        }
    }
}

// A COMPLETED time, a status of COMPLETED or 100 percent each make the task done. Read calls this
// for items from elsewhere; our own carry the exact m_nTaskParam.
void Reader::ReadStatus() {
    if (m_item.Class() != ORG_TASK) return;
    const icalproperty_status status = icalcomponent_get_status(m_c);
    icalproperty* percent = icalcomponent_get_first_property(m_c, ICAL_PERCENTCOMPLETE_PROPERTY);
    if (status == ICAL_STATUS_COMPLETED || icalcomponent_get_first_property(m_c, ICAL_COMPLETED_PROPERTY) ||
        (percent && icalproperty_get_percentcomplete(percent) >= 100))
        m_item.m_nTaskParam = kTaskDone;
}

// An item keeps one UID, as other programs read it: one line of text, not too long.
void Reader::ReadUid() {
    const std::vector<icalproperty*> uids = Properties(m_c, ICAL_UID_PROPERTY);
    if (uids.empty()) return;
    if (uids.size() > 1) Say(std::to_string(uids.size() - 1) + " more UID left out: an item keeps one");
    const char* value = icalproperty_get_uid(uids.front());
    const std::string_view uid = value ? value : "";
    if (zdz::KeepsUid(uid)) {
        m_uid = uid;
        return;
    }
    Say(zdz::UidNotKept(uid, "item"));
}

// What of its alarms the item cannot keep: a component inside an alarm, and of the alarm it
// keeps what the handset has no room for (it rings once, on the handset, with the item's text).
void Reader::SayAlarmsLeftOut() {
    const std::vector<icalcomponent*> alarms = Components(m_c, ICAL_VALARM_COMPONENT);
    for (icalcomponent* alarm : alarms)
        for (icalcomponent* inner : Components(alarm, ICAL_ANY_COMPONENT))
            Say(KindName(icalcomponent_isa(inner)) + " inside a VALARM left out");
    if (m_own || alarms.empty() || icalcomponent_isa(m_c) == ICAL_VJOURNAL_COMPONENT) return;
    std::string left;
    for (icalproperty* p : Properties(alarms.front(), ICAL_ANY_PROPERTY)) {
        switch (icalproperty_isa(p)) {
        case ICAL_ACTION_PROPERTY: {
            const icalproperty_action action = icalproperty_get_action(p);
            if (action == ICAL_ACTION_DISPLAY || action == ICAL_ACTION_AUDIO) continue;
            break;
        }
        case ICAL_TRIGGER_PROPERTY:
        case ICAL_DESCRIPTION_PROPERTY:
        case ICAL_SUMMARY_PROPERTY:
        case ICAL_UID_PROPERTY:
        case ICAL_X_PROPERTY:
        case ICAL_XLICERROR_PROPERTY: continue;
        default: break;
        }
        const char* name = icalproperty_get_property_name(p);
        const std::string text = icalproperty_isa(p) == ICAL_ACTION_PROPERTY ? std::string("ACTION:") + icalproperty_get_value_as_string(p)
                                                                               : std::string(name ? name : "?");
        if (left.find(text) == std::string::npos) left += (left.empty() ? "" : ", ") + text;
    }
    if (!left.empty()) Say(left + " of the alarm left out: the handset's alarm rings once and shows the item");
}

// What the record has no room for, in one line, each name once; libical's own complaints one
// line each.
void Reader::SayLeftOut() {
    std::vector<std::string> left;
    const auto leave = [&left](std::string name) {
        if (std::find(left.begin(), left.end(), name) == left.end()) left.push_back(std::move(name));
    };
    for (icalproperty* p : Properties(m_c, ICAL_ANY_PROPERTY)) {
        const icalproperty_kind kind = icalproperty_isa(p);
        if (kind == ICAL_XLICERROR_PROPERTY) {
            Say(std::string("a line left out: ") + (icalproperty_get_xlicerror(p) ? icalproperty_get_xlicerror(p) : ""));
            continue;
        }
        switch (kind) {
        case ICAL_SUMMARY_PROPERTY:
        case ICAL_DESCRIPTION_PROPERTY:
        case ICAL_CATEGORIES_PROPERTY:
        case ICAL_CONTACT_PROPERTY:
        case ICAL_DTSTART_PROPERTY:
        case ICAL_RRULE_PROPERTY: continue;
        case ICAL_DTEND_PROPERTY:
        case ICAL_DURATION_PROPERTY:
            if (icalcomponent_isa(m_c) == ICAL_VEVENT_COMPONENT) continue;
            break;
        case ICAL_DUE_PROPERTY:
        case ICAL_STATUS_PROPERTY:
        case ICAL_COMPLETED_PROPERTY:
        case ICAL_PERCENTCOMPLETE_PROPERTY:
            if (icalcomponent_isa(m_c) == ICAL_VTODO_COMPONENT) continue;
            break;
        case ICAL_X_PROPERTY:
            if (const char* n = icalproperty_get_x_name(p); n && Upper(n).rfind("X-ZEDUDUZA-", 0) == 0) continue;
            break;
        default: break;
        }
        if (std::find(std::begin(kNothingToKeep), std::end(kNothingToKeep), kind) != std::end(kNothingToKeep)) continue;
        // A VEVENT's STATUS says whether it takes place, not what it holds.
        if (kind == ICAL_STATUS_PROPERTY && icalcomponent_get_status(m_c) != ICAL_STATUS_CANCELLED) continue;
        const char* name = icalproperty_get_property_name(p);
        leave(name ? name : "?");
    }
    for (icalcomponent* s : Components(m_c, ICAL_ANY_COMPONENT)) {
        if (icalcomponent_isa(s) == ICAL_VALARM_COMPONENT && icalcomponent_isa(m_c) != ICAL_VJOURNAL_COMPONENT) {
            for (icalproperty* p : Properties(s, ICAL_XLICERROR_PROPERTY))
                Say(std::string("a line of an alarm left out: ") + (icalproperty_get_xlicerror(p) ? icalproperty_get_xlicerror(p) : ""));
            continue;
        }
        leave(KindName(icalcomponent_isa(s)));
    }
    if (left.empty()) return;
    std::string names;
    for (const std::string& name : left) names += (names.empty() ? "" : ", ") + name;
    Say(names + " left out: the record has no room for them");
}

COrgItem Reader::Read() {
    ReadUid();
    ReadClass();
    ReadTexts();
    ReadTimes();
    if (m_own) {
        ReadOwnCodes();
        ReadEditedRules();
    } else {
        ReadRepeat();
        // A journal entry has no alarm: its VALARM is left out, and said.
        if (icalcomponent_isa(m_c) != ICAL_VJOURNAL_COMPONENT) ReadAlarm();
        ReadStatus();
    }
    SayAlarmsLeftOut();
    SayLeftOut();
    return std::move(m_item);
}

// The line (from 1) of the first BEGIN that opens a component more than kMostNesting deep,
// or 0. libical builds and frees its tree by recursion, one level per component: a text
// nested some hundred thousand deep would overflow the stack, so it never reaches libical.
// The lines are those LineFeed gives (to the first NUL; LF ends, or CR where there is no LF),
// each unfolded far enough to see its name.
int NestingTooDeepAt(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    const char end = text.find('\n') != std::string_view::npos ? '\n' : '\r';
    int depth = 0, line = 0, start = 0;
    std::string head;  // the first letters of the logical line being read
    const auto close = [&] {
        const std::string name = Upper(head);
        if (name.starts_with("BEGIN:")) ++depth;
        else if (name.starts_with("END:") && depth > 0) --depth;
        head.clear();
        return depth > kMostNesting;
    };
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t next = text.find(end, pos);
        if (next == std::string_view::npos) next = text.size();
        std::string_view physical = text.substr(pos, next - pos);
        if (!physical.empty() && physical.back() == '\r') physical.remove_suffix(1);
        ++line;
        const bool continues = !physical.empty() && IsBlank(physical.front()) && line > 1;
        if (continues) physical.remove_prefix(1);
        else if (close()) return start;
        if (!continues) start = line;
        if (head.size() < 6) head += physical.substr(0, 6 - head.size());
        pos = next + 1;
    }
    return close() ? start : 0;
}

bool IsItem(icalcomponent_kind kind) {
    return kind == ICAL_VEVENT_COMPONENT || kind == ICAL_VTODO_COMPONENT || kind == ICAL_VJOURNAL_COMPONENT;
}

// How many VALARMs a component holds at any depth (a text read holds no more than
// kMostNesting levels, and the walk goes no deeper).
int AlarmsWithin(icalcomponent* c, int depth = 1) {
    int alarms = 0;
    for (icalcomponent* s : Components(c, ICAL_ANY_COMPONENT))
        alarms += (icalcomponent_isa(s) == ICAL_VALARM_COMPONENT ? 1 : 0) + (depth < kMostNesting ? AlarmsWithin(s, depth + 1) : 0);
    return alarms;
}

bool HoldsNul(icalcomponent* c) {
    for (icalproperty* p : Properties(c, ICAL_X_PROPERTY))
        if (const char* name = icalproperty_get_x_name(p); name && Upper(name) == kNul) return true;
    return false;
}

// Why a component is not read at all, at any depth of it ("" when it is read).
std::string Refusal(icalcomponent* c) {
    if (HoldsNul(c)) return "a NUL byte in a line";
    for (const icalproperty_kind kind : {ICAL_TZOFFSETFROM_PROPERTY, ICAL_TZOFFSETTO_PROPERTY})
        for (icalproperty* p : Properties(c, kind)) {
            const int offset = kind == ICAL_TZOFFSETFROM_PROPERTY ? icalproperty_get_tzoffsetfrom(p) : icalproperty_get_tzoffsetto(p);
            if (offset > -kOffsetLimit && offset < kOffsetLimit) continue;
            return std::string(icalproperty_kind_to_string(kind)) + " is a day or more off UTC";
        }
    for (icalcomponent* s : Components(c, ICAL_ANY_COMPONENT))
        if (std::string why = Refusal(s); !why.empty()) return why;
    return "";
}

// A time zone that cannot be applied is taken out before any time is read: a time that names
// it is then one in an unknown zone.
void RefuseZones(icalcomponent* calendar, std::vector<std::string>& problems) {
    for (icalcomponent* zone : Components(calendar, ICAL_VTIMEZONE_COMPONENT)) {
        const std::string why = Refusal(zone);
        if (why.empty()) continue;
        const icalproperty* tzid = icalcomponent_get_first_property(zone, ICAL_TZID_PROPERTY);
        const char* name = tzid ? icalproperty_get_tzid(tzid) : nullptr;
        problems.push_back(std::string("VTIMEZONE ") + (name ? name : "without a TZID") + ": " + why + ": left out");
        icalcomponent_remove_component(calendar, zone);
        icalcomponent_free(zone);
    }
}

void ReadCalendar(icalcomponent* calendar, int& number, std::vector<COrgItem>& items, std::vector<std::string>* uids,
                  std::vector<std::string>& problems) {
    for (icalproperty* p : Properties(calendar, ICAL_XLICERROR_PROPERTY))
        problems.push_back(std::string("calendar: a line left out: ") + (icalproperty_get_xlicerror(p) ? icalproperty_get_xlicerror(p) : ""));
    if (HoldsNul(calendar)) problems.push_back("calendar: a line with a NUL byte left out");
    RefuseZones(calendar, problems);
    for (icalcomponent* c : Components(calendar, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(c);
        if (kind == ICAL_VTIMEZONE_COMPONENT) {
            // Read through the times that name it; an alarm in it belongs to no item.
            if (const int alarms = AlarmsWithin(c))
                problems.push_back("calendar: " + std::to_string(alarms) + " VALARM inside VTIMEZONE left out: an alarm belongs to an item");
            continue;
        }
        ++number;
        const std::string name = KindName(kind);
        if (const std::string why = Refusal(c); !why.empty()) {
            problems.push_back(name + " " + std::to_string(number) + ": " + why + ": left out");
        } else if (IsItem(kind)) {
            Reader reader(c, number, problems);
            items.push_back(reader.Read());
            if (uids) uids->push_back(reader.Uid());
        } else {
            problems.push_back(name + " " + std::to_string(number) + ": not an organiser item, left out");
        }
    }
}

}  // namespace

// The stamp is in seconds since 1970 UTC and becomes the DTSTAMP of each entry. The list of UIDs
// may be shorter than the items: those without one get a UID made from their key.
std::string Write(const std::vector<COrgItem>& items, const std::vector<std::string>& uids, std::int64_t stamp) {
    const Component calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid(kProdId));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    const icaltimetype made = icaltime_from_timet_with_zone(static_cast<std::time_t>(stamp), 0, icaltimezone_get_utc_timezone());
    // A named string rather than a temporary, so that choosing between it and uids[i] copies
    // nothing.
    static const std::string none;
    for (size_t i = 0; i < items.size(); ++i)
        icalcomponent_add_component(calendar.get(), Entry(items[i], i < uids.size() ? uids[i] : none, made).release());
    // The _r form returns a string the caller owns. When libical gives none, the result is an
    // empty text.
    const std::unique_ptr<char, CFree> text(icalcomponent_as_ical_string_r(calendar.get()));
    return text ? std::string(text.get()) : std::string();
}

std::vector<COrgItem> Read(std::string_view text, std::vector<std::string>& problems, std::vector<std::string>* uids) {
    std::vector<COrgItem> items;
    if (uids) uids->clear();
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return items;
    if (const int line = NestingTooDeepAt(text))
        throw std::invalid_argument("line " + std::to_string(line) + ": a component nested more than " + std::to_string(kMostNesting) +
                                    " deep; a calendar that deep is not read");
    LineFeed feed(text);
    const std::unique_ptr<icalparser, ParserFree> parser(icalparser_new());
    icalparser_set_gen_data(parser.get(), &feed);
    const Component root(icalparser_parse(parser.get(), &LineFeed::Next));
    if (!root) {
        problems.push_back("no iCalendar component in the text");
        return items;
    }
    int number = 0;
    const icalcomponent_kind kind = icalcomponent_isa(root.get());
    if (kind == ICAL_XROOT_COMPONENT) {
        for (icalcomponent* c : Components(root.get(), ICAL_ANY_COMPONENT)) {
            if (icalcomponent_isa(c) == ICAL_VCALENDAR_COMPONENT) ReadCalendar(c, number, items, uids, problems);
            else problems.push_back(KindName(icalcomponent_isa(c)) + " outside a VCALENDAR left out");
        }
    } else if (kind == ICAL_VCALENDAR_COMPONENT) {
        ReadCalendar(root.get(), number, items, uids, problems);
    } else {
        problems.push_back(KindName(kind) + " outside a VCALENDAR left out");
    }
    return items;
}

}  // namespace zdz::ical

// C linkage keeps the name plain and the default visibility exports it, so the function can be
// looked up by name in a shared library. The table is static, so the caller must not free it, and
// its order must follow the fields of Module.
extern "C" __attribute__((visibility("default"))) const zdz::ical::Module* zdz_ical_module() {
    static constexpr zdz::ical::Module kModule{&zdz::ical::Write, &zdz::ical::Read};
    return &kModule;
}
