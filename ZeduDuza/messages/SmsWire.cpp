#include "messages/SmsWire.h"

#include "link/Completion.h"
#include "link/DateText.h"
#include "link/Token.h"
#include "record/Dialling.h"
#include "record/FieldWords.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string_view>

namespace zdz::sms {

namespace {

// The read and delete command of each box, written once.
struct BoxCommands {
    int cls;
    const wchar_t* read;
    const wchar_t* remove;  // null: the handset keeps no delete for the box
};

constexpr BoxCommands kBoxes[] = {
    {MSGCLASS_INBOX, L"AT#PSRMR=%u\r", nullptr},
    {MSGCLASS_DRAFTS, L"AT#PSFMR=%u\r", L"AT#PSFMW=%u\r"},
    {MSGCLASS_OUTBOX, L"AT#PSSMR=%u\r", L"AT#PSSMW=%u\r"},
};

const BoxCommands* Box(int cls) {
    for (const auto& box : kBoxes)
        if (box.cls == cls) return &box;
    return nullptr;
}

std::optional<CString> IndexCommand(const wchar_t* format, int index) {
    if (!format) return std::nullopt;
    CString command;
    command.Format(format, static_cast<unsigned>(index) & 0xFFFFu);
    return command;
}

// The answer line's header of each box's read.
const wchar_t* ReadHeader(int cls) {
    switch (cls) {
    case MSGCLASS_INBOX: return L"#PSRMR:";
    case MSGCLASS_DRAFTS: return L"#PSFMR:";
    case MSGCLASS_OUTBOX: return L"#PSSMR:";
    default: return nullptr;
    }
}

// "\r\n#PSRMR: 0,1,0,20261222T101500,\"Hello, \"you\"\",+4930123456\r\n\r\nOK\r\n"
// The text ends at the first quote followed by a comma; it may hold other quotes and commas.
// A position that holds nothing may also come back as this line with every field empty.
ReadOutcome ParseReceived(CSmsItem& item, const wchar_t* p) {
    CString status[2], time;
    for (CString& field : status) p = GetToken(p, L",", field);
    p = GetToken(p, L",\"", time);
    TimePhone2Pc(time, item.m_dtTime);
    p = GetToken(p, L"\",", item.m_strText);
    p = GetToken(p, L"\r", item.m_strCallback);
    if (!p) return ReadOutcome::Unreadable;
    if (!time.IsEmpty() || !item.m_strText.IsEmpty() || !item.m_strCallback.IsEmpty()) return ReadOutcome::Entry;
    // Flags alone are no message, yet the position is not one the handset left empty.
    return status[0].IsEmpty() && status[1].IsEmpty() ? ReadOutcome::Empty : ReadOutcome::Skipped;
}

// "\r\n#PSFMR: 1,20261222T101500,111,,,,,,,,,,222,\"See you at 8\"\r\n\r\nOK\r\n"
// (sent copies, "#PSSMR:", alike). The text ends at its first quote.
ReadOutcome ParseStored(CSmsItem& item, const wchar_t* p) {
    CString time;
    p = GetToken(p, L",", time);
    TimePhone2Pc(time, item.m_dtTime);
    for (CString& slot : item.m_strRecipient) {
        CString number;
        p = GetToken(p, L",", number);
        if (!number.IsEmpty()) slot = number;
    }
    p = GetToken(p, L",\"", item.m_strCallback);
    p = GetToken(p, L"\"", item.m_strText);
    if (!p) return ReadOutcome::Unreadable;
    bool addressed = false;
    for (const CString& slot : item.m_strRecipient) addressed = addressed || !slot.IsEmpty();
    const bool blank = time.IsEmpty() && !addressed && item.m_strCallback.IsEmpty() && item.m_strText.IsEmpty();
    return blank ? ReadOutcome::Empty : ReadOutcome::Entry;
}

bool TextTravels(const CString& text) { return text.Find(L"\",") < 0 && (text.IsEmpty() || text.str().back() != L'"'); }

// Fields 1 to 13 of the write and send commands; the two commands differ from field 14 on.
CString MessageFields(const CSmsItem& item) {
    CString fields;
    const CString* const r = item.m_strRecipient;
    fields.Format(L"AT#PSTRM=%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,1,\"%s\"", r[0], r[1], r[2], r[3], r[4], r[5], r[6],
                  r[7], r[8], r[9], item.m_strCallback, item.m_strText);
    return fields;
}

}  // namespace

CString InfoCommand() { return L"AT#PSSEL?\r"; }

// "\r\n#PSSEL: 0,5,12,3\r\n\r\nOK\r\n": the memory, then the three counts.
ReadOutcome ParseInfo(const wchar_t* reply, SSmsInfo& info) {
    if (!reply) return ReadOutcome::Unreadable;
    if (IsErrorAnswer(reply)) return ReadOutcome::Refused;
    const wchar_t* line = AnswerLine(reply, L"#PSSEL:");
    if (!line) return ReadOutcome::Unreadable;
    CString skip;
    const wchar_t* p = GetToken(line, L": ", skip);
    p = GetToken(p, L",", skip);
    p = GetToken(p, L",", &info.nSlot[kInfoReceived]);
    p = GetToken(p, L",", &info.nSlot[kInfoDrafts]);
    p = GetToken(p, L"\r", &info.nSlot[kInfoSent]);
    if (!p) return ReadOutcome::Unreadable;
    for (const int slot : {kInfoReceived, kInfoDrafts, kInfoSent})
        if (info.nSlot[slot] < 0) return ReadOutcome::Unreadable;
    return ReadOutcome::Entry;
}

std::optional<CString> ReadCommand(int cls, int index) {
    const BoxCommands* box = Box(cls);
    return box ? IndexCommand(box->read, index) : std::nullopt;
}

ReadOutcome ParseReadReply(CSmsItem& item, const wchar_t* reply) {
    const wchar_t* header = ReadHeader(item.Class());
    if (!reply || !header) return ReadOutcome::Unreadable;
    // A text may hold line feeds, and a line of it may begin with "ERROR": a reply that carries
    // the answer line is no refusal.
    const wchar_t* line = AnswerLine(reply, header);
    if (!line) {
        if (IsPlainError(reply)) return ReadOutcome::EmptyByError;
        if (IsErrorAnswer(reply)) return ReadOutcome::Refused;
        return IsOkAlone(reply) ? ReadOutcome::Empty : ReadOutcome::Unreadable;
    }
    // Field 1 is the position: another position's reply is not this one's message.
    CString skip, position;
    const wchar_t* p = GetToken(line, L":", skip);
    p = GetToken(p, L",", position);
    const std::wstring& digits = position.str();
    const auto first = digits.find_first_not_of(L' ');
    if (!p || first == std::wstring::npos || digits.find_first_not_of(L"0123456789", first) != std::wstring::npos ||
        ParseDecimal(position) != item.Index())
        return ReadOutcome::Unreadable;
    return item.Class() == MSGCLASS_INBOX ? ParseReceived(item, p) : ParseStored(item, p);
}

CString TextForWire(const CString& text) {
    CString out = text;
    out.Replace(L"\r\n", L"\n");
    out.Replace(L'\r', L'\n');
    return out;
}

namespace {

// The 7-bit alphabet's characters that take one place, and those of its extension table,
// which take two (the escape and the character).
constexpr std::wstring_view kSeptets =
    L"@\u00A3$\u00A5\u00E8\u00E9\u00F9\u00EC\u00F2\u00C7\n\u00D8\u00F8\r\u00C5\u00E5\u0394_\u03A6\u0393\u039B\u03A9\u03A0\u03A8\u03A3\u0398\u039E"
    L"\u00C6\u00E6\u00DF\u00C9 !\"#\u00A4%&'()*+,-./0123456789:;<=>?\u00A1ABCDEFGHIJKLMNOPQRSTUVWXYZ\u00C4\u00D6\u00D1\u00DC\u00A7"
    L"\u00BFabcdefghijklmnopqrstuvwxyz\u00E4\u00F6\u00F1\u00FC\u00E0";
constexpr std::wstring_view kExtension = L"\f^{}\\[~]|\u20AC";

// The places one character takes: 1 or 2, or 0 when the 7-bit alphabet has it not.
int SeptetsOf(wchar_t c) {
    if (kSeptets.find(c) != std::wstring_view::npos) return 1;
    if (kExtension.find(c) != std::wstring_view::npos) return 2;
    return 0;
}

int UnitsOf(wchar_t c) { return static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1; }

}  // namespace

TextCount CountText(const CString& given) {
    const std::wstring text = TextForWire(given).str();
    TextCount count;
    count.characters = static_cast<int>(text.size());
    count.wide = std::any_of(text.begin(), text.end(), [](wchar_t c) { return SeptetsOf(c) == 0; });
    const auto size = [&count](wchar_t c) { return count.wide ? UnitsOf(c) : SeptetsOf(c); };
    const int single = count.wide ? 70 : 160, multi = count.wide ? 67 : 153;
    for (const wchar_t c : text) count.places += size(c);
    if (count.places == 0) {
        count.perPart = count.left = single;
        return count;
    }
    if (count.places <= single) {
        count.parts = 1;
        count.perPart = single;
        count.left = single - count.places;
        return count;
    }
    // Filled part by part: a character that does not fit whole starts the next part.
    count.perPart = multi;
    int used = 0;
    count.parts = 1;
    for (const wchar_t c : text) {
        const int n = size(c);
        if (used + n > multi) {
            ++count.parts;
            used = 0;
        }
        used += n;
    }
    count.left = multi - used;
    return count;
}

const char* UntravellableField(const CSmsItem& item) {
    static constexpr const char* kSlots[10] = {"destination 1", "destination 2", "destination 3", "destination 4",
                                               "destination 5", "destination 6", "destination 7", "destination 8",
                                               "destination 9", "destination 10"};
    for (int k = 0; k < 10; ++k)
        if (!IsDiallingNumber(item.m_strRecipient[k])) return kSlots[k];
    if (!IsDiallingNumber(item.m_strCallback)) return KeyWords(kMessageWords, "m_strCallback");
    if (!TextTravels(item.m_strText)) return KeyWords(kMessageWords, "m_strText");
    return nullptr;
}

CString WriteCommand(const CSmsItem& item) { return MessageFields(item) + L",2,0,0,0,0,0,4098\r"; }

CString SendCommand(const CSmsItem& item) { return MessageFields(item) + L",0,1,0,0,0,0,4098\r"; }

CString SendStateCommand() { return L"AT#PMODE?\r"; }

// "\r\n#PMODE: 1\r\n\r\nOK\r\n" while sending; 2 sent, 3 failed, 4 stopped, 0 nothing sent.
ESendingStatus ParseSendState(const wchar_t* reply) {
    const wchar_t* line = reply && !IsErrorAnswer(reply) ? AnswerLine(reply, L"#PMODE:") : nullptr;
    if (!line) return SENDING_UNKNOWN;
    CString skip, state;
    const wchar_t* p = GetToken(line, L": ", skip);
    p = GetToken(p, L"\r", state);
    if (!p) return SENDING_UNKNOWN;
    const std::wstring& s = state.str();
    const auto first = s.find_first_not_of(L' ');
    if (first == std::wstring::npos || s.find_first_not_of(L"0123456789", first) != std::wstring::npos)
        return SENDING_UNKNOWN;
    return static_cast<ESendingStatus>(ParseDecimal(state));
}

CString StopCommand() { return L"AT#PSTOP=1\r"; }

std::optional<CString> DeleteCommand(int cls, int index) {
    const BoxCommands* box = Box(cls);
    return box ? IndexCommand(box->remove, index) : std::nullopt;
}

}  // namespace zdz::sms
