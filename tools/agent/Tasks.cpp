#include "ExitCodes.h"
#include "Tasks.h"

#include "AgentApp.h"
#include "Offline.h"
#include "Stop.h"

#include "conmgr/Transport.h"
#include "db/ItemUids.h"
#include "files/PrivateFiles.h"
#include "framework/CString.h"
#include "platform/VLComn.h"
#include "record/EntryId.h"
#include "rowset/Transaction.h"
#include "settings/Settings.h"
#include "vllib/VLLib.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <sys/ioctl.h>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace agent {

namespace {

constexpr int kLastIndex = zdz::IndexPool::kLast;  // a record's index is its identifier's low 16 bits

const char* TableName(TableKind kind) {
    switch (kind) {
    case TableKind::Mirror: return "mirror";
    case TableKind::Mirror2: return "mirror2";
    case TableKind::Pc: return "pc";
    }
    return "?";
}

const char* MemoryName(TableKind kind, std::int32_t entryId) {
    if (kind == TableKind::Pc) return "PC";
    switch (zdz::EntryStorage(entryId)) {
    case STORAGE_ME: return "ME";
    case STORAGE_SM: return "SM";
    default: return "unknown";
    }
}

// Only the phone mirrors belong to a handset; the PC table is there without one.
int NoHandsetYet(zdz::Report& report) {
    report.Err("zeduduza-agent: no handset has been seen yet, so there is no phone mirror to read; "
               "connect one and run a load first (the PC table needs none: --table pc)\n");
    return kExitFailed;
}

// Whether the family's PC database is there, found without making the data directory or the
// file: a list of a PC table nothing was ever imported into creates nothing.
bool PcDatabaseExists(const Family& family) {
    struct stat st {};
    if (::stat(DataDirectoryPath().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    const auto store = family.editor == EDITOR_MESSAGE ? vllib::PcStore::Messages : vllib::PcStore::Pim;
    return ::stat(vllib::PcDatabasePath(store).c_str(), &st) == 0;
}

// The reason the JSON parser gives, without its exception's tag.
std::string ParseProblem(const nlohmann::json::exception& e) {
    const std::string what = e.what();
    const auto tag = what.find("] ");
    return tag == std::string::npos ? what : what.substr(tag + 2);
}

// What became of a value the table did not keep as given.
std::string Change(const std::string& key, const nlohmann::json& given, const nlohmann::ordered_json& stored) {
    if (given.is_string() && stored.is_string()) {
        const auto& a = given.get_ref<const std::string&>();
        const auto& b = stored.get_ref<const std::string&>();
        if (b.size() < a.size() && a.compare(0, b.size(), b) == 0)
            return key + " cut to " + std::to_string(FromUtf8(b).size()) + " characters";
    }
    return key + " stored as " + stored.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Whether two values dump() alike, a list's trailing empty entries aside (a table keeps ten
// destinations whatever was given, and that padding is no change), without dumping them: strings, integers, booleans and lists of them compared as they are.
bool SameScalar(const nlohmann::json& given, const nlohmann::ordered_json& stored) {
    if (given.is_string() && stored.is_string()) return given.get_ref<const std::string&>() == stored.get_ref<const std::string&>();
    if (given.is_boolean() && stored.is_boolean()) return given.get<bool>() == stored.get<bool>();
    if (given.is_null() && stored.is_null()) return true;
    if (given.is_number_integer() && stored.is_number_integer()) {
        // Unsigned past the signed range on one side only: no signed value is the same.
        const auto value = [](const auto& j, bool& big) {
            big = j.is_number_unsigned() && j.template get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX);
            return big ? 0 : j.template get<std::int64_t>();
        };
        bool bigGiven = false, bigStored = false;
        const std::int64_t a = value(given, bigGiven), b = value(stored, bigStored);
        if (bigGiven || bigStored) return bigGiven && bigStored && given.get<std::uint64_t>() == stored.get<std::uint64_t>();
        return a == b;
    }
    return nlohmann::ordered_json(given).dump() == stored.dump();
}

bool SameValue(const nlohmann::json& given, const nlohmann::ordered_json& stored) {
    if (!given.is_array() || !stored.is_array()) return SameScalar(given, stored);
    const auto unpadded = [](const auto& list) {
        std::size_t n = list.size();
        while (n > 0 && list[n - 1].is_string() && list[n - 1].template get_ref<const std::string&>().empty()) --n;
        return n;
    };
    const std::size_t n = unpadded(given);
    if (n != unpadded(stored)) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (!SameScalar(given[i], stored[i])) return false;
    return true;
}

bool ReadLines(const std::string& input, std::vector<std::string>& lines) {
    std::ifstream file;
    if (input != "-") {
        file.open(input);
        if (!file) {
            std::fprintf(stderr, "zeduduza-agent: cannot open %s: %s\n", input.c_str(), std::strerror(errno));
            return false;
        }
    }
    std::istream& in = input == "-" ? std::cin : file;
    for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
    if (in.bad()) {
        std::fprintf(stderr, "zeduduza-agent: cannot read %s\n", input == "-" ? "standard input" : input.c_str());
        return false;
    }
    return true;
}

// A whole file ("-": standard input) as it stands.
bool ReadText(const std::string& input, std::string& text) {
    std::ifstream file;
    if (input != "-") {
        file.open(input, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "zeduduza-agent: cannot open %s: %s\n", input.c_str(), std::strerror(errno));
            return false;
        }
    }
    std::istream& in = input == "-" ? std::cin : file;
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) {
        std::fprintf(stderr, "zeduduza-agent: cannot read %s\n", input == "-" ? "standard input" : input.c_str());
        return false;
    }
    text = all.str();
    return true;
}

// How many columns a character takes on a terminal: two for the East Asian wide and
// full-width ones (CJK, kana, Hangul, full-width forms, most emoji), none for combining marks
// and zero-width characters, one for the rest.
std::size_t CharColumns(char32_t c) {
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kNone[] = {
        {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F},
        {0x0670, 0x0670}, {0x06D6, 0x06ED}, {0x0900, 0x0902}, {0x093A, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D},
        {0x0951, 0x0957}, {0x0962, 0x0963}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1160, 0x11FF},
        {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF},
        {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
    };
    static constexpr Range kTwo[] = {
        {0x1100, 0x115F}, {0x2329, 0x232A}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
        {0xA000, 0xA4CF}, {0xA960, 0xA97F}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE10, 0xFE19}, {0xFE30, 0xFE6F},
        {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    };
    const auto in = [c](const auto& ranges) {
        return std::any_of(std::begin(ranges), std::end(ranges), [c](const Range& r) { return c >= r.first && c <= r.last; });
    };
    if (in(kNone)) return 0;
    return in(kTwo) ? 2 : 1;
}

// Each character of UTF-8 text with where its bytes start and how many there are; a byte that
// starts no character is one of its own.
template <class Visit>
void EachCharacter(const std::string& text, Visit&& visit) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        std::size_t n = 1;
        for (; n < length && i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80; ++n)
            c = (c << 6) | (static_cast<unsigned char>(text[i + n]) & 0x3F);
        if (n < length) {  // cut short: the lead byte alone
            c = lead;
            n = 1;
        }
        visit(c, i, n);
        i += n;
    }
}

