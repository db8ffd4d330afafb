#include "serve/Server.h"

#include "AgentApp.h"
#include "ExitCodes.h"
#include "Messages.h"
#include "Stop.h"
#include "SyncReport.h"
#include "Tasks.h"
#include "serve/Access.h"
#include "serve/Api.h"
#include "serve/Connections.h"
#include "serve/HandsetTask.h"
#include "serve/OrganiserForm.h"
#include "serve/Page.h"

#include "phonebook/PhonebookSession.h"
#include "messages/SmsWire.h"
#include "platform/VLComn.h"
#include "settings/Settings.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace agent {

namespace {

constexpr const char* kCookie = "zdz_token";
constexpr std::size_t kMostBody = 1 << 20;  // a request's body: 1 MiB

void Reply(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

void Refuse(httplib::Response& res, int status, const std::string& words) { Reply(res, status, {{"error", words}}); }

// The handset last seen, as the page shows it; read between tasks, under the library's lock.
nlohmann::json HandsetSeen() {
    std::string model, serial;
    if (!LastHandset(model, serial)) return nullptr;
    return {{"model", model}, {"serial", serial}};
}

const Family* FamilyNamed(const std::string& name) {
    for (const Family* f : Families())
        if (name == f->name) return f;
    return nullptr;
}

// The memories a family's LOAD takes, in the words of the command line ("me", "sm", "all").
std::vector<std::string> LoadMemories(const FamilyOperation& load) {
    std::vector<std::string> words;
    for (const ETargetType m : load.memories) {
        std::string word = MemoryWord(m);
        for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        words.push_back(word);
    }
    return words;
}

const char* SideWord(zdz::SyncSide side) { return side == zdz::SyncSide::Handset ? "handset" : "pc"; }

// One sync's outcome as the page shows it: each change with its line as the command line
// prints it, each conflict with both versions field by field ("deleted" for a side that
// deleted it), the entries refused and what stopped it.
nlohmann::json SyncJson(const std::string& what, const zdz::SyncOutcome& sync) {
    static const char* const kActions[] = {"create", "update", "delete"};
    const auto fields = [](const std::vector<zdz::SyncField>& list) {
        nlohmann::json out = nlohmann::json::array();
        for (const zdz::SyncField& f : list) out.push_back({{"field", f.field}, {"before", f.before}, {"after", f.after}});
        return out;
    };
    nlohmann::json changes = nlohmann::json::array();
    for (const zdz::SyncChange& c : sync.changes)
        changes.push_back({{"line", ChangeLine(c)},
                           {"to", SideWord(c.to)},
                           {"action", kActions[static_cast<int>(c.action)]},
                           {"name", c.name},
                           {"fields", fields(c.fields)},
                           {"done", c.done},
                           {"failure", c.failure}});
    nlohmann::json conflicts = nlohmann::json::array();
    for (const zdz::SyncConflict& c : sync.conflicts) {
        nlohmann::json versions = nlohmann::json::array();
        for (const zdz::SyncField& f : c.fields)
            versions.push_back({{"field", f.field},
                                {"handset", c.deleted == zdz::SyncSide::Handset ? "deleted" : f.before},
                                {"pc", c.deleted == zdz::SyncSide::Pc ? "deleted" : f.after}});
        conflicts.push_back({{"name", c.name}, {"what", c.what}, {"fields", versions}});
    }
    return {{"what", what},
            {"changes", changes},
            {"conflicts", conflicts},
            {"refused", sync.refused},
            {"paired", sync.paired},
            {"failed", sync.failed},
            {"error", sync.error ? nlohmann::json(sync.error.cause) : nlohmann::json(nullptr)}};
}

// What the page's sync of a family takes: its memories (none: it syncs by kind) and whether it
// archives (no plan, no choices); null when it does not sync.
nlohmann::json SyncChoices(const Family& family) {
    if (!family.sync) return nullptr;
    std::vector<std::string> memories;
    if (family.kinds.empty()) memories = family.archive ? std::vector<std::string>{"me", "sm", "all"} : std::vector<std::string>{"me", "sm"};
    return {{"memories", memories}, {"archive", family.archive}};
}

class Site {
public:
    Site(const Request& request, serve::ListenAddress listen, std::string token)
        : m_request(request), m_listen(std::move(listen)), m_token(std::move(token)) {}

    // Serves until a stop is asked for; the exit code.
    int Run();

private:
    // Whether a request may go on: the Host it names and the token it carries; else it has
    // its answer. The first page takes the token from its address and keeps it in a cookie.
    bool Admit(const httplib::Request& req, httplib::Response& res) const;
    void Routes();
    void Table(const Family& family, const httplib::Request& req, httplib::Response& res);
    void Load(const httplib::Request& req, httplib::Response& res);
    void Sync(const httplib::Request& req, httplib::Response& res);
    void EditPc(const Family& family, const httplib::Request& req, httplib::Response& res);
    // Runs work on the tables between handset tasks (409 while one runs), its lines caught;
    // answers 200 with them when it ends with exit 0, else 422 with the last as the error.
    void OnTables(httplib::Response& res, const std::function<int()>& work);
    // A handset task: the request run as the command line runs it, the handset asked afresh;
    // after: what the task adds to its events once it ran. Its busy answer, if one runs.
    // The field limits each memory reported, for the page's form beside each field.
    void NoteLimits(const zdz::PhonebookSession& session);
    std::optional<std::string> StartTask(const std::string& what, Request task, std::function<void()> after = {});
    void Events(httplib::Response& res);
    nlohmann::json State();
    // The organiser's PC-entry form for the handset last seen.
    nlohmann::json OrganiserFormSeen();
    // The rows of a table, read between tasks; false with the answer given when none were read.
    bool ReadLocked(const Family& family, TableKind table, std::vector<nlohmann::ordered_json>& rows, std::vector<std::string>& lines,
                    httplib::Response& res);
    // Starts a handset task: the handset asked afresh, a stop said as the command line says
    // it, the handset last seen kept; the busy words when one runs.
    std::optional<std::string> StartOnline(const std::string& what, std::function<int(const ProgressListener&)> run,
                                           std::function<void()> after = {});

    // Backup and restore, among the backups in the data directory's backups folder only.
    std::string BackupDirectory() const;
    void BackupNow(httplib::Response& res);
    void Backups(httplib::Response& res);
    void RestoreListed(const httplib::Request& req, httplib::Response& res);
    // A message: its count as the handset counts it, its sending, the threads by number.
    void CountMessage(const httplib::Request& req, httplib::Response& res);
    void SendMessage(const httplib::Request& req, httplib::Response& res);
    void Threads(const httplib::Request& req, httplib::Response& res);

    const Request& m_request;
    const serve::ListenAddress m_listen;
    const std::string m_token;
    int m_port = 0;
    httplib::Server m_server;
    std::mutex m_seenLock;
    nlohmann::json m_seen;  // the handset last seen
    nlohmann::json m_limits;  // its phonebook memories' field limits, once a sync read them
    serve::HandsetTask m_task;  // last: its task ends before what it uses goes
};

bool Site::Admit(const httplib::Request& req, httplib::Response& res) const {
    if (!serve::HostAllowed(req.get_header_value("Host"), m_listen, m_port)) {
        Refuse(res, 403, "this page answers to " + serve::HostPort(m_listen.host, m_port) + " only");
        return false;
    }
    const std::string cookie = serve::CookieValue(req.get_header_value("Cookie"), kCookie);
    if (serve::SameSecret(cookie, m_token) || serve::SameSecret(req.get_header_value("X-Token"), m_token)) return true;
    // The address printed at start: the token goes into the cookie and out of the address bar.
    if (req.method == "GET" && req.path == "/" && serve::SameSecret(req.get_param_value("token"), m_token)) {
        res.set_header("Set-Cookie", std::string(kCookie) + "=" + m_token + "; HttpOnly; SameSite=Strict; Path=/");
        res.set_redirect("/", 303);
        return false;
    }
    Refuse(res, 403, "open the address the agent printed at start, with its token");
    return false;
}

nlohmann::json Site::State() {
    nlohmann::json families = nlohmann::json::array();
    for (const Family* f : Families()) {
        const FamilyOperation* load = f->Find(OP_LOAD);
        families.push_back({{"name", f->name},
                            {"headings", f->view.headings},
                            {"memories", load ? LoadMemories(*load) : std::vector<std::string>{}},
                            {"memoryOptional", load && load->memoryOptional},
                            {"kinds", f->kinds},
                            {"boxes", f->editor == EDITOR_MESSAGE ? MessageBoxes() : std::vector<std::string>{}},
                            {"sync", SyncChoices(*f)}});
    }
    const std::lock_guard guard(m_seenLock);
    return {{"handset", m_seen}, {"task", m_task.State()}, {"families", families}, {"limits", m_limits}};
}

nlohmann::json Site::OrganiserFormSeen() {
    std::string model;
    {
        const std::lock_guard guard(m_seenLock);
        if (m_seen.is_object()) model = m_seen.value("model", "");
    }
    return serve::OrganiserForm(model);
}

bool Site::ReadLocked(const Family& family, TableKind table, std::vector<nlohmann::ordered_json>& rows, std::vector<std::string>& lines,
                      httplib::Response& res) {
    // The tables are read between handset tasks, never beside one, and one read at a time
    // (the library's tables are not shared between threads); a read waits for another read,
    // not for a task.
    std::unique_lock library(m_task.Library(), std::defer_lock);
    while (!library.try_lock_for(std::chrono::milliseconds(20)))
        if (const auto busy = m_task.Busy()) {
            Refuse(res, 409, *busy);
            return false;
        }
    bool read = false;
    {
        const serve::OutputCapture capture([&lines](const char*, const std::string& line) { lines.push_back(line); });
        try {
            read = ReadRows(family, table, rows);
        } catch (const Stopped&) {
            lines.push_back("zeduduza-agent: stopped: nothing listed");
        }
    }
    if (!read) Reply(res, 500, {{"error", lines.empty() ? "the table could not be read" : lines.back()}, {"lines", lines}});
    return read;
}

void Site::Table(const Family& family, const httplib::Request& req, httplib::Response& res) {
    std::map<std::string, std::string> params;
    for (const auto& [name, value] : req.params) params[name] = value;
    std::string why;
    const auto query = serve::ParseQuery(family, params, why);
    if (!query) return Refuse(res, 400, why);
    std::vector<nlohmann::ordered_json> rows;
    std::vector<std::string> lines;
    if (!ReadLocked(family, query->table, rows, lines, res)) return;
    OrderRows(family, rows, SortKey::Place);
    nlohmann::json page = serve::TablePage(family, rows, *query);
    page["lines"] = lines;  // what the read said: "no handset seen yet", say
    Reply(res, 200, page);
}

void Site::Load(const httplib::Request& req, httplib::Response& res) {
    const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("family") || !body["family"].is_string())
        return Refuse(res, 400, "a load takes {\"family\": \"phonebook\", \"mem\": \"all\"}");
    const Family* family = FamilyNamed(body["family"].get<std::string>());
    const FamilyOperation* load = family ? family->Find(OP_LOAD) : nullptr;
    if (!load) return Refuse(res, 400, "no family '" + body["family"].get<std::string>() + "' loads");
    Request task = m_request;
    task.task = Task::Operation;
    task.family = family;
    task.operation = OP_LOAD;
    const std::string mem = body.contains("mem") && body["mem"].is_string() ? body["mem"].get<std::string>() : "";
    const std::vector<std::string> words = LoadMemories(*load);
    for (std::size_t i = 0; i < words.size(); ++i)
        if (mem == words[i]) task.memory = load->memories[i];
    if (!task.memory && !(mem.empty() && (load->memoryOptional || words.empty()))) {
        std::string list;
        for (const auto& w : words) list += (list.empty() ? "" : ", ") + w;
        return Refuse(res, 400, std::string("the ") + family->name + " load takes mem " + list + ", not '" + mem + "'");
    }
    // The kind of item, in the families whose items come in kinds ("" every kind).
    const std::string kind = body.contains("kind") && body["kind"].is_string() ? body["kind"].get<std::string>() : "";
    if (!kind.empty()) {
        const bool known = load->kind != KindUse::None &&
                           std::any_of(family->kinds.begin(), family->kinds.end(), [&](const char* k) { return kind == k; });
        if (!known) return Refuse(res, 400, std::string("the ") + family->name + " load takes no kind '" + kind + "'");
        task.options.kind = kind;
    } else if (load->kind == KindUse::Required) {
        return Refuse(res, 400, std::string("the ") + family->name + " load needs its kind");
    }
    const auto busy = StartTask("load", task);
    if (busy) return Refuse(res, 409, *busy);
    Reply(res, 202, State());
}

void Site::NoteLimits(const zdz::PhonebookSession& session) {
    // By the PC table's field, as the form names them; a limit the handset did not say is left out.
    const auto limits = [](const SPboInfo& info) {
        nlohmann::json out = nlohmann::json::object();
        const std::pair<const char*, int> fields[] = {{"m_strName", info.nNameLen}, {"m_strNumber", info.nNumberLen}, {"m_strEmail", info.nEmailLen},
                                                      {"m_strNote", info.nEtcLen},  {"m_strUrl", info.nUrlLen}};
        for (const auto& [field, limit] : fields)
            if (limit > 0) out[field] = limit;
        return out;
    };
    nlohmann::json seen = {{"me", limits(session.m_PboInfoME)}, {"sm", limits(session.m_PboInfoSM)}};
    const std::lock_guard guard(m_seenLock);
    m_limits = std::move(seen);
}

std::optional<std::string> Site::StartTask(const std::string& what, Request task, std::function<void()> after) {
    return StartOnline(
        what,
        [this, task = std::move(task)](const ProgressListener& progress) {
            std::function<int(AgentApp&)> work;
            if (task.task == Task::Sync)
                work = [this](AgentApp& app) {
                    const int synced = app.GetFamily().sync(app);
                    if (std::string_view(app.GetFamily().name) == "phonebook") NoteLimits(app.Phonebook());
                    return synced;
                };
            return RunOnline(task, work, progress);
        },
        std::move(after));
}

std::optional<std::string> Site::StartOnline(const std::string& what, std::function<int(const ProgressListener&)> run, std::function<void()> after) {
    return m_task.Start(what, [this, run = std::move(run), after = std::move(after)](const ProgressListener& progress) {
        int code = kExitFailed;
        // The handset is asked afresh: what a read of the tables found offline is no answer.
        CurrentPhone().Reset();
        try {
            code = run(progress);
        } catch (const Stopped& stop) {
            code = SayStopped(stop);
        }
        if (after) after();
        nlohmann::json seen = HandsetSeen();
        const std::lock_guard guard(m_seenLock);
        m_seen = std::move(seen);
        return code;
    });
}

// {"family": "phonebook", "mem": "sm", "kind": "", "dryRun": true, "take": {"Zoë Adler": "pc"}}:
// the sync the command line's sync runs, its PC side the folder serve was given, if any. A
// dry run gives the plan; the outcome of each memory or kind comes as a "sync" event.
void Site::Sync(const httplib::Request& req, httplib::Response& res) {
    const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("family") || !body["family"].is_string())
        return Refuse(res, 400, "a sync takes {\"family\": \"phonebook\", \"mem\": \"me\", \"dryRun\": true}");
    const std::string name = body["family"].get<std::string>();
    const Family* family = FamilyNamed(name);
    if (!family || !family->sync) return Refuse(res, 400, "no family '" + name + "' syncs");
    const auto text = [&body](const char* key) { return body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : ""; };
    for (const char* key : {"mem", "kind"})
        if (body.contains(key) && !body[key].is_string()) return Refuse(res, 400, std::string(key) + " is a word");
    if (body.contains("dryRun") && !body["dryRun"].is_boolean()) return Refuse(res, 400, "dryRun is true or false");
    if (body.contains("take") && !body["take"].is_object()) return Refuse(res, 400, "take is {\"ENTRY\": \"handset\" or \"pc\"}");
    Request task = m_request;
    task.task = Task::Sync;
    task.family = family;
    task.operation = OP_LOAD;  // started up as a LOAD of its memory, as the command line's sync
    // A plan unless told otherwise: a request that says nothing changes nothing.
    task.options.dryRun = body.value("dryRun", true);
    const std::string mem = text("mem"), kind = text("kind");
    if (!family->kinds.empty()) {
        if (!mem.empty()) return Refuse(res, 400, std::string("the ") + family->name + " sync takes a kind, not a memory");
        if (!kind.empty() && std::none_of(family->kinds.begin(), family->kinds.end(), [&](const char* k) { return kind == k; }))
            return Refuse(res, 400, std::string("the ") + family->name + " sync takes no kind '" + kind + "'");
        task.options.kind = kind;
    } else {
        if (!kind.empty()) return Refuse(res, 400, std::string("the ") + family->name + " sync takes no kind");
        const bool all = family->archive && mem == "all";
        if (mem == "me") task.memory = TARGET_ME;
        else if (mem == "sm") task.memory = TARGET_SM;
        else if (all) task.memory = TARGET_ALL;
        else return Refuse(res, 400, std::string("the ") + family->name + " sync takes mem " + (family->archive ? "me, sm or all" : "me or sm") + ", not '" + mem + "'");
    }
    if (body.contains("take"))
        for (const auto& [entry, side] : body["take"].items()) {
            if (entry.empty() || !side.is_string() || (side != "handset" && side != "pc"))
                return Refuse(res, 400, "take gives each entry \"handset\" or \"pc\", not " + side.dump() + " for '" + entry + "'");
            task.options.take[entry] = side.get<std::string>();
        }
    // The messages' sync archives: it has no plan and no conflicts to settle.
    if (family->archive && (task.options.dryRun || !task.options.take.empty()))
        return Refuse(res, 400, "the messages sync archives: it takes no dry run and no choices (dryRun: false)");
    auto syncs = std::make_shared<nlohmann::json>(nlohmann::json::array());
    task.options.synced = [syncs](const std::string& what, const zdz::SyncOutcome& outcome) { syncs->push_back(SyncJson(what, outcome)); };
    const bool dryRun = task.options.dryRun;
    const auto busy = StartTask(dryRun ? "dry run of the sync" : "sync", std::move(task), [this, syncs, dryRun] {
        m_task.Add({{"type", "sync"}, {"dryRun", dryRun}, {"syncs", *syncs}});
    });
    if (busy) return Refuse(res, 409, *busy);
    Reply(res, 202, State());
}

