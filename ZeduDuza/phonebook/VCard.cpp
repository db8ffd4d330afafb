#include "phonebook/VCard.h"

#include "db/ItemUids.h"
#include "record/Printable.h"

#include <algorithm>
#include <array>
#include <optional>

// Content lines are cut here with a scanner of their own rather than the reply tokenizer:
// a vCard delimiter only counts when it is not escaped (\;) or inside a quoted parameter.

namespace zdz::vcard {
namespace {

constexpr size_t kLineOctets = 75;  // RFC 2426: a line longer than this is folded
constexpr int kNumbers = 5;
constexpr int kEmails = 2;
constexpr int kLargestId = 65535;   // the tables keep 16 bits of the index
constexpr std::string_view kIndexName = "X-ZEDUDUZA-INDEX";
constexpr std::string_view kLocationName = "X-ZEDUDUZA-LOCATION";
constexpr std::string_view kMemoryName = "X-ZEDUDUZA-MEMORY";
constexpr std::string_view kSlotParam = "X-ZEDUDUZA-SLOT";
constexpr std::string_view kTypeParam = "X-ZEDUDUZA-TYPE";
constexpr std::string_view kOtherType = "VOICE";
constexpr std::string_view kMemories[] = {"ME", "SM"};

// Properties that say nothing about the contact itself: dropping them loses nothing.
constexpr std::string_view kNothingToKeep[] = {"VERSION", "PRODID", "REV", "PROFILE", "SOURCE", "NAME", "SORT-STRING"};

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Parts of a structured value, cut at the separators that are not escaped.
std::vector<std::string> SplitUnescaped(std::string_view text, char separator) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            parts.back() += text.substr(i, 2);
            ++i;
        } else if (text[i] == separator) {
            parts.emplace_back();
        } else {
            parts.back() += text[i];
        }
    }
    return parts;
}

// ---------------------------------------------------------------- writing

// Text values: backslash, comma, semicolon and line breaks escaped; CR LF is one line break.
std::string Escape(const CString& text) {
    const std::string bytes = ToUtf8(text.str());
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        switch (const char c = bytes[i]) {
        case '\\': out += "\\\\"; break;
        case ',': out += "\\,"; break;
        case ';': out += "\\;"; break;
        case '\n': out += "\\n"; break;
        case '\r':
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            out += "\\n";
            break;
        default: out += c;
        }
    }
    return out;
}

// Lines of at most 75 octets; a continuation line starts with a space, and a cut never falls
// inside a UTF-8 sequence (ahead of a continuation byte).
void AppendFolded(std::string& out, std::string_view line) {
    size_t room = kLineOctets;
    while (line.size() > room) {
        size_t cut = room;
        while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        out.append(line.substr(0, cut));
        out += "\r\n ";
        line.remove_prefix(cut);
        room = kLineOctets - 1;
    }
    out.append(line);
    out += "\r\n";
}

const char* TelTypeOf(int pcType) {
    for (const TelKind& kind : kTelKinds)
        if (kind.pcType == pcType) return kind.type;
    return nullptr;
}

// A value that follows an empty slot says where it belongs, so a round trip keeps the gap.
std::string SlotParam(int slot, bool afterGap) {
    return afterGap ? ";" + std::string(kSlotParam) + "=" + std::to_string(slot) : std::string();
}

