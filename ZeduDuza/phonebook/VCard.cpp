#include "phonebook/VCard.h"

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
constexpr std::string_view kSlotParam = "X-ZEDUDUZA-SLOT";
constexpr std::string_view kOtherType = "VOICE";

// Properties that say nothing about the contact itself: dropping them loses nothing.
constexpr std::string_view kNothingToKeep[] = {"VERSION", "PRODID", "REV", "UID", "PROFILE", "SOURCE", "NAME", "SORT-STRING"};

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

void AppendCard(std::string& out, const CPboItem& item) {
    AppendFolded(out, "BEGIN:VCARD");
    AppendFolded(out, "VERSION:3.0");
    const std::string name = Escape(item.m_strName);
    AppendFolded(out, "N:" + name + ";;;;");  // one name on the handset: all of it is the family name
    AppendFolded(out, "FN:" + name);
    bool gap = false;
    for (int k = 1; k <= kNumbers; ++k) {
        if (item.Number(k).IsEmpty()) { gap = true; continue; }
        std::string line = "TEL";
        if (const char* type = TelTypeOf(item.NumberType(k))) line += std::string(";TYPE=") + type;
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
    AppendFolded(out, "END:VCARD");
}

// ---------------------------------------------------------------- reading: lines

struct Line {
    int number;  // the physical line it starts on, from 1
    std::string text;
};

// vCard 2.1 quoted-printable values end a line with "=" to go on at the start of the next.
bool EndsInSoftBreak(const std::string& line) {
    if (line.empty() || line.back() != '=') return false;
    const size_t colon = line.find(':');
    return colon != std::string::npos && Upper(std::string_view(line).substr(0, colon)).find("QUOTED-PRINTABLE") != std::string::npos;
}

// Physical lines (CRLF, LF, or the CR alone of old files: a value never holds a bare CR)
// joined back into content lines: a line that starts with a space or a tab goes on the one
// before it, less that one character.
std::vector<Line> Unfold(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<Line> lines;
    int physical = 0;
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        const std::string_view raw = text.substr(0, end);
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end != std::string_view::npos && text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
        text.remove_prefix(next);
        ++physical;
        if (!lines.empty() && EndsInSoftBreak(lines.back().text)) {
            lines.back().text.pop_back();
            lines.back().text.append(raw);
        } else if (!lines.empty() && !raw.empty() && (raw[0] == ' ' || raw[0] == '\t')) {
            lines.back().text.append(raw.substr(1));
        } else {
            lines.push_back({physical, std::string(raw)});
        }
    }
    return lines;
}

// One content line: [group.]NAME *(;param) : value. Names and parameter words in upper case.
struct Property {
    std::string name;
    std::vector<std::string> types;  // every TYPE value, and the bare words of vCard 2.1
    std::string encoding;
    std::string charset;
    std::string valueType;
    std::string slot;
    std::string value;  // as it stands: still escaped and transfer-encoded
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
        }
    }
    if (i >= line.size() || line[i] != ':') return std::nullopt;
    p.value = std::string(line.substr(i + 1));
    return p;
}

// ---------------------------------------------------------------- reading: values

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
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

// \\ \, \; \: and \n (or \N); any other backslash is kept as written.
std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) { out += text[i]; continue; }
        const char next = text[i + 1];
        if (next == 'n' || next == 'N') out += '\n';
        else if (next == '\\' || next == ',' || next == ';' || next == ':') out += next;
        else { out += '\\'; out += next; }
        ++i;
    }
    return out;
}