// The columns UTF-8 text takes on a terminal.
std::size_t Columns(const std::string& text) {
    std::size_t columns = 0;
    EachCharacter(text, [&columns](char32_t c, std::size_t, std::size_t) { columns += CharColumns(c); });
    return columns;
}

// The text in at most n columns: one that is cut ends in "…" (one column).
std::string Fit(const std::string& text, std::size_t n) {
    if (Columns(text) <= n) return text;
    if (n == 0) return "";
    std::size_t used = 0, end = 0;
    bool full = false;
    EachCharacter(text, [&](char32_t c, std::size_t at, std::size_t length) {
        if (full || used + CharColumns(c) > n - 1) {
            full = true;
            return;
        }
        used += CharColumns(c);
        end = at + length;
    });
    return text.substr(0, end) + "\u2026";
}

// A cell on one line: line breaks and tabs as spaces.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
}

}  // namespace

std::optional<int> TerminalWidth() {
    if (::isatty(STDOUT_FILENO) != 1) return std::nullopt;
    winsize size {};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

std::string AlignedTable(const TableView& view, const std::vector<nlohmann::ordered_json>& rows, int width) {
    const std::size_t columns = view.headings.size();
    std::vector<std::vector<std::string>> cells;
    std::vector<std::size_t> widths(columns), headings(columns);
    for (std::size_t c = 0; c < columns; ++c) widths[c] = headings[c] = Columns(view.headings[c]);
    for (const auto& row : rows) {
        auto line = view.cells(row);
        line.resize(columns);
        for (std::size_t c = 0; c < columns; ++c) {
            line[c] = OneLine(line[c]);
            widths[c] = std::max(widths[c], Columns(line[c]));
        }
        cells.push_back(std::move(line));
    }
    // The free text (the flexible column) is what a person reads a row for. It keeps up to
    // kRoom columns while the other columns give up their tails, the widest first, down to
    // kNarrowed (or their heading); and up to kLeast while they give up all but their heading.
    // Then it takes what they leave, its heading at least; a line still wider than the terminal
    // is cut at its edge.
    constexpr std::size_t kRoom = 48, kNarrowed = 16, kLeast = 20;
    const std::size_t total = static_cast<std::size_t>(width);
    const std::size_t gaps = columns > 1 ? 2 * (columns - 1) : 0;
    const bool flexible = view.flexible < columns;
    const auto othersWidth = [&]() {
        std::size_t sum = 0;
        for (std::size_t c = 0; c < columns; ++c)
            if (c != view.flexible) sum += widths[c];
        return sum;
    };
    // The other columns cut to one width (none below its floor) so that room is left.
    const auto makeRoom = [&](std::size_t room, std::size_t floor) {
        const std::size_t budget = total > gaps + room ? total - gaps - room : 0;
        if (othersWidth() <= budget) return;
        std::vector<std::size_t> least(columns);
        std::size_t widest = 0;
        for (std::size_t c = 0; c < columns; ++c) {
            least[c] = std::min(widths[c], std::max(floor, headings[c]));
            widest = std::max(widest, widths[c]);
        }
        const auto capped = [&](std::size_t cap) {
            std::size_t sum = 0;
            for (std::size_t c = 0; c < columns; ++c)
                if (c != view.flexible) sum += std::max(least[c], std::min(widths[c], cap));
            return sum;
        };
        std::size_t cap = widest;
        while (cap > 0 && capped(cap) > budget) --cap;
        for (std::size_t c = 0; c < columns; ++c)
            if (c != view.flexible) widths[c] = std::max(least[c], std::min(widths[c], cap));
    };
    if (flexible) {
        makeRoom(std::min(widths[view.flexible], kRoom), kNarrowed);
        makeRoom(std::min(widths[view.flexible], kLeast), 0);
        const std::size_t others = othersWidth() + gaps;
        widths[view.flexible] = std::min(widths[view.flexible], std::max(headings[view.flexible], total > others ? total - others : 0));
    }
    const auto print = [&](const std::vector<std::string>& line) {
        std::string out;
        for (std::size_t c = 0; c < columns; ++c) {
            const std::string cell = Fit(line[c], widths[c]);
            out += cell;
            if (c + 1 < columns) out += std::string(widths[c] - Columns(cell) + 2, ' ');
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return Fit(out, total) + '\n';
    };
    std::string text = print(std::vector<std::string>(view.headings.begin(), view.headings.end()));
    for (const auto& line : cells) text += print(line);
    return text;
}

bool WriteText(const std::string& output, const std::string& text) {
    if (output == "-") {
        std::cout << text << std::flush;
        if (std::cout) return true;
        std::fputs("zeduduza-agent: cannot write to standard output\n", stderr);
        return false;
    }
    // A failed or stopped export leaves the old file whole; the new one is the person's alone.
    try {
        files::WriteWhole(output, text, [&output] {
            if (StopRequested()) StopHere(output + " is as it was", "run it again");
        });
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "zeduduza-agent: %s\n", e.what());
        return false;
    }
    return true;
}

bool LastHandset(std::string& model, std::string& serial) {
    const OfflineScope offline;
    if (!HandsetKnown()) return false;
    bool online = false;
    CurrentPhoneInfo info;
    CurrentPhone().GetPhoneInfo(online, &info);
    model = ToUtf8(info.m_strModel.str());
    serial = ToUtf8(info.m_strSerialNo.str());
    return true;
}

// The family's table opened to be read, under an OfflineScope. None when there is nothing to
// read (the PC table before any import: ok stays true) or when it cannot be read (said to
// report: ok false).
std::unique_ptr<TableCodec> OpenToRead(const Family& family, TableKind kind, bool& ok, zdz::Report& report) {
    if (!DataDirectoryPrivate(report)) {
        ok = false;
        return nullptr;
    }
    // The handset last seen, when there is one, also decides how some PC fields read back (the
    // organiser's alarm times), so it is looked up for the PC table too.
    const bool known = HandsetKnown();
    if (kind != TableKind::Pc && !known) {
        ok = NoHandsetYet(report) == 0;
        return nullptr;
    }
    if (kind == TableKind::Pc && !PcDatabaseExists(family)) return nullptr;  // nothing imported yet
    auto codec = family.codec();
    std::string error;
    if (!codec->Open(kind, error)) {
        report.Err(std::string("zeduduza-agent: cannot open the ") + TableName(kind) + " table: " + error + "\n");
        ok = false;
        return nullptr;
    }
    return codec;
}

// Opens the table and hands each row to visit with its memory's name; false, said, when the
// table cannot be opened or read.
template <class Visit>
bool EachRow(const Family& family, TableKind kind, Visit&& visit, zdz::Report& report = Printed()) {
    const OfflineScope offline;
    bool ok = true;
    const auto codec = OpenToRead(family, kind, ok, report);
    if (!codec) return ok;
    HRESULT hr = codec->MoveFirst();
    for (; hr == S_OK; hr = codec->MoveNext()) visit(MemoryName(kind, codec->EntryId()), codec->Row());
    if (FAILED(hr)) {
        report.Err(std::string("zeduduza-agent: cannot read the ") + TableName(kind) + " table: " + codec->Rows().LastError() + "\n");
        return false;
    }
    return true;
}

bool ReadRows(const Family& family, TableKind kind, std::vector<nlohmann::ordered_json>& rows, zdz::Report& report) {
    return EachRow(
        family, kind,
        [&rows](const char* memory, const nlohmann::ordered_json& fields) {
            nlohmann::ordered_json row;
            row["memory"] = memory;
            for (const auto& [key, value] : fields.items()) row[key] = value;
            rows.push_back(std::move(row));
        },
        report);
}

namespace {

// What a row is ordered by: its place (memory, group, a mirror row's location, index) and the
// --sort key's value.
struct RowKey {
    std::tuple<int, std::string, std::int64_t, std::int64_t, std::int64_t> place;
    std::int64_t index = 0;
    std::string text;  // --sort name or time; empty: none, after every row that has one
};

// ASCII letters in one case, so that "adam" and "Adam" sort together.
std::string Folded(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

RowKey KeyOf(const Family& family, const nlohmann::ordered_json& row, SortKey sort) {
    const ListOrder& order = family.order;
    const auto number = [&row](const char* key) {
        return key ? IntegerAt(row, key, INT32_MIN, INT32_MAX).value.value_or(0) : std::int64_t{0};
    };
    const std::string memory = row.value("memory", std::string());
    const int rank = memory == "ME" ? 0 : memory == "SM" ? 1 : memory == "PC" ? 2 : 3;
    RowKey k;
    k.index = number("m_nIndex");
    // The PC table's rows have no place on a handset: their index is their place.
    const std::int64_t location = memory != "PC" && order.location ? number(order.location) : k.index;
    k.place = {rank, memory, number(order.group), location, k.index};
    if (sort == SortKey::Name && family.view.cells && order.nameColumn >= 0) {
        const auto cells = family.view.cells(row);
        if (static_cast<std::size_t>(order.nameColumn) < cells.size()) k.text = Folded(cells[static_cast<std::size_t>(order.nameColumn)]);
    } else if (sort == SortKey::Time && order.time) {
        const auto time = row.find(order.time);
        // ISO 8601 text sorts as time does. Null, "invalid" and the day count 0 a table keeps
        // for no time at all have none.
        if (time != row.end() && time->is_string() && time->get_ref<const std::string&>().size() == 19 &&
            time->get_ref<const std::string&>() != "1899-12-30T00:00:00")
            k.text = time->get<std::string>();
    }
    return k;
}

}  // namespace

void OrderRows(const Family& family, std::vector<nlohmann::ordered_json>& rows, SortKey sort) {
    std::vector<std::pair<RowKey, std::size_t>> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) keys.emplace_back(KeyOf(family, rows[i], sort), i);
    std::stable_sort(keys.begin(), keys.end(), [sort](const auto& a, const auto& b) {
        const RowKey &x = a.first, &y = b.first;
        switch (sort) {
        case SortKey::Index:
            if (x.index != y.index) return x.index < y.index;
            break;
        case SortKey::Name:
        case SortKey::Time:
            if (x.text.empty() != y.text.empty()) return y.text.empty();
            if (x.text != y.text) return x.text < y.text;
            break;
        case SortKey::Place: break;
        }
        return x.place < y.place;
    });
    std::vector<nlohmann::ordered_json> ordered;
    ordered.reserve(rows.size());
    for (auto& [key, i] : keys) ordered.push_back(std::move(rows[i]));
    rows = std::move(ordered);
}

namespace {

// list's JSON lines by place, straight from the table's UTF-8: each row written as it is read
// (through its record only where the codec cannot write it so), then the lines put in order.
// False when told on standard error.
bool OrderedJsonLines(const Family& family, TableKind kind, std::ostream& out) {
    const OfflineScope offline;
    bool ok = true;
    const auto codec = OpenToRead(family, kind, ok, Printed());
    if (!codec) return ok;
    struct Line {
        std::tuple<int, std::int64_t, std::int64_t, std::int64_t> place;  // as RowKey's, the memory's name aside
        std::size_t begin, end;
    };
    std::vector<Line> lines;
    std::string all;
    rowset::RowReader reader = codec->Rows().ReadRows();
    HRESULT hr = S_OK;
    while ((hr = reader.Next()) == S_OK) {
        const char* memory = MemoryName(kind, codec->EntryIdOf(reader));
        const std::size_t begin = all.size();
        all += "{\"memory\":\"";
        all += memory;
        all += '"';
        RowNumbers n;
        if (codec->AppendFields(reader, all, n)) {
            const ListOrder& order = family.order;
            const std::string_view m = memory;
            const int rank = m == "ME" ? 0 : m == "SM" ? 1 : m == "PC" ? 2 : 3;
            lines.push_back({{rank, order.group ? n.group : 0, m != "PC" && order.location ? n.location : n.index, n.index}, begin, 0});
        } else {
            all.resize(begin);
            codec->ReadFrom(reader);
            nlohmann::ordered_json row;
            row["memory"] = MemoryName(kind, codec->EntryId());
            const nlohmann::ordered_json fields = codec->Row();
            for (const auto& [key, value] : fields.items()) row[key] = value;
            const auto place = KeyOf(family, row, SortKey::Place).place;
            lines.push_back({{std::get<0>(place), std::get<2>(place), std::get<3>(place), std::get<4>(place)}, begin, 0});
            all += row.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        }
        all += '\n';
        lines.back().end = all.size();
    }
    if (FAILED(hr)) {
        std::fprintf(stderr, "zeduduza-agent: cannot read the %s table: %s\n", TableName(kind), reader.LastError().c_str());
        return false;
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.place < b.place; });
    if (StopRequested()) StopHere("nothing listed", "run the list again");
    for (const Line& line : lines) out.write(all.data() + line.begin, static_cast<std::streamsize>(line.end - line.begin));
    return true;
}

}  // namespace

