// Organiser items as iCalendar text: round trips of every kind and both handset families,
// hand-written calendars from other programs, what we write read through its standard
// properties alone, by our reader and by two independent parsers, and lines of any length.

#include "organiser/ICal.h"
#include "organiser/OrgCodes.h"
#include "support/OwnProperties.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The time parts default to midnight, the form in which the tables below give a plain date.
COleDateTime T(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return COleDateTime(y, mo, d, h, mi, s); }

// When the files are made: 2007-03-06 10:15:00 UTC.
constexpr std::int64_t kStamp = 1173176100;

// The value under the status is a proper day on purpose: code that looked at the number and not at
// the status would write a date, and the tests would find it in the text.
COleDateTime Invalid() {
    COleDateTime value(1.0);
    value.SetStatus(COleDateTime::invalid);
    return value;
}

// Null and invalid get words of their own, so a comparison of descriptions tells a date that was
// never there from one that is broken, and neither can look like a formatted date.
std::string Text(const COleDateTime& value) {
    switch (value.GetStatus()) {
    case COleDateTime::valid: return ToUtf8(value.Format(L"%Y-%m-%d %H:%M:%S").str());
    case COleDateTime::invalid: return "invalid";
    case COleDateTime::null: return "null";
    }
    return "?";
}

// Every member, so a failed comparison shows which one differs.
std::string Describe(const COrgItem& item) {
    // Eight hex digits and the terminating zero fit with room to spare for a 32-bit key.
    char key[16];
    std::snprintf(key, sizeof key, "%08X", static_cast<unsigned>(item.m_ID));
    return std::string("key ") + key + ", category [" + ToUtf8(item.m_strCategory.str()) + "], text [" +
           ToUtf8(item.m_strText.str()) + "], text2 [" + ToUtf8(item.m_strText2.str()) + "], contact [" +
           ToUtf8(item.m_strContact.str()) + "], start " + Text(item.m_dtStart) + ", end " + Text(item.m_dtEnd) +
           ", alarm time " + Text(item.m_dtAlarm) + ", alarm " + std::to_string(item.m_nAlarm) + ", tag " +
           std::to_string(item.m_dwTag) + ", melody " + std::to_string(item.m_nMelody) + ", repeat " +
           std::to_string(item.m_nRepeat) + " until " + Text(item.m_dtRepeatEnd) + ", task " +
           std::to_string(item.m_nTaskParam) + "/" + std::to_string(item.m_nTaskParam2);
}

// The size check is an ASSERT so the loop cannot run past the shorter list. It leaves only this
// helper, though: the calling test goes on with its own checks afterwards.
void ExpectSame(const std::vector<COrgItem>& got, const std::vector<COrgItem>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // Comparing the descriptions first gives a readable failure. The times are compared again
        // as values below, because two day counts that differ by a fraction of a second print the
        // same text.
        EXPECT_EQ(Describe(got[i]), Describe(want[i])) << "item " << i + 1;
        // the day counts themselves, beyond their text
        EXPECT_TRUE(got[i].m_dtStart == want[i].m_dtStart && got[i].m_dtEnd == want[i].m_dtEnd &&
                    got[i].m_dtAlarm == want[i].m_dtAlarm && got[i].m_dtRepeatEnd == want[i].m_dtRepeatEnd)
            << "item " << i + 1;
    }
}

// Slot and class go into the key, and what is not set here keeps the constructor's default. A test
// that builds an expected item this way therefore also checks that the reader left the other
// members at their defaults.
COrgItem Item(int slot, OrgClass cls, const wchar_t* text, COleDateTime start, COleDateTime end) {
    COrgItem item;
    item.m_ID = COrgItem::MakeKey(slot, cls);
    item.m_strText = text;
    item.m_dtStart = start;
    item.m_dtEnd = end;
    return item;
}

// Items of every kind as the two handset families fill them, and as the tables hand them on.
std::vector<COrgItem> Items() {
    // The order matters beyond this function. Uids() numbers the items by position, and a test
    // below expects problems named "VEVENT 1", "VEVENT 5", "VEVENT 11" and "VTODO 12", where the
    // number is the place in this list. Add new items at the end, or adjust those names.
    std::vector<COrgItem> items;
    // standard schedule: category and contact, an alarm at its own time
    COrgItem s = Item(4, ORG_SCHEDULE, L"Meet Zoë; bring \"plans\", a\\b", T(2007, 3, 5, 8), T(2007, 3, 5, 9));
    s.m_strCategory = L"Business";
    s.m_strContact = L"Contact:77";
    s.m_strText2 = L"second line\nthird, with; marks";
    s.m_dtAlarm = T(2007, 3, 5, 7, 45);
    // Code 11 is an alarm at a time of its own. With the start at 8:00 and the alarm at 7:45 it
    // has to be written as TRIGGER:-PT15M.
    s.m_nAlarm = 11;
    // All 32 bits set: a tag that went through a narrower or signed number on its way would come
    // back different.
    s.m_dwTag = 0xFFFFFFFFu;
    s.m_nMelody = 3;
    items.push_back(s);
    // standard schedule with a lead-time alarm, its alarm time the start as the table gives it
    COrgItem lead = Item(5, ORG_SCHEDULE, L"Zahnarzt", T(2007, 3, 6, 14, 30), T(2007, 3, 6, 15));
    lead.m_strCategory = L"Personal";
    lead.m_strContact = L"Contact:";
    // The alarm time equals the start, yet code 5 means 30 minutes before, so the code decides and
    // not the time: the alarm belongs at 14:00 and is written as TRIGGER:-PT30M.
    lead.m_dtAlarm = lead.m_dtStart;
    lead.m_nAlarm = 5;
    items.push_back(lead);
    COrgItem wordless = Item(9, ORG_SCHEDULE, L"", T(2007, 3, 6, 16), T(2007, 3, 6, 17));
    wordless.m_nAlarm = 3;  // a display alarm still has words to show
    items.push_back(wordless);
    // long-record schedule: repetition and its end, an alarm code of that family
    COrgItem lr = Item(0, ORG_SCHEDULE, L"Mittagessen mit Zoë", T(2007, 3, 5, 12, 30), T(2007, 3, 5, 13, 30));
    lr.m_dtAlarm = T(2007, 3, 5, 12);
    lr.m_nAlarm = 9;
    // Code 1 is daily. The end is stored as a bare date, midnight of 31 December, and the written
    // rule has to reach the end of that day, UNTIL=20071231T235959, or the last day's occurrence
    // at 12:30 would fall out.
    lr.m_nRepeat = 1;
    lr.m_dtRepeatEnd = T(2007, 12, 31);
    items.push_back(lr);
    // long-record anniversaries: yearly and the other repeat code, one with no code at all
    COrgItem a = Item(2, ORG_ANNIVERSARY, L"Hochzeitstag Åsa & Jürgen", T(2007, 6, 12), T(2007, 6, 12, 23, 59));
    a.m_dtAlarm = T(2007, 6, 11, 18);
    a.m_nAlarm = 8;
    // Code 5 is yearly and code 4, on the next item, monthly. The third anniversary has no code
    // and is still written with a yearly rule, while the round trip must bring it back without
    // one.
    a.m_nRepeat = 5;
    a.m_dtRepeatEnd = T(2030, 12, 31);
    items.push_back(a);
    COrgItem a2 = Item(3, ORG_ANNIVERSARY, L"Geburtstag Søren", T(2007, 9, 20), T(2007, 9, 20, 23, 59));
    a2.m_nRepeat = 4;
    items.push_back(a2);
    COrgItem a3 = Item(6, ORG_ANNIVERSARY, L"Namenstag", T(2007, 7, 1), NullDateTime());
    items.push_back(a3);
    // long-record schedule: every week, and every two weeks
    COrgItem weekly = Item(10, ORG_SCHEDULE, L"Chor", T(2007, 3, 6, 19), T(2007, 3, 6, 21));
    weekly.m_nRepeat = 2;
    weekly.m_dtRepeatEnd = T(2007, 6, 26);
    items.push_back(weekly);
    COrgItem fortnightly = Item(11, ORG_SCHEDULE, L"Müll", T(2007, 3, 5, 7), T(2007, 3, 5, 7, 15));
    // Code 3 is every two weeks, written as a weekly rule with INTERVAL=2. The end date is itself
    // a day of the repetition, so a rule that stopped at its midnight would lose the occurrence at
    // 7:00 on 2 April.
    fortnightly.m_nRepeat = 3;
    fortnightly.m_dtRepeatEnd = T(2007, 4, 2);
    items.push_back(fortnightly);
    // countdowns: standard (alarm on, end as start) and long-record (own end and alarm code)
    COrgItem c = Item(0, ORG_COUNTDOWN, L"Weihnachten in Åre", T(2007, 12, 24), T(2007, 12, 24));
    c.m_nAlarm = 1;
    items.push_back(c);
    COrgItem c2 = Item(1, ORG_COUNTDOWN, L"Urlaub", T(2007, 12, 24), T(2007, 12, 26));
    // The alarm rings fifteen hours before the start, which is none of the lead times. Without our
    // own properties this code 10 can come back only as 11, an alarm at its own time.
    c2.m_nAlarm = 10;
    c2.m_dtAlarm = T(2007, 12, 23, 9);
    items.push_back(c2);
    // to-do: done and pending, both values, a due date apart from the date
    COrgItem t = Item(0, ORG_TASK, L"Steuererklärung abgeben", T(2007, 3, 1), T(2007, 3, 31));
    // The first value is the state that STATUS shows to others, 1 for completed. The second has no
    // standard counterpart in the written file and relies on our own properties to return.
    t.m_nTaskParam = 1;
    t.m_nTaskParam2 = 7;
    // The code says an alarm at its own time, but no time is set. The test of the standard
    // properties expects a problem for this item.
    t.m_nAlarm = 11;
    items.push_back(t);
    COrgItem t2 = Item(2, ORG_TASK, L"Reifen wechseln", T(2007, 3, 15), T(2007, 3, 15));
    items.push_back(t2);
    // memos: a comma, a line break, an empty text
    items.push_back(Item(0, ORG_MEMO, L"Einkauf: Brot, Käse, Äpfel\nund Milch", T(2007, 3, 1, 9, 30), T(2007, 3, 1, 9, 30)));
    COrgItem empty = Item(9, ORG_MEMO, L"", T(2007, 3, 2, 18), T(2007, 3, 2, 19));
    empty.m_nAlarm = 2;  // a journal entry has no alarm: the code still comes back
    items.push_back(empty);
    // an alarm item, a class of no kind, a kind byte, null dates and a category with a comma
    COrgItem al = Item(1, ORG_ALARM, L"Wecker", T(2007, 3, 5, 6), NullDateTime());
    al.m_nAlarm = 1;
    items.push_back(al);
    COrgItem odd = Item(7, static_cast<OrgClass>(9), L"class nine", NullDateTime(), NullDateTime());
    odd.SetKind(1);
    // The comma belongs to one category name. Unescaped it would part two categories in the file,
    // and the blank after it would be at risk as well.
    odd.m_strCategory = L"Work, travel";
    // Zero is not one of the repeat codes in the rules table, but it is not the -1 that stands for
    // none either: both have to survive the round trip as they are.
    odd.m_nRepeat = 0;
    items.push_back(odd);
    // blanks at either end, which parsers strip, and a text of blanks alone
    COrgItem padded = Item(8, ORG_SCHEDULE, L"  padded\t ", T(2007, 3, 7, 8), T(2007, 3, 7, 9));
    padded.m_strText2 = L"   ";
    padded.m_strCategory = L" Event";
    padded.m_strContact = L"Contact: 5 ";
    items.push_back(padded);
    return items;
}

