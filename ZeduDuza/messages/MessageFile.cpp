// A message as one .eml file and back; the layout is told in MessageFile.h.

#include "messages/MessageFile.h"

#include "messages/MessagesWorkflows.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace zdz {

namespace {

constexpr const char* kCrlf = "\r\n";
constexpr std::size_t kLongestLine = 998;  // octets of a body line, its line end not counted
constexpr std::size_t kEncodedLine = 76;   // quoted-printable's line length, its soft break counted
constexpr std::size_t kWordBytes = 45;     // bytes in one encoded word: 60 characters of base64

// The box header's words; the first of a box is the one written.
struct BoxWord {
    MsgClass cls;
    const char* word;
};
constexpr BoxWord kBoxWords[] = {
    {MSGCLASS_INBOX, "received"}, {MSGCLASS_DRAFTS, "drafts"}, {MSGCLASS_DRAFTS, "draft"}, {MSGCLASS_OUTBOX, "sent"}};

struct MemoryWord {
    int storage;
    const char* word;
};
constexpr MemoryWord kMemoryWords[] = {{STORAGE_ME, "ME"}, {STORAGE_SM, "SM"}};

constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

constexpr const char* kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool SameWord(std::string_view a, std::string_view b) { return Lower(a) == Lower(b); }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string Utf8Of(const CString& text) { return ToUtf8(text.str()); }

long long Seconds(const COleDateTime& time) { return std::llround(time.Days() * 86400.0); }

// Whether the time is one a file gives: none is the table's 0 too.
bool Timed(const COleDateTime& time) { return time.GetStatus() == COleDateTime::valid && time.Days() != 0.0; }

std::string Base64(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kBase64[(v >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

// nullopt when a character is no part of base64 or the padding is wrong; white space is skipped.
std::optional<std::string> FromBase64(std::string_view text) {
    std::string out;
    std::uint32_t v = 0;
    int bits = 0, pad = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            ++pad;
            continue;
        }
        const char* at = std::char_traits<char>::find(kBase64, 64, c);
        if (!at || pad) return std::nullopt;
        v = (v << 6) | static_cast<std::uint32_t>(at - kBase64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((v >> bits) & 0xFF);
        }
    }
    if (pad > 2 || bits >= 6) return std::nullopt;
    return out;
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Escaped(unsigned char byte) {
    static constexpr const char* kDigits = "0123456789ABCDEF";
    return {'=', kDigits[byte >> 4], kDigits[byte & 0xF]};
}

// ---- numbers in From and To ----

bool PlainNumber(std::string_view number) {
    if (number.empty()) return false;
    return std::all_of(number.begin(), number.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("+*#()./-").find(c) != std::string_view::npos;
    });
}

// The number as it goes into a header: as it is, or as encoded words of whole characters.
std::string HeaderNumber(const std::string& number) {
    if (PlainNumber(number)) return number;
    std::string out;
    for (std::size_t at = 0; at < number.size();) {
        std::size_t end = std::min(number.size(), at + kWordBytes);
        while (end < number.size() && end > at + 1 && (static_cast<unsigned char>(number[end]) & 0xC0) == 0x80) --end;
        out += (out.empty() ? "" : " ") + std::string("=?utf-8?B?") + Base64(number.substr(at, end - at)) + "?=";
        at = end;
    }
    return out;
}

// One encoded word's text, or nullopt when the word is not one this reader decodes.
std::optional<std::string> DecodedWord(std::string_view word, std::string& why) {
    if (word.size() < 8 || !word.starts_with("=?") || !word.ends_with("?=")) return std::nullopt;
    const std::string_view inner = word.substr(2, word.size() - 4);
    const std::size_t q1 = inner.find('?'), q2 = q1 == std::string_view::npos ? q1 : inner.find('?', q1 + 1);
    if (q2 == std::string_view::npos) return std::nullopt;
    std::string_view charset = inner.substr(0, q1);
    charset = charset.substr(0, charset.find('*'));  // a language after "*" says nothing of the bytes
    const std::string_view encoding = inner.substr(q1 + 1, q2 - q1 - 1), data = inner.substr(q2 + 1);
    if (!SameWord(charset, "utf-8") && !SameWord(charset, "us-ascii")) {
        why = "a header's encoded word is in " + std::string(charset) + ", not UTF-8";
        return std::string();
    }
    if (SameWord(encoding, "B")) {
        auto bytes = FromBase64(data);
        if (!bytes) why = "a header's encoded word is not base64";
        return bytes.value_or("");
    }
    if (SameWord(encoding, "Q")) {
        std::string out;
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (data[i] == '_') {
                out += ' ';
            } else if (data[i] == '=') {
                const int hi = i + 2 < data.size() ? Hex(data[i + 1]) : -1, lo = i + 2 < data.size() ? Hex(data[i + 2]) : -1;
                if (hi < 0 || lo < 0) {
                    why = "a header's encoded word has a broken =XX";
                    return std::string();
                }
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
            } else {
                out += data[i];
            }
        }
        return out;
    }
    why = "a header's encoded word is in an unknown encoding " + std::string(encoding);
    return std::string();
}

// A header value with its encoded words decoded; the white space between two of them goes.
std::string Decoded(std::string_view value, std::string& why) {
    std::string out, gap;
    bool lastEncoded = false;
    std::size_t at = 0;
    while (at < value.size()) {
        const std::size_t start = value.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        gap.assign(value.substr(at, start - at));
        const std::size_t end = std::min(value.find_first_of(" \t", start), value.size());
        const std::string_view token = value.substr(start, end - start);
        const std::optional<std::string> word = DecodedWord(token, why);
        if (!why.empty()) return "";
        if (!(word && lastEncoded) && !out.empty()) out += gap;
        out += word ? *word : std::string(token);
        lastEncoded = word.has_value();
        at = end;
    }
    return out;
}

// The numbers of a From or To value, in order: "a, b", each perhaps "Name <a>" or quoted.
std::vector<std::string> Numbers(std::string_view value, std::string& why) {
    std::vector<std::string> numbers;
    std::size_t at = 0;
    while (at <= value.size() && why.empty()) {
        const std::size_t comma = std::min(value.find(',', at), value.size());
        std::string_view item = Trim(value.substr(at, comma - at));
        at = comma + 1;
        if (const std::size_t open = item.rfind('<'); open != std::string_view::npos && item.ends_with('>'))
            item = Trim(item.substr(open + 1, item.size() - open - 2));
        if (item.size() >= 2 && item.front() == '"' && item.back() == '"') item = item.substr(1, item.size() - 2);
        std::string number = Decoded(item, why);
        if (why.empty() && !IsUtf8(number)) why = "a number in its header is not UTF-8";
        if (!number.empty()) numbers.push_back(std::move(number));
    }
    return numbers;
}

// ---- the date ----

std::string DateText(const COleDateTime& time) {
    const COleDateTime whole(static_cast<double>(Seconds(time)) / 86400.0);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d -0000", kWeekdays[static_cast<std::size_t>((whole.GetDayOfWeek() + 6) % 7)],
                  whole.GetDay(), kMonths[static_cast<std::size_t>(std::clamp(whole.GetMonth(), 1, 12) - 1)], whole.GetYear(),
                  whole.GetHour(), whole.GetMinute(), whole.GetSecond());
    return text;
}

