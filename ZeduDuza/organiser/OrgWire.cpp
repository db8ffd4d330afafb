#include "organiser/OrgWire.h"

#include "link/Completion.h"
#include "link/DateText.h"
#include "link/Token.h"

#include <algorithm>
#include <utility>

namespace zdz::org {

namespace {

// The comma belongs to both delimiters, so a text may hold quotation marks and commas as long as
// the two do not meet: say "hi" now, ok passes through whole.
constexpr const wchar_t* kTextOpener = L",\"";
constexpr const wchar_t* kTextCloser = L"\",";
constexpr int kMaxSlots = 0x10000;

// The answer line of the kind's read ("#PISHR: 4,...") and its slot number, which must be the
// slot asked (the item's index): a reply for another slot is not this slot's content. Null
// when the line or the number is missing or another.
const wchar_t* Header(const wchar_t* reply, const wchar_t* header, const COrgItem& item) {
    const wchar_t* line = AnswerLine(reply, header);
    CString name, slot;
    const wchar_t* p = GetToken(line, L": ", name);
    p = GetToken(p, L",", slot);
    // Digits only, so an empty field, "-1" or " 4" is turned away before ParseDecimal sees it.
    if (!p || slot.IsEmpty() || slot.str().find_first_not_of(L"0123456789") != std::wstring::npos) return nullptr;
    if (ParseDecimal(slot) != item.Index()) return nullptr;
    return p;
}

const wchar_t* Skip(const wchar_t* p, const wchar_t* delimiter) {
    CString unused;
    return GetToken(p, delimiter, unused);
}

const wchar_t* Time(const wchar_t* p, const wchar_t* delimiter, COleDateTime& value) {
    CString text;
    p = GetToken(p, delimiter, text);
    TimePhone2Pc(text, value);
    return p;
}

// The field before the quoted text that replies carry and writes do not, with the opening
// quotation mark; then the text up to its closer.
const wchar_t* QuotedText(const wchar_t* p, const wchar_t* closer, CString& text) {
    return GetToken(Skip(p, kTextOpener), closer, text);
}

// An empty result still stands between its commas in the command, so the fields after it keep
// their places.
CString PhoneTime(const COleDateTime& value) {
    CString text;
    if (value.GetStatus() == COleDateTime::valid) TimePc2Phone(value, text);
    return text;
}

// The text as it is sent: without carriage returns, or nothing when the reader would cut it.
std::optional<CString> SendableText(const CString& text, const wchar_t* closer) {
    // Carriage returns go first and the search comes second: a quotation mark, a carriage return
    // and a comma in a row become the closer only once the middle one is dropped.
    CString sent(text);
    sent.Remove(L'\r');
    if (sent.Find(closer) >= 0) return std::nullopt;
    return sent;
}

bool SendableContact(const CString& contact) { return contact.Find(L'\r') < 0 && contact.Find(L',') < 0; }

template <class Parse>
bool ParseInto(const wchar_t* reply, OrgClass cls, COrgItem& item, Parse parse) {
    const KindInfo* kind = KindOf(cls);
    if (!kind) return false;
    const CString header = CString(kind->read + 2) + L":";  // "AT#PISHR" answers "#PISHR:"
    COrgItem read(item);
    const wchar_t* p = Header(reply, header, read);
    if (!p) return false;
    parse(p, read);
    item = std::move(read);
    return true;
}

}  // namespace

// The kind names its own counter through a pointer to member, so a new kind needs an entry there
// and no branch here.
int SlotCounts::Of(OrgClass cls) const {
    const KindInfo* kind = KindOf(cls);
    return kind ? this->*kind->slots : 0;
}

SlotCounts ParseOrgInfo(const wchar_t* reply) {
    int numbers[9] = {};
    const wchar_t* p = Skip(reply, L": ");
    // The ninth number ends the line, so it is closed by the carriage return where the others are
    // closed by a comma.
    for (int k = 0; k < 9; ++k) p = GetToken(p, k < 8 ? L"," : L"\r", &numbers[k]);
    const auto slots = [](int n) { return std::clamp(n, 0, kMaxSlots); };
    SlotCounts counts;
    counts.schedule = slots(numbers[2]);
    counts.countdown = slots(numbers[6]);
    counts.task = slots(numbers[8]);
    return counts;
}

CString FormatRead(OrgClass cls, int index) {
    CString command;
    // Only the low 16 bits of the index are sent: 65537 would address slot 1.
    if (const KindInfo* kind = KindOf(cls)) command.Format(L"%s=%d\r", kind->read, index & 0xFFFF);
    return command;
}

CString FormatDelete(OrgClass cls, int index) {
    CString command;
    if (const KindInfo* kind = KindOf(cls)) command.Format(L"%s=%d\r", kind->write, index & 0xFFFF);
    return command;
}

bool ParseSchedule(const wchar_t* reply, const CategoryTexts& categories, bool alarmThreeIsNone, COrgItem& item) {
    return ParseInto(reply, ORG_SCHEDULE, item, [&](const wchar_t* p, COrgItem& r) {
        p = Time(p, L",", r.m_dtStart);
        p = Time(p, L",", r.m_dtEnd);
        p = Skip(p, L",");
        p = GetToken(p, L",", &r.m_nAlarm);
        p = QuotedText(p, kTextCloser, r.m_strText);
        // Starts outside 0 to 3, so a reply without a category number leaves the item's category
        // text alone, as does a number of 4 or more.
        int category = -1;
        p = GetToken(p, L",", &category);
        p = GetToken(p, L",", r.m_strContact);
        Time(p, L"\r", r.m_dtAlarm);
        if (category >= 0 && category < 4) r.m_strCategory = categories[static_cast<std::size_t>(category)];
        // With alarmThreeIsNone a 3 becomes 0 without going through the table; the other codes,
        // and 3 on other models, are mapped by it.
        r.m_nAlarm = alarmThreeIsNone && r.m_nAlarm == 3 ? 0 : AlarmToPc(kStandardScheduleAlarm, r.m_nAlarm);
        r.m_strContact = L"Contact:" + r.m_strContact;
    });
}

bool ParseScheduleLong(const wchar_t* reply, COrgItem& item) {
    return ParseInto(reply, ORG_SCHEDULE, item, [](const wchar_t* p, COrgItem& r) {
        p = Time(p, L",", r.m_dtStart);
        p = Time(p, L",", r.m_dtEnd);
        p = Skip(p, L",");
        p = GetToken(p, L",", &r.m_nAlarm);
        p = QuotedText(p, kTextCloser, r.m_strText);
        p = Time(p, L",", r.m_dtAlarm);
        p = GetToken(p, L",", &r.m_nRepeat);
        p = Time(p, L",", r.m_dtRepeatEnd);
        p = Skip(p, L",");
        p = Skip(p, L",");
        int anniversary = 0;
        GetToken(p, L"\r", &anniversary);
        // The class must be set before the repeat code is mapped, since RepeatToPc chooses by
        // r.Class().
        r.SetClass(anniversary == 1 ? ORG_ANNIVERSARY : ORG_SCHEDULE);
        r.m_nAlarm = AlarmToPc(kLongRecordAlarm, r.m_nAlarm);
        r.m_nRepeat = RepeatToPc(r.Class(), r.m_nRepeat);
    });
}

bool ParseCountdown(const wchar_t* reply, bool longRecord, COrgItem& item) {
    return ParseInto(reply, ORG_COUNTDOWN, item, [longRecord](const wchar_t* p, COrgItem& r) {
        // The long record has an end and an alarm time of its own. The standard one has a single
        // date, which serves as start and end.
        if (longRecord) {
            p = Skip(p, L",");
            p = Time(p, L",", r.m_dtStart);
            p = QuotedText(p, kTextCloser, r.m_strText);
            p = GetToken(p, L",", &r.m_nAlarm);
            p = Time(p, L",", r.m_dtEnd);
            Time(p, L",", r.m_dtAlarm);
            r.m_nAlarm = AlarmToPc(kLongRecordAlarm, r.m_nAlarm);
            return;
        }
        p = Time(p, L",", r.m_dtStart);
        r.m_dtEnd = r.m_dtStart;
        p = Skip(p, L",");
        p = QuotedText(p, kTextCloser, r.m_strText);
        GetToken(p, L"\r", &r.m_nAlarm);
        r.m_nAlarm = AlarmToPc(kStandardCountdownAlarm, r.m_nAlarm);
    });
}

bool ParseTask(const wchar_t* reply, COrgItem& item) {
    return ParseInto(reply, ORG_TASK, item, [](const wchar_t* p, COrgItem& r) {
        p = GetToken(p, L",", &r.m_nTaskParam);
        p = Time(p, L",", r.m_dtStart);
        r.m_dtEnd = r.m_dtStart;
        p = Skip(p, L",");
        p = QuotedText(p, kTextCloser, r.m_strText);
        GetToken(p, L"\r", &r.m_nAlarm);
        r.m_nAlarm = AlarmToPc(kTaskAlarm, r.m_nAlarm);
    });
}

bool ParseMemo(const wchar_t* reply, COrgItem& item) {
    return ParseInto(reply, ORG_MEMO, item, [](const wchar_t* p, COrgItem& r) {
        p = Time(p, L",", r.m_dtStart);
        r.m_dtEnd = r.m_dtStart;
        QuotedText(p, L"\"", r.m_strText);
    });
}

int CategoryNumber(const CString& text, const CategoryTexts& categories) {
    // The first match wins, so of two equal category texts the lower number is sent.
    for (std::size_t k = 0; k < categories.size(); ++k)
        if (text == categories[k]) return static_cast<int>(k);
    return 0;
}

std::optional<CString> FormatScheduleWrite(const COrgItem& item, bool longRecord, const CString& created,
                                           const CategoryTexts& categories) {
    const std::optional<CString> text = SendableText(item.m_strText, kTextCloser);
    if (!text) return std::nullopt;
    CString command;
    // The long record has no contact field, so the contact is checked only for the standard form
    // further down.
    if (longRecord) {
        command.Format(L"AT#PISHW=%d,%s,%s,%s,%d,\"%s\",%s,%d,%s,%d,%d,%d\r", item.Index(), PhoneTime(item.m_dtStart),
                       PhoneTime(item.m_dtEnd), created, AlarmToHandset(kLongRecordAlarm, item.m_nAlarm), *text,
                       PhoneTime(item.m_dtAlarm), RepeatToHandset(item.Class(), item.m_nRepeat),
                       PhoneTime(item.m_dtRepeatEnd), 2, 0, item.Class() == ORG_ANNIVERSARY ? 1 : 0);
        return command;
    }
    if (!SendableContact(item.m_strContact)) return std::nullopt;
    command.Format(L"AT#PISHW=%d,%s,%s,%s,%d,\"%s\",%d,%s,%s\r", item.Index(), PhoneTime(item.m_dtStart),
                   PhoneTime(item.m_dtEnd), created, AlarmToHandset(kStandardScheduleAlarm, item.m_nAlarm), *text,
                   CategoryNumber(item.m_strCategory, categories), item.m_strContact, PhoneTime(item.m_dtAlarm));
    return command;
}

std::optional<CString> FormatCountdownWrite(const COrgItem& item, bool longRecord, const CString& created) {
    const std::optional<CString> text = SendableText(item.m_strText, kTextCloser);
    if (!text) return std::nullopt;
    CString command;
    const CString start = PhoneTime(item.m_dtStart);
    if (longRecord) {
        const CString end = PhoneTime(item.m_dtEnd);
        command.Format(L"AT#PIDYW=%d,%s,%s,\"%s\",%d,%s,%s,%d\r", item.Index(), start, start, *text,
                       AlarmToHandset(kLongRecordAlarm, item.m_nAlarm), end, end, 2);
    } else {
        command.Format(L"AT#PIDYW=%d,%s,%s,\"%s\",%d\r", item.Index(), start, created, *text,
                       AlarmToHandset(kStandardCountdownAlarm, item.m_nAlarm));
    }
    return command;
}

std::optional<CString> FormatTaskWrite(const COrgItem& item, const CString& created) {
    const std::optional<CString> text = SendableText(item.m_strText, kTextCloser);
    if (!text) return std::nullopt;
    CString command;
    // One date is sent, the item's end. ParseTask puts that field into both start and end when the
    // item is read back.
    command.Format(L"AT#PITDW=%d,%d,%s,%s,\"%s\",%d\r", item.Index(), item.m_nTaskParam, PhoneTime(item.m_dtEnd),
                   created, *text, AlarmToHandset(kTaskAlarm, item.m_nAlarm));
    return command;
}

std::optional<CString> FormatMemoWrite(const COrgItem& item, const CString& created) {
    const std::optional<CString> text = SendableText(item.m_strText, L"\"");
    if (!text) return std::nullopt;
    CString command;
    // The creation stamp is the only time a memo command carries; ParseMemo reads the first time
    // field into both start and end.
    command.Format(L"AT#PIMMW=%d,%s,\"%s\"\r", item.Index(), created, *text);
    return command;
}

}  // namespace zdz::org