void AppendCard(std::string& out, const CPboItem& item, const CardMark& mark) {
    AppendFolded(out, "BEGIN:VCARD");
    AppendFolded(out, "VERSION:3.0");
    if (!mark.uid.empty()) AppendFolded(out, "UID:" + Escape(CString(FromUtf8(mark.uid))));
    const std::string name = Escape(item.m_strName);
    // The handset keeps one name as a person writes it: a reader that builds the name from N
    // shows it whole, where as a family name it would sort and show it as a surname.
    AppendFolded(out, "N:;" + name + ";;;");
    AppendFolded(out, "FN:" + name);
    bool gap = false;
    for (int k = 1; k <= kNumbers; ++k) {
        if (item.Number(k).IsEmpty()) { gap = true; continue; }
        const char* type = TelTypeOf(item.NumberType(k));
        std::string line = "TEL;TYPE=" + std::string(type ? std::string_view(type) : kOtherType);
        if (!type) line += ";" + std::string(kTypeParam) + "=" + std::to_string(item.NumberType(k));
        AppendFolded(out, line + SlotParam(k, gap) + ":" + Escape(item.Number(k)));
    }
    gap = false;
    const CString* emails[kEmails] = {&item.m_strEmail1, &item.m_strEmail2};
    for (int k = 1; k <= kEmails; ++k) {
        if (emails[k - 1]->IsEmpty()) { gap = true; continue; }
        AppendFolded(out, "EMAIL;TYPE=INTERNET" + SlotParam(k, gap) + ":" + Escape(*emails[k - 1]));
    }
    if (!item.m_strUrl.IsEmpty()) AppendFolded(out, "URL:" + Escape(item.m_strUrl));
    if (!item.m_strNote.IsEmpty()) AppendFolded(out, "NOTE:" + Escape(item.m_strNote));
    AppendFolded(out, std::string(kIndexName) + ":" + std::to_string(item.m_nIndex));
    AppendFolded(out, std::string(kLocationName) + ":" + std::to_string(item.m_nDialIndex));
    for (const std::string_view memory : kMemories)
        if (mark.memory == memory) AppendFolded(out, std::string(kMemoryName) + ":" + mark.memory);
    AppendFolded(out, "END:VCARD");
}

// ---------------------------------------------------------------- reading: lines

struct Line {
    int number;             // the physical line it starts on, from 1
    std::string_view text;  // into the text, or (folded) into ContentLines' own copy
};

// Content lines, one at a time: physical lines (CRLF, LF, or the CR alone of old files: a
// value never holds a bare CR) joined back where a line starts with a space or a tab (it goes
// on the one before it, less that one character) or where a vCard 2.1 quoted-printable value
// ends in "=" (it goes on at the start of the next). A line of one physical line is not
// copied, and each byte is looked at a bounded number of times, so a long line costs its
// length.
class ContentLines {
public:
    explicit ContentLines(std::string_view text) : m_rest(text) {
        if (m_rest.substr(0, 3) == "\xEF\xBB\xBF") m_rest.remove_prefix(3);
        m_havePending = NextPhysical(m_pending);
    }

    bool Next(Line& out) {
        if (!m_havePending) return false;
        m_number = m_physical;
        m_line = m_pending;
        m_joined.clear();
        m_folded = false;
        m_colon = m_line.find(':');
        m_searched = m_line.size();
        std::string_view raw;
        for (m_havePending = false; NextPhysical(raw);) {
            if (EndsInSoftBreak()) {
                Fold(raw, true);
            } else if (!raw.empty() && (raw[0] == ' ' || raw[0] == '\t')) {
                Fold(raw.substr(1), false);
            } else {
                m_pending = raw;
                m_havePending = true;
                break;
            }
        }
        out = {m_number, m_folded ? std::string_view(m_joined) : m_line};
        return true;
    }

private:
    bool NextPhysical(std::string_view& raw) {
        if (m_rest.empty()) return false;
        const size_t end = m_rest.find_first_of("\r\n");
        raw = m_rest.substr(0, end);
        size_t next = end == std::string_view::npos ? m_rest.size() : end + 1;
        if (end != std::string_view::npos && m_rest[end] == '\r' && next < m_rest.size() && m_rest[next] == '\n') ++next;
        m_rest.remove_prefix(next);
        ++m_physical;
        return true;
    }

    std::string_view Current() const { return m_folded ? std::string_view(m_joined) : m_line; }

    void Fold(std::string_view more, bool dropLast) {
        if (!m_folded) {
            m_joined.assign(m_line);
            m_folded = true;
        }
        if (dropLast) m_joined.pop_back();
        m_joined.append(more);
    }

