#include "Tasks.h"

#include "AgentApp.h"

#include "conmgr/Transport.h"
#include "framework/CString.h"
#include "platform/VLComn.h"
#include "record/EntryId.h"
#include "rowset/Transaction.h"
#include "settings/Settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace agent {

namespace {

constexpr int kLastIndex = 0xFFFF;  // a record's index is its identifier's low 16 bits

// Where the settings will put the data directory, found without creating it: "" when
// nothing names it (no --data, ZEDUDUZA_DATA, XDG_DATA_HOME or HOME).
std::string DataDirectoryPath() {
    if (const auto data = settings::Get("ZEDUDUZA_DATA")) return *data;
    if (const auto xdg = settings::Get("XDG_DATA_HOME")) return *xdg + "/zeduduza";
    if (const auto home = settings::Get("HOME")) return *home + "/.local/share/zeduduza";
    return "";
}

// list and import never ask the handset: the device setting is out of sight while they run.
class OfflineScope {
public:
    OfflineScope() : m_port(settings::Get("ZEDUDUZA_PORT")) { ::unsetenv("ZEDUDUZA_PORT"); }
    ~OfflineScope() {
        if (m_port) ::setenv("ZEDUDUZA_PORT", m_port->c_str(), 1);
    }
    OfflineScope(const OfflineScope&) = delete;
    OfflineScope& operator=(const OfflineScope&) = delete;

private:
    std::optional<std::string> m_port;
};

// A handset was seen when start-up remembered one (or its identity is given in the settings).
// Without a data directory none was, and nothing is created to find that out.
bool HandsetKnown() {
    struct stat st {};
    if (::stat(DataDirectoryPath().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    CurrentPhone().Reset();
    bool online = false;
    CurrentPhone().GetPhoneInfo(online, nullptr);
    return !CurrentPhone().GetModel().IsEmpty();
}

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

int NoHandsetYet(const char* task) {
    std::fprintf(stderr,
                 "zeduduza-agent: no handset has been seen yet, so there is no table to %s; "
                 "connect one and run a load first\n",
                 task);
    return 1;
}

// The reason the JSON parser gives, without its exception's tag.
std::string ParseProblem(const nlohmann::json::parse_error& e) {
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

}  // namespace

int ListTable(const Family& family, TableKind kind, std::ostream& out) {
    const OfflineScope offline;
    if (!HandsetKnown()) return NoHandsetYet("list");
    const auto codec = family.codec();
    std::string error;
    if (!codec->Open(kind, error)) {
        std::fprintf(stderr, "zeduduza-agent: cannot open the %s table: %s\n", TableName(kind), error.c_str());
        return 1;
    }
    HRESULT hr = codec->MoveFirst();
    for (; hr == S_OK; hr = codec->MoveNext()) {
        nlohmann::ordered_json row;
        row["memory"] = MemoryName(kind, codec->EntryId());
        const nlohmann::ordered_json fields = codec->Row();
        for (const auto& [key, value] : fields.items()) row[key] = value;
        out << row.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    }
    if (FAILED(hr)) {
        std::fprintf(stderr, "zeduduza-agent: cannot read the %s table: %s\n", TableName(kind), codec->Rows().LastError().c_str());
        return 1;
    }
    return 0;
}

int ImportLines(const Family& family, const std::string& input) {
    const OfflineScope offline;
    // The handset decides how numbers are kept, even in the PC table.
    if (!HandsetKnown()) return NoHandsetYet("import into");
    std::vector<std::string> texts;
    if (!ReadLines(input, texts)) return 1;  // all read before the table is touched

    const auto codec = family.codec();
    std::string error;
    if (!codec->Open(TableKind::Pc, error)) {
        std::fprintf(stderr, "zeduduza-agent: cannot open the PC table: %s\n", error.c_str());
        return 1;
    }
    std::set<int> used;
    HRESULT hr = codec->MoveFirst();
    for (; hr == S_OK; hr = codec->MoveNext()) used.insert(zdz::EntryIndex(codec->EntryId()));
    if (FAILED(hr)) {
        std::fprintf(stderr, "zeduduza-agent: cannot read the PC table: %s\n", codec->Rows().LastError().c_str());
        return 1;
    }
    // The index after the highest in use; once 65535 is taken, the lowest free one.
    const auto nextFree = [&used]() {
        const int highest = used.empty() ? 0 : *used.rbegin();
        if (highest < kLastIndex) return std::max(highest + 1, 1);
        for (int i = 1; i < kLastIndex; ++i)
            if (!used.count(i)) return i;
        return 0;
    };

    struct Accepted {
        int line;
        nlohmann::json json;
        int index;
    };
    std::vector<Accepted> accepted;
    std::multimap<int, std::string> reports;  // by line number
    int refused = 0;
    const std::string indexKey = codec->IndexKey();
    const auto refuse = [&](int line, const std::string& why) {
        reports.emplace(line, "line " + std::to_string(line) + " skipped: " + why);
        ++refused;
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const int line = static_cast<int>(i) + 1;
        if (texts[i].find_first_not_of(" \t\r") == std::string::npos) continue;
        nlohmann::json j;
        try {
            j = nlohmann::json::parse(texts[i]);
        } catch (const nlohmann::json::parse_error& e) {
            refuse(line, "not JSON: " + ParseProblem(e));
            continue;
        }
        if (!j.is_object()) {
            refuse(line, "not a JSON object");
            continue;
        }
        if (const std::string why = codec->Check(j); !why.empty()) {
            refuse(line, why);
            continue;
        }
        int index = 0;
        const auto given = j.find(indexKey);
        const bool named = given != j.end() && !(given->is_number_integer() && *given == 0);  // 0: none given
        if (named && IntegerIn(*given, 1, kLastIndex) && !used.count(given->get<int>())) index = given->get<int>();
        if (!index) index = nextFree();
        if (!index) {
            refuse(line, "the PC table has no free index left");
            continue;
        }
        if (named && !(IntegerIn(*given, 1, kLastIndex) && given->get<int>() == index)) {
            const std::string was = indexKey + " " + given->dump();
            reports.emplace(line, "line " + std::to_string(line) + ": " + was +
                                      (IntegerIn(*given, 1, kLastIndex) ? " is already in the PC table"
                                                                         : " is not an index from 1 to 65535") +
                                      "; given " + std::to_string(index));
        }
        used.insert(index);
        accepted.push_back({line, std::move(j), index});
    }

    // Every line in one transaction; read back before it is committed.
    rowset::Transaction transaction(codec->Rows());
    if (!transaction.IsActive()) {
        std::fprintf(stderr, "zeduduza-agent: cannot import into the PC table: %s\n", transaction.LastError().c_str());
        return 1;
    }
    std::map<int, const Accepted*> byIndex;
    for (const auto& a : accepted) {
        codec->Add(a.json, a.index);
        byIndex[a.index] = &a;
    }
    std::map<int, nlohmann::ordered_json> stored;
    for (hr = codec->MoveFirst(); hr == S_OK; hr = codec->MoveNext()) {
        const int index = zdz::EntryIndex(codec->EntryId());
        if (byIndex.count(index) && !stored.count(index)) stored[index] = codec->Row();
    }
    for (const auto& a : accepted) {
        const auto row = stored.find(a.index);
        if (FAILED(hr) || row == stored.end()) {
            std::fprintf(stderr, "zeduduza-agent: cannot add line %d to the PC table: %s; nothing imported\n", a.line,
                         codec->Rows().LastError().c_str());
            return 1;
        }
        for (const auto& [key, value] : a.json.items()) {
            if (key == indexKey || !row->second.contains(key)) continue;
            if (row->second[key].dump() != value.dump())
                reports.emplace(a.line, "line " + std::to_string(a.line) + ": " + Change(key, value, row->second[key]));
        }
    }
    if (transaction.Commit() != S_OK) {
        std::fprintf(stderr, "zeduduza-agent: cannot import into the PC table: %s; nothing imported\n",
                     transaction.LastError().c_str());
        return 1;
    }
    for (const auto& [line, text] : reports) std::fprintf(stderr, "zeduduza-agent: %s\n", text.c_str());
    const auto count = accepted.size();
    std::printf("imported %zu %s into the PC table", count, codec->Noun(count != 1));
    if (refused) std::printf("; %d line%s skipped", refused, refused == 1 ? "" : "s");
    std::printf("\n");
    return refused ? 4 : 0;
}

int Execute(const Request& request) {
    if (!request.port.empty()) ::setenv("ZEDUDUZA_PORT", request.port.c_str(), 1);
    if (!request.data.empty()) ::setenv("ZEDUDUZA_DATA", request.data.c_str(), 1);
    if (DataDirectoryPath().empty()) {
        std::fputs("zeduduza-agent: give the data directory (--data DIR or ZEDUDUZA_DATA): "
                   "neither HOME nor XDG_DATA_HOME is set\n",
                   stderr);
        return 1;
    }
    switch (request.task) {
    case Task::List: return ListTable(*request.family, request.table, std::cout);
    case Task::Import: return ImportLines(*request.family, request.input);
    case Task::Startup:
    case Task::Operation: break;
    }
    const auto device = settings::Get("ZEDUDUZA_PORT");
    if (!device) {
        std::fputs("zeduduza-agent: no handset device is set: give --port DEVICE (or set ZEDUDUZA_PORT)\n", stderr);
        return 1;
    }
    std::fprintf(stderr, "connecting to %s\n", device->c_str());
    // A handset that does not identify itself gets no tables opened in its name.
    bool online = false;
    CurrentPhone().GetPhoneInfo(online, nullptr);
    if (!online) {
        const std::string reason = ToUtf8(conmgr::LastErrorText());
        std::fprintf(stderr, "zeduduza-agent: no handset at %s: %s\n", device->c_str(),
                     reason.empty() ? "it did not identify itself" : reason.c_str());
        return 1;
    }

    // The library reads the switch line as its command line, as the suite's window gives it.
    std::vector<std::string> words{"zeduduza-agent"};
    std::istringstream switches(request.SwitchLine());
    for (std::string word; switches >> word;) words.push_back(word);
    std::vector<const char*> argv;
    for (const auto& w : words) argv.push_back(w.c_str());
    AgentApp app(*request.family, request.options);
    return framework::RunApplication(app, static_cast<int>(argv.size()), argv.data());
}

}  // namespace agent