// ---- backup and restore, sending a message, the messages' threads ----

std::string Site::BackupDirectory() const { return (std::filesystem::path(settings::DataDirectory()) / "backups").string(); }

void Site::BackupNow(httplib::Response& res) {
    Request task = m_request;
    task.task = Task::Backup;
    task.input = BackupDirectory();
    const auto busy = StartOnline("backup", [task](const ProgressListener& progress) { return Backup(task, progress); });
    if (busy) return Refuse(res, 409, *busy);
    Reply(res, 202, State());
}

void Site::OnTables(httplib::Response& res, const std::function<int()>& work) {
    std::unique_lock library(m_task.Library(), std::defer_lock);
    while (!library.try_lock_for(std::chrono::milliseconds(20)))
        if (const auto busy = m_task.Busy()) return Refuse(res, 409, *busy);
    std::vector<std::string> lines;
    int code = kExitFailed;
    {
        const serve::OutputCapture capture([&lines](const char*, const std::string& line) { lines.push_back(line); });
        try {
            code = work();
        } catch (const Stopped& stop) {
            code = SayStopped(stop);
        }
    }
    if (code == kExitDone) return Reply(res, 200, {{"exit", code}, {"lines", lines}});
    // The refusal is the first line that says one ("line 1 skipped: ..."), before the summary.
    std::string error = lines.empty() ? "the PC table was not changed" : lines.back();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->starts_with("zeduduza-agent: ")) error = *it;
    Reply(res, 422, {{"error", error}, {"exit", code}, {"lines", lines}});
}