std::string OneLineBreak(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') { out += text[i]; continue; }
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

std::string Shown(const CString& text) {
    constexpr int kShown = 40;
    std::wstring cut = text.str().substr(0, kShown);
    for (wchar_t& c : cut)
        if (c < 0x20 || c == 0x7F) c = L' ';
    return "\"" + ToUtf8(cut) + (text.GetLength() > kShown ? "...\"" : "\"");
}

std::string Shown(std::string_view bytes) { return Shown(CString(FromUtf8(bytes))); }

bool IsUtf8(std::string_view bytes) { return ToUtf8(FromUtf8(bytes)) == bytes; }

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
        else if (p.name == "BEGIN" || p.name == "END") Note("line " + std::to_string(line) + ": " + p.name + " " + Shown(p.value) + " inside a card skipped");
        else Drop(p.name);
    }

    void Unreadable(const std::string& text, int line) {
        Note("line " + std::to_string(line) + " is not a property (" + Shown(text) + "); skipped");
    }

    std::string Where() const { return "card " + std::to_string(m_number) + " (from line " + std::to_string(m_firstLine) + ")"; }

    // The contact, with every problem of the card added to problems under the card's name.
    CPboItem Finish(std::vector<std::string>& problems) {
        m_item.m_strName = m_haveFn && !m_fn.IsEmpty() ? m_fn : m_nName;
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
        return m_item;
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

    // The value as text: transfer encoding undone, escapes kept for the caller to cut on.
    std::optional<std::string> Bytes(const Property& p) {
        if (p.encoding.empty() || p.encoding == "8BIT" || p.encoding == "7BIT") return p.value;
        if (p.encoding == "QUOTED-PRINTABLE") return DecodeQuotedPrintable(p.value);
        Note(p.name + " in encoding " + p.encoding + " not read; skipped");
        return std::nullopt;
    }

    // A line break in a value is LF, whether it came escaped or as quoted-printable CR LF.
    CString Text(const Property& p, std::string_view raw) {
        const std::string bytes = OneLineBreak(raw);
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
        const std::optional<std::string> bytes = Bytes(p);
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
        member = *value;
        taken = true;
    }

    // Family;Given;Additional;Prefixes;Suffixes, spoken in the order a person writes them;
    // only used when the card has no FN.
    void TakeName(const Property& p) {
        if (m_haveN) return;
        const std::optional<std::string> bytes = Bytes(p);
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
        Field field{*value, 0, Slot(p, kNumbers)};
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
        m_emails.push_back({*value, 0, Slot(p, kEmails)});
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
    void Place(const std::vector<Field>& fields, int capacity, const char* what, const char* plural, Member member, SetType setType) {
        std::array<bool, kNumbers + 1> used{};
        std::vector<const Field*> pending;
        for (const Field& f : fields) {
            if (f.slot >= 1 && f.slot <= capacity && !used[f.slot]) {
                used[f.slot] = true;
                member(f.slot) = f.value;
                setType(f.slot, f.type);
            } else {
                pending.push_back(&f);
            }
        }
        for (const Field* f : pending) {
            int k = 1;
            while (k <= capacity && used[k]) ++k;
            if (k > capacity) {
                Note(std::string(what) + " " + Shown(f->value) + " not kept: a contact holds " + std::to_string(capacity) + " " + plural);
                continue;
            }
            used[k] = true;
            member(k) = f->value;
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

std::string Write(const std::vector<CPboItem>& contacts) {
    std::string out;
    for (const CPboItem& item : contacts) AppendCard(out, item);
    return out;
}

std::vector<CPboItem> Read(std::string_view text, std::vector<std::string>& problems) {
    std::vector<CPboItem> contacts;
    std::optional<Card> card;
    Stray stray(problems);
    int cards = 0;
    for (const Line& line : Unfold(text)) {
        if (line.text.find_first_not_of(" \t") == std::string::npos) continue;
        const std::optional<Property> p = ParseLine(line.text);
        if (IsCardMark(p, "BEGIN")) {
            stray.Flush();
            if (card) problems.push_back(card->Where() + ": no END:VCARD before the next card; skipped");
            card.emplace(++cards, line.number);
        } else if (!card) {
            stray.Add(line.number);
        } else if (IsCardMark(p, "END")) {
            contacts.push_back(card->Finish(problems));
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
