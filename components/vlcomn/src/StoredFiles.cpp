/*
 * Turns text into values and back for the handset's identification answers, the restriction
 * record, the last handset seen and the capability profile. No function here touches a link or a
 * file; callers bring the text and write the results. The parsers that fill caller's variables
 * work on local copies and assign them only once the whole text has passed, so a refused text
 * changes none of them. Bad input is reported by the return value, with ProfileError used only
 * inside this file to leave the profile's field checks.
 */
#include "vlcomn/StoredFiles.h"

#include "conmgr/ErrorLine.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwctype>

namespace vlcomn {

namespace {

// substr cuts at the end of text, so a text shorter than head compares unequal instead of reading
// past its end.
bool StartsWith(std::wstring_view text, std::wstring_view head) { return text.substr(0, head.size()) == head; }

// Lines that arrive unasked, whatever command is running.
bool IsUnsolicited(std::wstring_view line) {
    constexpr std::wstring_view kWords[] = {L"RING", L"NO CARRIER", L"BUSY", L"NO ANSWER", L"NO DIALTONE"};
    for (const auto word : kWords)
        if (line == word) return true;
    return StartsWith(line, L"^");
}

// The final result "ERROR" is the whole line; a bare answer may begin with the word.
bool IsErrorLine(std::wstring_view line) { return conmgr::ErrorLine(line) != conmgr::ErrorAnswer::None; }

bool HasControl(std::wstring_view line) {
    for (const wchar_t c : line)
        if ((c < 0x20 && c != L'\t') || c == 0x7F) return true;
    return false;
}

std::wstring_view Trim(std::wstring_view text) {
    const auto blankOrQuote = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'"'; };
    while (!text.empty() && blankOrQuote(text.front())) text.remove_prefix(1);
    while (!text.empty() && blankOrQuote(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

IdentityAnswer ParseIdentityAnswer(std::wstring_view reply, std::wstring_view command, std::wstring_view prefix) {
    // The echo has no CR of its own once the lines are split.
    while (!command.empty() && (command.back() == L'\r' || command.back() == L'\n')) command.remove_suffix(1);
    IdentityAnswer answer;
    std::size_t pos = 0;
    while (pos < reply.size()) {
        // CR and LF each end a line, so a CR LF pair yields an extra empty line, which is skipped
        // below.
        std::size_t end = reply.find_first_of(L"\r\n", pos);
        if (end == std::wstring_view::npos) end = reply.size();
        const std::wstring_view line = reply.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line == L"OK") continue;
        // An error line ends the parse at once, even when an earlier line had already given a
        // value.
        if (IsErrorLine(line)) return {IdentityAnswer::Kind::Refused, {}};
        if (line == command || IsUnsolicited(line) || HasControl(line)) continue;
        std::wstring_view value = line;
        // The expected prefix is tested first because it may itself begin with '+' and would
        // otherwise be dropped as another command's line. For "+CGMM: \"TX-310\"" the prefix goes
        // here and Trim takes off the blank and the quotes.
        if (StartsWith(value, prefix)) value.remove_prefix(prefix.size());
        // Another command's result code (+CRING:, +CMTI:, +CREG:, ...) or answer (#PBOKR:, ...).
        else if (StartsWith(value, L"+") || StartsWith(value, L"#")) continue;
        value = Trim(value);
        // A line with nothing but quotes or blanks after its prefix does not erase a value found
        // earlier.
        if (value.empty()) continue;
        // Each later candidate replaces the one before, which is how the last one wins.
        answer = {IdentityAnswer::Kind::Value, std::wstring(value)};
    }
    return answer;
}

bool ParseRestrictionRecord(std::string_view text, std::int32_t (&fields)[kRestrictPboFields]) {
    const std::string copy(text);  // strtoll needs the terminator
    const char* p = copy.c_str();
    const char* const end = p + copy.size();
    std::int32_t read[kRestrictPboFields];
    for (auto& f : read) {
        char* next = nullptr;
        errno = 0;
        // strtoll skips leading white space, so the separators need no step of their own. At the
        // end of the text it reads nothing and leaves next at p, which is how a record with too
        // few numbers is refused.
        const long long value = std::strtoll(p, &next, 10);
        if (next == p || errno || value < INT32_MIN || value > INT32_MAX) return false;
        f = static_cast<std::int32_t>(value);
        p = next;
    }
    // Only white space may follow the last number: the newline that FormatRestrictionRecord writes
    // passes, a further number does not.
    for (; p < end; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p))) return false;
    std::copy(std::begin(read), std::end(read), fields);
    return true;
}

std::string FormatRestrictionRecord(const std::int32_t (&fields)[kRestrictPboFields]) {
    std::string out;
    for (const auto f : fields) out += std::to_string(f) + '\n';
    return out;
}

bool ParseLastPhone(std::string_view json, CString& model, CString& serial, CString& maker) {
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // fails the next test.
    const auto doc = nlohmann::json::parse(json, nullptr, false);
    if (!doc.is_object()) return false;
    // Fetches one string member. A missing or empty one fails only when needed, but one of another
    // type fails even when optional, so a numeric maker refuses the whole text.
    const auto text = [&doc](const char* key, bool needed, std::wstring& out) {
        const auto it = doc.find(key);
        if (it == doc.end()) return !needed;
        if (!it->is_string()) return false;
        out = FromUtf8(it->get_ref<const std::string&>());
        return !needed || !out.empty();
    };
    std::wstring m, s, k;
    if (!text("model", true, m) || !text("serial", true, s) || !text("maker", false, k)) return false;
    model = CString(std::move(m));
    serial = CString(std::move(s));
    maker = CString(std::move(k));
    return true;
}

std::string FormatLastPhone(const CString& model, const CString& serial, const CString& maker) {
    // A braced list of pairs that each start with a string becomes a JSON object, not an array.
    return nlohmann::json{{"model", ToUtf8(model.str())}, {"serial", ToUtf8(serial.str())}, {"maker", ToUtf8(maker.str())}}
               .dump() +
           '\n';
}

namespace {

// A field of a profile record that is not what the record says it is.
struct ProfileError {
    std::string what;
};

bool Flag(const nlohmann::json& value, const char* name) {
    if (!value.is_boolean()) throw ProfileError{std::string(name) + " is not true or false"};
    return value.get<bool>();
}

long long Whole(const nlohmann::json& value, const char* name, long long low, long long high) {
    // A float is refused too: converting one past the range of int is undefined.
    if (!value.is_number_integer()) throw ProfileError{std::string(name) + " is not a whole number"};
    // The parser stores non-negative numbers as unsigned. One past the range of long long would
    // turn negative in the conversion below, so it is compared as unsigned first; high must
    // therefore not be negative.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(high))
        throw ProfileError{std::string(name) + " is out of range"};
    const long long n = value.get<long long>();
    if (n < low || n > high) throw ProfileError{std::string(name) + " is out of range"};
    return n;
}

}  // namespace

bool ApplyProfile(std::string_view json, const std::string& model, CCapabilities& caps, std::string& error) {
    const auto doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "not a JSON object of records by model";
        return false;
    }
    const auto found = doc.find(model);
    // The lookup is exact, including case: a record for "tx-100" is not applied to TX-100.
    if (found == doc.end()) return true;
    const auto& record = *found;
    if (!record.is_object()) {
        error = "the record of " + model + " is not an object";
        return false;
    }
    // Fields are set on a copy, so an error in a later field also drops those already read.
    CCapabilities next = caps;
    try {
        for (auto it = record.begin(); it != record.end(); ++it) {
            const std::string& key = it.key();
            const auto& value = it.value();
            bool known = false;
// Makes one test per capability name: PboUseDynamicFields is compared with the key as text and
// pasted into next.m_bPboUseDynamicFields. The lists below expand it for the names they hold.
#define ZDZ_CAP_LOAD(name) \
    if (key == #name) {    \
        next.m_b##name = Flag(value, #name); \
        known = true;      \
    }
            ZDZ_CAPS_PBO(ZDZ_CAP_LOAD)
            ZDZ_CAPS_ORG(ZDZ_CAP_LOAD)
            ZDZ_CAPS_TAIL(ZDZ_CAP_LOAD)
#undef ZDZ_CAP_LOAD
            if (key == "PboUseDetailIndex") next.m_bPboUseDetailIndex = Flag(value, "PboUseDetailIndex"), known = true;
            if (key == "GetEmailCount") next.m_nEmailCount = static_cast<std::int32_t>(Whole(value, "GetEmailCount", 0, INT32_MAX)), known = true;
            if (key == "GetPostalCount") next.m_nPostalCount = static_cast<std::int32_t>(Whole(value, "GetPostalCount", 0, INT32_MAX)), known = true;
            if (key == "SIMUse") next.m_uSIMUse = static_cast<std::uint8_t>(Whole(value, "SIMUse", 0, 255)), known = true;
            if (key == "SIM2Use") next.m_uSIM2Use = static_cast<std::uint8_t>(Whole(value, "SIM2Use", 0, 255)), known = true;
            if (key == "OrgGetSupported") {
                known = true;
                if (!value.is_array() || value.size() > 7) throw ProfileError{"OrgGetSupported is not a list of at most 7 flags"};
                // Entries the list does not reach keep the value caps had: [true] sets index 0
                // alone.
                for (std::size_t i = 0; i < value.size(); ++i) next.m_bOrgSupported[i] = Flag(value[i], "OrgGetSupported");
            }
            // A misspelt name refuses the whole record instead of being passed over.
            if (!known) throw ProfileError{"unknown capability " + key};
        }
    } catch (const ProfileError& e) {
        error = "the record of " + model + ": " + e.what;
        return false;
    }
    caps = next;
    return true;
}

}  // namespace vlcomn
