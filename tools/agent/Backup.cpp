// A whole handset to a directory and back, in one run: one start-up and one link, each
// family's operations run as its own command line would ask them (AgentApp::RunStep); the
// files are written and read here.
//
//   backup DIR:  phonebook load --mem all; messages load --mem all; organiser load; then a
//                folder of its own, DIR/<model>-<serial>-<UTC time>[-N], never one there
//                already, with contacts.vcf, messages.jsonl, organiser.ics and manifest.json
//   restore X:   X a backup's folder (or a DIR holding just one); per family a load (the
//                handset's own rows), the file imported into the PC table (rows it holds
//                already, by content, are not added again), then a write of what the handset
//                does not hold: contacts to the memory they came from.

#include "ExitCodes.h"
#include "AgentApp.h"
#include "Tasks.h"
#include "Stop.h"

#include "files/PrivateFiles.h"
#include "settings/Settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>
#include <sys/stat.h>

namespace agent {

namespace {

// What a backup holds of a family, and what restore can give back to the handset.
struct Part {
    const char* family;
    const char* file;
    const char* format;  // "jsonl" or one of the family's
    std::vector<std::string> load;  // the load as a person would type it
    ETargetType loadMemory;         // ... and its memory
    // Whether a row (the PC table's or a mirror's) holds the record: restore adds to the PC
    // table and writes to the handset only records no row holds. By content: where a record
    // is (index, location, memory) is none of it, for the handset gives a restored record
    // another place, and a backup of it then names that one.
    bool (*same)(const nlohmann::ordered_json& row, const nlohmann::json& record);
    bool byMemory;  // a mirror row holds it only in the memory the record is written to
};

template <class Json>
std::string Text(const Json& record, const char* key) {
    const auto found = record.find(key);
    return found != record.end() && found->is_string() ? found->template get<std::string>() : std::string();
}

// The values of keys the record gives, as the row keeps them (a key the record leaves out
// says nothing). The tables keep a missing date-time (null) as one that is not valid.
bool SameIn(const nlohmann::ordered_json& row, const nlohmann::json& record, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const auto given = record.find(key);
        if (given == record.end()) continue;
        const auto kept = row.find(key);
        if (kept == row.end()) return false;
        if (given->is_null() && *kept == "invalid") continue;
        if (kept->dump() != given->dump()) return false;
    }
    return true;
}

template <class Json>
std::string FirstNumber(const Json& contact) {
    for (const char* key : {"m_strNumber1", "m_strNumber2", "m_strNumber3", "m_strNumber4", "m_strNumber5"})
        if (std::string number = Text(contact, key); !number.empty()) return number;
    return "";
}

bool SameContact(const nlohmann::ordered_json& row, const nlohmann::json& record) {
    if (!SameIn(row, record, {"m_strName"})) return false;
    // The SIM keeps a name and one number; its card says nothing of the rest.
    if (Text(record, "memory") == "SM") return FirstNumber(row) == FirstNumber(record);
    if (!SameIn(row, record, {"m_strNumber1", "m_strNumber2", "m_strNumber3", "m_strNumber4", "m_strNumber5",
                              "m_strEmail1", "m_strEmail2", "m_strNote", "m_strUrl"}))
        return false;
    // A type where there is a number and the record names one: a memory that keeps no types
    // gives 0, and an empty number's type is whatever the table gives it.
    for (int k = 1; k <= 5; ++k) {
        const std::string type = "m_nNumberType" + std::to_string(k);
        if (!Text(record, ("m_strNumber" + std::to_string(k)).c_str()).empty() && IntegerAt(record, type.c_str(), 1, 5) &&
            !SameIn(row, record, {type.c_str()}))
            return false;
    }
    return true;
}

// The handset stamps a draft with the time it is written.
bool SameMessage(const nlohmann::ordered_json& row, const nlohmann::json& record) {
    if (!SameIn(row, record, {"m_eClass", "m_strText", "m_strRecipient", "m_strCallback"})) return false;
    return IntegerAt(record, "m_eClass", 0, 5).value == 1 || SameIn(row, record, {"m_dtTime"});
}

// The handset stamps a memo with the time it is written; every other item keeps its times.
bool SameItem(const nlohmann::ordered_json& row, const nlohmann::json& record) {
    if (!SameIn(row, record, {"m_eClass", "m_strText"})) return false;
    return IntegerAt(record, "m_eClass", 0, 5).value == 4 || SameIn(row, record, {"m_dtStart", "m_dtEnd"});
}

// A contact of the same name and numbers: what a handset whose profile takes no duplicates
// passes over when it is asked to write it.
bool Namesake(const nlohmann::ordered_json& row, const nlohmann::json& record) {
    return SameIn(row, record, {"m_strName", "m_strNumber1", "m_strNumber2", "m_strNumber3", "m_strNumber4", "m_strNumber5"});
}

const std::vector<Part>& Parts() {
    static const std::vector<Part> parts = {
        {"phonebook", "contacts.vcf", "vcf", {"phonebook", "load", "--mem", "all"}, TARGET_ALL, &SameContact, true},
        {"messages", "messages.jsonl", "jsonl", {"messages", "load", "--mem", "all"}, TARGET_ALL, &SameMessage, false},
        {"organiser", "organiser.ics", "ics", {"organiser", "load"}, TARGET_NONE, &SameItem, false},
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

// One operation of a family as a step of this run.
Request Step(const Family& family, EOperationType operation, ETargetType memory, Options options = {}) {
    Request step;
    step.family = &family;
    step.task = Task::Operation;
    step.operation = operation;
    if (memory != TARGET_NONE) step.memory = memory;
    step.options = std::move(options);
    return step;
}

// The request that starts the run: the first family's load, with the command line's link.
Request FirstLoad(const Request& request) {
    const Part& first = Parts().front();
    Request start = Step(*FamilyNamed(first.family), OP_LOAD, first.loadMemory);
    start.task = request.task;
    start.port = request.port;
    start.baud = request.baud;
    start.timeoutMs = request.timeoutMs;
    start.window = request.window;
    return start;
}

std::string UtcText(std::time_t when, const char* format) {
    std::tm utc {};
    ::gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, format, &utc);
    return text;
}

bool NeedPort(const char* task) {
    if (settings::Port()) return true;
    std::fprintf(stderr, "zeduduza-agent: no handset device is set for the %s: give --port DEVICE (or set ZEDUDUZA_PORT)\n", task);
    return false;
}

bool Held(const std::vector<nlohmann::ordered_json>& mirror, const nlohmann::json& record, const Part& part,
          const std::string& memory) {
    return std::any_of(mirror.begin(), mirror.end(), [&](const nlohmann::ordered_json& row) {
        return (!part.byMemory || Text(row, "memory") == memory) && part.same(row, record);
    });
}

std::string IndexList(const std::set<int>& indexes) {
    std::string text;
    for (const int i : indexes) text += (text.empty() ? "" : ",") + std::to_string(i);
    return text;
}

// A model or serial as part of a folder's name: a '/' would make the name a path and a
// control character one no listing shows, so each becomes '_'; cut so that the whole name
// stays within what a file system takes.
std::string NamePart(const std::string& text, const char* none) {
    std::string part;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        part += c == '/' || byte < 0x20 || byte == 0x7F ? '_' : c;
    }
    constexpr std::size_t kLongest = 64;
    if (part.size() > kLongest) {
        std::size_t cut = kLongest;
        while (cut > 0 && (static_cast<unsigned char>(part[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
        part.resize(cut);
    }
    return part.empty() ? none : part;
}

// The folder a backup writes: made here, so never one that was there, and removed with what
// it holds unless the backup in it is whole.
class NewFolder {
public:
    // Makes directory (when missing) and in it name, or name-2, name-3, ... when that is taken;
    // false when told on standard error.
    bool Make(const std::string& directory, const std::string& name) {
        // A backup holds every contact and message: its folders are the person's alone.
        try {
            files::MakeDirectories(directory);
        } catch (const std::system_error& e) {
            std::fprintf(stderr, "zeduduza-agent: cannot make the directory %s: %s\n", directory.c_str(), e.code().message().c_str());
            return false;
        } catch (const std::runtime_error&) {
            std::fprintf(stderr, "zeduduza-agent: cannot make the directory %s: a file of that name is in the way\n", directory.c_str());
            return false;
        }
        // mkdir is the test: another backup of the same second takes the next suffix.
        for (int n = 1; n <= 9999; ++n) {
            const std::string path = (std::filesystem::path(directory) / (n == 1 ? name : name + "-" + std::to_string(n))).string();
            if (::mkdir(path.c_str(), 0700) == 0) {
                m_path = path;
                return true;
            }
            if (errno != EEXIST) {
                std::fprintf(stderr, "zeduduza-agent: cannot make the folder %s: %s\n", path.c_str(), std::strerror(errno));
                return false;
            }
        }
        std::fprintf(stderr, "zeduduza-agent: cannot make a folder for the backup in %s: %s and 9998 more are taken\n",
                     directory.c_str(), name.c_str());
        return false;
    }
    void Keep() { m_kept = true; }
    const std::string& path() const { return m_path; }

    NewFolder() = default;
    NewFolder(const NewFolder&) = delete;
    NewFolder& operator=(const NewFolder&) = delete;
    ~NewFolder() {
        std::error_code ec;
        if (!m_path.empty() && !m_kept) std::filesystem::remove_all(m_path, ec);
    }

private:
    std::string m_path;
    bool m_kept = false;
};

bool IsBackup(const std::filesystem::path& folder) {
    std::error_code ec;
    return std::filesystem::is_regular_file(folder / "manifest.json", ec);
}

// The backup given: the folder itself when it holds backup files of its own (a backup of
// either layout, or a broken one, which the manifest's check then tells), else the one backup
// folder inside it. Several are listed, not guessed between: "", with the exit status set.
std::string BackupFolder(const std::string& given, int& status) {
    namespace fs = std::filesystem;
    std::error_code ec;
    bool own = IsBackup(given);
    for (const Part& part : Parts()) own = own || fs::exists(fs::path(given) / part.file, ec);
    if (own || !fs::is_directory(given, ec)) return given;
    std::vector<std::string> found;
    for (fs::directory_iterator it(given, ec), end; !ec && it != end; it.increment(ec))
        if (IsBackup(it->path())) found.push_back(it->path().string());
    std::sort(found.begin(), found.end());
    if (found.size() == 1) {
        std::fprintf(stderr, "zeduduza-agent: restoring the backup in %s\n", found.front().c_str());
        return found.front();
    }
    if (found.empty()) return given;
    std::fprintf(stderr, "zeduduza-agent: %s holds %zu backups; restore one of them:\n", given.c_str(), found.size());
    for (const auto& folder : found) std::fprintf(stderr, "  %s\n", folder.c_str());
    status = 2;
    return "";
}

}  // namespace

std::vector<BackupListed> ListBackups(const std::string& directory) {
    namespace fs = std::filesystem;
    std::vector<BackupListed> found;
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec) || it->is_symlink(ec) || !IsBackup(it->path())) continue;
        std::ifstream file(it->path() / "manifest.json", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const nlohmann::ordered_json manifest = nlohmann::ordered_json::parse(text, nullptr, false);
        if (!manifest.is_object()) continue;
        const auto textOf = [&manifest](const char* key) {
            const auto at = manifest.find(key);
            return at != manifest.end() && at->is_string() ? at->get<std::string>() : std::string();
        };
        BackupListed entry{it->path().filename().string(), textOf("model"), textOf("serial"), textOf("time"), nlohmann::ordered_json::object()};
        if (const auto counts = manifest.find("counts"); counts != manifest.end() && counts->is_object()) entry.counts = *counts;
        found.push_back(std::move(entry));
    }
    std::sort(found.begin(), found.end(), [](const BackupListed& a, const BackupListed& b) {
        return a.time != b.time ? a.time > b.time : a.name > b.name;
    });
    return found;
}

int Backup(const Request& request, ProgressListener progress) {
    const std::string& directory = request.input;
    if (!NeedPort("backup")) return kExitFailed;
    // Told before the loads, which take a while; the directory is made once they are done.
    std::error_code ec;
    if (std::filesystem::exists(directory, ec) && !std::filesystem::is_directory(directory, ec)) {
        std::fprintf(stderr, "zeduduza-agent: cannot make the directory %s: a file of that name is in the way\n",
                     directory.c_str());
        return kExitFailed;
    }
    bool started = false;
    const auto work = [&directory, &started](AgentApp& app) -> int {
        started = true;
        Steps steps("backup", static_cast<int>(Parts().size()) + 1);
        // Every family loaded first: a load that fails leaves nothing behind.
        for (const Part& part : Parts()) {
            steps.Next(Words(part.load));
            const int code = app.RunStep(Step(*FamilyNamed(part.family), OP_LOAD, part.loadMemory));
            if (code != 0) {
                std::fprintf(stderr, "zeduduza-agent: backup stopped: the %s load failed (exit %d); nothing written to %s\n",
                             part.family, code, directory.c_str());
                return code > 0 ? code : kExitFailed;
            }
        }
        std::string model, serial;
        if (!LastHandset(model, serial)) {
            std::fputs("zeduduza-agent: backup stopped: the handset loaded is not known to the data directory\n", stderr);
            return kExitFailed;
        }
        const std::time_t now = std::time(nullptr);
        NewFolder folder;
        if (!folder.Make(directory, NamePart(model, "handset") + "-" + NamePart(serial, "unknown") + "-" +
                                        UtcText(now, "%Y%m%dT%H%M%S")))
            return kExitFailed;
        steps.Next("writing the files to " + folder.path());
        nlohmann::ordered_json manifest;
        manifest["model"] = model;
        manifest["serial"] = serial;
        manifest["time"] = UtcText(now, "%Y-%m-%dT%H:%M:%SZ");
        nlohmann::ordered_json counts, files;
        std::string summary;
        for (const Part& part : Parts()) {
            const Family* family = FamilyNamed(part.family);
            std::vector<nlohmann::ordered_json> rows;
            if (!family || !ReadRows(*family, TableKind::Mirror, rows)) return kExitFailed;
            const FileFormat* f = family->FindFormat(part.format);
            if (!WriteText(folder.path() + "/" + part.file, f ? f->write(rows) : JsonLines(rows))) return kExitFailed;
            counts[part.family] = rows.size();
            files[part.family] = part.file;
            const auto codec = family->codec();
            summary += (summary.empty() ? "" : ", ") + std::to_string(rows.size()) + " " + codec->Noun(rows.size() != 1);
        }
        manifest["counts"] = counts;
        manifest["files"] = files;
        // The manifest last: a folder with one holds a whole backup.
        if (!WriteText(folder.path() + "/manifest.json", manifest.dump(2) + "\n")) return kExitFailed;
        folder.Keep();
        std::printf("backed up %s %s to %s: %s\n", model.c_str(), serial.c_str(), folder.path().c_str(), summary.c_str());
        return kExitDone;
    };
    // A stopped backup takes its new folder away again (NewFolder): nothing half made is left.
    const int code = RunOnline(FirstLoad(request), [&work, &directory](AgentApp& app) -> int {
        try {
            return work(app);
        } catch (const Stopped&) {
            StopHere("no backup made in " + directory + " (each mirror loaded whole or as it was)", "run the backup again");
        }
    }, std::move(progress));
    // The start-up for the first load failed: said by it already.
    if (!started && code != 0)
        std::fprintf(stderr, "zeduduza-agent: backup stopped: the %s load failed (exit %d); nothing written to %s\n",
                     Parts().front().family, code, directory.c_str());
    return code;
}

int Restore(const Request& request, ProgressListener progress) {
    const std::string& path = request.input;
    if (!NeedPort("restore")) return kExitFailed;
    int unclear = 0;
    const std::string directory = BackupFolder(path, unclear);
    if (directory.empty()) return unclear;
    const std::string manifestPath = directory + "/manifest.json";
    std::ifstream file(manifestPath, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "zeduduza-agent: %s holds no backup: cannot open manifest.json: %s\n", directory.c_str(),
                     std::strerror(errno));
        return kExitFailed;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const nlohmann::json manifest = nlohmann::json::parse(text, nullptr, false);
    if (!manifest.is_object() || !manifest.contains("model") || !manifest["model"].is_string()) {
        std::fprintf(stderr, "zeduduza-agent: %s is not a backup's manifest\n", manifestPath.c_str());
        return kExitFailed;
    }
    for (const Part& part : Parts())
        if (!std::filesystem::is_regular_file(directory + "/" + part.file)) {
            std::fprintf(stderr, "zeduduza-agent: the backup in %s has no %s; nothing restored\n", directory.c_str(), part.file);
            return kExitFailed;
        }

    bool started = false;
    const auto work = [&](AgentApp& app) -> int {
        started = true;
        // load, import and write for each family; the phonebook writes each memory apart.
        Steps steps("restore", static_cast<int>(Parts().size()) * 3);
        int result = 0;
        const auto failed = [&result](int code) {
            if (!result) result = code > 0 ? code : kExitFailed;
        };
        std::string summary;
        bool modelChecked = false;
        for (const Part& part : Parts()) {
            const Family* family = FamilyNamed(part.family);
            if (!family) continue;
            steps.Next(Words(part.load));
            if (const int code = app.RunStep(Step(*family, OP_LOAD, part.loadMemory)); code != 0) {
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
            options.skipHeld = part.same;
            options.indexes = &indexes;
            // A backup's version of an entry never replaces the PC table's: what the table
            // holds by content is kept, the rest added beside it.
            options.asNew = true;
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
                const std::string memory = std::string(part.family) == "phonebook" && Text(record, "memory") == "SM" ? "sm" : "me";
                if (Held(mirror, record, part, memory == "sm" ? "SM" : "ME")) {
                    ++held;
                    continue;
                }
                // The handset takes written messages as drafts only.
                if (std::string(part.family) == "messages" && IntegerAt(record, "m_eClass", 0, 2).value != 1) {
                    ++kept;
                    continue;
                }
                writes[memory].insert(indexes[i]);
            }
            steps.Next("writing the " + std::string(part.family) + " to the handset");
            std::size_t toWrite = 0;
            bool altered = false;
            for (const auto& [memory, only] : writes) {
                std::vector<std::string> args{part.family, "write"};
                if (std::string(part.family) != "organiser") args.insert(args.end(), {"--mem", memory});
                // No --skip-duplicates: it goes by name and numbers alone, and would pass over a
                // contact whose note, e-mail, URL or type the handset's copy no longer has.
                args.insert(args.end(), {"--only", IndexList(only)});
                std::fprintf(stderr, "   %s\n", Words(args).c_str());
                Options options;
                options.only = only;
                const ETargetType target = std::string(part.family) == "organiser" ? TARGET_NONE : memory == "sm" ? TARGET_SM : TARGET_ME;
                // 4: all written, some not as given (a memo takes the time it is written), each
                // told by the write; the restore is whole.
                if (const int code = app.RunStep(Step(*family, OP_WRITE, target, options)); code == 4)
                    altered = true;
                else if (code != 0)
                    failed(code);
                toWrite += only.size();
            }
            // A handset that takes no second contact of a name and numbers passes over the
            // backup's when its own copy differs in another field: not restored, and said.
            int passedOver = 0;
            std::vector<nlohmann::ordered_json> after;
            if (std::string(part.family) == "phonebook" && !writes.empty() && ReadRows(*family, TableKind::Mirror, after)) {
                const auto namesakes = [&](const std::vector<nlohmann::ordered_json>& rows, const nlohmann::json& record) {
                    const std::string memory = Text(record, "memory") == "SM" ? "SM" : "ME";
                    return std::count_if(rows.begin(), rows.end(),
                                         [&](const auto& row) { return Text(row, "memory") == memory && Namesake(row, record); });
                };
                for (std::size_t i = 0; i < given.size() && i < indexes.size(); ++i) {
                    const std::string memory = Text(given[i].json, "memory") == "SM" ? "sm" : "me";
                    if (!indexes[i] || !writes[memory].count(indexes[i])) continue;
                    if (namesakes(after, given[i].json) > namesakes(mirror, given[i].json)) continue;
                    std::fprintf(stderr, "zeduduza-agent: \"%s\" not restored: the handset holds a contact of that name and those numbers "
                                         "that differs in another field, and takes no second one\n",
                                 Text(given[i].json, "m_strName").c_str());
                    ++passedOver;
                }
                if (passedOver) failed(kExitNotKept);
            }
            if (writes.empty()) std::fprintf(stderr, "   nothing to write: the handset holds it all\n");
            summary += "\n  " + std::string(part.family) + ": " + std::to_string(given.size()) + " in the backup, " +
                       std::to_string(toWrite) + " offered to the handset";
            if (held) summary += ", " + std::to_string(held) + " it holds already";
            if (passedOver) summary += ", " + std::to_string(passedOver) + " passed over (said above)";
            if (altered) summary += ", some not kept as given (said above)";
            if (kept) summary += ", " + std::to_string(kept) + " received or sent kept in the PC table only (a written message is a draft)";
        }
        std::printf("restored %s:%s\n", directory.c_str(), summary.c_str());
        if (result) std::fprintf(stderr, "zeduduza-agent: the restore was not complete; see the messages above\n");
        return result;
    };
    const int code = RunOnline(FirstLoad(request), [&work, &directory](AgentApp& app) -> int {
        try {
            return work(app);
        } catch (const Stopped& stop) {
            // Restoring again adds nothing twice, so the next restore completes it.
            StopHere("the restore of " + directory + " is not complete (" + stop.done + ")",
                     "the next restore of it completes it");
        }
    }, std::move(progress));
    if (!started && code != 0)
        std::fprintf(stderr, "zeduduza-agent: nothing restored: the handset could not be started for the %s load (exit %d)\n",
                     Parts().front().family, code);
    return code;
}

}  // namespace agent