// A UID for each of Items(), as a handset of this serial gives them.
std::vector<std::string> Uids(const std::string& serial = "350000000000001") {
    std::vector<std::string> uids;
    // The count is taken from Items(), so both lists stay the same length when an item is added,
    // and each UID belongs to the item at the same position.
    for (size_t i = 0; i < Items().size(); ++i) uids.push_back(serial + "-item-" + std::to_string(i));
    return uids;
}

TEST(ICal, ARoundTripGivesTheSameItems) {
    const std::vector<COrgItem> items = Items();
    const std::string text = zdz::ical::Write(items, Uids(), kStamp);
    std::vector<std::string> problems, uids;
    // Read() hands the UIDs out in a list of its own, parallel to the items, since the item record
    // has no member for them.
    ExpectSame(zdz::ical::Read(text, problems, &uids), items);
    EXPECT_EQ(uids, Uids());
    // The message after << is put together only when the check fails, so front() is not called on
    // an empty list. The same form is used in the tests below.
    EXPECT_TRUE(problems.empty()) << problems.front();
}

// A file of ours that another program edited since: where its RRULE or its alarm is no longer
// the one our codes stand for, the edit is the item's; where they are as written, our codes win.
TEST(ICal, AnotherProgramsEditOfOurRuleOrAlarmIsTheItems) {
    // Weekly with an alarm half an hour ahead: both are written twice, as our own code and as
    // RRULE and VALARM. The cases change the standard half alone, so that the two disagree.
    COrgItem lr = Item(0, ORG_SCHEDULE, L"Mittagessen", T(2007, 3, 5, 12, 30), T(2007, 3, 5, 13, 30));
    lr.m_dtAlarm = T(2007, 3, 5, 12);
    lr.m_nAlarm = 9;
    lr.m_nRepeat = 2;
    const std::string ours = zdz::ical::Write({lr}, {"edited-1"}, kStamp);
    // Removes everything from the first place of one text through the end of the other. It throws
    // when the first is missing, so a change in what Write() puts out stops the test instead of
    // letting it run on an unedited file.
    const auto cut = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        if (at == std::string::npos) throw std::runtime_error("no " + from);
        const std::size_t end = text.find(to, at);
        return text.erase(at, end + to.size() - at);
    };
    // Replaces from the given start to the end of that line and leaves the CRLF in place, so the
    // line count and the lines around it stay as written.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        if (at == std::string::npos) throw std::runtime_error("no " + from);
        const std::size_t end = text.find("\r\n", at);
        return text.replace(at, end - at, to);
    };
    struct Case {
        const char* what;
        std::string text;
        int repeat, alarm;
    };
    // The two edits are judged apart. A daily rule changes code 2 to 1 and leaves alarm 9 as it
    // was; a removed alarm gives alarm 0 and leaves the weekly repetition. A removed rule means no
    // repetition, -1, although our own code for it is still in the file.
    const Case cases[] = {
        {"as written", ours, 2, 9},
        {"the RRULE made daily", replaced(ours, "RRULE:", "RRULE:FREQ=DAILY"), 1, 9},
        {"the RRULE removed", replaced(ours, "RRULE:", "X-OTHER:1"), -1, 9},
        {"the alarm removed", cut(ours, "BEGIN:VALARM", "END:VALARM\r\n"), 2, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        const std::vector<COrgItem> got = zdz::ical::Read(c.text, problems);
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0].m_nRepeat, c.repeat) << c.what << "\n" << c.text;
        EXPECT_EQ(got[0].m_nAlarm, c.alarm) << c.what;
        EXPECT_EQ(ToUtf8(got[0].m_strText.str()), "Mittagessen") << c.what;
    }
}

// What another calendar program makes of an item, from the standard properties alone.
struct Seen {
    // A string and not our class, because a countdown, an anniversary and an appointment are the
    // same VEVENT to another program.
    const char* component;
    std::string summary;      // as parsers give it: without blanks at either end
    COleDateTime start;
    int repeat;               // the repeat code the RRULE says, -1 for none
    COleDateTime alarm;       // when the alarm rings; null for none
};