std::string JsonLines(const std::vector<nlohmann::ordered_json>& rows) {
    std::string text;
    for (const auto& row : rows) text += row.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
    return text;
}

int ListTable(const Family& family, TableKind kind, std::ostream& out, std::optional<int> width, SortKey sort) {
    if (!width && sort == SortKey::Place) {
        if (!OrderedJsonLines(family, kind, out)) return kExitFailed;
        return out.flush() ? kExitDone : kExitFailed;
    }
    std::vector<nlohmann::ordered_json> rows;  // ordered, and a table sized, from every row
    if (!ReadRows(family, kind, rows)) return kExitFailed;
    OrderRows(family, rows, sort);
    if (StopRequested()) StopHere("nothing listed", "run the list again");
    if (width && family.view.cells) out << AlignedTable(family.view, rows, *width);
    else out << JsonLines(rows);
    return out.flush() ? kExitDone : kExitFailed;
}

int ExportTable(const Family& family, TableKind kind, const std::string& format, const std::string& output) {
    const FileFormat* f = family.FindFormat(format);
    std::vector<nlohmann::ordered_json> rows;
    if (!ReadRows(family, kind, rows)) return kExitFailed;
    OrderRows(family, rows, SortKey::Place);  // as list prints them
    if (!f && family.uidsOf) {
        const std::vector<std::string> uids = family.uidsOf(rows, kind);
        for (std::size_t i = 0; i < rows.size() && i < uids.size(); ++i)
            if (!uids[i].empty()) rows[i]["uid"] = uids[i];
    }
    const std::string text = f ? f->write(rows, kind) : JsonLines(rows);
    try {
        if (!WriteText(output, text)) return kExitFailed;
    } catch (const Stopped& stop) {
        StopHere("nothing exported; " + stop.done, "run the export again");
    }
    if (output != "-") {
        const auto codec = family.codec();
        std::fprintf(stderr, "exported %zu %s to %s\n", rows.size(), codec->Noun(rows.size() != 1), output.c_str());
    }
    return kExitDone;
}