    // A quoted-printable value ends a line with "=" to go on at the start of the next. The
    // colon that ends the name and parameters is looked for once, in what is new.
    bool EndsInSoftBreak() {
        const std::string_view line = Current();
        if (line.empty() || line.back() != '=') return false;
        if (m_colon == std::string_view::npos) {
            m_colon = line.find(':', m_searched);
            m_searched = line.size();
        }
        return m_colon != std::string_view::npos && Upper(line.substr(0, m_colon)).find("QUOTED-PRINTABLE") != std::string::npos;
    }

    std::string_view m_rest;
    std::string_view m_pending;  // the physical line after the content line, read ahead
    bool m_havePending = false;
    int m_physical = 0;
    int m_number = 0;
    std::string_view m_line;
    std::string m_joined;
    bool m_folded = false;
    size_t m_colon = std::string_view::npos;
    size_t m_searched = 0;
};

// One content line: [group.]NAME *(;param) : value. Names and parameter words in upper case.
struct Property {
    std::string name;
    std::vector<std::string> types;  // every TYPE value, and the bare words of vCard 2.1
    std::string encoding;
    std::string charset;
    std::string valueType;
    std::string slot;
    std::string typeCode;  // X-ZEDUDUZA-TYPE: the code of a number outside the PC coding
    std::string_view value;  // into the line, as it stands: still escaped and transfer-encoded
};

bool IsEncodingWord(std::string_view word) {
    return word == "QUOTED-PRINTABLE" || word == "BASE64" || word == "B" || word == "8BIT" || word == "7BIT";
}

std::optional<Property> ParseLine(std::string_view line) {
    Property p;
    size_t i = line.find_first_of(";:");
    if (i == std::string_view::npos) return std::nullopt;
    p.name = Upper(line.substr(0, i));
    if (const size_t dot = p.name.rfind('.'); dot != std::string::npos) p.name.erase(0, dot + 1);
    if (p.name.empty()) return std::nullopt;
    while (i < line.size() && line[i] == ';') {
        ++i;
        const size_t nameEnd = line.find_first_of("=;:", i);
        if (nameEnd == std::string_view::npos) return std::nullopt;
        std::string param = Upper(line.substr(i, nameEnd - i));
        i = nameEnd;
        std::vector<std::string> values;
        if (line[i] == '=') {
            ++i;
            for (;;) {
                if (i < line.size() && line[i] == '"') {
                    const size_t close = line.find('"', i + 1);
                    if (close == std::string_view::npos) return std::nullopt;
                    values.emplace_back(line.substr(i + 1, close - i - 1));
                    i = close + 1;
                } else {
                    const size_t end = line.find_first_of(",;:", i);
                    if (end == std::string_view::npos) return std::nullopt;
                    values.emplace_back(line.substr(i, end - i));
                    i = end;
                }
                if (i < line.size() && line[i] == ',') { ++i; continue; }
                break;
            }
        } else {
            values.push_back(param);
            param = IsEncodingWord(param) ? "ENCODING" : "TYPE";
        }
        if (param == "TYPE") {
            // TYPE="voice,home" (RFC 6350's own example) is a list inside the quotes too.
            for (const std::string& v : values)
                for (const std::string& t : SplitUnescaped(v, ','))
                    if (!t.empty()) p.types.push_back(Upper(t));
        } else if (param == "ENCODING") {
            p.encoding = Upper(values.front());
        } else if (param == "CHARSET") {
            p.charset = Upper(values.front());
        } else if (param == "VALUE") {
            p.valueType = Upper(values.front());
        } else if (param == kSlotParam) {
            p.slot = values.front();
        } else if (param == kTypeParam) {
            p.typeCode = values.front();
        }
    }
    if (i >= line.size() || line[i] != ':') return std::nullopt;
    p.value = line.substr(i + 1);
    return p;
}