// A PC entry added or replaced ({"entry": {...}}, a line as import takes it: one whose UID
// names an entry replaces it, as does one given with "index": N) or deleted ({"delete": N}),
// with import's and delete's own checks and words.
void Site::EditPc(const Family& family, const httplib::Request& req, httplib::Response& res) {
    const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    const bool put = body.is_object() && body.contains("entry"), drop = body.is_object() && body.contains("delete");
    if (put == drop) return Refuse(res, 400, "an edit takes {\"entry\": {...}} or {\"delete\": INDEX}");
    if (drop) {
        if (!body["delete"].is_number_integer()) return Refuse(res, 400, "delete takes the entry's index, a number");
        // The command line's own: its check of the index and its words.
        const std::string index = std::to_string(body["delete"].get<long long>());
        const char* argv[] = {"zeduduza-agent", family.name, "delete", "--mem", "pc", "--index", index.c_str()};
        Parsed parsed = ParseCommandLine(7, argv);
        if (parsed.exitCode >= 0) {
            std::string why = parsed.text;
            while (!why.empty() && why.back() == '\n') why.pop_back();
            // The command line's words, less what only a command line can follow.
            if (why.ends_with(" (try --help)")) why.erase(why.size() - 13);
            return Refuse(res, 400, why);
        }
        // The link and the data directory serve was given: the delete sets them up as its own.
        parsed.request.port = m_request.port;
        parsed.request.baud = m_request.baud;
        parsed.request.timeoutMs = m_request.timeoutMs;
        parsed.request.data = m_request.data;
        return OnTables(res, [&parsed] { return Execute(parsed.request); });
    }
    // The record as import reads a line: not an object is refused in import's words too.
    Incoming record;
    record.json = body["entry"];
    if (!record.json.is_object()) record.problem = "not a JSON object";
    std::optional<long long> index;
    if (body.contains("index")) {
        if (!body["index"].is_number_integer()) return Refuse(res, 400, "index is the PC entry's index, a number");
        if (!family.uidsOf) return Refuse(res, 400, std::string("the ") + family.name + " entries carry no UID: an edit adds a new one");
        if (record.json.is_object() && record.json.contains("uid")) return Refuse(res, 400, "an edit names its entry by index or by UID, not both");
        index = body["index"].get<long long>();
    }
    OnTables(res, [&]() -> int {
        // An entry named by its index is replaced as its UID names it: import's own update.
        if (index && record.problem.empty()) {
            std::vector<nlohmann::ordered_json> rows;
            if (!ReadRows(family, TableKind::Pc, rows)) return kExitFailed;
            const std::vector<std::string> uids = family.uidsOf(rows, TableKind::Pc);
            std::string uid;
            const nlohmann::ordered_json* held = nullptr;
            for (std::size_t i = 0; i < rows.size() && i < uids.size(); ++i)
                if (rows[i].value("m_nIndex", 0LL) == *index) {
                    uid = uids[i];
                    held = &rows[i];
                }
            if (uid.empty()) {
                std::fprintf(stderr, "zeduduza-agent: the PC table holds no entry %lld (see 'list --table pc')\n", *index);
                return kExitRefused;
            }
            // An edit changes what it gives: every field it leaves out keeps the entry's value
            // (a form shows no box for some of them).
            nlohmann::json whole = nlohmann::json::parse(held->dump());
            for (const auto& [key, value] : record.json.items()) whole[key] = value;
            record.json = std::move(whole);
            record.json["uid"] = uid;
        }
        std::vector<Incoming> records;
        records.push_back(std::move(record));
        return ImportRecords(family, std::move(records), "entry", {}, {});
    });
}