// Works out the expectation from the item itself and not from the written text. The tests for
// foreign parsers use it too, so a change in how Write() maps codes has to be repeated here.
Seen SeenOf(const COrgItem& item) {
    Seen seen{item.Class() == ORG_TASK ? "VTODO" : item.Class() == ORG_MEMO ? "VJOURNAL" : "VEVENT",
              ToUtf8(CString(item.m_strText).Trim().str()), item.m_dtStart, -1, NullDateTime()};
    // A code is kept only if the rules table has it. Code 0 or one unknown to the table becomes
    // -1, because no RRULE can stand for it.
    for (const auto& rule : zdz::ical::kRepeatRules)
        if (rule.pc == item.m_nRepeat) seen.repeat = rule.pc;
    if (item.Class() == ORG_ANNIVERSARY && seen.repeat == -1) seen.repeat = 5;  // an anniversary repeats every year
    // Three conditions must hold for an alarm to be visible: a code other than 0, a component that
    // may carry one, which a journal entry may not, and a valid start, because the trigger is
    // counted from it.
    if (item.m_nAlarm != 0 && item.Class() != ORG_MEMO && item.m_dtStart.GetStatus() == COleDateTime::valid) {
        seen.alarm = item.m_dtAlarm.GetStatus() == COleDateTime::valid ? item.m_dtAlarm : item.m_dtStart;
        // A lead-time code overrides the alarm time set just before. Day counts are in days and a
        // day has 1440 minutes, so code 5 at 14:30 gives the start minus 30/1440 of a day, 14:00.
        // Codes with no lead above zero keep the item's own alarm time, or the start.
        for (const auto& lead : zdz::org::kPcAlarms)
            if (lead.pc == item.m_nAlarm && lead.minutesBefore > 0) seen.alarm = COleDateTime(item.m_dtStart.Days() - lead.minutesBefore / 1440.0);
    }
    return seen;
}

std::string Describe(const Seen& seen) {
    return std::string(seen.component) + " [" + seen.summary + "] start " + Text(seen.start) + ", repeat " + std::to_string(seen.repeat) +
           ", alarm " + Text(seen.alarm);
}

// Without X-ZEDUDUZA- the file still says each item's kind of component, its text, start,
// repetition (every two weeks as every two weeks) and alarm, and its UID and DTSTAMP.
TEST(ICal, TheStandardPropertiesAloneGiveEachItem) {
    const std::vector<COrgItem> items = Items();
    const std::string standard = testing_support::WithoutOwnProperties(zdz::ical::Write(items, Uids(), kStamp));
    // Checked first, because with one of our own lines left in the text the comparisons below
    // could pass on that line and prove nothing about the standard properties.
    ASSERT_EQ(standard.find("X-ZEDUDUZA"), std::string::npos);
    std::vector<std::string> problems, uids;
    const std::vector<COrgItem> got = zdz::ical::Read(standard, problems, &uids);
    ASSERT_EQ(got.size(), items.size());
    EXPECT_EQ(uids, Uids());
    for (size_t i = 0; i < items.size(); ++i) {
        Seen seen = SeenOf(got[i]);
        // Copied from the expected item, so the component is not compared here: the class that
        // comes back may differ, as a countdown does once its mark is gone.
        seen.component = SeenOf(items[i]).component;  // ours turns a component back into a class
        // The code is taken as read and not through SeenOf(), which would fill in yearly for an
        // anniversary and so hide a rule that was not read.
        seen.repeat = got[i].m_nRepeat;
        // Without a valid start SeenOf() expects no alarm, so one that was read for such an item
        // is set aside here in the same way.
        seen.alarm = got[i].m_nAlarm != 0 && got[i].m_dtStart.GetStatus() == COleDateTime::valid ? SeenOf(got[i]).alarm : NullDateTime();
        EXPECT_EQ(Describe(seen), Describe(SeenOf(items[i]))) << "item " << i + 1;
    }
    // What the record keeps otherwise is said: an alarm at a time of its own (its long-record
    // code gone with X-ZEDUDUZA-ALARM), a to-do's alarm, which has no time of its own.
    const char* said[] = {"VEVENT 1 ", "VEVENT 5 ", "VEVENT 11 ", "VTODO 12 "};
    ASSERT_EQ(problems.size(), std::size(said)) << problems.back();
    for (size_t i = 0; i < problems.size(); ++i) {
        // rfind() with position 0 tests whether the line begins with the text. The blank at the
        // end of each expected name matters: without it "VEVENT 1" would also accept a line about
        // "VEVENT 11".
        EXPECT_EQ(problems[i].rfind(said[i], 0), 0u) << problems[i];
        EXPECT_NE(problems[i].find("kept as alarm code 11"), std::string::npos) << problems[i];
    }
    // Every component carries DTSTAMP, the time the file was made, in UTC.
    size_t components = 0, stamps = 0;
    // Looks for the line end before BEGIN:V, which leaves out the VCALENDAR that opens the text.
    // at + 2 skips that CRLF, and the 12 characters compared are the length of BEGIN:VALARM, since
    // an alarm lies inside a component and carries no DTSTAMP of its own.
    for (size_t at = 0; (at = standard.find("\r\nBEGIN:V", at)) != std::string::npos; ++at)
        components += standard.compare(at + 2, 12, "BEGIN:VALARM") != 0;
    for (size_t at = 0; (at = standard.find("\r\nDTSTAMP:20070306T101500Z\r\n", at)) != std::string::npos; ++at) ++stamps;
    EXPECT_EQ(stamps, components) << standard;
    EXPECT_EQ(components, items.size());
}

// Write() leaves out a date that is not valid instead of noting that it was invalid, so invalid
// comes back as null. The alarm and repeat codes are numbers and have to return unchanged even
// though their dates are gone.
TEST(ICal, DateTimesThatAreNotValidAreLeftOutAndComeBackNull) {
    COrgItem item = Item(3, ORG_SCHEDULE, L"nothing set", Invalid(), Invalid());
    item.m_dtAlarm = Invalid();
    item.m_nAlarm = 11;
    item.m_nRepeat = 2;
    item.m_dtRepeatEnd = Invalid();
    const std::string text = zdz::ical::Write({item}, {}, kStamp);
    EXPECT_EQ(text.find("DTSTART"), std::string::npos) << text;
    EXPECT_EQ(text.find("UNTIL"), std::string::npos) << text;
    std::vector<std::string> problems;
    const std::vector<COrgItem> got = zdz::ical::Read(text, problems);
    COrgItem want = item;
    want.m_dtStart = want.m_dtEnd = want.m_dtAlarm = want.m_dtRepeatEnd = NullDateTime();
    ExpectSame(got, {want});
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST(ICal, LineBreaksTravelAsLfAndLongLinesFoldBetweenCharacters) {
    // Mixes one-, two-, three- and four-byte characters in a repeating pattern whose byte length
    // is no divisor of a line, so folds fall at many different places in it, next to characters of
    // different widths and to escaped marks.
    std::wstring longText;
    while (longText.size() < 300) longText += L"Grüße aus 東京 😀, a; b\\ ";
    COrgItem item = Item(1, ORG_MEMO, longText.c_str(), T(2007, 3, 1), T(2007, 3, 1));
    item.m_strText2 = L"one\r\ntwo\rthree\nfour";
    const std::string text = zdz::ical::Write({item}, {}, kStamp);
    size_t start = 0;
    // Splits at CRLF alone. A lone CR or LF left in the output would stay inside a line here, and
    // after the loop start stands behind the last CRLF, which is why it must equal the size of the
    // text.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = text.substr(start, end - start);
        // 75 is the iCalendar limit in bytes, not characters, without the line end but with the
        // blank that opens a continuation line.
        EXPECT_LE(line.size(), 75u) << line;
        // A line that begins or ends within a character does not survive decoding and encoding
        // again unchanged, so the comparison finds a cut sequence without counting bytes.
        EXPECT_EQ(ToUtf8(FromUtf8(line)), line) << "a UTF-8 sequence cut: " << line;
    }
    EXPECT_EQ(start, text.size()) << "text after the last CRLF";
    std::vector<std::string> problems;
    const std::vector<COrgItem> got = zdz::ical::Read(text, problems);
    // The original had CR LF, CR and LF; the file knows a single form of line break, so the three
    // come back as LF. The item is changed to that before the comparison.
    item.m_strText2 = L"one\ntwo\nthree\nfour";
    ExpectSame(got, {item});
}