// ---------------------------------------------------------------- reading: values

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A type code as X-ZEDUDUZA-TYPE gives it: a number from 0 to 65535.
std::optional<int> TypeCode(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    int code = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        code = code * 10 + (c - '0');
    }
    return code <= kLargestId ? std::optional<int>(code) : std::nullopt;
}

// "=C3=A9" gives the two bytes; an "=" not followed by two hex digits stays as it is.
std::string DecodeQuotedPrintable(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const int hi = text[i] == '=' && i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int lo = hi >= 0 ? HexDigit(text[i + 2]) : -1;
        if (lo >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// \\ \, \; \: and \n (or \N) undone, any other backslash kept as written; and every line break
// that stands in the value as it is (quoted-printable CR LF, or a CR alone) one LF. One pass,
// one copy: a value may be as long as the text.
std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool afterCr = false;  // an LF right after a CR is the same line break
    const auto put = [&out, &afterCr](char c) {
        if (c == '\n' && afterCr) {
            afterCr = false;
            return;
        }
        afterCr = c == '\r';
        out += afterCr ? '\n' : c;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) { put(text[i]); continue; }
        const char next = text[i + 1];
        if (next == 'n' || next == 'N') put('\n');
        else if (next == '\\' || next == ',' || next == ';' || next == ':') put(next);
        else { put('\\'); put(next); }
        ++i;
    }
    return out;
}

// At most 40 characters of a text, on one line, in quotation marks; only what is shown is
// converted, however long the text.
std::string Shown(std::string_view bytes) {
    constexpr size_t kShown = 40;
    size_t cut = 0;
    for (size_t chars = 0; cut < bytes.size() && chars < kShown; ++chars)
        cut += DecodeUtf8Char(reinterpret_cast<const unsigned char*>(bytes.data()) + cut, bytes.size() - cut).length;
    return "\"" + Printable(bytes.substr(0, cut)) + (cut < bytes.size() ? "...\"" : "\"");
}

std::string Shown(const CString& text) {
    constexpr int kShown = 40;
    return Shown(ToUtf8(std::wstring_view(text.str()).substr(0, kShown + 1)));
}

struct Field {
    CString value;
    int type = 0;
    int slot = 0;  // where the card asks it to go, 0 for the next free place
};

// Collects one card between BEGIN:VCARD and END:VCARD.
class Card {
public:
    Card(int number, int firstLine) : m_number(number), m_firstLine(firstLine) {}

    void Take(const Property& p, int line) {
        if (p.name == "FN") TakeOnce(p, m_fn, m_haveFn);
        else if (p.name == "N") TakeName(p);
        else if (p.name == "TEL") TakeNumber(p);
        else if (p.name == "EMAIL") TakeEmail(p);
        else if (p.name == "URL") TakeOnce(p, m_item.m_strUrl, m_haveUrl);
        else if (p.name == "NOTE") TakeOnce(p, m_item.m_strNote, m_haveNote);
        else if (p.name == kIndexName) TakeId(p, m_item.m_nIndex, m_haveIndex);
        else if (p.name == kLocationName) TakeId(p, m_item.m_nDialIndex, m_haveLocation);
        else if (p.name == "UID") TakeUid(p);
        else if (p.name == kMemoryName) TakeMemory(p);
        else if (p.name == "BEGIN" || p.name == "END") Note("line " + std::to_string(line) + ": " + p.name + " " + Shown(p.value) + " inside a card skipped");
        else Drop(p.name);
    }

    void Unreadable(std::string_view text, int line) {
        Note("line " + std::to_string(line) + " is not a property (" + Shown(text) + "); skipped");
    }

    std::string Where() const { return "card " + std::to_string(m_number) + " (from line " + std::to_string(m_firstLine) + ")"; }