int ImportLines(const Family& family, const std::string& input) { return ImportFile(family, input, "jsonl"); }

namespace {

// Record i of an import (0 to count - 1), asked for once each and in order; what it gives
// lives until the next one is asked for.
using RecordAt = std::function<const Incoming&(std::size_t i)>;

int ImportEach(const Family& family, std::size_t count, const RecordAt& recordAt, const std::string& unit,
               const std::vector<std::string>& problems, const ImportOptions& options, zdz::Report& report = Printed());

}  // namespace

namespace {

// What kind of file a text is, from its lines (folded ones joined, as vCard and iCalendar fold
// them): a file of another kind than the format read is refused whole, in one line, rather
// than line by line.
class KindScan {
public:
    void Feed(std::string_view text) {
        for (std::size_t end; !text.empty(); text.remove_prefix(std::min(end + 1, text.size()))) {
            end = std::min(text.find_first_of("\r\n"), text.size());
            if (end) Line(text.substr(0, end));
        }
    }
    // After the last text fed.
    void End() { Close(); }
    // Whether the text is of the format's kind.
    bool Holds(std::string_view format) const { return format == "vcf" ? m_card : format == "ics" ? m_calendar : m_object; }
    bool Blank() const { return !m_text; }

private:
    static constexpr std::size_t kHead = 20;  // longer than any BEGIN line looked for
    void Line(std::string_view line) {
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) return;
        m_text = true;
        m_object = m_object || line[first] == '{';
        if (first > 0 && !m_head.empty()) {  // a folded line goes on
            m_head.append(line.substr(1, kHead - std::min(kHead, m_head.size())));
            return;
        }
        Close();
        m_head.assign(line.substr(0, kHead));
    }
    void Close() {
        std::string head = m_head;
        while (!head.empty() && (head.back() == ' ' || head.back() == '\t')) head.pop_back();
        for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        m_card = m_card || head == "BEGIN:VCARD";
        m_calendar = m_calendar || head == "BEGIN:VCALENDAR";
        m_head.clear();
    }
    std::string m_head;  // the start of the logical line being read
    bool m_text = false, m_object = false, m_card = false, m_calendar = false;
};

