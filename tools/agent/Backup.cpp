// A whole handset to a directory and back. Each handset step is an agent run of its own (a
// child with its own start-up, as a person would type it), so every family gets the start-up
// its operations expect; the files are written and read here, with no handset.
//
//   backup DIR:  phonebook load --mem all; messages load --mem all; organiser load; then
//                DIR/contacts.vcf, DIR/messages.jsonl, DIR/organiser.ics, DIR/manifest.json
//   restore DIR: per family a load (the handset's own rows), the file imported into the PC
//                table (rows it holds already are not added again), then a write of what the
//                handset does not hold: contacts to the memory they came from.

#include "Tasks.h"

#include "settings/Settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace agent {

namespace {

// What a backup holds of a family, and what restore can give back to the handset.
struct Part {
    const char* family;
    const char* file;
    const char* format;  // "jsonl" or one of the family's
    std::vector<std::string> load;
    // Whether a mirror row is the record (restore writes only records no mirror row is);
    // null: the family's write skips duplicates itself.
    bool (*same)(const nlohmann::ordered_json& row, const nlohmann::json& record);
};

bool SameIn(const nlohmann::ordered_json& row, const nlohmann::json& record, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        if (!row.contains(key) || !record.contains(key) || row.at(key).dump() != record.at(key).dump()) return false;
    return true;
}

// The handset stamps a draft with the time it is written.
bool SameMessage(const nlohmann::ordered_json& row, const nlohmann::json& record) {
    return SameIn(row, record, {"m_eClass", "m_strRecipient", "m_strText"});
}

// The handset stamps a memo with the time it is written; every other item keeps its start.
bool SameItem(const nlohmann::ordered_json& row, const nlohmann::json& record) {
    if (!SameIn(row, record, {"m_eClass", "m_strText"})) return false;
    return IntegerAt(record, "m_eClass", 0, 5).value == 4 || SameIn(row, record, {"m_dtStart"});
}

const std::vector<Part>& Parts() {
    static const std::vector<Part> parts = {
        {"phonebook", "contacts.vcf", "vcf", {"phonebook", "load", "--mem", "all"}, nullptr},
        {"messages", "messages.jsonl", "jsonl", {"messages", "load", "--mem", "all"}, &SameMessage},
        {"organiser", "organiser.ics", "ics", {"organiser", "load"}, &SameItem},
    };
    return parts;
}

const Family* FamilyNamed(const char* name) {
    for (const Family* f : Families())
        if (std::strcmp(f->name, name) == 0) return f;
    return nullptr;
}

// The progress of the whole run, one line a step on standard error.
class Steps {
public:
    Steps(const char* task, int total) : m_task(task), m_total(total) {}
    void Next(const std::string& what) {
        std::fprintf(stderr, "== %s step %d of %d: %s\n", m_task, ++m_done, m_total, what.c_str());
        std::fflush(stderr);
    }

private:
    const char* m_task;
    int m_total, m_done = 0;
};

std::string Words(const std::vector<std::string>& args) {
    std::string text = "zeduduza-agent";
    for (const auto& a : args) text += " " + a;
    return text;
}

// This program again with the arguments, its outputs the person's; its exit code (-1: it did
// not exit normally or could not start).
int RunChild(const std::vector<std::string>& args) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::vector<std::string> words{"zeduduza-agent"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ);
    if (failed != 0) {
        std::fprintf(stderr, "zeduduza-agent: cannot start %s: %s\n", Words(args).c_str(), std::strerror(failed));
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

bool NeedPort(const char* task) {
    if (settings::Get("ZEDUDUZA_PORT")) return true;
    std::fprintf(stderr, "zeduduza-agent: no handset device is set for the %s: give --port DEVICE (or set ZEDUDUZA_PORT)\n", task);
    return false;
}

bool Held(const std::vector<nlohmann::ordered_json>& mirror, const nlohmann::json& record, const Part& part) {
    return std::any_of(mirror.begin(), mirror.end(), [&](const nlohmann::ordered_json& row) { return part.same(row, record); });
}

std::string IndexList(const std::set<int>& indexes) {
    std::string text;
    for (const int i : indexes) text += (text.empty() ? "" : ",") + std::to_string(i);
    return text;
}

}  // namespace

int Backup(const std::string& directory) {
    if (!NeedPort("backup")) return 1;
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec || !std::filesystem::is_directory(directory)) {
        std::fprintf(stderr, "zeduduza-agent: cannot make the directory %s: %s\n", directory.c_str(),
                     ec ? ec.message().c_str() : "a file of that name is in the way");
        return 1;
    }
    Steps steps("backup", static_cast<int>(Parts().size()) + 1);
    // Every family loaded first: a load that fails leaves the directory as it was.
    for (const Part& part : Parts()) {
        steps.Next(Words(part.load));
        const int code = RunChild(part.load);
        if (code != 0) {
            std::fprintf(stderr, "zeduduza-agent: backup stopped: the %s load failed (exit %d); nothing written to %s\n",
                         part.family, code, directory.c_str());
            return code > 0 ? code : 1;
        }
    }
    steps.Next("writing the files to " + directory);
    std::string model, serial;
    if (!LastHandset(model, serial)) {
        std::fputs("zeduduza-agent: backup stopped: the handset loaded is not known to the data directory\n", stderr);
        return 1;
    }
    nlohmann::ordered_json manifest;
    manifest["model"] = model;
    manifest["serial"] = serial;
    manifest["time"] = Now();
    nlohmann::ordered_json counts, files;
    std::string summary;
    for (const Part& part : Parts()) {
        const Family* family = FamilyNamed(part.family);
        std::vector<nlohmann::ordered_json> rows;
        if (!family || !ReadRows(*family, TableKind::Mirror, rows)) return 1;
        const FileFormat* f = family->FindFormat(part.format);
        if (!WriteText(directory + "/" + part.file, f ? f->write(rows) : JsonLines(rows))) return 1;
        counts[part.family] = rows.size();
        files[part.family] = part.file;
        const auto codec = family->codec();
        summary += (summary.empty() ? "" : ", ") + std::to_string(rows.size()) + " " + codec->Noun(rows.size() != 1);
    }
    manifest["counts"] = counts;
    manifest["files"] = files;
    // The manifest last: a directory with one holds a whole backup.
    if (!WriteText(directory + "/manifest.json", manifest.dump(2) + "\n")) return 1;
    std::printf("backed up %s %s to %s: %s\n", model.c_str(), serial.c_str(), directory.c_str(), summary.c_str());
    return 0;
}

