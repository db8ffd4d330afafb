// A whole handset to a directory and back, in one run: one start-up and one link, each
// family's operations run as its own command line would ask them (AgentApp::RunStep); the
// backup's folder, its files' names and its manifest are the library's (app/Backups.h).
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

#include "app/Backups.h"
#include "settings/Settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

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
        {"phonebook", zdz::BackupFileOf("phonebook"), "vcf", {"phonebook", "load", "--mem", "all"}, TARGET_ALL, &SameContact, true},
        {"messages", zdz::BackupFileOf("messages"), "jsonl", {"messages", "load", "--mem", "all"}, TARGET_ALL, &SameMessage, false},
        {"organiser", zdz::BackupFileOf("organiser"), "ics", {"organiser", "load"}, TARGET_NONE, &SameItem, false},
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

}  // namespace


int Backup(const Request& request, ProgressListener progress, zdz::Report& report) {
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
        zdz::NewBackupFolder folder;
        if (const std::string why = folder.Make(directory, zdz::BackupName(model, serial, now)); !why.empty()) {
            std::fprintf(stderr, "zeduduza-agent: %s\n", why.c_str());
            return kExitFailed;
        }
        steps.Next("writing the files to " + folder.Path());
        zdz::BackupManifest manifest{model, serial, zdz::BackupTime(now), {}};
        std::string summary;
        for (const Part& part : Parts()) {
            const Family* family = FamilyNamed(part.family);
            std::vector<nlohmann::ordered_json> rows;
            if (!family || !ReadRows(*family, TableKind::Mirror, rows)) return kExitFailed;
            const FileFormat* f = family->FindFormat(part.format);
            if (!WriteText(folder.Path() + "/" + part.file, f ? f->write(rows) : JsonLines(rows))) return kExitFailed;
            manifest.counts.emplace_back(part.family, static_cast<long long>(rows.size()));
            const auto codec = family->codec();
            summary += (summary.empty() ? "" : ", ") + std::to_string(rows.size()) + " " + codec->Noun(rows.size() != 1);
        }
        // The manifest last: a folder with one holds a whole backup.
        if (!WriteText(folder.Path() + "/" + zdz::kBackupManifest, zdz::ManifestText(manifest))) return kExitFailed;
        folder.Keep();
        std::printf("backed up %s %s to %s: %s\n", model.c_str(), serial.c_str(), folder.Path().c_str(), summary.c_str());
        return kExitDone;
    };
    // A stopped backup takes its new folder away again (NewBackupFolder): nothing half made is left.
    const int code = RunOnline(FirstLoad(request), [&work, &directory](AgentApp& app) -> int {
        try {
            return work(app);
        } catch (const Stopped&) {
            StopHere("no backup made in " + directory + " (each mirror loaded whole or as it was)", "run the backup again");
        }
    }, std::move(progress), report);
    // The start-up for the first load failed: said by it already.
    if (!started && code != 0)
        std::fprintf(stderr, "zeduduza-agent: backup stopped: the %s load failed (exit %d); nothing written to %s\n",
                     Parts().front().family, code, directory.c_str());
    return code;
}

int Restore(const Request& request, ProgressListener progress, zdz::Report& report) {
    const std::string& path = request.input;
    if (!NeedPort("restore")) return kExitFailed;
    const zdz::BackupChoice choice = zdz::ChooseBackup(path);
    // Several are listed, not guessed between.
    if (choice.folder.empty()) {
        std::fprintf(stderr, "zeduduza-agent: %s holds %zu backups; restore one of them:\n", path.c_str(), choice.inside.size());
        for (const auto& folder : choice.inside) std::fprintf(stderr, "  %s\n", folder.c_str());
        return kExitUsage;
    }
    if (!choice.inside.empty()) std::fprintf(stderr, "zeduduza-agent: restoring the backup in %s\n", choice.folder.c_str());
    const std::string& directory = choice.folder;
    std::string why;
    const auto manifest = zdz::ReadManifest(directory, why);
    if (!manifest) {
        std::fprintf(stderr, "zeduduza-agent: %s\n", why.c_str());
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
                if (LastHandset(model, serial) && model != manifest->model)
                    std::fprintf(stderr, "zeduduza-agent: warning: the backup is of a %s, the handset a %s; what it cannot keep is said as it is written\n",
                                 manifest->model.c_str(), model.c_str());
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
    }, std::move(progress), report);
    if (!started && code != 0)
        std::fprintf(stderr, "zeduduza-agent: nothing restored: the handset could not be started for the %s load (exit %d)\n",
                     Parts().front().family, code);
    return code;
}

}  // namespace agent