// The distance is 2958463 days, about 2.6 * 10^11 seconds, far beyond a 32-bit count. The alarm
// also lies after the start, so the duration has no minus sign: TRIGGER:P and not TRIGGER:-P.
TEST(ICal, AnAlarmTimeFarFromTheStartStillWritesATrigger) {
    COrgItem item = Item(1, ORG_SCHEDULE, L"far", T(1900, 1, 1), T(1900, 1, 1));
    item.m_nAlarm = 11;
    item.m_dtAlarm = T(9999, 12, 31);
    const std::string text = zdz::ical::Write({item}, {}, kStamp);
    EXPECT_NE(text.find("TRIGGER:P"), std::string::npos) << text;
    std::vector<std::string> problems;
    ExpectSame(zdz::ical::Read(text, problems), {item});
}

TEST(ICal, WrittenComponentsSayWhatOtherProgramsRead) {
    const std::string text = zdz::ical::Write(Items(), Uids(), kStamp);
    // Each expected text includes its CRLF, so a value with something added at its end does not
    // match. Where a text spans several lines, the order of those lines is part of what is
    // checked.
    const struct {
        const char* what;
        const char* line;
    } expected[] = {
        {"the calendar", "PRODID:-//ZeduDuza//Organiser//EN\r\nVERSION:2.0\r\n"},
        {"a lead-time alarm", "TRIGGER:-PT30M\r\n"},
        {"an alarm at its own time", "TRIGGER:-PT15M\r\n"},
        {"the repeat code to the end of its last day", "RRULE:FREQ=DAILY;UNTIL=20071231T235959\r\n"},
        {"an anniversary with no code", "RRULE:FREQ=YEARLY\r\n"},
        {"an anniversary's other code", "RRULE:FREQ=MONTHLY\r\n"},
        {"the countdown mark", "X-ZEDUDUZA-KIND:COUNTDOWN\r\n"},
        {"a to-do done", "STATUS:COMPLETED\r\n"},
        {"a to-do pending", "STATUS:NEEDS-ACTION\r\n"},
        {"the due date", "DUE:20070331T000000\r\n"},
        {"a floating start", "DTSTART:20070305T080000\r\n"},
        {"the UID given, when the file was made, the key", "UID:350000000000001-item-0\r\nDTSTAMP:20070306T101500Z\r\nX-ZEDUDUZA-KEY:4\r\n"},
        {"every week", "RRULE:FREQ=WEEKLY;UNTIL=20070626T235959\r\n"},
        {"every two weeks", "RRULE:FREQ=WEEKLY;UNTIL=20070402T235959;INTERVAL=2\r\n"},
        {"the memo", "BEGIN:VJOURNAL\r\n"},
        {"the contact", "CONTACT:Contact:77\r\n"},
    };
    for (const auto& e : expected) EXPECT_NE(text.find(e.line), std::string::npos) << e.what << "\n" << text;
    // Without UIDs given, each component still has one, from its key.
    EXPECT_NE(zdz::ical::Write(Items(), {}, kStamp).find("UID:zeduduza-00000004\r\nDTSTAMP:"), std::string::npos);
}

// ---- calendars as other programs write them

// Local time for the cases: central Europe, written out so no zone database is needed.
class ICalForeign : public ::testing::Test {
protected:
    // The variable TZ is already set at this point, since members are initialised before SetUp()
    // runs. tzset() makes the C library take it over; without the call it could go on using the
    // zone it had read earlier.
    void SetUp() override { tzset(); }
    // The order counts: first the old TZ is restored by destroying its guard, then tzset() loads
    // it. The other way round, later tests in the same process could keep working in central
    // European time.
    void TearDown() override {
        m_tz.reset();
        tzset();
    }

private:
    // In this notation the sign is reversed, so CET-1 is one hour ahead of UTC. Summer time runs
    // from the last Sunday in March to the last Sunday in October at 3:00 (month, week 5 for the
    // last, day 0 for Sunday). The guard is held by pointer so TearDown() can end it early.
    std::unique_ptr<testing_support::ScopedEnv> m_tz =
        std::make_unique<testing_support::ScopedEnv>("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
};

// The file brings its own definition of the zone: summer time begins on the last Sunday in March
// and ends on the last in October. An appointment on 5 March is thus in winter time, +0100, the
// same as the local zone of these tests, and 18:00 stays 18:00.
constexpr const char* kBerlin =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\nDTSTART:19700329T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\nDTSTART:19701025T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
// Both changes here begin after 6 March 2007, the day the case uses, so the offset in force is the
// one summer time starts from, -0500. 13:00 there is 18:00 UTC and 19:00 in the local zone of
// these tests.
constexpr const char* kNewYork =
    "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nDTSTART:20070311T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nDTSTART:20071104T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

// The body is put in as it is, so it must consist of whole lines, each with its CRLF; otherwise
// its last line would run into END:VCALENDAR.
std::string Calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example Corp.//Calendar 1.0//EN\r\nCALSCALE:GREGORIAN\r\n" + body +
           "END:VCALENDAR\r\n";
}
// The UID is the same for each event made here. Two of them in one text still have to give two
// items, as the case of two calendars shows: the reader does not merge by UID.
std::string Event(const std::string& lines) {
    return "BEGIN:VEVENT\r\nUID:abc@example.com\r\nDTSTAMP:20070301T120000Z\r\n" + lines + "END:VEVENT\r\n";
}

// Slot 0 because a foreign file has no key of ours. Several items from one such file are all
// expected with slot 0, so the key does not tell them apart.
COrgItem Schedule(const wchar_t* text, COleDateTime start, COleDateTime end) { return Item(0, ORG_SCHEDULE, text, start, end); }