int Restore(const std::string& directory) {
    if (!NeedPort("restore")) return 1;
    const std::string manifestPath = directory + "/manifest.json";
    std::FILE* file = std::fopen(manifestPath.c_str(), "rb");
    if (!file) {
        std::fprintf(stderr, "zeduduza-agent: %s holds no backup: cannot open manifest.json: %s\n", directory.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    const nlohmann::json manifest = nlohmann::json::parse(text, nullptr, false);
    if (!manifest.is_object() || !manifest.contains("model") || !manifest["model"].is_string()) {
        std::fprintf(stderr, "zeduduza-agent: %s is not a backup's manifest\n", manifestPath.c_str());
        return 1;
    }
    for (const Part& part : Parts())
        if (!std::filesystem::is_regular_file(directory + "/" + part.file)) {
            std::fprintf(stderr, "zeduduza-agent: the backup in %s has no %s; nothing restored\n", directory.c_str(), part.file);
            return 1;
        }

    // load, import and write for each family; the phonebook writes each memory apart.
    Steps steps("restore", static_cast<int>(Parts().size()) * 3);
    int result = 0;
    const auto failed = [&result](int code) {
        if (!result) result = code > 0 ? code : 1;
    };
    std::string summary;
    bool modelChecked = false;
    for (const Part& part : Parts()) {
        const Family* family = FamilyNamed(part.family);
        if (!family) continue;
        steps.Next(Words(part.load));
        if (const int code = RunChild(part.load); code != 0) {
            std::fprintf(stderr, "zeduduza-agent: the %s is not restored: its load failed (exit %d)\n", part.family, code);
            failed(code);
            continue;
        }
        if (!modelChecked) {
            std::string model, serial;
            if (LastHandset(model, serial) && model != manifest["model"].get<std::string>())
                std::fprintf(stderr, "zeduduza-agent: warning: the backup is of a %s, the handset a %s; what it cannot keep is said as it is written\n",
                             manifest["model"].get<std::string>().c_str(), model.c_str());
            modelChecked = true;
        }

        steps.Next("importing " + std::string(part.file) + " into the " + part.family + " PC table");
        std::vector<Incoming> records;
        std::vector<std::string> problems;
        std::string unit;
        if (!ReadRecords(*family, directory + "/" + part.file, part.format, records, problems, unit)) {
            failed(1);
            continue;
        }
        // The handset numbered them; the PC table numbers them its own way.
        const auto codec = family->codec();
        for (auto& r : records)
            if (r.json.is_object()) r.json.erase(codec->IndexKey());
        const std::vector<Incoming> given = records;
        std::vector<int> indexes;
        ImportOptions options;
        options.skipHeld = true;
        options.indexes = &indexes;
        if (const int code = ImportRecords(*family, std::move(records), unit, problems, options); code != 0)
            failed(code);

        // What goes to the handset: each record imported, less what the handset holds.
        std::vector<nlohmann::ordered_json> mirror;
        if (!ReadRows(*family, TableKind::Mirror, mirror)) {
            failed(1);
            continue;
        }
        std::map<std::string, std::set<int>> writes;  // by memory
        int held = 0, kept = 0;
        for (std::size_t i = 0; i < given.size() && i < indexes.size(); ++i) {
            if (!indexes[i]) continue;
            const nlohmann::json& record = given[i].json;
            if (part.same && Held(mirror, record, part)) {
                ++held;
                continue;
            }
            // The handset takes written messages as drafts only.
            if (std::string(part.family) == "messages" && IntegerAt(record, "m_eClass", 0, 2).value != 1) {
                ++kept;
                continue;
            }
            const std::string memory = std::string(part.family) == "phonebook" && record.value("memory", std::string()) == "SM" ? "sm" : "me";
            writes[memory].insert(indexes[i]);
        }
        steps.Next("writing the " + std::string(part.family) + " to the handset");
        std::size_t toWrite = 0;
        for (const auto& [memory, only] : writes) {
            std::vector<std::string> args{part.family, "write"};
            if (std::string(part.family) != "organiser") args.insert(args.end(), {"--mem", memory});
            if (std::string(part.family) == "phonebook") args.push_back("--skip-duplicates");
            args.insert(args.end(), {"--only", IndexList(only)});
            std::fprintf(stderr, "   %s\n", Words(args).c_str());
            if (const int code = RunChild(args); code != 0) failed(code);
            toWrite += only.size();
        }
        if (writes.empty()) std::fprintf(stderr, "   nothing to write: the handset holds it all\n");
        summary += "\n  " + std::string(part.family) + ": " + std::to_string(given.size()) + " in the backup, " +
                   std::to_string(toWrite) + " offered to the handset";
        if (held) summary += ", " + std::to_string(held) + " it holds already";
        if (kept) summary += ", " + std::to_string(kept) + " received or sent kept in the PC table only (a written message is a draft)";
    }
    std::printf("restored %s:%s\n", directory.c_str(), summary.c_str());
    if (result) std::fprintf(stderr, "zeduduza-agent: the restore was not complete; see the messages above\n");
    return result;
}

}  // namespace agent