// Each format a file may hold, as a person calls it, and what a file lacks that is none of it.
struct FileKind {
    const char* format;
    const char* called;
    const char* lack;
};
constexpr FileKind kFileKinds[] = {
    {"jsonl", "JSON lines", "no line of it is a JSON object"},
    {"vcf", "a vCard file", "it holds no BEGIN:VCARD"},
    {"ics", "an iCalendar file", "it holds no BEGIN:VCALENDAR"},
};

// "" when the text is of the format's kind (or holds nothing); else the one line that says what
// it is not, what it is when that is known, and what the family's import takes.
std::string WrongKind(const Family& family, const std::string& input, const std::string& format, const KindScan& scan) {
    if (scan.Blank() || scan.Holds(format)) return "";
    const FileKind* wanted = &kFileKinds[0];
    for (const FileKind& k : kFileKinds)
        if (format == k.format) wanted = &k;
    std::string line = (input == "-" ? std::string("standard input") : input) + " is ";
    const FileKind* is = nullptr;
    for (const FileKind& k : kFileKinds)
        if (!is && &k != wanted && scan.Holds(k.format)) is = &k;
    if (is) line += std::string(is->called) + ", not " + wanted->called;
    else line += std::string("not ") + wanted->called + " (" + wanted->lack + ")";
    line += "; " + std::string(family.name) + " import takes " + family.FormatWords(true);
    const FileFormat* other = is ? family.FindFormat(is->format) : nullptr;
    if (other && other->read) line += " (--format " + std::string(is->format) + " reads this one)";
    return line;
}