TEST_F(ICalForeign, CalendarsFromOtherProgramsGiveTheseItemsAndProblems) {
    // A problem is matched as a part of its line, but the number of problems must be exact, so a
    // reader that starts to report more than before fails here too.
    struct Case {
        const char* what;
        std::string text;
        std::vector<COrgItem> items;
        std::vector<std::string> problems;  // each a part of one line, in order
    };
    // DTEND of an all-day event names the first day after it. 20070603 therefore ends the item on
    // 2 June at 23:59, and an event without DTEND lasts to 23:59 of its own day.
    COrgItem allDay = Schedule(L"Betriebsausflug", T(2007, 6, 1), T(2007, 6, 2, 23, 59));
    COrgItem oneDay = Schedule(L"Feiertag", T(2007, 5, 1), T(2007, 5, 1, 23, 59));
    COrgItem yearly = Schedule(L"Geburtstag", T(2007, 9, 20), T(2007, 9, 20, 23, 59));
    yearly.m_nRepeat = 5;
    COrgItem weekly = Schedule(L"Chor", T(2007, 3, 6, 19), T(2007, 3, 6, 21));
    weekly.m_nRepeat = 2;
    // COUNT=4 has no place in the record and is turned into an end: four Tuesdays from 6 March are
    // 6, 13, 20 and 27 March, and the end keeps the time of the start, 19:00.
    weekly.m_dtRepeatEnd = T(2007, 3, 27, 19);
    COrgItem biweekly = Schedule(L"Müll", T(2007, 3, 5, 7), T(2007, 3, 5, 7));
    biweekly.m_nRepeat = 3;
    // UNTIL is given as 21:59:59 UTC. By the end of June summer time applies, two hours ahead, so
    // it is 23:59:59 local, while the start in March, 06:00 UTC, is only one hour ahead and
    // becomes 7:00.
    biweekly.m_dtRepeatEnd = T(2007, 6, 30, 23, 59, 59);
    // The repeat code stays at none. Weekly would be close, but it would drop the Wednesdays, so
    // the item is read as a single appointment and the rule is reported.
    COrgItem unexpressible = Schedule(L"Sport", T(2007, 3, 5, 18), T(2007, 3, 5, 19));
    COrgItem alarm30 = Schedule(L"Call", T(2007, 3, 5, 10), T(2007, 3, 5, 10, 30));
    // 30 minutes is a lead time the handset has, so it gets code 5, and the alarm time is worked
    // out beside it: 10:00 less 30 minutes.
    alarm30.m_nAlarm = 5;
    alarm30.m_dtAlarm = T(2007, 3, 5, 9, 30);
    COrgItem alarm15 = alarm30;
    // Fifteen minutes is no lead time of the handset, so the alarm becomes one at its own time,
    // code 11 at 9:45, and the reader reports the change.
    alarm15.m_nAlarm = 11;
    alarm15.m_dtAlarm = T(2007, 3, 5, 9, 45);
    COrgItem absolute = alarm30;
    absolute.m_nAlarm = 11;
    // Three different routes lead to this alarm or away from it: 08:50 UTC is 9:50 local; our own
    // code 11 with 9:50 stands while the trigger says ten minutes before; with a trigger of
    // fifteen minutes the two disagree and the trigger wins.
    absolute.m_dtAlarm = T(2007, 3, 5, 9, 50);
    COrgItem task = Item(0, ORG_TASK, L"Tax", T(2007, 3, 1, 9), T(2007, 3, 31, 17));
    task.m_nTaskParam = 1;
    // A due date alone fills the end and leaves the start null; it is not copied over. For events
    // it is the other way round: with a start alone the end is set equal to the start.
    COrgItem openTask = Item(0, ORG_TASK, L"Tyres", NullDateTime(), T(2007, 3, 15));
    // With no SUMMARY the DESCRIPTION becomes the item's text. Where both exist, as in the case
    // with LOCATION, it goes to the second text.
    COrgItem journal = Item(0, ORG_MEMO, L"Türcode 4711", T(2007, 3, 2), T(2007, 3, 2));
    COrgItem categorised = Schedule(L"café", T(2007, 3, 5, 8), T(2007, 3, 5, 8));
    // Bytes that are not UTF-8 are taken one by one as the character of the same number: E9
    // becomes é and FF becomes ÿ. The text is kept that way, and a problem names the property.
    categorised.m_strCategory = L"ÿ";
    COrgItem located = Schedule(L"Zug", T(2007, 3, 5, 8), T(2007, 3, 5, 9));
    located.m_strCategory = L"Reise,Arbeit";
    located.m_strText2 = L"Gleis 4";

    // A fault costs as little as possible: an unreadable line or property is dropped and its item
    // kept, an unknown zone leaves the time as written, and a NUL byte takes its component but not
    // the next one. Such a loss appears among the problems, so a new row for unusual input should
    // state both lists.
    const Case cases[] = {
        {"all-day event over two days", Calendar(Event("SUMMARY:Betriebsausflug\r\nDTSTART;VALUE=DATE:20070601\r\nDTEND;VALUE=DATE:20070603\r\n")),
         {allDay}, {}},
        {"all-day event without an end", Calendar(Event("SUMMARY:Feiertag\r\nDTSTART;VALUE=DATE:20070501\r\n")), {oneDay}, {}},
        {"yearly all-day event", Calendar(Event("SUMMARY:Geburtstag\r\nDTSTART;VALUE=DATE:20070920\r\nDTEND;VALUE=DATE:20070921\r\nRRULE:FREQ=YEARLY\r\n")),
         {yearly}, {}},
        {"times in a named zone, summer and winter", Calendar(std::string(kNewYork) +
             Event("SUMMARY:Chor\r\nDTSTART;TZID=America/New_York:20070306T130000\r\nDTEND;TZID=America/New_York:20070306T150000\r\n"
                   "RRULE:FREQ=WEEKLY;COUNT=4;BYDAY=TU\r\n")),
         {weekly}, {}},
        {"times in UTC, a DURATION, every other week", Calendar(Event(
             "SUMMARY:Müll\r\nDTSTART:20070305T060000Z\r\nDURATION:PT0S\r\nRRULE:FREQ=WEEKLY;INTERVAL=2;UNTIL=20070630T215959Z\r\n")),
         {biweekly}, {}},
        {"an RRULE no repeat code expresses", Calendar(std::string(kBerlin) + Event(
             "SUMMARY:Sport\r\nDTSTART;TZID=Europe/Berlin:20070305T180000\r\nDTEND;TZID=Europe/Berlin:20070305T190000\r\n"
             "RRULE:FREQ=WEEKLY;BYDAY=MO,WE\r\n")),
         {unexpressible}, {"VEVENT 1 \"Sport\": RRULE:FREQ=WEEKLY;BYDAY=MO,WE is no repetition the handset knows"}},
        {"an alarm of a lead time", Calendar(Event("SUMMARY:Call\r\nDTSTART:20070305T100000\r\nDTEND:20070305T103000\r\n"
                                                   "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:-PT30M\r\nEND:VALARM\r\n")),
         {alarm30}, {}},
        {"an alarm between lead times, and a second one", Calendar(Event(
             "SUMMARY:Call\r\nDTSTART:20070305T100000\r\nDTEND:20070305T103000\r\n"
             "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER;RELATED=START:-PT15M\r\nEND:VALARM\r\n"
             "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER:-P1D\r\nEND:VALARM\r\n")),
         {alarm15}, {"VEVENT 1 \"Call\": 1 more VALARM left out", "VEVENT 1 \"Call\": an alarm -PT15M from the start is none of the handset's lead times"}},
        {"our own code of an alarm at its own time beside the trigger it gives", Calendar(Event(
             "SUMMARY:Call\r\nDTSTART:20070305T100000\r\nDTEND:20070305T103000\r\nX-ZEDUDUZA-ALARM:11\r\n"
             "X-ZEDUDUZA-ALARM-TIME:20070305T095000\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:-PT10M\r\nEND:VALARM\r\n")),
         {absolute}, {}},
        {"our own code of an alarm beside a trigger edited since: the trigger wins", Calendar(Event(
             "SUMMARY:Call\r\nDTSTART:20070305T100000\r\nDTEND:20070305T103000\r\nX-ZEDUDUZA-ALARM:11\r\n"
             "X-ZEDUDUZA-ALARM-TIME:20070305T095000\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n")),
         {alarm15}, {"VEVENT 1 \"Call\": an alarm -PT15M from the start is none of the handset's lead times"}},
        {"an alarm at a moment in UTC", Calendar(Event("SUMMARY:Call\r\nDTSTART:20070305T100000\r\nDTEND:20070305T103000\r\n"
                                                       "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER;VALUE=DATE-TIME:20070305T085000Z\r\nEND:VALARM\r\n")),
         {absolute}, {}},
        {"to-do lists: done and open", Calendar(
             "BEGIN:VTODO\r\nUID:t1\r\nSUMMARY:Tax\r\nDTSTART:20070301T090000\r\nDUE:20070331T170000\r\nSTATUS:COMPLETED\r\nCOMPLETED:20070330T100000Z\r\nEND:VTODO\r\n"
             "BEGIN:VTODO\r\nUID:t2\r\nSUMMARY:Tyres\r\nDUE;VALUE=DATE:20070315\r\nPRIORITY:1\r\nEND:VTODO\r\n"),
         {task, openTask}, {"VTODO 2 \"Tyres\": PRIORITY left out"}},
        {"a journal entry with its words in DESCRIPTION", Calendar(
             "BEGIN:VJOURNAL\r\nUID:j1\r\nDTSTART;VALUE=DATE:20070302\r\nDESCRIPTION:Türcode 4711\r\nEND:VJOURNAL\r\n"),
         {journal}, {}},
        {"what the record has no room for", Calendar(Event(
             "SUMMARY:Zug\r\nDESCRIPTION:Gleis 4\r\nCATEGORIES:Reise,Arbeit\r\nLOCATION:Hbf\r\nDTSTART:20070305T080000\r\nDTEND:20070305T090000\r\n"
             "ATTENDEE:mailto:a@example.com\r\nX-MOZ-GENERATION:2\r\n")),
         {located}, {"VEVENT 1 \"Zug\": LOCATION, ATTENDEE, X-MOZ-GENERATION left out"}},
        {"a summary of two lines names its item on one, its line end escaped", Calendar(Event("SUMMARY:two\\nlines\r\nLOCATION:Hbf\r\n")),
         {Schedule(L"two\nlines", NullDateTime(), NullDateTime())}, {"VEVENT 1 \"two\\nlines\": LOCATION left out"}},
        {"other components and a broken line", Calendar(
             "BEGIN:VFREEBUSY\r\nUID:f\r\nDTSTART:20070305T080000Z\r\nEND:VFREEBUSY\r\n" +
             Event("SUMMARY:Zug\r\nDTSTART:20070305T080000\r\nDTEND:20070305T090000\r\nthis is no line\r\n")),
         {Schedule(L"Zug", T(2007, 3, 5, 8), T(2007, 3, 5, 9))},
         {"VFREEBUSY 1: not an organiser item", "VEVENT 2 \"Zug\": a line left out"}},
        {"a time zone nobody defines", Calendar(Event("SUMMARY:Zug\r\nDTSTART;TZID=Mars/Olympus:20070305T080000\r\n")),
         {Schedule(L"Zug", T(2007, 3, 5, 8), T(2007, 3, 5, 8))}, {"time zone Mars/Olympus of DTSTART is unknown"}},
        {"a zone name that is a path", Calendar(Event("SUMMARY:Zug\r\nDTSTART;TZID=\"../../../etc/passwd\":20070305T080000\r\n")),
         {Schedule(L"Zug", T(2007, 3, 5, 8), T(2007, 3, 5, 8))}, {"time zone ../../../etc/passwd of DTSTART is unknown"}},
        {"a start that is no date", Calendar(Event("SUMMARY:Zug\r\nDTSTART:20070230T080000\r\n")),
         {Schedule(L"Zug", NullDateTime(), NullDateTime())}, {"DTSTART 20070230T080000 is not a date-time"}},
        {"two calendars in one file", Calendar(Event("SUMMARY:A\r\nDTSTART:20070305T080000\r\n")) +
                                          Calendar(Event("SUMMARY:B\r\nDTSTART:20070306T080000\r\n")),
         {Schedule(L"A", T(2007, 3, 5, 8), T(2007, 3, 5, 8)), Schedule(L"B", T(2007, 3, 6, 8), T(2007, 3, 6, 8))}, {}},
        {"an alarm inside an alarm, one by e-mail that repeats, one in a time zone", Calendar(
             std::string(kBerlin).insert(std::string(kBerlin).size() - std::string("END:VTIMEZONE\r\n").size(),
                                         "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\n") +
             Event("SUMMARY:Call\r\nDTSTART:20070305T100000\r\nDTEND:20070305T103000\r\n"
                   "BEGIN:VALARM\r\nACTION:EMAIL\r\nSUMMARY:s\r\nDESCRIPTION:x\r\nATTENDEE:mailto:a@example.com\r\nTRIGGER:-PT30M\r\n"
                   "REPEAT:2\r\nDURATION:PT5M\r\n"
                   "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:y\r\nTRIGGER:-PT10M\r\nEND:VALARM\r\nEND:VALARM\r\n")),
         {alarm30},
         {"calendar: 1 VALARM inside VTIMEZONE left out", "VEVENT 1 \"Call\": VALARM inside a VALARM left out",
          "VEVENT 1 \"Call\": ACTION:EMAIL, ATTENDEE, REPEAT, DURATION of the alarm left out"}},
        {"an alarm of a journal entry", Calendar(
             "BEGIN:VJOURNAL\r\nUID:j1\r\nSUMMARY:Memo\r\nDTSTART:20070302T080000\r\n"
             "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\nEND:VJOURNAL\r\n"),
         {Item(0, ORG_MEMO, L"Memo", T(2007, 3, 2, 8), T(2007, 3, 2, 8))}, {"VJOURNAL 1 \"Memo\": VALARM left out"}},
        {"texts that are not UTF-8", Calendar(Event("SUMMARY:caf\xE9\r\nCATEGORIES:\xFF\r\nDTSTART:20070305T080000\r\n")),
         {categorised}, {"SUMMARY \"caf\xC3\xA9\" is not UTF-8", "CATEGORIES \"\xC3\xBF\" is not UTF-8"}},
        {"a UID of two lines, a second UID, one too long", Calendar(
             "BEGIN:VEVENT\r\nUID:one\\ntwo\r\nSUMMARY:A\r\nEND:VEVENT\r\n"
             "BEGIN:VEVENT\r\nUID:first\r\nUID:second\r\nSUMMARY:B\r\nEND:VEVENT\r\n"
             "BEGIN:VEVENT\r\nUID:" + std::string(256, 'u') + "\r\nSUMMARY:C\r\nEND:VEVENT\r\n"),
         {Schedule(L"A", NullDateTime(), NullDateTime()), Schedule(L"B", NullDateTime(), NullDateTime()), Schedule(L"C", NullDateTime(), NullDateTime())},
         {"VEVENT 1 \"A\": UID \"one\\ntwo\" is none an item keeps", "VEVENT 2 \"B\": 1 more UID left out", "VEVENT 3 \"C\": UID \"uuuu"}},
        {"lines ended by LF alone, and by CR alone (a fold too)",
             std::string("BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nSUMMARY:A\nDTSTART:20070305T080000\nEND:VEVENT\nEND:VCALENDAR\n") +
             "BEGIN:VCALENDAR\rVERSION:2.0\rBEGIN:VEVENT\rSUMMARY:B\r DC\rDTSTART:20070306T080000\rEND:VEVENT\rEND:VCALENDAR\r",
         {Schedule(L"A", T(2007, 3, 5, 8), T(2007, 3, 5, 8)), Schedule(L"BDC", T(2007, 3, 6, 8), T(2007, 3, 6, 8))}, {}},
        {"folds anywhere, inside a property name too, with CRLF, LF, a tab",
             "BEGIN:VCALENDAR\r\nVERSION\r\n :2.0\r\nBEGIN:VEV\r\n ENT\r\nSUMM\r\n\tARY:Zu\r\n g\r\nDTST\n ART:20070305\n T080000\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         {Schedule(L"Zug", T(2007, 3, 5, 8), T(2007, 3, 5, 8))}, {}},
        {"a NUL byte refuses its component alone",
             Calendar(Event("SUMMARY:A" + std::string(1, '\0') + "B\r\nDTSTART:20070305T080000\r\n") +
                      Event("SUMMARY:C\r\nDTSTART:20070306T080000\r\n")),
         {Schedule(L"C", T(2007, 3, 6, 8), T(2007, 3, 6, 8))}, {"VEVENT 1: a NUL byte in a line: left out"}},
        {"a NUL byte in a line of the calendar, of an alarm",
             "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:x" + std::string(1, '\0') + "\r\n" +
                 Event("SUMMARY:A\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:" + std::string(1, '\0') + "\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\n") +
                 Event("SUMMARY:C\r\n") + "END:VCALENDAR\r\n",
         {Schedule(L"C", NullDateTime(), NullDateTime())},
         {"calendar: a line with a NUL byte left out", "VEVENT 1: a NUL byte in a line: left out"}},
        {"a time zone offset out of range refuses its zone",
             Calendar("BEGIN:VTIMEZONE\r\nTZID:Test/Bad\r\nBEGIN:STANDARD\r\nTZOFFSETFROM:+9999\r\nTZOFFSETTO:+0100\r\n"
                      "DTSTART:19701025T030000\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n" +
                      Event("SUMMARY:Zug\r\nDTSTART;TZID=Test/Bad:20070305T080000\r\n")),
         {Schedule(L"Zug", T(2007, 3, 5, 8), T(2007, 3, 5, 8))},
         {"VTIMEZONE Test/Bad: TZOFFSETFROM is a day or more off UTC: left out", "time zone Test/Bad of DTSTART is unknown"}},
        {"no calendar at all", "hello\r\n", {}, {""}},
        {"a component of a name no one knows inside an item", Calendar(Event("SUMMARY:A\r\nBEGIN:VFOO\r\nX-A:1\r\nEND:VFOO\r\n")),
         {Schedule(L"A", NullDateTime(), NullDateTime())}, {"VEVENT 1 \"A\": a component of no known kind left out"}},
        {"a calendar of a name no one knows", "BEGIN:VCALENDA6T1\r\nSUMMARY:x\r\nEND:VCALENDA6T1\r\n", {}, {"outside a VCALENDAR left out"}},
        {"nothing at all", "", {}, {}},
    };
    for (const Case& c : cases) {
        // Names the case in the failures below, including those raised inside ExpectSame(), which
        // knows nothing of the table.
        SCOPED_TRACE(c.what);
        std::vector<std::string> problems;
        const std::vector<COrgItem> got = zdz::ical::Read(c.text, problems);
        ExpectSame(got, c.items);
        // Has to be an ASSERT, because the loop below uses the same index for both lists. The row
        // whose expected problem is an empty text demands that there is exactly one and accepts
        // any wording, since an empty text is found in each string.
        ASSERT_EQ(problems.size(), c.problems.size()) << (problems.empty() ? "no problem" : problems.back());
        for (size_t i = 0; i < problems.size(); ++i) EXPECT_NE(problems[i].find(c.problems[i]), std::string::npos) << problems[i];
    }
}

// ---- an independent parser reads what we write

const char* ComponentOf(OrgClass cls) {
    // Appointments, anniversaries, countdowns, alarms and the item of class 9 share VEVENT, the
    // fallback for whatever is neither a to-do nor a memo.
    return cls == ORG_TASK ? "VTODO" : cls == ORG_MEMO ? "VJOURNAL" : "VEVENT";
}

TEST(ICal, AnIndependentParserReadsWhatWeWrite) {
    const testing_support::TempDir dir;
    const std::string file = dir.path() + "/organiser.ics";
    const std::vector<COrgItem> items = Items();
    const std::string text = zdz::ical::Write(items, Uids(), kStamp);
    // Binary mode keeps the CRLF line ends as Write() made them. The stream is a temporary, so the
    // file is flushed and closed at the end of this statement, before the script opens it.
    std::ofstream(file, std::ios::binary) << text;
    // The path is derived from this source file, so the test does not depend on the directory it
    // is started from.
    const std::string script = (std::filesystem::path(__FILE__).parent_path() / "ical" / "read_calendar.py").string();
    const auto run = testing_support::RunPythonScript("icalendar", script, file);
    // No result means the parser's package is missing, which skips the test. A script that ran and
    // failed is a different matter and is caught by its exit status below.
    if (!run) GTEST_SKIP() << "python3-icalendar is not installed (scripts/setup installs it)";
    ASSERT_EQ(run->status, 0) << run->err;
    const std::string& out = run->out;

    std::vector<std::string> problems;
    const std::vector<COrgItem> ours = zdz::ical::Read(text, problems);
    std::vector<nlohmann::json> theirs;
    // The script prints one JSON object per line in the order of the components, which is what
    // allows the comparison by index. Text after the last line feed would not be picked up.
    for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        theirs.push_back(nlohmann::json::parse(out.substr(start, end - start)));
    ASSERT_EQ(theirs.size(), ours.size()) << out;
    for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i + 1));
        const COrgItem& item = ours[i];
        const nlohmann::json& component = theirs[i];
        EXPECT_EQ(component["kind"], ComponentOf(item.Class()));
        EXPECT_EQ(component["summary"], ToUtf8(item.m_strText.str()));
        // An item without a valid start must have no DTSTART, which the script reports as JSON
        // null; a default-constructed json is that null.
        const nlohmann::json start = item.m_dtStart.GetStatus() == COleDateTime::valid
                                         ? nlohmann::json(ToUtf8(item.m_dtStart.Format(L"%Y-%m-%dT%H:%M:%S").str()))
                                         : nlohmann::json();
        EXPECT_EQ(component["start"], start);
        EXPECT_EQ(component["key"], std::to_string(item.m_ID));
        EXPECT_EQ(component["alarms"], item.m_nAlarm != 0 && item.Class() != ORG_MEMO ? 1 : 0);
        // The script says whether there is a rule at all. Codes 1 to 5 have one, and so does an
        // anniversary even without a code; code 0 has none.
        EXPECT_EQ(component["rrule"], (item.m_nRepeat >= 1 && item.m_nRepeat <= 5) || item.Class() == ORG_ANNIVERSARY);
        EXPECT_EQ(component["uid"], Uids()[i]);
        EXPECT_EQ(component["stamp"], "2007-03-06T10:15:00+00:00");
        // The repetition the code means, every two weeks included.
        const int repeat = SeenOf(item).repeat;
        // For an item without repetition the code is -1, which no rule in the table has, so
        // frequency and interval are compared only where there is something to compare.
        for (const auto& rule : zdz::ical::kRepeatRules)
            if (rule.pc == repeat) {
                EXPECT_EQ(component["freq"], rule.freq);
                EXPECT_EQ(component["interval"], rule.interval);
            }
    }
}

