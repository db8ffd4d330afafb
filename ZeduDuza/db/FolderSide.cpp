#include "db/FolderSide.h"

#include <files/PrivateFiles.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>

namespace zdz::folder {

namespace {

// A file bigger than this is no single contact or item.
constexpr std::uintmax_t kLargest = 64u << 20;

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The physical lines of text, each with its line end; a line starting with a space or tab
// continues the one before it (a fold), so each returned piece is one logical line.
std::vector<std::string_view> LogicalLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        for (;;) {
            const std::size_t lf = text.find('\n', end);
            end = lf == std::string_view::npos ? text.size() : lf + 1;
            if (end >= text.size() || (text[end] != ' ' && text[end] != '\t')) break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// A logical line's property name in capitals, without its group ("item1.TEL" is TEL).
std::string NameOf(std::string_view line) {
    const std::size_t stop = line.find_first_of(";:\r\n");
    std::string_view name = line.substr(0, stop);
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(dot + 1);
    return Upper(name);
}

// The value of a BEGIN or END line in capitals, unfolded, without its line end.
std::string ValueOf(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return "";
    std::string value;
    for (const char c : line.substr(colon + 1))
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') value += c;
    return Upper(value);
}

}  // namespace

Cut CutText(std::string_view text) {
    Cut cut;
    const std::vector<std::string_view> lines = LogicalLines(text);
    std::size_t i = 0;
    // Up to the entry's component: the first one that is not the calendar around it, nor a
    // time zone before it (whose own components stay with it in the head).
    for (int zone = 0; i < lines.size(); ++i) {
        cut.head += lines[i];
        const std::string name = NameOf(lines[i]);
        if (name == "BEGIN" && (zone > 0 || ValueOf(lines[i]) == "VTIMEZONE")) {
            ++zone;
        } else if (name == "END" && zone > 0) {
            --zone;
        } else if (name == "BEGIN" && ValueOf(lines[i]) != "VCALENDAR") {
            break;
        }
    }
    if (i == lines.size()) return cut;
    ++i;
    for (; i < lines.size(); ++i) {
        const std::string name = NameOf(lines[i]);
        if (name == "END") break;
        Unit unit{name, std::string(lines[i])};
        if (name == "BEGIN") {
            // A nested component is one unit, named by its component, up to its own end.
            unit.name = ValueOf(lines[i]);
            int depth = 1;
            while (depth > 0 && ++i < lines.size()) {
                unit.raw += lines[i];
                const std::string inner = NameOf(lines[i]);
                depth += inner == "BEGIN" ? 1 : inner == "END" ? -1 : 0;
            }
            if (depth > 0) return cut;
        }
        cut.units.push_back(std::move(unit));
    }
    if (i == lines.size()) return cut;
    for (; i < lines.size(); ++i) cut.tail += lines[i];
    cut.whole = true;
    return cut;
}

namespace {

// A held property's lines as the rewrite gives them: by group and place within the group,
// where one differs from fresh's own line.
using Choices = std::map<std::pair<std::string, int>, std::string>;

std::string ComposeWith(const Cut& old, const Cut& fresh, const std::function<bool(std::string_view)>& held,
                        const std::set<std::string>& keptOld, const Choices& choices) {
    std::string out = old.head;
    std::set<std::string> placed;
    const auto place = [&](const std::string& group) {
        if (!placed.insert(group).second) return;
        int k = 0;
        for (const Unit& u : fresh.units) {
            if (u.name != group) continue;
            const auto choice = choices.find({group, k++});
            out += choice != choices.end() ? choice->second : u.raw;
        }
    };
    for (const Unit& u : old.units) {
        if (!held(u.name) || keptOld.count(u.name)) {
            out += u.raw;
        } else {
            place(u.name);
        }
    }
    // The held properties old did not have, where its properties end.
    for (const Unit& u : fresh.units)
        if (held(u.name) && !keptOld.count(u.name)) place(u.name);
    return out + old.tail;
}

// A one-line property cut at its first colon outside quotes: "TEL;TYPE=CELL" and "+123".
struct Line {
    std::string head, value, end;
};
std::optional<Line> Split(std::string_view raw) {
    if (Upper(raw.substr(0, 6)) == "BEGIN:") return std::nullopt;
    Line line;
    line.end = raw.size() >= 2 && raw.substr(raw.size() - 2) == "\r\n" ? "\r\n" : "\n";
    std::string flat;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        if (raw[i] == '\n') {
            ++i;  // a fold's space or tab goes with it
            if (i >= raw.size()) break;
            continue;
        }
        flat += raw[i];
    }
    bool quoted = false;
    for (std::size_t i = 0; i < flat.size(); ++i) {
        if (flat[i] == '"') quoted = !quoted;
        if (flat[i] == ':' && !quoted) {
            line.head = flat.substr(0, i);
            line.value = flat.substr(i + 1);
            return line;
        }
    }
    return std::nullopt;
}

// The parameters of a line's head, each as written ("TYPE=CELL", "PREF"), after its name.
std::vector<std::string> Parameters(const std::string& head) {
    std::vector<std::string> out;
    bool quoted = false;
    std::string piece;
    for (const char c : head) {
        if (c == '"') quoted = !quoted;
        if (c == ';' && !quoted) {
            out.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    out.push_back(piece);
    out.erase(out.begin());  // the name
    return out;
}

std::string ParameterName(std::string_view parameter) { return Upper(parameter.substr(0, parameter.find('='))); }

// A logical line folded at 75 octets, never inside a character.
std::string Folded(const std::string& text, const std::string& end) {
    std::string out;
    std::size_t start = 0, width = 75;
    while (text.size() - start > width) {
        std::size_t cut = start + width;
        while (cut > start + 1 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        out += text.substr(start, cut - start) + end + " ";
        start = cut;
        width = 74;
    }
    return out + text.substr(start) + end;
}

// What a changed line may keep of old's: old's parameters with fresh's value, then fresh's
// parameters with those of old's fresh does not name; the first that reads right is taken.
std::vector<std::string> Splices(const std::string& oldRaw, const std::string& freshRaw) {
    const std::optional<Line> was = Split(oldRaw), now = Split(freshRaw);
    if (!was || !now) return {};
    std::vector<std::string> out{Folded(was->head + ":" + now->value, was->end)};
    std::set<std::string> named;
    for (const std::string& p : Parameters(now->head)) named.insert(ParameterName(p));
    std::string head = now->head;
    bool extra = false;
    for (const std::string& p : Parameters(was->head))
        if (!named.count(ParameterName(p))) {
            head += ";" + p;
            extra = true;
        }
    if (extra) out.push_back(Folded(head + ":" + now->value, was->end));
    return out;
}

}  // namespace

std::string Compose(const Cut& old, const Cut& fresh, const std::function<bool(std::string_view)>& held,
                    const std::set<std::string>& keptOld) {
    return ComposeWith(old, fresh, held, keptOld, {});
}

std::string Fresh(std::string_view fresh, const std::function<bool(std::string_view)>& dropped) {
    const Cut cut = CutText(fresh);
    if (!cut.whole) return std::string(fresh);
    std::string out = cut.head;
    for (const Unit& u : cut.units)
        if (!dropped(u.name)) out += u.raw;
    return out + cut.tail;
}

std::string Rewrite(std::string_view old, std::string_view fresh, const std::function<bool(std::string_view)>& held,
                    const std::function<bool(const std::string&)>& reads) {
    const Cut was = CutText(old), now = CutText(fresh);
    if (!was.whole || !now.whole) return std::string(fresh);
    std::set<std::string> groups, kept;
    for (const Cut* c : {&was, &now})
        for (const Unit& u : c->units)
            if (held(u.name)) groups.insert(u.name);
    Choices choices;
    std::string text = ComposeWith(was, now, held, kept, choices);
    const auto units = [](const Cut& cut, const std::string& group) {
        std::vector<const Unit*> out;
        for (const Unit& u : cut.units)
            if (u.name == group) out.push_back(&u);
        return out;
    };
    // One group kept can let another be kept whole (a property that decides how others are
    // read), so the groups are tried again until a round keeps none more; the line by line
    // choices are made once, in the first round.
    for (bool first = true, more = true; more; first = false) {
        more = false;
        for (const std::string& group : groups) {
            // A group the handset did not change stays as the file had it, parameters and all.
            if (!kept.insert(group).second) continue;
            std::string candidate = ComposeWith(was, now, held, kept, choices);
            if (reads(candidate)) {
                text = std::move(candidate);
                more = true;
                continue;
            }
            kept.erase(group);
            if (!first) continue;
            // Else line by line, in place within the group: an unchanged line as the file had
            // it, a changed one keeping the file's own parameters where the entry still reads right.
            const std::vector<const Unit*> olds = units(was, group), fresh = units(now, group);
            for (std::size_t k = 0; k < fresh.size() && k < olds.size(); ++k) {
                std::vector<std::string> tries{olds[k]->raw};
                for (std::string& splice : Splices(olds[k]->raw, fresh[k]->raw)) tries.push_back(std::move(splice));
                for (const std::string& attempt : tries) {
                    if (attempt == fresh[k]->raw) break;
                    choices[{group, static_cast<int>(k)}] = attempt;
                    candidate = ComposeWith(was, now, held, kept, choices);
                    if (reads(candidate)) {
                        text = std::move(candidate);
                        break;
                    }
                    choices.erase({group, static_cast<int>(k)});
                }
            }
        }
    }
    return text;
}

std::string NewUid() {
    std::random_device random;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string uid;
    for (int i = 0; i < 32; ++i) uid += "0123456789abcdef"[digit(random)];
    return uid;
}

std::vector<std::string> List(const std::string& dir, const std::string& extension, std::string& why) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || name.size() <= extension.size()) continue;
        if (Upper(name.substr(name.size() - extension.size())) != Upper(extension)) continue;
        names.push_back(name);
    }
    if (ec) {
        why = "cannot read the folder " + dir + ": " + ec.message();
        return {};
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Leftovers(const std::string& dir, const std::string& extension) {
    // The temporary's name: the file's, ".part-" and the six characters mkstemp put in place of XXXXXX.
    const std::string mark = ".part-";
    constexpr std::size_t kRandom = 6;
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || name.size() <= extension.size() + mark.size() + kRandom) continue;
        const std::size_t at = name.size() - kRandom - mark.size();
        if (name.compare(at, mark.size(), mark) != 0) continue;
        if (Upper(name.substr(at - extension.size(), extension.size())) != Upper(extension)) continue;
        if (!std::all_of(name.end() - kRandom, name.end(), [](unsigned char c) { return std::isalnum(c) != 0; })) continue;
        std::error_code type;
        if (it->is_regular_file(type)) names.push_back(name);
    }
    return names;
}

std::optional<std::string> Load(const std::string& path, std::string& why) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) {
        why = ec ? ec.message() : "not a regular file";
        return std::nullopt;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kLargest) {
        why = ec ? ec.message() : "larger than " + std::to_string(kLargest >> 20) + " MiB";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        why = "it cannot be opened or read";
        return std::nullopt;
    }
    return text.str();
}

bool Store(const std::string& path, std::string_view text, std::string& why) {
    try {
        files::WriteWhole(path, text);
        return true;
    } catch (const std::exception& e) {
        why = e.what();
        return false;
    }
}

bool Erase(const std::string& path, std::string& why) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (ec) why = "cannot remove " + path + ": " + ec.message();
    return !ec;
}

}  // namespace zdz::folder