void Site::Backups(httplib::Response& res) {
    nlohmann::json list = nlohmann::json::array();
    for (const BackupListed& b : ListBackups(BackupDirectory()))
        list.push_back({{"name", b.name}, {"model", b.model}, {"serial", b.serial}, {"time", b.time}, {"counts", b.counts}});
    Reply(res, 200, {{"backups", list}});
}

void Site::RestoreListed(const httplib::Request& req, httplib::Response& res) {
    const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("name") || !body["name"].is_string())
        return Refuse(res, 400, "a restore takes {\"name\": \"...\"}, a name from the list of backups");
    const std::string name = body["name"].get<std::string>();
    // Only a name the list gives: never a path, nor a folder the list does not show.
    const auto listed = ListBackups(BackupDirectory());
    if (std::none_of(listed.begin(), listed.end(), [&name](const BackupListed& b) { return b.name == name; }))
        return Refuse(res, 400, "no backup named '" + name + "' in the list; restore one the list shows");
    Request task = m_request;
    task.task = Task::Restore;
    task.input = (std::filesystem::path(BackupDirectory()) / name).string();
    const auto busy = StartOnline("restore", [task](const ProgressListener& progress) { return Restore(task, progress); });
    if (busy) return Refuse(res, 409, *busy);
    Reply(res, 202, State());
}