// Debian's iCal::Parser expands each repetition into its days and keys what it reads by UID,
// as a calendar program merges the files it imports: two handsets' items with the same slots
// stay apart, every component has its DTSTAMP, and an item every two weeks falls on every
// second week. (An event without a start stops it: the items it reads have one.)
TEST(ICal, APerlParserKeepsTwoHandsetsApartAndRepeatsEachItemOnItsDays) {
    const testing_support::TempDir dir;
    std::vector<COrgItem> items = Items();
    // This removes the class 9 item and moves the ones after it up by one, so Uids() is now one
    // longer than the list and its last entry is not used. Writing and checking both go by
    // position in this shortened list, so they still agree.
    std::erase_if(items, [](const COrgItem& item) { return item.m_dtStart.GetStatus() != COleDateTime::valid; });
    std::vector<std::string> files;
    for (const char* serial : {"350000000000001", "350000000000002"}) {
        files.push_back(dir.path() + "/" + serial + ".ics");
        // The two files hold the same items in the same slots and have lost our own keys, so the
        // UID, which begins with the serial, is all that can keep them apart.
        std::ofstream(files.back(), std::ios::binary) << testing_support::WithoutOwnProperties(zdz::ical::Write(items, Uids(serial), kStamp));
    }
    const std::string script = (std::filesystem::path(__FILE__).parent_path() / "ical" / "read_calendar.pl").string();
    const auto run = testing_support::RunPerlScript("iCal::Parser", script, files);
    if (!run) GTEST_SKIP() << "libical-parser-perl is not installed (scripts/setup installs it)";
    ASSERT_EQ(run->status, 0) << run->err;
    // A repeated item comes back as one line for each day it falls on. Collecting the days in a
    // set makes the order of the lines irrelevant.
    std::map<std::string, std::set<std::string>> days;  // by UID
    std::set<std::string> todos;
    for (size_t start = 0, end; (end = run->out.find('\n', start)) != std::string::npos; start = end + 1) {
        const nlohmann::json line = nlohmann::json::parse(run->out.substr(start, end - start));
        EXPECT_EQ(line["stamp"], 1) << line.dump();
        if (line["kind"] == "VTODO") todos.insert(line["uid"].get<std::string>());
        else days[line["uid"].get<std::string>()].insert(line["day"].get<std::string>());
    }
    for (const char* serial : {"350000000000001", "350000000000002"}) {
        SCOPED_TRACE(serial);
        const std::vector<std::string> uids = Uids(serial);
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].Class() == ORG_TASK) {
                EXPECT_EQ(todos.count(uids[i]), 1u) << i;
            } else if (items[i].Class() != ORG_MEMO) {  // journal entries are no events to it
                EXPECT_EQ(days.count(uids[i]), 1u) << i;
            }
        }
        // Finds an item by its text and returns the days seen for its UID. If no item has the text
        // the set is empty, and the comparison fails instead of passing unnoticed.
        const auto every = [&](const wchar_t* text) {
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].m_strText == text) return days[uids[i]];
            return std::set<std::string>();
        };
        // Fourteen days apart, and the last one is the end date itself: it is there because the
        // written UNTIL reaches to 23:59:59 of that day.
        EXPECT_EQ(every(L"Müll"), (std::set<std::string>{"2007-03-05", "2007-03-19", "2007-04-02"}));
        // From 6 March to 26 June are 112 days, sixteen weeks, which with both ends counted makes
        // seventeen Tuesdays.
        EXPECT_EQ(every(L"Chor").size(), 17u);  // each Tuesday from 6 March to 26 June
    }
}