// "Tue, 22 Dec 2026 09:00:00 -0000" (the weekday, the seconds and the zone may be missing): the
// clock time as written, whatever zone it names.
std::optional<COleDateTime> ParseDate(std::string_view value) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : value) {
        if (c == ' ' || c == '\t' || c == ',') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    std::size_t i = 0;
    if (i < words.size() && std::isalpha(static_cast<unsigned char>(words[i][0]))) ++i;  // the weekday
    if (words.size() < i + 4) return std::nullopt;
    const auto number = [](const std::string& text, int& out) {
        if (text.empty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            return false;
        out = std::stoi(text);
        return true;
    };
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    const auto month = std::find_if(kMonths.begin(), kMonths.end(), [&](const char* m) { return SameWord(m, words[i + 1]); });
    if (!number(words[i], day) || month == kMonths.end() || !number(words[i + 2], year)) return std::nullopt;
    const std::string& clock = words[i + 3];
    if (clock.size() != 5 && clock.size() != 8) return std::nullopt;
    if (clock[2] != ':' || (clock.size() == 8 && clock[5] != ':')) return std::nullopt;
    if (!number(clock.substr(0, 2), hour) || !number(clock.substr(3, 2), minute) || (clock.size() == 8 && !number(clock.substr(6, 2), second)))
        return std::nullopt;
    COleDateTime time;
    if (time.SetDateTime(year, static_cast<int>(month - kMonths.begin()) + 1, day, hour, minute, second) != 0) return std::nullopt;
    return time;
}

// ---- the body ----

// Whether the text goes as it is: lines a mail program keeps as they are.
bool Plain(std::string_view text) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        if (line.size() > kLongestLine || line.starts_with("From ") || line.starts_with('.')) return false;
        if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) return false;
        for (const char c : line)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) return false;
        if (end == text.size()) return true;
        start = end + 1;
    }
}