void Site::CountMessage(const httplib::Request& req, httplib::Response& res) {
    std::string text;
    if (req.method == "POST") {
        const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("text") || !body["text"].is_string())
            return Refuse(res, 400, "a count takes {\"text\": \"...\"}");
        text = body["text"].get<std::string>();
    } else {
        text = req.get_param_value("text");
    }
    const zdz::sms::TextCount n = zdz::sms::CountText(CString(FromUtf8(text)));
    // "11 places, 1 part of 160, 149 left"; "4 places of 16 bits, 1 part of 70, 66 left"
    const std::string words = std::to_string(n.places) + (n.places == 1 ? " place" : " places") + (n.wide ? " of 16 bits" : "") + ", " +
                              std::to_string(n.parts) + (n.parts == 1 ? " part" : " parts") + " of " + std::to_string(n.perPart) +
                              ", " + std::to_string(n.left) + " left";
    Reply(res, 200,
          {{"characters", n.characters}, {"places", n.places}, {"parts", n.parts}, {"perPart", n.perPart}, {"left", n.left},
           {"wide", n.wide}, {"words", words}});
}

void Site::SendMessage(const httplib::Request& req, httplib::Response& res) {
    const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    const char* usage = "a send takes {\"to\": [\"NUMBER\", ...], \"text\": \"...\", \"mem\": \"me\"}";
    if (!body.is_object() || !body.contains("to") || !body["to"].is_array() || !body.contains("text") || !body["text"].is_string())
        return Refuse(res, 400, usage);
    const Family* family = FamilyNamed("messages");
    if (!family || !family->Find(OP_SEND)) return Refuse(res, 400, "these messages are not sent from here");
    Request task = m_request;
    task.task = Task::Operation;
    task.family = family;
    task.operation = OP_SEND;
    for (const auto& to : body["to"]) {
        if (!to.is_string() || to.get<std::string>().empty()) return Refuse(res, 400, "each destination is a number");
        task.options.to.push_back(to.get<std::string>());
    }
    if (task.options.to.empty() || task.options.to.size() > 10) return Refuse(res, 400, "a message goes to one to ten destinations");
    task.options.text = body["text"].get<std::string>();
    const std::string mem = body.contains("mem") && body["mem"].is_string() ? body["mem"].get<std::string>() : "me";
    if (mem != "me" && mem != "sm") return Refuse(res, 400, "a message is sent from the memory me or sm, not '" + mem + "'");
    task.memory = mem == "sm" ? TARGET_SM : TARGET_ME;
    task.options.sendStates = [this](const char* state) { m_task.Tell({{"type", "send"}, {"state", state}}); };
    const auto busy = StartOnline("send", [task](const ProgressListener& progress) { return RunOnline(task, {}, progress); });
    if (busy) return Refuse(res, 409, *busy);
    Reply(res, 202, State());
}