int ReadRecordsAs(const Family& family, const std::string& input, const std::string& format, std::vector<Incoming>& records,
                  std::vector<std::string>& problems, std::string& unit);

}  // namespace

int ImportFile(const Family& family, const std::string& input, const std::string& format, const ImportOptions& options) {
    if (const FileFormat* f = family.FindFormat(format); !f || !f->read) {
        // JSON lines: the text is all read before the table is touched, but each line is
        // parsed only as it is imported, so no more than one is held as a tree.
        std::vector<std::string> texts;
        if (!ReadLines(input, texts)) return kExitFailed;
        KindScan scan;
        for (const std::string& text : texts) scan.Feed(text);
        scan.End();
        if (const std::string wrong = WrongKind(family, input, "jsonl", scan); !wrong.empty()) {
            std::fprintf(stderr, "zeduduza-agent: %s\n", wrong.c_str());
            return kExitUsage;
        }
        Incoming current;
        const auto lineAt = [&](std::size_t i) -> const Incoming& {
            current = ReadLine(texts[i]);
            std::string().swap(texts[i]);
            return current;
        };
        return ImportEach(family, texts.size(), lineAt, "line", {}, options);
    }
    std::vector<Incoming> records;
    std::vector<std::string> problems;
    std::string unit;
    // all read before the table is touched
    if (const int read = ReadRecordsAs(family, input, format, records, problems, unit); read != kExitDone) return read;
    return ImportRecords(family, std::move(records), unit, problems, options);
}

bool ReadRecords(const Family& family, const std::string& input, const std::string& format, std::vector<Incoming>& records,
                 std::vector<std::string>& problems, std::string& unit) {
    return ReadRecordsAs(family, input, format, records, problems, unit) == kExitDone;
}

namespace {

// ReadRecords, with the exit code of what went wrong: kExitUsage for a file of another kind.
int ReadRecordsAs(const Family& family, const std::string& input, const std::string& format, std::vector<Incoming>& records,
                  std::vector<std::string>& problems, std::string& unit) {
    const FileFormat* f = family.FindFormat(format);
    const auto refused = [&](const KindScan& scan) {
        const std::string wrong = WrongKind(family, input, f && f->read ? format : "jsonl", scan);
        if (!wrong.empty()) std::fprintf(stderr, "zeduduza-agent: %s\n", wrong.c_str());
        return !wrong.empty();
    };
    KindScan scan;
    if (f && f->read) {
        std::string text;
        if (!ReadText(input, text)) return kExitFailed;
        scan.Feed(text);
        scan.End();
        if (refused(scan)) return kExitUsage;
        try {
            for (auto& j : f->read(text, problems)) records.push_back({std::move(j), ""});
        } catch (const std::invalid_argument& e) {
            // A file refused whole: nothing of it is imported.
            std::fprintf(stderr, "zeduduza-agent: %s: %s; nothing imported\n", input == "-" ? "standard input" : input.c_str(), e.what());
            return kExitFailed;
        }
        unit = f->record;
        return kExitDone;
    }
    std::vector<std::string> texts;
    if (!ReadLines(input, texts)) return kExitFailed;
    for (const std::string& text : texts) scan.Feed(text);
    scan.End();
    if (refused(scan)) return kExitUsage;
    unit = "line";
    for (const std::string& line : texts) records.push_back(ReadLine(line));
    return kExitDone;
}

}  // namespace

Incoming ReadLine(const std::string& line) {
    Incoming in;
    if (line.find_first_not_of(" \t\r") == std::string::npos) {
        in.problem = "blank";
        return in;
    }
    try {
        in.json = nlohmann::json::parse(line);
        if (!in.json.is_object()) in.problem = "not a JSON object";
    } catch (const nlohmann::json::parse_error& e) {
        in.problem = "not JSON: " + ParseProblem(e);
    } catch (const nlohmann::json::out_of_range& e) {
        // JSON, but a number no double holds (1e400): refused as any value that does not fit.
        in.problem = ParseProblem(e);
    }
    return in;
}

