#include "phonebook/PboWire.h"

#include "link/Completion.h"
#include "link/Token.h"

#include <cwchar>
#include <utility>

namespace zdz::pbo {

namespace {

// A reply that is no refusal but holds no answer line: empty when the handset closed it with
// OK, unreadable otherwise.
ReadOutcome NoAnswer(const wchar_t* reply) {
    return HasLineStarting(std::wstring_view(reply), L"OK") ? ReadOutcome::Empty : ReadOutcome::Unreadable;
}

}  // namespace

CString ReadCommand(bool sim, int location) {
    CString command;
    command.Format(sim ? L"AT#PBSCR=%d\r" : L"AT#PBOKR=%d\r", location);
    return command;
}

// Handset memory, both variants (the type fields only count for long-record handsets):
// "\r\n#PBOKR: 3,3,0,0,\"Zoë\",0301234,0,0171555,1,,2,,3,,4,\"z@x.org\",\"\",\"\",\"note\",\"200\",\"\",20080101T000000\r\n\r\nOK\r\n"
// An empty location: "\r\nOK\r\n".
ReadOutcome ParseMemoryReply(CPboItem& item, const wchar_t* reply, bool longRecord) {
    if (!reply) return ReadOutcome::Unreadable;
    if (IsErrorAnswer(reply)) return ReadOutcome::Refused;
    if (!longRecord && !std::wcschr(reply, L',')) return NoAnswer(reply);
    CString skip;
    int types[6] = {};
    const wchar_t* p = GetToken(reply, L": ", skip);
    // Long-record fields start from 0; the other variant leaves a missing field as it was.
    int index = longRecord ? 0 : item.m_nIndex;
    p = GetToken(p, L",", &index);
    int location = longRecord ? index : item.m_nDialIndex;
    p = GetToken(p, L",", &location);
    p = GetToken(p, L",", skip);
    p = GetToken(p, L",\"", skip);
    p = GetToken(p, L"\",", item.m_strName);
    for (int k = 1; k <= 5; ++k) {
        p = GetToken(p, L",", item.Number(k));
        types[k] = types[k - 1];  // a missing type field repeats the one before
        p = GetToken(p, k < 5 ? L"," : L",\"", &types[k]);
    }
    p = GetToken(p, L"\",\"", item.m_strEmail1);
    p = GetToken(p, L"\",\"", item.m_strEmail2);
    p = GetToken(p, L"\",\"", item.m_strUrl);
    GetToken(p, L"\",\"", item.m_strNote);
    item.m_nIndex = index;
    item.m_nDialIndex = location;
    if (longRecord) {
        for (int k = 1; k <= 5; ++k) {
            // An empty number takes its slot's own code; a code outside the coding, the slot's number.
            const int code = item.Number(k).IsEmpty() ? k - 1 : types[k];
            item.NumberType(k) = HandsetToPcType(code, k);
        }
    }
    return HoldsContact(item) ? ReadOutcome::Entry : ReadOutcome::Empty;
}

// "\r\n#PBSCR: 12,\"Zoë\",129,0301234\r\n\r\nOK\r\n" (the index, not the location, comes back)
ReadOutcome ParseSimReply(CPboItem& item, const wchar_t* reply) {
    if (!reply) return ReadOutcome::Unreadable;
    if (IsErrorAnswer(reply)) return ReadOutcome::Refused;
    if (!std::wcschr(reply, L':')) return NoAnswer(reply);
    CString skip;
    const wchar_t* p = GetToken(reply, L": ", skip);
    p = GetToken(p, L",\"", &item.m_nIndex);
    p = GetToken(p, L"\",", item.m_strName);
    p = GetToken(p, L",", skip);
    GetToken(p, L"\r", item.m_strNumber1);
    return item.m_strNumber1.IsEmpty() ? ReadOutcome::Empty : ReadOutcome::Entry;
}

// "\r\n#PCBIT: 0,0,0,0,0,500,0,12,0,0,50,30,40,3,\"e-mail2\",50,\"URL\",128,\"ETC\",100,\"END\"\r\n\r\nOK\r\n"
bool ParseMemoryInfo(const wchar_t* reply, SPboInfo& info) {
    if (!reply || IsErrorAnswer(reply) || !HasLineStarting(std::wstring_view(reply), L"#PCBIT:")) return false;
    SPboInfo read{};
    CString skip;
    const wchar_t* p = GetToken(reply, L":", skip);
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
    if (!reply || IsErrorAnswer(reply) || !HasLineStarting(std::wstring_view(reply), L"#PBSCR:")) return false;
    SPboInfo read{};
    CString skip;
    const wchar_t* p = GetToken(reply, L":", skip);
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

bool UnquotedFieldTravels(const CString& text) {
    return text.str().find_first_of(L",\"\r") == std::wstring::npos;
}

}  // namespace

const char* UntravellableField(const CPboItem& item, bool sim) {
    static constexpr const char* kNumbers[] = {"", "m_strNumber1", "m_strNumber2", "m_strNumber3", "m_strNumber4", "m_strNumber5"};
    if (!QuotedFieldTravels(item.m_strName)) return "m_strName";
    for (int k = 1; k <= (sim ? 1 : 5); ++k)
        if (!UnquotedFieldTravels(item.Number(k))) return kNumbers[k];
    if (sim) return nullptr;
    const std::pair<const CString*, const char*> quoted[] = {
        {&item.m_strEmail1, "m_strEmail1"}, {&item.m_strEmail2, "m_strEmail2"}, {&item.m_strUrl, "m_strUrl"}, {&item.m_strNote, "m_strNote"}};
    for (const auto& [text, name] : quoted)
        if (!QuotedFieldTravels(*text)) return name;
    return nullptr;
}

}  // namespace zdz::pbo