void Site::Threads(const httplib::Request& req, httplib::Response& res) {
    const Family* family = FamilyNamed("messages");
    if (!family) return Refuse(res, 404, "no messages here");
    std::map<std::string, std::string> params;
    for (const auto& [name, value] : req.params)
        if (name == "side" || name == "mem") params[name] = value;
    std::string why;
    const auto query = serve::ParseQuery(*family, params, why);
    if (!query) return Refuse(res, 400, why);
    std::vector<nlohmann::ordered_json> rows;
    std::vector<std::string> lines;
    if (!ReadLocked(*family, query->table, rows, lines, res)) return;
    OrderRows(*family, rows, SortKey::Place);
    nlohmann::json answer = req.has_param("number") ? serve::ThreadOf(*family, rows, req.get_param_value("number"), query->memory)
                                                    : serve::ThreadList(*family, rows, query->memory);
    answer["lines"] = lines;
    Reply(res, 200, answer);
}

void Site::Events(httplib::Response& res) {
    auto next = std::make_shared<std::size_t>(0);
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider("text/event-stream", [this, next](std::size_t, httplib::DataSink& sink) {
        bool ended = false;
        const auto events = m_task.EventsFrom(*next, ended);
        std::string text = events.empty() ? ": waiting\n\n" : "";  // a closed page is found by this write
        for (const auto& e : events) text += "event: " + e["type"].get<std::string>() + "\ndata: " + e.dump() + "\n\n";
        *next += events.size();
        if (!sink.write(text.data(), text.size())) return false;
        if (ended) sink.done();
        return true;
    });
}

