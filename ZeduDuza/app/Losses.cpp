#include "app/Losses.h"

#include "framework/CString.h"
#include "organiser/ICal.h"
#include "organiser/OrgCodes.h"
#include "phonebook/VCard.h"
#include "record/Printable.h"

#include <cmath>

namespace zdz {

namespace {

// A text as compared: without carriage returns and trailing blanks, which the handset's line
// ends and padding change without losing anything.
std::wstring Plain(const CString& text) {
    std::wstring s;
    for (const wchar_t c : text.str())
        if (c != L'\r') s += c;
    while (!s.empty() && (s.back() == L' ' || s.back() == L'\t')) s.pop_back();
    return s;
}

std::string Quote(const std::wstring& text) { return "'" + zdz::Printable(CString(text)) + "'"; }

// "name cut to 30 characters", "note not kept", "number 2 stored as '0171'"; nothing when
// the handset kept it.
void Text(std::vector<std::string>& out, const std::string& what, const CString& given, const CString& kept) {
    const std::wstring a = Plain(given), b = Plain(kept);
    if (a == b) return;
    if (b.empty()) out.push_back(what + " not kept");
    else if (a.starts_with(b)) out.push_back(what + " cut to " + std::to_string(b.size()) + " characters");
    else out.push_back(what + " stored as " + Quote(b));
}

std::string TypeName(int pcType) {
    for (const zdz::vcard::TelKind& k : zdz::vcard::kTelKinds)
        if (k.pcType == pcType) {
            std::string name = k.type;
            for (char& c : name) c = static_cast<char>(c - 'A' + 'a');
            return name;
        }
    return std::to_string(pcType);
}

bool Valid(const COleDateTime& t) { return t.GetStatus() == COleDateTime::valid && t.Days() != 0.0; }

std::string When(const COleDateTime& t) { return ToUtf8(t.Format(L"%Y-%m-%d %H:%M").str()); }

// Two date-times the same to the second (the handset keeps no fractions).
void Time(std::vector<std::string>& out, const std::string& what, const COleDateTime& given, const COleDateTime& kept) {
    if (!Valid(given)) return;
    if (!Valid(kept)) {
        out.push_back(what + " not kept");
        return;
    }
    if (std::fabs(given.Days() - kept.Days()) * 86400.0 >= 1.0) out.push_back(what + " stored as " + When(kept));
}

std::string AlarmName(int pc) {
    for (const zdz::org::PcAlarm& a : zdz::org::kPcAlarms)
        if (a.pc == pc) return a.name;
    return "code " + std::to_string(pc);
}

// The contact without the handset's "Contact:" prefix: a stored form, no change.
CString ContactOf(const COrgItem& item) {
    CString contact = item.m_strContact;
    contact.Replace(L"Contact:", L"");
    return contact;
}

}  // namespace

std::vector<std::string> ContactLosses(const CPboItem& given, const CPboItem& kept, bool sim, bool typed) {
    std::vector<std::string> out;
    Text(out, "name", given.m_strName, kept.m_strName);
    if (sim) {
        // The SIM keeps the first number given; whatever else is not kept.
        int first = 0;
        for (int k = 1; k <= 5 && !first; ++k)
            if (!given.Number(k).IsEmpty()) first = k;
        if (first) Text(out, "number", given.Number(first), kept.m_strNumber1);
        for (int k = first + 1; k <= 5 && first; ++k)
            if (!given.Number(k).IsEmpty()) out.push_back("number " + std::to_string(k) + " not kept (the SIM keeps one number)");
        const std::pair<const CString*, const char*> rest[] = {
            {&given.m_strEmail1, "e-mail"}, {&given.m_strEmail2, "second e-mail"}, {&given.m_strUrl, "web address"}, {&given.m_strNote, "note"}};
        for (const auto& [text, what] : rest)
            if (!Plain(*text).empty()) out.push_back(std::string(what) + " not kept (the SIM keeps a name and one number)");
        return out;
    }
    for (int k = 1; k <= 5; ++k) {
        const std::string what = "number " + std::to_string(k);
        Text(out, what, given.Number(k), kept.Number(k));
        // Types in the PC coding; 0: none given.
        if (!typed || given.Number(k).IsEmpty() || kept.Number(k).IsEmpty() || given.NumberType(k) == 0) continue;
        if (given.NumberType(k) != kept.NumberType(k))
            out.push_back(what + "'s type '" + TypeName(given.NumberType(k)) + "' stored as '" + TypeName(kept.NumberType(k)) + "'");
    }
    Text(out, "e-mail", given.m_strEmail1, kept.m_strEmail1);
    Text(out, "second e-mail", given.m_strEmail2, kept.m_strEmail2);
    Text(out, "web address", given.m_strUrl, kept.m_strUrl);
    Text(out, "note", given.m_strNote, kept.m_strNote);
    return out;
}

std::vector<std::string> OrgLosses(const COrgItem& given, const COrgItem& kept) {
    std::vector<std::string> out;
    Text(out, "text", given.m_strText, kept.m_strText);
    if (!Plain(given.m_strText2).empty()) out.push_back("second text not kept");
    const std::wstring category = Plain(given.m_strCategory), keptCategory = Plain(kept.m_strCategory);
    if (!category.empty() && category != keptCategory) {
        if (keptCategory.empty()) out.push_back("category " + Quote(category) + " not kept");
        else out.push_back("category " + Quote(category) + " is not one of the handset's four, stored as " + Quote(keptCategory));
    }
    Text(out, "contact", ContactOf(given), ContactOf(kept));
    // A memo's time is when the handset filed it: its own stamp, never the PC's.
    if (given.Class() != ORG_MEMO) Time(out, "start", given.m_dtStart, kept.m_dtStart);
    if (given.Class() != ORG_COUNTDOWN && given.Class() != ORG_TASK && given.Class() != ORG_MEMO)
        Time(out, "end", given.m_dtEnd, kept.m_dtEnd);
    if (given.m_nAlarm != kept.m_nAlarm)
        out.push_back("alarm '" + AlarmName(given.m_nAlarm) + "' cannot be held, stored as '" + AlarmName(kept.m_nAlarm) + "'");
    // The alarm time counts where the alarm rings at it; a lead time is kept by its code alone.
    else if (given.m_nAlarm == zdz::org::kAlarmAtItsTime || Valid(kept.m_dtAlarm))
        Time(out, "alarm time", given.m_dtAlarm, kept.m_dtAlarm);
    if (given.m_nRepeat != kept.m_nRepeat)
        out.push_back("repeat '" + zdz::ical::RepeatWords(given.m_nRepeat) + "' cannot be held, stored as '" + zdz::ical::RepeatWords(kept.m_nRepeat) + "'");
    else if (given.m_nRepeat != -1)
        Time(out, "repeat end", given.m_dtRepeatEnd, kept.m_dtRepeatEnd);
    return out;
}

std::vector<std::string> MessageLosses(const CSmsItem& given, const CSmsItem& kept) {
    std::vector<std::string> out;
    for (int k = 0; k < 10; ++k) Text(out, "destination " + std::to_string(k + 1), given.m_strRecipient[k], kept.m_strRecipient[k]);
    Text(out, "callback number", given.m_strCallback, kept.m_strCallback);
    Text(out, "text", given.m_strText, kept.m_strText);
    return out;
}

bool ReportLosses(Report& report, const CString& entry, const std::vector<std::string>& losses) {
    if (losses.empty()) return false;
    const std::string name = Printable(entry);
    for (const std::string& loss : losses) report.Loss(name, loss);
    return true;
}

}  // namespace zdz