    // The contact, with every problem of the card added to problems under the card's name.
    CPboItem Finish(std::vector<std::string>& problems, CardMark& mark) {
        m_item.m_strName = m_haveFn && !m_fn.IsEmpty() ? std::move(m_fn) : std::move(m_nName);
        // Address books show and sort a contact by its name; the handset lists it by one.
        if (m_item.m_strName.IsEmpty()) Note("no name: the card's FN and N are empty or missing");
        Place(m_numbers, kNumbers, "number", "numbers", [this](int k) -> CString& { return m_item.Number(k); },
              [this](int k, int type) { m_item.NumberType(k) = type; });
        CString* emails[kEmails] = {&m_item.m_strEmail1, &m_item.m_strEmail2};
        Place(m_emails, kEmails, "e-mail", "e-mail addresses", [&emails](int k) -> CString& { return *emails[k - 1]; },
              [](int, int) {});
        if (!m_dropped.empty()) {
            std::string names;
            for (const std::string& n : m_dropped) names += (names.empty() ? "" : ", ") + n;
            Note(names + " not kept: a contact has no place for " + (m_dropped.size() == 1 ? "it" : "them"));
        }
        std::string label = "card " + std::to_string(m_number);
        if (!m_item.m_strName.IsEmpty()) label += " " + Shown(m_item.m_strName);
        for (const std::string& text : m_problems) problems.push_back(label + ": " + text);
        mark = std::move(m_mark);
        return std::move(m_item);
    }

private:
    void Note(std::string text) { m_problems.push_back(std::move(text)); }

    void Drop(const std::string& name) {
        for (std::string_view quiet : kNothingToKeep)
            if (name == quiet) return;
        for (const std::string& n : m_dropped)
            if (n == name) return;
        m_dropped.push_back(name);
    }

    // The value as text: transfer encoding undone (into decoded, where it had one), escapes
    // kept for the caller to cut on.
    std::optional<std::string_view> Bytes(const Property& p, std::string& decoded) {
        if (p.encoding.empty() || p.encoding == "8BIT" || p.encoding == "7BIT") return p.value;
        if (p.encoding == "QUOTED-PRINTABLE") {
            decoded = DecodeQuotedPrintable(p.value);
            return decoded;
        }
        Note(p.name + " in encoding " + p.encoding + " not read; skipped");
        return std::nullopt;
    }

    CString Text(const Property& p, std::string_view bytes) {
        if (p.charset == "ISO-8859-1" || p.charset == "US-ASCII") {
            std::wstring wide;
            for (const char c : bytes) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
            return CString(std::move(wide));
        }
        if (!p.charset.empty() && p.charset != "UTF-8") Note(p.name + " in charset " + p.charset + " read as UTF-8");
        if (!IsUtf8(bytes)) Note(p.name + " " + Shown(bytes) + " is not UTF-8: the bytes that are not were read as Latin-1");
        return CString(FromUtf8(bytes));
    }

    std::optional<CString> Value(const Property& p) {
        std::string decoded;
        const std::optional<std::string_view> bytes = Bytes(p, decoded);
        if (!bytes) return std::nullopt;
        return Text(p, Unescape(*bytes));
    }

    void TakeOnce(const Property& p, CString& member, bool& taken) {
        std::optional<CString> value = Value(p);
        if (!value) return;
        if (taken) {
            Note("a second " + p.name + " " + Shown(*value) + " not kept: a contact holds one");
            return;
        }
        member = std::move(*value);
        taken = true;
    }

    // Family;Given;Additional;Prefixes;Suffixes, spoken in the order a person writes them;
    // only used when the card has no FN.
    void TakeName(const Property& p) {
        if (m_haveN) return;
        std::string decoded;
        const std::optional<std::string_view> bytes = Bytes(p, decoded);
        if (!bytes) return;
        m_haveN = true;
        const std::vector<std::string> parts = SplitUnescaped(*bytes, ';');
        std::string spoken;
        for (const size_t k : {size_t{3}, size_t{1}, size_t{2}, size_t{0}, size_t{4}}) {
            if (k >= parts.size()) continue;
            const std::string part = Unescape(parts[k]);
            if (part.empty()) continue;
            spoken += (spoken.empty() ? "" : " ") + part;
        }
        m_nName = Text(p, spoken);
    }