std::string QuotedPrintable(std::string_view text) {
    std::string out, line;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            out += line + kCrlf;
            line.clear();
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool last = i + 1 == text.size() || text[i + 1] == '\n';  // no soft break can follow it
        // What a mail program or a transport might change at a line's start or end goes escaped.
        const auto token = [&] {
            const bool risky = line.empty() && (c == '.' || text.substr(i).starts_with("From "));
            const bool trailing = last && (c == ' ' || c == '\t');
            return c == '=' || c < 0x20 || c >= 0x7F || risky || trailing ? Escaped(c) : std::string(1, static_cast<char>(c));
        };
        if (line.size() + token().size() + (last ? 0 : 1) > kEncodedLine) {
            out += line + "=" + kCrlf;  // a soft break: the text line goes on
            line.clear();
        }
        line += token();
    }
    return out;
}

// Physical lines of a body, each without its line end (LF or CRLF); a body's last line break
// ends its last line and opens none.
std::vector<std::string_view> BodyLines(std::string_view body) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < body.size()) {
        const std::size_t lf = std::min(body.find('\n', start), body.size());
        std::string_view line = body.substr(start, lf - start);
        if (lf < body.size() && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        start = lf + 1;
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

std::optional<std::string> FromQuotedPrintable(std::string_view body, std::string& why) {
    std::vector<std::string> lines;
    std::string open;  // the text line a soft break keeps open
    bool soft = false;
    for (std::string_view line : BodyLines(body)) {
        line = line.substr(0, line.find_last_not_of(" \t") + 1);  // white space a transport added
        soft = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '=') {
                open += line[i];
                continue;
            }
            if (i + 1 == line.size()) {
                soft = true;
                break;
            }
            const int hi = Hex(line[i + 1]), lo = i + 2 < line.size() ? Hex(line[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                why = "its quoted-printable body has a broken =XX";
                return std::nullopt;
            }
            open += static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        if (!soft) lines.push_back(std::exchange(open, {}));
    }
    if (soft) lines.push_back(open);
    return Joined(lines);
}

// A body's lines as text lines (7bit, 8bit, binary, or base64 once decoded).
std::string FromLines(std::string_view body) {
    std::vector<std::string> lines;
    for (const std::string_view line : BodyLines(body)) lines.emplace_back(line);
    return Joined(lines);
}

// ---- the header ----

struct Field {
    std::string name, value;  // the name as written, the value unfolded
};

// The header's fields and where the body starts; why set when a line is no field.
std::vector<Field> Header(std::string_view text, std::size_t& bodyAt, std::string& why) {
    std::vector<Field> fields;
    std::size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        const std::size_t lf = text.find('\n', at);
        const std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
        std::string_view line = text.substr(at, next - at);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        at = next;
        if (line.empty()) {
            bodyAt = at;
            return fields;
        }
        if (first && line.starts_with("From ")) {  // an mbox envelope line
            first = false;
            continue;
        }
        first = false;
        if (line.front() == ' ' || line.front() == '\t') {
            if (fields.empty()) {
                why = "it starts with a folded line";
                return {};
            }
            fields.back().value += line;
            continue;
        }
        const std::size_t colon = line.find(':');
        const std::string_view name = colon == std::string_view::npos ? line : Trim(line.substr(0, colon));
        if (colon == std::string_view::npos || name.empty() || name.find_first_of(" \t") != std::string_view::npos) {
            why = "its header has a line that is no field: " + std::string(line.substr(0, 40));
            return {};
        }
        fields.push_back({std::string(name), std::string(Trim(line.substr(colon + 1)))});
    }
    why = "it has no body: no empty line ends its header";
    return {};
}

const Field* Find(const std::vector<Field>& fields, std::string_view name) {
    for (const Field& f : fields)
        if (SameWord(f.name, name)) return &f;
    return nullptr;
}

// "text/plain; charset=utf-8": the type and the charset (us-ascii when none is named).
bool TextPlain(const Field* type, std::string& why) {
    if (!type) return true;
    const std::string value = Lower(type->value);
    const std::string_view kind = Trim(std::string_view(value).substr(0, value.find(';')));
    if (kind != "text/plain") {
        why = "it is a " + std::string(kind) + " message, not text/plain";
        return false;
    }
    const std::size_t at = value.find("charset=");
    if (at == std::string::npos) return true;
    std::string_view charset = std::string_view(value).substr(at + 8);
    charset = Trim(charset.substr(0, charset.find(';')));
    if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"') charset = charset.substr(1, charset.size() - 2);
    if (charset != "utf-8" && charset != "us-ascii") {
        why = "its text is in " + std::string(charset) + ", not UTF-8";
        return false;
    }
    return true;
}

// What differs between a message and the same read back from its file, or "".
std::string Difference(const CSmsItem& a, const CSmsItem& b) {
    if (a.Class() != b.Class()) return "its box";
    if (a.Storage() != b.Storage()) return "its memory (" + std::to_string(a.Storage()) + ")";
    if (a.m_strCallback != b.m_strCallback) return a.Class() == MSGCLASS_INBOX ? "its sender's number" : "its callback number";
    std::vector<std::wstring> as, bs;
    for (const CString& n : a.m_strRecipient)
        if (!n.IsEmpty()) as.push_back(n.str());
    for (const CString& n : b.m_strRecipient)
        if (!n.IsEmpty()) bs.push_back(n.str());
    if (as != bs) return "its destinations";
    if (Seconds(a.m_dtTime) != Seconds(b.m_dtTime)) return "its time";
    if (a.m_strText != b.m_strText) return "its text";
    return "";
}

}  // namespace