void Site::Routes() {
    m_server.set_payload_max_length(kMostBody);
    m_server.set_default_headers({{"Content-Security-Policy", "default-src 'self'"},
                                  {"X-Content-Type-Options", "nosniff"},
                                  {"Cache-Control", "no-store"},
                                  {"Referrer-Policy", "no-referrer"},
                                  {"X-Frame-Options", "DENY"}});
    m_server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        return Admit(req, res) ? httplib::Server::HandlerResponse::Unhandled : httplib::Server::HandlerResponse::Handled;
    });
    for (const serve::PageFile& file : serve::PageFiles())
        m_server.Get(file.path, [file](const httplib::Request&, httplib::Response& res) { res.set_content(file.text.data(), file.text.size(), file.type); });
    m_server.Get("/api/state", [this](const httplib::Request&, httplib::Response& res) { Reply(res, 200, State()); });
    for (const Family* f : Families())
        m_server.Get(std::string("/api/") + f->name,
                     [this, f](const httplib::Request& req, httplib::Response& res) { Table(*f, req, res); });
    m_server.Post("/api/load", [this](const httplib::Request& req, httplib::Response& res) { Load(req, res); });
    m_server.Post("/api/sync", [this](const httplib::Request& req, httplib::Response& res) { Sync(req, res); });
    std::vector<std::string> actions{"/api/load", "/api/sync", "/api/backup", "/api/restore", "/api/send"};
    for (const Family* f : Families())
        if (f->editor != EDITOR_MESSAGE) {
            actions.push_back(std::string("/api/") + f->name + "/pc");
            m_server.Post(actions.back(), [this, f](const httplib::Request& req, httplib::Response& res) { EditPc(*f, req, res); });
        }
    m_server.Post("/api/backup", [this](const httplib::Request&, httplib::Response& res) { BackupNow(res); });
    m_server.Get("/api/backups", [this](const httplib::Request&, httplib::Response& res) { Backups(res); });
    m_server.Post("/api/restore", [this](const httplib::Request& req, httplib::Response& res) { RestoreListed(req, res); });
    m_server.Get("/api/messages/count", [this](const httplib::Request& req, httplib::Response& res) { CountMessage(req, res); });
    m_server.Post("/api/messages/count", [this](const httplib::Request& req, httplib::Response& res) { CountMessage(req, res); });
    m_server.Post("/api/send", [this](const httplib::Request& req, httplib::Response& res) { SendMessage(req, res); });
    m_server.Get("/api/messages/threads", [this](const httplib::Request& req, httplib::Response& res) { Threads(req, res); });
    m_server.Get("/api/messages/thread", [this](const httplib::Request& req, httplib::Response& res) { Threads(req, res); });
    m_server.Get("/api/organiser/form", [this](const httplib::Request&, httplib::Response& res) { Reply(res, 200, OrganiserFormSeen()); });
    // Every change is a POST: a link or an image on another page can make a GET, never a POST
    // with the token.
    for (const std::string& action : actions)
        m_server.Get(action, [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Allow", "POST");
            Refuse(res, 405, "this is done with POST");
        });
    m_server.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) { Events(res); });
    m_server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) Refuse(res, res.status, res.status == 413 ? "the request is too large" : "no such page");
    });
}