Admission Admit(TableCodec& codec, const Incoming& record, zdz::IndexPool& used, const HeldAt& heldAt, const VersionOf& versionOf) {
    Admission a;
    if (!record.problem.empty()) {
        a.refusal = record.problem;
        return a;
    }
    const nlohmann::json& j = record.json;
    if (a.refusal = codec.Read(j); !a.refusal.empty()) return a;
    if (heldAt && (a.held = heldAt(j))) return a;
    // A new version keeps its entry's index, whatever index the record names.
    if (versionOf && (a.index = versionOf(j))) {
        a.update = true;
        return a;
    }
    const char* indexKey = codec.IndexKey();
    const auto given = j.find(indexKey);
    const bool named = given != j.end() && !IntegerIn(*given, 0, 0);  // 0: none given
    const Integer asked = named ? IntegerIn(*given, 1, kLastIndex) : Integer{};
    if (asked && !used.Has(static_cast<int>(*asked))) a.index = static_cast<int>(*asked);
    if (!a.index) a.index = used.Next();
    if (!a.index) {
        a.refusal = "the PC table has no free index left";
        return a;
    }
    if (named && asked.value != a.index)
        a.note = std::string(indexKey) + " " + given->dump() + (asked ? " is already in the PC table" : " is not an index from 1 to 65535") +
                 "; given " + std::to_string(a.index);
    used.Use(a.index);
    return a;
}

int ImportRecords(const Family& family, std::vector<Incoming> records, const std::string& unit,
                  const std::vector<std::string>& problems, const ImportOptions& options, zdz::Report& report) {
    return ImportEach(family, records.size(), [&records](std::size_t i) -> const Incoming& { return records[i]; }, unit, problems,
                      options, report);
}