std::string MessageFile::Write(const CSmsItem& item, const std::string& uid) const {
    std::string head;
    const auto field = [&head](const char* name, const std::string& value) { head += std::string(name) + ": " + value + kCrlf; };
    if (!item.m_strCallback.IsEmpty()) field("From", HeaderNumber(Utf8Of(item.m_strCallback)));
    std::string to;
    std::size_t line = 4;  // "To: "
    for (const CString& number : item.m_strRecipient) {
        if (number.IsEmpty()) continue;
        const std::string one = HeaderNumber(Utf8Of(number));
        if (!to.empty()) {
            to += ",";
            ++line;
            if (line + 1 + one.size() > 78) {  // folded between two numbers
                to += kCrlf;
                line = 0;
            }
            to += " ";
            ++line;
        }
        to += one;
        line += one.size();
    }
    if (!to.empty()) field("To", to);
    if (Timed(item.m_dtTime)) field("Date", DateText(item.m_dtTime));
    if (!uid.empty()) field("Message-ID", "<" + uid + "@zeduduza>");
    field("MIME-Version", "1.0");
    field("Content-Type", "text/plain; charset=utf-8");
    const std::string text = Utf8Of(item.m_strText);
    const bool plain = Plain(text);
    field("Content-Transfer-Encoding", plain ? "8bit" : "quoted-printable");
    const auto box = std::find_if(std::begin(kBoxWords), std::end(kBoxWords), [&](const BoxWord& b) { return b.cls == item.Class(); });
    field("X-ZeduDuza-Box", box != std::end(kBoxWords) ? box->word : std::to_string(static_cast<int>(item.Class())));
    const auto memory = std::find_if(std::begin(kMemoryWords), std::end(kMemoryWords), [&](const MemoryWord& m) { return m.storage == item.Storage(); });
    field("X-ZeduDuza-Memory", memory != std::end(kMemoryWords) ? memory->word : std::to_string(item.Storage()));
    std::string body;
    if (plain) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            body += text.substr(start, end - start) + kCrlf;
            if (end == text.size()) break;
            start = end + 1;
        }
    } else {
        body = QuotedPrintable(text);
    }
    return head + kCrlf + body;
}