    int Slot(const Property& p, int capacity) {
        if (p.slot.empty()) return 0;
        if (p.slot.size() == 1 && p.slot[0] >= '1' && p.slot[0] < '1' + capacity) return p.slot[0] - '0';
        Note(std::string(kSlotParam) + " " + Shown(p.slot) + " is no place from 1 to " + std::to_string(capacity) + "; the next free one taken");
        return 0;
    }

    void TakeNumber(const Property& p) {
        std::optional<CString> value = Value(p);
        if (!value || value->IsEmpty()) return;
        if (p.valueType == "URI" && value->Left(4).CompareNoCase(L"tel:") == 0) *value = value->Mid(4);
        Field field{std::move(*value), 0, Slot(p, kNumbers)};
        if (!p.typeCode.empty()) {
            // Our own code of a number outside the PC coding wins over the TYPE written for readers.
            if (const std::optional<int> code = TypeCode(p.typeCode)) {
                field.type = *code;
                m_numbers.push_back(std::move(field));
                return;
            }
            Note(std::string(kTypeParam) + " " + Shown(p.typeCode) + " is no type code; the number's TYPE read");
        }
        std::string unknown;
        for (const TelKind& kind : kTelKinds) {
            for (const std::string& t : p.types)
                if (t == kind.type) { field.type = kind.pcType; break; }
            if (field.type != 0) break;
        }
        if (field.type == 0) {
            for (const std::string& t : p.types)
                if (t != "PREF") unknown += (unknown.empty() ? "" : ",") + t;
            if (!unknown.empty()) {
                for (const TelKind& kind : kTelKinds)
                    if (kind.type == kOtherType) field.type = kind.pcType;
                Note("number " + Shown(field.value) + " is of type " + unknown + ", which a contact does not have; kept as other (" + std::string(kOtherType) + ")");
            }
        }
        m_numbers.push_back(std::move(field));
    }

    void TakeEmail(const Property& p) {
        std::optional<CString> value = Value(p);
        if (!value || value->IsEmpty()) return;
        m_emails.push_back({std::move(*value), 0, Slot(p, kEmails)});
    }

    // A UID of a text other programs can hold: without a control character, not too long.
    void TakeUid(const Property& p) {
        std::optional<CString> value = Value(p);
        if (!value) return;
        const std::string uid = ToUtf8(value->Trim().str());
        if (!m_mark.uid.empty()) {
            Note("a second UID " + Shown(uid) + " not kept: a contact has one");
            return;
        }
        if (!zdz::KeepsUid(uid)) {
            Note(zdz::UidNotKept(uid, "contact"));
            return;
        }
        m_mark.uid = uid;
    }

    void TakeMemory(const Property& p) {
        std::optional<CString> value = Value(p);
        if (!value) return;
        const std::string memory = Upper(ToUtf8(value->Trim().str()));
        for (const std::string_view known : kMemories)
            if (memory == known) {
                m_mark.memory = memory;
                return;
            }
        Note(std::string(kMemoryName) + " " + Shown(memory) + " is no memory (ME, SM); left out");
    }

    void TakeId(const Property& p, int& member, bool& taken) {
        std::optional<CString> value = Value(p);
        if (!value) return;
        const std::string text = ToUtf8(CString(*value).Trim().str());
        if (taken) {
            Note("a second " + p.name + " " + Shown(text) + " not kept");
            return;
        }
        taken = true;
        long id = text.empty() ? -1 : 0;
        for (const char c : text) {
            if (c < '0' || c > '9' || id > kLargestId) { id = -1; break; }
            id = id * 10 + (c - '0');
        }
        if (id < 0 || id > kLargestId) {
            Note(p.name + " " + Shown(text) + " is no number from 0 to " + std::to_string(kLargestId) + "; 0 kept");
            return;
        }
        member = static_cast<int>(id);
    }