namespace {

int ImportEach(const Family& family, std::size_t count, const RecordAt& recordAt, const std::string& unit,
               const std::vector<std::string>& problems, const ImportOptions& options, zdz::Report& report) {
    const OfflineScope offline;
    // The PC table needs no handset. The one last seen, if any, decides how the table keeps a
    // number's type (a model with typed numbers keeps them) and reads an organiser alarm back.
    HandsetKnown();
    const auto codec = family.codec();
    std::string error;
    if (!codec->Open(TableKind::Pc, error)) {
        report.Err("zeduduza-agent: cannot open the PC table: " + error + "\n");
        return kExitFailed;
    }
    const std::string indexKey = codec->IndexKey();
    zdz::IndexPool used;
    // The row of each index in use, where a record may replace the entry its UID names.
    std::vector<std::int64_t> rowOf(options.asNew ? 0 : kLastIndex + 1);  // 0: none
    std::vector<std::pair<int, nlohmann::ordered_json>> existing;  // only when held rows are skipped
    if (options.skipHeld) {
        HRESULT hr = codec->MoveFirst();
        for (; hr == S_OK; hr = codec->MoveNext()) {
            const int index = zdz::EntryIndex(codec->EntryId());
            used.Use(index);
            existing.emplace_back(index, codec->Row());
        }
        if (FAILED(hr)) {
            report.Err("zeduduza-agent: cannot read the PC table: " + codec->Rows().LastError() + "\n");
            return kExitFailed;
        }
    }
    if (!options.skipHeld || !rowOf.empty()) {
        // The indexes in use (and their rows): the key column alone, no row decoded.
        rowset::RowReader reader = codec->Rows().ReadRows();
        HRESULT hr = S_OK;
        while ((hr = reader.Next()) == S_OK) {
            const int index = zdz::EntryIndex(codec->EntryIdOf(reader));
            used.Use(index);
            if (!rowOf.empty()) rowOf[static_cast<std::size_t>(index)] = reader.RowId();
        }
        if (FAILED(hr)) {
            report.Err("zeduduza-agent: cannot read the PC table: " + reader.LastError() + "\n");
            return kExitFailed;
        }
    }
    const auto heldAt = [&](const nlohmann::json& j) {
        for (const auto& [index, row] : existing)
            if (options.skipHeld(row, j)) return index;
        return 0;
    };
    const HeldAt held = options.skipHeld ? HeldAt(heldAt) : HeldAt();
    // The entry a record's UID names, when its row is still the item that UID was given to
    // (not another one put at the index of an entry deleted since). A table that cannot be
    // read here fails the import: the record is not to be added beside its entry.
    std::string unreadable;
    const auto UidOf = [](const nlohmann::json& j) -> const std::string* {
        const auto uid = j.find("uid");
        return uid != j.end() && uid->is_string() && !uid->get_ref<const std::string&>().empty() ? &uid->get_ref<const std::string&>() : nullptr;
    };
    const auto entryOf = [&](const nlohmann::json& j) -> int {
        const std::string* uid = UidOf(j);
        const int index = uid ? codec->IndexOfUid(*uid) : 0;
        if (!index) return 0;
        bool holds = false;
        if (const std::int64_t rowId = rowOf[static_cast<std::size_t>(index)]) {
            rowset::RowReader reader = codec->Rows().ReadRows(rowId);
            const HRESULT hr = reader.Next();
            if (FAILED(hr)) {
                unreadable = reader.LastError();
                return 0;
            }
            if (hr == S_OK && reader.RowId() == rowId) {
                codec->ReadFrom(reader);
                holds = codec->RowHoldsUid(*uid);
            }
        }
        if (holds) return index;
        // Its entry is gone (another may stand at its index): the record is new and keeps its UID.
        codec->ReleaseUid(*uid);
        return 0;
    };
    const VersionOf versionOf = options.asNew ? VersionOf() : VersionOf(entryOf);
    std::map<std::string, std::size_t> versions;  // a UID this import gave an entry: the record's place
    if (options.indexes) options.indexes->assign(count, 0);

    // Every record in one transaction, each read once: checked, added, and the row as the
    // table keeps it compared with its record before the next one is read.
    rowset::Transaction transaction(codec->Rows());
    if (!transaction.IsActive()) {
        report.Err("zeduduza-agent: cannot import into the PC table: " + transaction.LastError() + "\n");
        return kExitFailed;
    }
    std::vector<std::pair<std::size_t, int>> added;  // by the record's place: its index; only when asked for
    std::multimap<std::size_t, std::string> reports;  // by the record's place in the file
    std::size_t imported = 0, updated = 0;
    int refused = 0, heldAlready = 0, uidsLeftOut = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The transaction rolls back as the stop leaves: the table keeps none of the file.
        if (StopRequested()) StopHere("nothing imported; the PC table is as it was", "run the import again");
        const Incoming& record = recordAt(i);
        if (record.problem == "blank") continue;
        const auto where = [&] { return unit + " " + std::to_string(i + 1); };  // only for a report
        const Admission a = Admit(*codec, record, used, held, versionOf);
        if (!unreadable.empty()) {
            report.Err("zeduduza-agent: cannot read the PC table: " + unreadable + "; nothing imported\n");
            return kExitFailed;
        }
        if (!a.refusal.empty()) {
            reports.emplace(i, where() + " skipped: " + a.refusal);
            ++refused;
            continue;
        }
        if (a.held) {
            if (options.indexes) (*options.indexes)[i] = a.held;
            ++heldAlready;
            continue;
        }
        if (!a.note.empty()) reports.emplace(i, where() + ": " + a.note);
        // A UID no entry keeps is left out, as every format leaves it: the entry gets one of its own.
        std::optional<nlohmann::json> withoutUid;
        if (const std::string* uid = UidOf(record.json); uid && !zdz::KeepsUid(*uid)) {
            reports.emplace(i, where() + ": " + zdz::UidNotKept(*uid, codec->Noun(false)));
            withoutUid = record.json;
            withoutUid->erase("uid");
            ++uidsLeftOut;
        }
        const nlohmann::json& json = withoutUid ? *withoutUid : record.json;
        if (a.update) {
            // The entry's row goes and its new version takes the same index and UID, so that
            // what is paired with the entry (a sync's pair and base) stays with it.
            const std::string& uid = *UidOf(record.json);
            if (const auto earlier = versions.find(uid); earlier != versions.end())
                reports.emplace(i, where() + ": the same UID as " + unit + " " + std::to_string(earlier->second + 1) + "; the entry takes this later one");
            codec->ReleaseUid(uid);
            if (codec->Rows().DeleteRow(rowOf[static_cast<std::size_t>(a.index)]) != S_OK) {
                report.Err("zeduduza-agent: cannot update entry " + std::to_string(a.index) + " with " + where() + ": " +
                           codec->Rows().LastError() + "; nothing imported\n");
                return kExitFailed;
            }
            ++updated;
        }
        const auto row = codec->AddRead(json, a.index);
        if (!row) {
            report.Err("zeduduza-agent: cannot add " + where() + " to the PC table: " + codec->Rows().LastError() + "; nothing imported\n");
            return kExitFailed;
        }
        if (!rowOf.empty()) {
            rowOf[static_cast<std::size_t>(a.index)] = codec->Rows().InsertedRowId();
            if (const std::string* uid = UidOf(json)) versions.emplace(*uid, i);
        }
        for (const auto& [key, value] : json.items()) {
            if (key == indexKey) continue;
            const auto stored = row->find(key);
            if (stored != row->end() && !SameValue(value, *stored) && codec->ReportsChange(key, *row)) reports.emplace(i, where() + ": " + Change(codec->Words(key), value, *stored));
        }
        ++imported;
        if (options.indexes) added.emplace_back(i, a.index);
    }
    if (StopRequested()) StopHere("nothing imported; the PC table is as it was", "run the import again");
    if (transaction.Commit() != S_OK) {
        report.Err("zeduduza-agent: cannot import into the PC table: " + transaction.LastError() + "; nothing imported\n");
        return kExitFailed;
    }
    for (const auto& problem : problems) report.Err("zeduduza-agent: " + problem + "\n");
    for (const auto& [order, text] : reports) report.Err("zeduduza-agent: " + text + "\n");
    if (options.indexes)
        for (const auto& [i, index] : added) (*options.indexes)[i] = index;
    std::string summary = "imported " + std::to_string(imported) + " " + codec->Noun(imported != 1) + " into the PC table";
    if (updated) summary += ": " + std::to_string(imported - updated) + " added, " + std::to_string(updated) + " updated";
    if (heldAlready) summary += "; " + std::to_string(heldAlready) + " already there";
    if (refused) summary += "; " + std::to_string(refused) + " " + unit + (refused == 1 ? "" : "s") + " skipped";
    report.Out(summary + "\n");
    return refused || uidsLeftOut || !problems.empty() ? kExitNotKept : kExitDone;
}

}  // namespace

}  // namespace agent