// Shows the page in the desktop's browser; its process is reaped as the agent serves.
pid_t OpenBrowser(const std::string& address) {
    pid_t pid = -1;
    const char* argv[] = {"xdg-open", address.c_str(), nullptr};
    const int error = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ);
    if (error != 0) {
        std::fprintf(stderr, "zeduduza-agent: cannot start xdg-open: %s; open the address yourself\n", std::strerror(error));
        return -1;
    }
    return pid;
}

int Site::Run() {
    Routes();
    {
        const std::lock_guard guard(m_seenLock);
        m_seen = HandsetSeen();
    }
    m_port = m_listen.port == 0 ? m_server.bind_to_any_port(m_listen.host) : (m_server.bind_to_port(m_listen.host, m_listen.port) ? m_listen.port : -1);
    if (m_port <= 0) {
        std::fprintf(stderr, "zeduduza-agent: cannot listen on %s: %s\n", serve::HostPort(m_listen.host, m_listen.port).c_str(),
                     std::strerror(errno));
        return kExitFailed;
    }
    if (!serve::IsLoopback(m_listen.host))
        std::fprintf(stderr,
                     "zeduduza-agent: listening on %s, not on loopback: anyone who can reach it and has the token can use the page\n",
                     m_listen.host.c_str());
    const std::string address = "http://" + serve::HostPort(m_listen.host, m_port) + "/?token=" + m_token;
    std::printf("%s\n", address.c_str());
    std::fflush(stdout);
    std::atomic<bool> ended{false};
    std::thread listening([this, &ended] {
        m_server.listen_after_bind();
        ended = true;
    });
    pid_t browser = m_request.open ? OpenBrowser(address) : -1;
    while (!StopRequested() && !ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (browser > 0 && ::waitpid(browser, nullptr, WNOHANG) != 0) browser = -1;
    }
    if (browser > 0) ::waitpid(browser, nullptr, 0);
    const bool stopped = StopRequested();
    m_task.Release();
    // A stop asked for before the server ran is asked again once it runs. What a browser holds
    // open (a keep-alive connection, one opened ahead, an event stream) is ended with it: its
    // worker would otherwise wait out the connection's timeout before the server ends.
    while (!ended) {
        m_server.stop();
        serve::HangUpClients(m_port);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    listening.join();
    m_task.Wait();
    if (stopped) std::fputs("stopped serving\n", stderr);
    // A task the stop cut short said so itself; the agent's exit says it too.
    const nlohmann::json last = m_task.State();
    const bool cut = stopped && last.is_object() && last["exit"] == StopExit();
    return cut ? StopExit() : kExitDone;
}

}  // namespace

int Serve(const Request& request) {
    std::string why;
    const auto listen = serve::ParseListen(request.listen, why);
    if (!listen) {
        std::fprintf(stderr, "zeduduza-agent: %s\n", why.c_str());
        return kExitUsage;
    }
    const std::string token = serve::NewToken();
    if (token.empty()) {
        std::fprintf(stderr, "zeduduza-agent: cannot make an access token: %s\n", std::strerror(errno));
        return kExitFailed;
    }
    // A browser that closes its page mid-answer must not end the agent.
    std::signal(SIGPIPE, SIG_IGN);
    Site site(request, *listen, token);
    return site.Run();
}

}  // namespace agent
