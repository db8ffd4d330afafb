#include "phonebook/PboWire.h"

#include "link/Completion.h"
#include "link/Token.h"
#include "record/Dialling.h"
#include "record/FieldWords.h"

#include <cwchar>
#include <utility>

namespace zdz::pbo {

namespace {

// What a reply without its answer line says: a refusal, a plain ERROR (the empty answer of some
// handsets), "OK" alone (the empty answer of others), or nothing readable. Only such a reply is
// looked at for an error line: a name or a note of a contact may hold a line that begins with
// "ERROR".
ReadOutcome WithoutAnswerLine(const wchar_t* reply) {
    if (!reply) return ReadOutcome::Unreadable;
    if (IsPlainError(reply)) return ReadOutcome::EmptyByError;
    if (IsErrorAnswer(reply)) return ReadOutcome::Refused;
    return IsOkAlone(reply) ? ReadOutcome::Empty : ReadOutcome::Unreadable;
}

// A whole decimal number and nothing else.
bool IsNumber(const CString& text) {
    return !text.IsEmpty() && text.str().find_first_not_of(L"0123456789") == std::wstring::npos;
}

}  // namespace

CString ReadCommand(bool sim, int location) {
    CString command;
    command.Format(sim ? L"AT#PBSCR=%d\r" : L"AT#PBOKR=%d\r", location);
    return command;
}

// Handset memory, both variants (the type fields only count for long-record handsets):
// "\r\n#PBOKR: 3,3,0,0,\"Zoë\",0301234,0,0171555,1,,2,,3,,4,\"z@x.org\",\"\",\"\",\"note\",\"200\",\"\",20080101T000000\r\n\r\nOK\r\n"
// F1 is the record index, F2 the location, which must be the one asked (item.m_nDialIndex).
// An empty location: "\r\nOK\r\n", the line with empty fields, or "\r\nERROR\r\n".
ReadOutcome ParseMemoryReply(CPboItem& item, const wchar_t* reply, bool longRecord) {
    const wchar_t* line = AnswerLine(reply, L"#PBOKR:");
    if (!line) return WithoutAnswerLine(reply);
    CPboItem read = item;
    CString skip, first, second;
    int types[6] = {};
    const wchar_t* p = GetToken(line, L": ", skip);
    p = GetToken(p, L",", first);
    p = GetToken(p, L",", second);
    // Another location's reply is not this location's content.
    if (!IsNumber(first) || !IsNumber(second) || ParseDecimal(second.GetString()) != item.m_nDialIndex) return ReadOutcome::Unreadable;
    const int index = ParseDecimal(first.GetString());
    p = GetToken(p, L",", skip);
    p = GetToken(p, L",\"", skip);
    p = GetToken(p, L"\",", read.m_strName);
    for (int k = 1; k <= 5; ++k) {
        p = GetToken(p, L",", read.Number(k));
        types[k] = types[k - 1];  // a missing type field repeats the one before
        p = GetToken(p, k < 5 ? L"," : L",\"", &types[k]);
    }
    p = GetToken(p, L"\",\"", read.m_strEmail1);
    p = GetToken(p, L"\",\"", read.m_strEmail2);
    p = GetToken(p, L"\",\"", read.m_strUrl);
    GetToken(p, L"\",\"", read.m_strNote);
    read.m_nIndex = index;
    if (longRecord) {
        for (int k = 1; k <= 5; ++k) {
            // An empty number takes its slot's own code; a code outside the coding, the slot's number.
            const int code = read.Number(k).IsEmpty() ? k - 1 : types[k];
            read.NumberType(k) = HandsetToPcType(code, k);
        }
    }
    item = std::move(read);
    if (HoldsContact(item)) return ReadOutcome::Entry;
    // A name or a note alone is no contact here, but the location is not empty.
    return item.m_strName.IsEmpty() && item.m_strNote.IsEmpty() ? ReadOutcome::Empty : ReadOutcome::Skipped;
}

// "\r\n#PBSCR: 12,\"Zoë\",129,0301234\r\n\r\nOK\r\n" (the index, not the location, comes back,
// so only the header and a number in its place tell the reply is a read's)
ReadOutcome ParseSimReply(CPboItem& item, const wchar_t* reply) {
    const wchar_t* line = AnswerLine(reply, L"#PBSCR:");
    if (!line) return WithoutAnswerLine(reply);
    CPboItem read = item;
    CString skip, index;
    const wchar_t* p = GetToken(line, L": ", skip);
    p = GetToken(p, L",\"", index);
    if (!IsNumber(index)) return ReadOutcome::Unreadable;  // the memory answer "(0-250),14,20", say
    read.m_nIndex = ParseDecimal(index.GetString());
    p = GetToken(p, L"\",", read.m_strName);
    p = GetToken(p, L",", skip);
    GetToken(p, L"\r", read.m_strNumber1);
    item = std::move(read);
    if (!item.m_strNumber1.IsEmpty()) return ReadOutcome::Entry;
    return item.m_strName.IsEmpty() ? ReadOutcome::Empty : ReadOutcome::Skipped;
}

// "\r\n#PCBIT: 0,0,0,0,0,500,0,12,0,0,50,30,40,3,\"e-mail2\",50,\"URL\",128,\"ETC\",100,\"END\"\r\n\r\nOK\r\n"
bool ParseMemoryInfo(const wchar_t* reply, SPboInfo& info) {
    const wchar_t* line = reply && !IsErrorAnswer(reply) ? AnswerLine(reply, L"#PCBIT:") : nullptr;
    if (!line) return false;
    SPboInfo read{};
    CString skip;
    const wchar_t* p = GetToken(line, L":", skip);
    for (int f = 1; f <= 5; ++f) p = GetToken(p, L",", skip);
    p = GetToken(p, L",", &read.nSlots);
    p = GetToken(p, L",", skip);
    p = GetToken(p, L",", &read.nUsed);
    if (!p || read.nSlots < 0 || read.nUsed < 0) return false;
    p = GetToken(p, L",", skip);
    p = GetToken(p, L",", skip);
    p = GetToken(p, L",", &read.nEmailLen);
    p = GetToken(p, L",", &read.nNameLen);
    p = GetToken(p, L",", &read.nNumberLen);
    int labels = 0;
    p = GetToken(p, L",\"", &labels);
    for (int i = 0; i < labels && p; ++i) {
        CString label;
        p = GetToken(p, L"\",", label);
        int* target = label == L"e-mail2" ? &read.nEmailLen
                    : label == L"URL"     ? &read.nUrlLen
                    : label == L"ETC"     ? &read.nEtcLen
                                          : nullptr;
        if (target) p = GetToken(p, L",\"", target);
    }
    info = read;
    return true;
}

// "\r\n#PBSCR: (0-250),14,20\r\n\r\nOK\r\n"
bool ParseSimInfo(const wchar_t* reply, SPboInfo& info) {
    const wchar_t* line = reply && !IsErrorAnswer(reply) ? AnswerLine(reply, L"#PBSCR:") : nullptr;
    if (!line) return false;
    SPboInfo read{};
    CString skip;
    const wchar_t* p = GetToken(line, L":", skip);
    while (p && *p == L' ') ++p;
    // A read's reply ("#PBSCR: 3,...") is not the memory answer.
    if (!p || *p != L'(') return false;
    p = GetToken(p, L"-", skip);
    p = GetToken(p, L"),", &read.nSlots);
    if (!p || read.nSlots < 0) return false;
    p = GetToken(p, L",", &read.nNameLen);
    GetToken(p, L"\r", &read.nNumberLen);
    info = read;
    return true;
}

CString SeriesCommand(bool start) { return start ? L"AT#PBSRT=S\r" : L"AT#PBEND=E\r"; }

CString MemoryWriteCommand(const CPboItem& item, bool longRecord, const CString& created) {
    CString command;
    if (longRecord) {
        command.Format(L"AT#PBOKW=0,%d,%d,4,0,\"%s\",%s,%d,%s,%d,%s,%d,%s,%d,%s,%d,,,,,,,\"%s\",\"%s\",\"%s\",\"%s\",\"0\",%s\r",
                       item.m_nDialIndex, item.m_nDialIndex, item.m_strName, item.m_strNumber1, item.m_nNumberType1,
                       item.m_strNumber2, item.m_nNumberType2, item.m_strNumber3, item.m_nNumberType3,
                       item.m_strNumber4, item.m_nNumberType4, item.m_strNumber5, item.m_nNumberType5,
                       item.m_strEmail1, item.m_strEmail2, item.m_strUrl, item.m_strNote, created);
    } else {
        command.Format(L"AT#PBOKW=0,%d,%d,0,0,0,\"%s\",%s,0,%s,0,%s,0,%s,0,%s,0,\"%s\",\"%s\",\"%s\",\"%s\",\"200\",\"\",%s\r",
                       item.m_nDialIndex, item.m_nDialIndex, item.m_strName, item.m_strNumber1, item.m_strNumber2,
                       item.m_strNumber3, item.m_strNumber4, item.m_strNumber5, item.m_strEmail1, item.m_strEmail2,
                       item.m_strUrl, item.m_strNote, created);
    }
    return command;
}

CString SimWriteCommand(const CPboItem& item) {
    CString command;
    command.Format(L"AT#PBSCW=%d,\"%s\",%s\r", item.m_nDialIndex, item.m_strName, item.m_strNumber1);
    return command;
}

CString DeleteCommand(bool sim, int index) {
    CString command;
    command.Format(sim ? L"AT#PBSCW=%d\r" : L"AT#PBOKW=%d\r", index);
    return command;
}

namespace {

bool QuotedFieldTravels(const CString& text) {
    return text.Find(L"\",") < 0 && (text.IsEmpty() || text.str().back() != L'"');
}

}  // namespace

const char* UntravellableField(const CPboItem& item, bool sim) {
    static constexpr const char* kNumbers[] = {"", KeyWords(kContactWords, "m_strNumber1"), KeyWords(kContactWords, "m_strNumber2"),
                                               KeyWords(kContactWords, "m_strNumber3"), KeyWords(kContactWords, "m_strNumber4"),
                                               KeyWords(kContactWords, "m_strNumber5")};
    if (!QuotedFieldTravels(item.m_strName)) return KeyWords(kContactWords, "m_strName");
    for (int k = 1; k <= (sim ? 1 : 5); ++k)
        if (!IsDiallingNumber(item.Number(k))) return kNumbers[k];
    if (sim) return nullptr;
    const std::pair<const CString*, const char*> quoted[] = {{&item.m_strEmail1, KeyWords(kContactWords, "m_strEmail1")},
                                                             {&item.m_strEmail2, KeyWords(kContactWords, "m_strEmail2")},
                                                             {&item.m_strUrl, KeyWords(kContactWords, "m_strUrl")},
                                                             {&item.m_strNote, KeyWords(kContactWords, "m_strNote")}};
    for (const auto& [text, name] : quoted)
        if (!QuotedFieldTravels(*text)) return name;
    return nullptr;
}

}  // namespace zdz::pbo