// A line of any length is read whole, folded or not.
TEST(ICal, ALongLineIsReadWhole) {
    const std::string value(10'000'000, 'x');
    std::string folded;
    // 74 characters and the blank that opens a continuation line make the usual 75. The first
    // piece has no blank and follows the property name instead.
    for (size_t at = 0; at < value.size(); at += 74) folded += (at ? "\r\n " : "") + value.substr(at, 74);
    for (const std::string& text : {value, folded}) {
        std::vector<std::string> problems;
        const std::vector<COrgItem> got = zdz::ical::Read(
            Calendar(Event("SUMMARY:" + text + "\r\nDESCRIPTION:" + text + "\r\nDTSTART:20070305T080000\r\n")), problems);
        ASSERT_EQ(got.size(), 1u);
        // The exact length shows that nothing was cut at a buffer's end and that the blanks of
        // more than 130000 folds were taken out again.
        EXPECT_EQ(got[0].m_strText.GetLength(), 10'000'000);
        EXPECT_EQ(got[0].m_strText2.GetLength(), 10'000'000);
        EXPECT_EQ(got[0].m_dtStart, T(2007, 3, 5, 8));
        EXPECT_TRUE(problems.empty()) << problems.front();
    }
}

}  // namespace

// Components nest at most 32 deep (a VALARM in a VEVENT in a VCALENDAR is three): a deeper text
// never reaches the calendar library, whose tree is built and freed by recursion, and the
// refusal names the line of the BEGIN that goes too deep, however the lines are folded or end.
TEST(ICal, ComponentsNestedTooDeepAreRefusedByLine) {
    // VCALENDAR is the first level, so depth - 1 components go inside it. Only the BEGIN lines
    // vary in spelling or folding; the END lines stay plain.
    const auto nested = [](int depth, const std::string& begin, const std::string& end) {
        std::string text = "BEGIN:VCALENDAR" + end + "VERSION:2.0" + end;
        for (int i = 1; i < depth; ++i) text += begin + end;
        for (int i = 1; i < depth; ++i) text += "END:X-DEEP" + end;
        return text + "END:VCALENDAR" + end;
    };
    struct Case { const char* what; std::string text; int line; };  // line 0: read
    const Case cases[] = {
        {"32 deep", nested(32, "BEGIN:X-DEEP", "\r\n"), 0},
        {"33 deep", nested(33, "BEGIN:X-DEEP", "\r\n"), 34},
        {"33 deep, LF line ends", nested(33, "BEGIN:X-DEEP", "\n"), 34},
        {"33 deep, CR line ends", nested(33, "BEGIN:X-DEEP", "\r"), 34},
        {"33 deep, lower case", nested(33, "begin:x-deep", "\r\n"), 34},
        {"33 deep, each BEGIN folded inside its name", nested(33, "BEG\r\n IN:X-DEEP", "\r\n"), 65},
        {"many siblings are no depth", "BEGIN:VCALENDAR\r\n" + [] {
             // A hundred components side by side are two levels deep. A counter that went up at
             // BEGIN but not down at END would refuse this text.
             std::string s;
             for (int i = 0; i < 100; ++i) s += "BEGIN:VEVENT\r\nSUMMARY:x\r\nEND:VEVENT\r\n";
             return s;
         }() + "END:VCALENDAR\r\n", 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        if (!c.line) {
            EXPECT_NO_THROW(zdz::ical::Read(c.text, problems)) << c.what;
            continue;
        }
        try {
            zdz::ical::Read(c.text, problems);
            // Reached only if Read() returned instead of throwing. The whole message is compared
            // in the handler, since the line number in it is what a user has to find the place by.
            ADD_FAILURE() << c.what << ": read";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "line " + std::to_string(c.line) + ": a component nested more than 32 deep; a calendar that deep is not read")
                << c.what;
        }
    }
}