    // Fields that name a free place take it; the others fill the free places in order; what
    // finds no place is named.
    template <class Member, class SetType>
    void Place(std::vector<Field>& fields, int capacity, const char* what, const char* plural, Member member, SetType setType) {
        std::array<bool, kNumbers + 1> used{};
        std::vector<Field*> pending;
        for (Field& f : fields) {
            if (f.slot >= 1 && f.slot <= capacity && !used[f.slot]) {
                used[f.slot] = true;
                member(f.slot) = std::move(f.value);
                setType(f.slot, f.type);
            } else {
                pending.push_back(&f);
            }
        }
        for (Field* f : pending) {
            int k = 1;
            while (k <= capacity && used[k]) ++k;
            if (k > capacity) {
                Note(std::string(what) + " " + Shown(f->value) + " not kept: a contact holds " + std::to_string(capacity) + " " + plural);
                continue;
            }
            used[k] = true;
            member(k) = std::move(f->value);
            setType(k, f->type);
        }
    }

    int m_number;
    int m_firstLine;
    CPboItem m_item;
    CString m_fn;
    CString m_nName;
    bool m_haveFn = false;
    bool m_haveN = false;
    bool m_haveUrl = false;
    bool m_haveNote = false;
    bool m_haveIndex = false;
    bool m_haveLocation = false;
    std::vector<Field> m_numbers;
    std::vector<Field> m_emails;
    CardMark m_mark;
    std::vector<std::string> m_dropped;
    std::vector<std::string> m_problems;
};

bool IsCardMark(const std::optional<Property>& p, std::string_view name) {
    if (!p || p->name != name) return false;
    std::string value = Upper(p->value);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    return value == "VCARD";
}

// Consecutive lines outside every card make one problem.
class Stray {
public:
    explicit Stray(std::vector<std::string>& problems) : m_problems(problems) {}
    void Add(int line) {
        if (m_first == 0) m_first = line;
        m_last = line;
    }
    void Flush() {
        if (m_first == 0) return;
        m_problems.push_back(m_first == m_last ? "line " + std::to_string(m_first) + ": text outside a card ignored"
                                               : "lines " + std::to_string(m_first) + " to " + std::to_string(m_last) + ": text outside a card ignored");
        m_first = m_last = 0;
    }

private:
    std::vector<std::string>& m_problems;
    int m_first = 0;
    int m_last = 0;
};

}  // namespace

std::string Write(const std::vector<CPboItem>& contacts, const std::vector<CardMark>& marks) {
    std::string out;
    for (size_t i = 0; i < contacts.size(); ++i) AppendCard(out, contacts[i], i < marks.size() ? marks[i] : CardMark{});
    return out;
}

std::vector<CPboItem> Read(std::string_view text, std::vector<std::string>& problems, std::vector<CardMark>* marks) {
    std::vector<CPboItem> contacts;
    if (marks) marks->clear();
    std::optional<Card> card;
    Stray stray(problems);
    int cards = 0;
    ContentLines lines(text);
    for (Line line; lines.Next(line);) {
        if (line.text.find_first_not_of(" \t") == std::string_view::npos) continue;
        const std::optional<Property> p = ParseLine(line.text);
        if (IsCardMark(p, "BEGIN")) {
            stray.Flush();
            if (card) problems.push_back(card->Where() + ": no END:VCARD before the next card; skipped");
            card.emplace(++cards, line.number);
        } else if (!card) {
            stray.Add(line.number);
        } else if (IsCardMark(p, "END")) {
            CardMark mark;
            contacts.push_back(card->Finish(problems, mark));
            if (marks) marks->push_back(std::move(mark));
            card.reset();
        } else if (!p) {
            card->Unreadable(line.text, line.number);
        } else {
            card->Take(*p, line.number);
        }
    }
    stray.Flush();
    if (card) problems.push_back(card->Where() + ": no END:VCARD before the end of the text; skipped");
    return contacts;
}

}  // namespace zdz::vcard