std::optional<CSmsItem> MessageFile::Read(std::string_view text, std::string& uid, std::string& why) const {
    why.clear();  // the reasons below are this file's alone
    std::size_t bodyAt = 0;
    const std::vector<Field> fields = Header(text, bodyAt, why);
    if (!why.empty()) return std::nullopt;
    if (!TextPlain(Find(fields, "Content-Type"), why)) return std::nullopt;
    CSmsItem item;
    item.m_dtTime = COleDateTime(0.0);
    item.SetClass(MSGCLASS_INBOX);
    item.SetStorage(STORAGE_ME);
    if (const Field* box = Find(fields, "X-ZeduDuza-Box")) {
        const auto word = std::find_if(std::begin(kBoxWords), std::end(kBoxWords), [&](const BoxWord& b) { return SameWord(b.word, box->value); });
        if (word == std::end(kBoxWords)) {
            why = "its X-ZeduDuza-Box \"" + box->value + "\" is none of received, drafts, sent";
            return std::nullopt;
        }
        item.SetClass(word->cls);
    }
    if (const Field* memory = Find(fields, "X-ZeduDuza-Memory")) {
        const auto word =
            std::find_if(std::begin(kMemoryWords), std::end(kMemoryWords), [&](const MemoryWord& m) { return SameWord(m.word, memory->value); });
        if (word == std::end(kMemoryWords)) {
            why = "its X-ZeduDuza-Memory \"" + memory->value + "\" is neither ME nor SM";
            return std::nullopt;
        }
        item.SetStorage(word->storage);
    }
    if (const Field* from = Find(fields, "From")) {
        const std::vector<std::string> numbers = Numbers(from->value, why);
        if (!why.empty()) return std::nullopt;
        if (numbers.size() > 1) {
            why = "its From names " + std::to_string(numbers.size()) + " numbers, not one";
            return std::nullopt;
        }
        if (!numbers.empty()) item.m_strCallback = CString(FromUtf8(numbers.front()));
    }
    if (const Field* to = Find(fields, "To")) {
        const std::vector<std::string> numbers = Numbers(to->value, why);
        if (!why.empty()) return std::nullopt;
        if (numbers.size() > std::size(item.m_strRecipient)) {
            why = "its To names " + std::to_string(numbers.size()) + " numbers; a message has 10 at most";
            return std::nullopt;
        }
        for (std::size_t i = 0; i < numbers.size(); ++i) item.m_strRecipient[i] = CString(FromUtf8(numbers[i]));
    }
    if (const Field* date = Find(fields, "Date")) {
        const std::optional<COleDateTime> time = ParseDate(date->value);
        if (!time) {
            why = "its Date \"" + date->value + "\" cannot be read";
            return std::nullopt;
        }
        item.m_dtTime = *time;
    }
    const std::string_view body = text.substr(bodyAt);
    const Field* encoding = Find(fields, "Content-Transfer-Encoding");
    const std::string how = encoding ? Lower(encoding->value) : "7bit";
    std::optional<std::string> bytes;
    if (how == "7bit" || how == "8bit" || how == "binary") {
        bytes = FromLines(body);
    } else if (how == "quoted-printable") {
        bytes = FromQuotedPrintable(body, why);
    } else if (how == "base64") {
        bytes = FromBase64(body);
        if (!bytes) why = "its base64 body cannot be decoded";
        else bytes = FromLines(*bytes);
    } else {
        why = "its body is in an unknown encoding " + how;
    }
    if (!bytes) return std::nullopt;
    if (!IsUtf8(*bytes)) {
        why = "its text is not UTF-8";
        return std::nullopt;
    }
    item.m_strText = CString(FromUtf8(*bytes));
    uid.clear();
    if (const Field* id = Find(fields, "Message-ID")) {
        std::string_view v = Trim(id->value);
        if (v.starts_with('<') && v.ends_with('>')) v = v.substr(1, v.size() - 2);
        uid = std::string(v.substr(0, v.find('@')));
    }
    return item;
}

bool MessageFile::Held(std::string_view name) const {
    return name == "FROM" || name == "TO" || name == "DATE" || name == "X-ZEDUDUZA-BOX" || name == "X-ZEDUDUZA-MEMORY";
}

std::string MessageFile::Refusal(const CSmsItem& item) const {
    std::string uid, why;
    const std::optional<CSmsItem> back = Read(Write(item, "0"), uid, why);
    if (!back) return "its file would not read back: " + why;
    const std::string differs = Difference(item, *back);
    return differs.empty() ? "" : differs + " cannot be written to a file as it is";
}

}  // namespace zdz