// A fold may fall at any byte of a line, also inside its name, and the reader takes the text
// in pieces of its own: at every place and with every line end the item is the same.
TEST_F(ICalForeign, AFoldAtAnyPlaceOfALineReadsAsTheLineUnfolded) {
    // Longer than a folded line by itself, with an escaped line break near its end, so one of the
    // folds falls between the backslash and its n.
    const std::string summary = "SUMMARY:" + std::string(150, 'z') + "\\nEnde";
    const std::string lines[] = {"BEGIN:VCALENDAR", "VERSION:2.0", "BEGIN:VEVENT", summary, "DTSTART:20070305T080000",
                                 "END:VEVENT", "END:VCALENDAR"};
    COrgItem want = Schedule(nullptr, T(2007, 3, 5, 8), T(2007, 3, 5, 8));
    // Set afterwards because the text is put together here and Schedule() takes a plain pointer.
    // The line break is the real character, as the reader must have resolved the escape.
    want.m_strText = CString(std::wstring(150, L'z') + L"\nEnde");
    for (const char* end : {"\r\n", "\n"}) {
        for (std::size_t line = 0; line < std::size(lines); ++line) {
            // Starts at 1 and stops before the size, so there is at least one character on either
            // side of the fold.
            for (std::size_t at = 1; at < lines[line].size(); ++at) {
                std::string text;
                for (std::size_t k = 0; k < std::size(lines); ++k)
                    text += (k == line ? lines[k].substr(0, at) + end + " " + lines[k].substr(at) : lines[k]) + end;
                std::vector<std::string> problems;
                const std::vector<COrgItem> got = zdz::ical::Read(text, problems);
                SCOPED_TRACE(testing::Message() << "line " << line << " folded after byte " << at << (end[0] == '\r' ? " (CRLF)" : " (LF)"));
                ExpectSame(got, {want});
                EXPECT_TRUE(problems.empty()) << problems.front();
                // Stops at the first fold that goes wrong. The loops make 482 texts, and a fault
                // in unfolding would otherwise repeat the same failure for most of them.
                if (HasFailure()) return;
            }
        }
    }
}
