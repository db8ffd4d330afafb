#include "serve/Server.h"

#include "ExitCodes.h"
#include "Messages.h"
#include "Stop.h"
#include "Tasks.h"
#include "serve/Access.h"
#include "serve/Api.h"
#include "serve/HandsetTask.h"
#include "serve/Page.h"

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
    void Events(httplib::Response& res);
    nlohmann::json State();
    // The rows of a table, read between tasks; false with the answer given when none were read.
    bool ReadLocked(const Family& family, TableKind table, std::vector<nlohmann::ordered_json>& rows, std::vector<std::string>& lines,
                    httplib::Response& res);
    // Starts a handset task: the handset asked afresh, a stop said as the command line says
    // it, the handset last seen kept; the busy words when one runs.
    std::optional<std::string> StartOnline(const std::string& what, std::function<int(const ProgressListener&)> run);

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
                            {"boxes", f->editor == EDITOR_MESSAGE ? MessageBoxes() : std::vector<std::string>{}}});
    }
    const std::lock_guard guard(m_seenLock);
    return {{"handset", m_seen}, {"task", m_task.State()}, {"families", families}};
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
    const auto busy = StartOnline("load", [task](const ProgressListener& progress) { return RunOnline(task, {}, progress); });
    if (busy) return Refuse(res, 409, *busy);
    Reply(res, 202, State());
}

std::optional<std::string> Site::StartOnline(const std::string& what, std::function<int(const ProgressListener&)> run) {
    return m_task.Start(what, [this, run = std::move(run)](const ProgressListener& progress) {
        int code = kExitFailed;
        // The handset is asked afresh: what a read of the tables found offline is no answer.
        CurrentPhone().Reset();
        try {
            code = run(progress);
        } catch (const Stopped& stop) {
            code = SayStopped(stop);
        }
        nlohmann::json seen = HandsetSeen();
        const std::lock_guard guard(m_seenLock);
        m_seen = std::move(seen);
        return code;
    });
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
    m_server.Post("/api/backup", [this](const httplib::Request&, httplib::Response& res) { BackupNow(res); });
    m_server.Get("/api/backups", [this](const httplib::Request&, httplib::Response& res) { Backups(res); });
    m_server.Post("/api/restore", [this](const httplib::Request& req, httplib::Response& res) { RestoreListed(req, res); });
    m_server.Get("/api/messages/count", [this](const httplib::Request& req, httplib::Response& res) { CountMessage(req, res); });
    m_server.Post("/api/messages/count", [this](const httplib::Request& req, httplib::Response& res) { CountMessage(req, res); });
    m_server.Post("/api/send", [this](const httplib::Request& req, httplib::Response& res) { SendMessage(req, res); });
    m_server.Get("/api/messages/threads", [this](const httplib::Request& req, httplib::Response& res) { Threads(req, res); });
    m_server.Get("/api/messages/thread", [this](const httplib::Request& req, httplib::Response& res) { Threads(req, res); });
    // Every change is a POST: a link or an image on another page can make a GET, never a POST
    // with the token.
    for (const char* action : {"/api/load", "/api/backup", "/api/restore", "/api/send"})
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
    // A stop asked for before the server ran is asked again once it runs.
    while (!ended) {
        m_server.stop();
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
