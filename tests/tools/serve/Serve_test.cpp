// The agent's serve task as a person's browser meets it: the agent runs as a process against
// the emulator, on a free port, and an HTTP client asks it what a page (or another site) would.

#include "AgentProcess.h"
#include "support/Handset.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::ChildProcess;
using testing_support::HandsetFixture;
using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

// As HTML this would run its script; the tests want it back as a plain name. It has 28 characters,
// which Sample makes room for.
constexpr const char* kMarkup = "<img src=x onerror=alert(1)>";

// The sample handset with a contact named in markup, and more contacts, so that a LOAD of a
// slow handset runs long enough to be asked about.
emulator::Handset Sample() {
    emulator::Handset h = testing_support::SampleHandset(false);
    auto& me = emulator::Phonebook(h).me;
    // Room for what follows: indices 9 and 21 to 50 must fit in the slots, and the 28 characters
    // of the markup name in nameLen. The "60 locations" that a load reports are these slots.
    me.slots = 60;
    me.nameLen = 40;
    emulator::Contact markup;
    markup.index = 9;
    markup.name = kMarkup;
    markup.numbers[0] = "0301111";
    me.contacts[9] = markup;
    // Load 1 to Load 30 at indices 21 to 50. With the sample's two contacts and the markup one,
    // the handset memory holds 33; the SIM's two make 35, the totals the tests below expect.
    for (int k = 1; k <= 30; ++k) {
        emulator::Contact c;
        c.index = 20 + k;
        c.name = "Load " + std::to_string(k);
        c.numbers[0] = "0302" + std::to_string(k);
        me.contacts[20 + k] = c;
    }
    return h;
}

emulator::Faults Slow() {
    emulator::Faults f;
    f.delayMs = 15;  // each reply late: a LOAD is still running when the next request comes
    return f;
}

// The agent's serve task, its address read from the first line it prints.
class Served {
public:
    // before: the agent's options before the task ("--data", DIR).
    // env: set on top of the test's own (an empty value unsets).
    explicit Served(const std::string& listen = "127.0.0.1:0", std::vector<std::string> before = {},
                    const std::map<std::string, std::string>& env = {}) {
        // The agent's own options must stand ahead of the word serve, so the task's words are
        // appended to them.
        std::vector<std::string> args = std::move(before);
        args.insert(args.end(), {"serve", "--listen", listen});
        // The agent is emplaced here rather than in the initialiser list because its arguments are
        // put together first. Its two outputs go to files, which the loop below and Err and Out
        // can read while it still runs.
        m_agent.emplace(ZDZ_AGENT_BIN, args, env, m_files.path() + "/out", m_files.path() + "/err");
        const auto until = std::chrono::steady_clock::now() + 20s;
        std::smatch m;
        // The closing newline matters: the file may be read while the line is half written, and
        // the open-ended token length would otherwise accept a token cut off after 32 digits or
        // more.
        const std::regex address("^http://(([0-9.]+):([0-9]+))/\\?token=([0-9a-f]{32,})\n");
        while (std::chrono::steady_clock::now() < until) {
            m_printed = ReadFile(m_files.path() + "/out");
            if (std::regex_search(m_printed, m, address)) {
                // Group 1 is address and port together, as a Host header wants it; group 3 is the
                // port alone. With the default port 0 the system picks a free one, so the printed
                // line is the one place to learn it.
                host = m[1].str();
                port = std::stoi(m[3].str());
                token = m[4].str();
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
        // Reached after 20 s without a match. The test is marked failed but goes on, with port 0
        // and an empty host and token.
        ADD_FAILURE() << "no address printed: " << m_printed << Err();
    }
    std::string Err() const { return ReadFile(m_files.path() + "/err"); }
    std::string Out() const { return ReadFile(m_files.path() + "/out"); }
    ChildProcess& Agent() { return *m_agent; }

    // A client that names the page's own host and carries the token, unless told otherwise.
    httplib::Client Client() const {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        return client;
    }
    httplib::Headers WithToken() const {
        return {{"X-Token", token}, {"Host", host}};
    }
    json GetJson(const std::string& path, int expect = 200) const {
        auto res = Client().Get(path.c_str(), WithToken());
        if (!res) {
            ADD_FAILURE() << path << ": no answer";
            return nullptr;
        }
        EXPECT_EQ(res->status, expect) << path << ": " << res->body;
        // A body that is no JSON gives a discarded value rather than an exception, so the status
        // check still stands in the report.
        return json::parse(res->body, nullptr, false);
    }
    httplib::Result PostLoad(const std::string& body) const {
        // Gives the raw result: it is empty when no answer came, and a status must not be read
        // through it then.
        return Client().Post("/api/load", WithToken(), body, "application/json");
    }
    httplib::Result Post(const std::string& path, const std::string& body) const {
        return Client().Post(path.c_str(), WithToken(), body, "application/json");
    }
    // The event stream to its end: the events in the order sent.
    std::vector<json> Events() const {
        // Blocks until the agent closes the stream, which it does when the task ends, so a call to
        // Events doubles as waiting for the task.
        std::string text;
        auto client = Client();
        // A stream that never ends is a failure here, not a hang.
        const auto until = std::chrono::steady_clock::now() + 60s;
        // Returning false makes the client drop the request. The deadline is looked at only when
        // data arrives; a silent stream is bounded by the client's 30 s read timeout instead.
        auto res = client.Get("/api/events", WithToken(), [&text, until](const char* data, std::size_t size) {
            text.append(data, size);
            return std::chrono::steady_clock::now() < until;
        });
        EXPECT_TRUE(res) << "the event stream did not end: " << text;
        std::vector<json> events;
        // One event is one "data: " line, its JSON up to the newline; other lines of the stream
        // are passed over.
        const std::regex data("data: ([^\n]*)\n");
        for (std::sregex_iterator it(text.begin(), text.end(), data), end; it != end; ++it)
            events.push_back(json::parse((*it)[1].str()));
        return events;
    }
    // Waits for the task that runs to end: its end event.
    json LoadEnd() const {
        // Also right when the task has already ended: a stream opened then gives its end event at
        // once, so a quick task cannot be missed.
        const auto events = Events();
        if (events.empty() || events.back()["type"] != "end") {
            ADD_FAILURE() << "the stream did not end with the task's end";
            return nullptr;
        }
        return events.back();
    }

    int port = 0;
    std::string host, token;  // host: "127.0.0.1:PORT" as printed

private:
    // Declared ahead of m_agent and so destroyed after it: the agent goes before the folder that
    // its output files are in.
    TempDir m_files;
    std::optional<ChildProcess> m_agent;
    std::string m_printed;
};

class ServeTest : public ::testing::Test {
protected:
    // Set up before each test body and taken down after it. A Served is local to the body, so its
    // agent is gone before the handset is.
    HandsetFixture phone{Sample(), Slow()};
};

std::set<std::string> Names(const json& page) {
    // A set, so equal names would fall into one; the tests that care about order build a vector
    // instead.
    std::set<std::string> names;
    for (const auto& row : page["rows"]) names.insert(row[2].get<std::string>());
    return names;
}

TEST_F(ServeTest, EveryRequestNeedsTheTokenAndThePagesOwnHost) {
    Served served;
    const std::string& host = served.host;
    // As long as the real token and of the same alphabet, but with another first character, so it
    // differs for sure and length alone cannot give it away.
    const std::string wrong(served.token.size(), served.token[0] == 'a' ? 'b' : 'a');
    struct Case {
        const char* name;
        std::string path;
        httplib::Headers headers;
        int status;
    };
    // Each row breaks one thing against the good rows further down, so a 403 has one cause. The
    // token in the address counts for "/" alone, not for /api/state, and the right token does not
    // make up for a wrong host.
    const Case cases[] = {
        {"no token", "/api/state", {{"Host", host}}, 403},
        {"a wrong token", "/api/state", {{"Host", host}, {"X-Token", wrong}}, 403},
        {"the token cut short", "/api/state", {{"Host", host}, {"X-Token", served.token.substr(0, 16)}}, 403},
        {"a wrong cookie", "/api/state", {{"Host", host}, {"Cookie", "zdz_token=" + wrong}}, 403},
        {"the token in an API address", "/api/state?token=" + served.token, {{"Host", host}}, 403},
        {"a wrong token in the first address", "/?token=" + wrong, {{"Host", host}}, 403},
        {"another site's name for this address", "/api/state", {{"Host", "rebound.example:" + std::to_string(served.port)}, {"X-Token", served.token}}, 403},
        {"the right host on another port", "/api/state", {{"Host", "127.0.0.1:1"}, {"X-Token", served.token}}, 403},
        {"an empty Host", "/api/state", {{"Host", ""}, {"X-Token", served.token}}, 403},
        {"the token in a header", "/api/state", {{"Host", host}, {"X-Token", served.token}}, 200},
        {"the token in the cookie", "/api/state", {{"Host", host}, {"Cookie", "other=1; zdz_token=" + served.token}}, 200},
        {"localhost as the host", "/api/state", {{"Host", "localhost:" + std::to_string(served.port)}, {"X-Token", served.token}}, 200},
        {"the page's script with the cookie", "/page.js", {{"Host", host}, {"Cookie", "zdz_token=" + served.token}}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = served.Client();
        // Sends the row's headers alone, without WithToken, which would hide a missing token.
        auto res = client.Get(c.path.c_str(), c.headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << res->body;
        // Every answer, a refusal too, keeps the browser from running or keeping what it holds.
        EXPECT_EQ(res->get_header_value("Content-Security-Policy"), "default-src 'self'");
        EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
        if (c.status == 403) {
            // "handset" is a key of the state's answer, so its absence shows that a refusal
            // carries no state.
            EXPECT_EQ(res->body.find("\"handset\""), std::string::npos) << "a refusal told the state";
        }
    }
}

TEST_F(ServeTest, TheFirstAddressPutsTheTokenInAStrictCookieAndTheScriptIsItsOwnFile) {
    Served served;
    const std::string& host = served.host;
    // The client does not follow redirects by default, so the 303 itself and its cookie can be
    // looked at.
    auto first = served.Client().Get(("/?token=" + served.token).c_str(), httplib::Headers{{"Host", host}});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 303);
    EXPECT_EQ(first->get_header_value("Location"), "/");  // the token leaves the address bar
    const std::string cookie = first->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("zdz_token=" + served.token), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;

    // What the browser asks next: the same address without the token, which now comes in the
    // cookie.
    auto page = served.Client().Get("/", httplib::Headers{{"Host", host}, {"Cookie", "zdz_token=" + served.token}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->get_header_value("Content-Type").find("text/html"), std::string::npos);
    // No inline script: the policy would refuse it, and markup in data could never become one.
    const std::regex scriptTag("<script[^>]*>");
    for (std::sregex_iterator it(page->body.begin(), page->body.end(), scriptTag), end; it != end; ++it)
        EXPECT_NE(it->str().find("src=\"/page.js\""), std::string::npos) << it->str();
    auto script = served.Client().Get("/page.js", httplib::Headers{{"Host", host}, {"Cookie", "zdz_token=" + served.token}});
    ASSERT_TRUE(script);
    EXPECT_NE(script->get_header_value("Content-Type").find("javascript"), std::string::npos);
    EXPECT_EQ(script->body.find("innerHTML"), std::string::npos) << "the page builds its rows with textContent only";
}

TEST_F(ServeTest, ChangesArePostsOnlyAndBodiesAreCapped) {
    Served served;
    struct Case {
        const char* name;
        std::string method, body;
        int status;
    };
    // Each row fails at one check. The capped body is 16 bytes over 1 MiB (1048576 + 16 = 1048592)
    // and is answered 413, not 400, although blanks alone are no JSON either: the size is judged
    // first.
    const Case cases[] = {
        {"a GET of the action", "GET", "", 405},
        {"a body over the cap", "POST", std::string((1 << 20) + 16, ' '), 413},
        {"a body that is no JSON", "POST", "family=phonebook", 400},
        {"an unknown family", "POST", R"({"family": "diary", "mem": "all"})", 400},
        {"a memory the family has not", "POST", R"({"family": "phonebook", "mem": "pc"})", 400},
        {"a kind the family has not", "POST", R"({"family": "phonebook", "mem": "me", "kind": "memo"})", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = served.Client();
        auto res = c.method == "GET" ? client.Get("/api/load", served.WithToken()) : client.Post("/api/load", served.WithToken(), c.body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << res->body;
        if (c.status == 405) {
            EXPECT_EQ(res->get_header_value("Allow"), "POST");
        }
        // Nothing started: no task, and the handset was never asked.
        EXPECT_TRUE(served.GetJson("/api/state")["task"].is_null());
    }
    // Read once after the loop: the error file gathers the output of every row.
    EXPECT_EQ(served.Err().find("connecting"), std::string::npos) << served.Err();
}

TEST_F(ServeTest, ALoadRunsOneAtATimeAndItsStreamReachesItsEnd) {
    Served served;
    // The requests from here to Events must come while the load runs; the 15 ms on each reply give
    // them the time.
    auto started = served.PostLoad(R"({"family": "phonebook", "mem": "all"})");
    ASSERT_TRUE(started);
    EXPECT_EQ(started->status, 202) << started->body;

    // While it runs: a second task is refused in words, the tables wait, the state shows it.
    auto second = served.PostLoad(R"({"family": "messages", "mem": "me"})");
    ASSERT_TRUE(second);
    // Another family, and still refused: the limit is one task for the agent, not one for each
    // family.
    EXPECT_EQ(second->status, 409);
    const json busy = json::parse(second->body);
    EXPECT_TRUE(std::regex_match(busy["error"].get<std::string>(), std::regex("busy with the load started at [0-2][0-9]:[0-5][0-9]")))
        << busy;
    // A table asked for while a task runs is refused as well, rather than shown half loaded.
    served.GetJson("/api/phonebook", 409);
    const json running = served.GetJson("/api/state")["task"];
    EXPECT_EQ(running["task"], "load");
    EXPECT_EQ(running["running"], true);

    // Waits for the load to end, so whatever needs it running has to come above.
    const std::vector<json> events = served.Events();
    ASSERT_FALSE(events.empty());
    // The workflow's own progress, to the end of each range it began.
    json last;
    for (const auto& e : events) {
        if (e["type"] != "progress") continue;
        // Within one step the count may stand still but not fall back; the next step is free to
        // begin again from a lower one.
        if (!last.is_null() && last["step"] == e["step"]) {
            EXPECT_GE(e["done"], last["done"]) << e;
        }
        last = e;
    }
    ASSERT_FALSE(last.is_null()) << "no progress was told";
    // last is the final progress event of the whole load, so this holds the load to having
    // finished its last step.
    EXPECT_EQ(last["done"], last["total"]);
    const json& end = events.back();
    ASSERT_EQ(end["type"], "end");
    EXPECT_EQ(end["exit"], 0) << end;
    // The result in the command line's own words.
    const std::string lines = end["lines"].dump();
    EXPECT_NE(lines.find("loaded 33 contacts from the handset memory (60 locations)"), std::string::npos) << lines;
    EXPECT_NE(lines.find("loaded 2 contacts from the SIM (10 locations)"), std::string::npos) << lines;
    // And the agent's own output still says it, as the command line would.
    EXPECT_NE(served.Out().find("loaded 2 contacts from the SIM"), std::string::npos) << served.Out();

    // Once it ended: a stream opened later gives the same end at once; the state shows the
    // handset and the finished task, so a page opened again sees both.
    EXPECT_EQ(served.LoadEnd(), end);
    const json state = served.GetJson("/api/state");
    EXPECT_EQ(state["handset"]["model"], "TX-100") << state;
    EXPECT_FALSE(state["handset"]["serial"].get<std::string>().empty());
    EXPECT_EQ(state["task"]["running"], false);
    EXPECT_EQ(state["task"]["exit"], 0);

    // A next task may start.
    auto again = served.PostLoad(R"({"family": "phonebook", "mem": "sm"})");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 202) << again->body;
    EXPECT_EQ(served.LoadEnd()["exit"], 0);
}

TEST_F(ServeTest, CtrlCDuringALoadStopsItAtASafePointAndSaysSo) {
    Served served;
    ASSERT_EQ(served.PostLoad(R"({"family": "phonebook", "mem": "all"})")->status, 202);
    // Once the load has begun its reads.
    const auto until = std::chrono::steady_clock::now() + 20s;
    // A signal sent before the first progress might find no load to stop; the deadline keeps the
    // wait from hanging.
    while (served.GetJson("/api/state")["task"]["progress"].is_null() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    served.Agent().Signal(SIGINT);
    // 130 is 128 + 2, the shell's way to tell an end by SIGINT. Wait gives an empty value when
    // time runs out, which equals no number.
    EXPECT_EQ(served.Agent().Wait(30s), 130) << served.Err();
    EXPECT_NE(served.Err().find("zeduduza-agent: stopped: "), std::string::npos) << served.Err();
    EXPECT_NE(served.Err().find("stopped serving"), std::string::npos) << served.Err();
}

// A connection to the agent's port that sends nothing: one a browser opens ahead of need.
class IdleConnection {
public:
    // Only connects. The system completes a TCP connection on a listening port by itself, so
    // connected tells nothing about whether the agent has taken it up yet.
    explicit IdleConnection(int port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }
    ~IdleConnection() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    IdleConnection(const IdleConnection&) = delete;
    IdleConnection& operator=(const IdleConnection&) = delete;
    bool connected = false;

private:
    int m_fd;
};

TEST_F(ServeTest, AStopEndsTheAgentPromptlyWhateverTheBrowserHoldsOpen) {
    Served served;
    // What an open page holds: a connection kept alive after its answer, one opened ahead and
    // idle, and the event stream of the task it follows.
    auto kept = served.Client();
    // Without this the client would close its connection after the answer, and the agent would
    // have nothing left open from it.
    kept.set_keep_alive(true);
    auto answered = kept.Get("/api/state", served.WithToken());
    ASSERT_TRUE(answered);
    ASSERT_EQ(answered->status, 200);
    const IdleConnection ahead(served.port);
    ASSERT_TRUE(ahead.connected);
    ASSERT_EQ(served.PostLoad(R"({"family": "phonebook", "mem": "all"})")->status, 202);
    // Written by the stream's thread and read by the test's, hence atomic.
    std::atomic<bool> streaming{false};
    // Holds served by reference, so it must be joined before the body ends. Between here and the
    // join the checks are EXPECT, not ASSERT: leaving early would destroy a running thread, which
    // ends the whole process.
    std::thread stream([&served, &streaming] {
        auto client = served.Client();
        // Taking every piece and returning true leaves it to the agent to end the stream.
        client.Get("/api/events", served.WithToken(), [&streaming](const char*, std::size_t) {
            streaming = true;
            return true;
        });
    });
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!streaming && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(streaming) << "the event stream sent nothing";

    // Sent once all three connections are open and the stream has begun, the moment with the most
    // to let go of.
    served.Agent().Signal(SIGINT);
    // A generous bound: the connections held must not keep the agent for their own timeouts.
    const auto code = served.Agent().Wait(3s);
    EXPECT_TRUE(code.has_value()) << "the agent still runs 3 s after the stop: " << served.Err();
    // If the agent is still there, the stream's thread still waits on it; killing the agent breaks
    // the connection so that the join below can return.
    if (!code) served.Agent().Signal(SIGKILL);
    stream.join();
    EXPECT_NE(served.Err().find("stopped serving"), std::string::npos) << served.Err();
}

TEST_F(ServeTest, TheTablesArePagedAndFilteredOnTheServerAndKeepMarkupAsText) {
    Served served;
    ASSERT_EQ(served.PostLoad(R"({"family": "phonebook", "mem": "all"})")->status, 202);
    ASSERT_EQ(served.LoadEnd()["exit"], 0);

    // 35 in all, 33 from the handset memory and 2 from the SIM; the limit of 500 puts them on one
    // page, so Names sees each.
    const json all = served.GetJson("/api/phonebook?side=handset&limit=500");
    EXPECT_EQ(all["total"], 35);
    const std::set<std::string> names = Names(all);
    for (const char* sample : {"Zoë Adler", "Jürgen Brandt", "Søren D.", "Ana", kMarkup}) EXPECT_EQ(names.count(sample), 1u) << sample;

    struct Case {
        const char* name;
        std::string query;
        std::size_t total;
        std::vector<std::string> first;  // the page's names, in order
    };
    // Without a sort the second and third rows are Jürgen Brandt and the markup contact. "load 1"
    // matches Load 1 and Load 10 to 19, eleven rows; skipping three (Load 1, 10, 11) leaves Load
    // 12 to 14 for the page. The total is counted before the page is cut, so it stays 35 past the
    // end.
    const Case cases[] = {
        {"letters in either case", "q=ADLER", 1, {"Zoë Adler"}},
        {"a number", "q=0309876", 1, {"Jürgen Brandt"}},
        {"markup as plain text", "q=onerror", 1, {kMarkup}},
        {"one memory", "mem=sm", 2, {"Søren D.", "Ana"}},
        {"a page", "offset=1&limit=2", 35, {"Jürgen Brandt", kMarkup}},
        {"past the end", "offset=40", 35, {}},
        {"sorted by name, last first", "mem=sm&sort=2&desc=1", 2, {"Søren D.", "Ana"}},
        {"sorted by index as a number", "q=Load&sort=1&limit=2", 30, {"Load 1", "Load 2"}},
        {"filter and page together", "q=load 1&limit=3&offset=3", 11, {"Load 12", "Load 13", "Load 14"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json page = served.GetJson("/api/phonebook?side=handset&" + c.query);
        EXPECT_EQ(page["total"], c.total);
        std::vector<std::string> got;
        for (const auto& row : page["rows"]) got.push_back(row[2].get<std::string>());
        EXPECT_EQ(got, c.first);
    }
    // Paging never hands the browser a whole large table.
    EXPECT_LE(served.GetJson("/api/phonebook?limit=100000")["rows"].size(), 500u);
    // A query the API does not take is refused, not read as another.
    for (const char* bad : {"side=sim", "mem=xx", "limit=-1", "sort=99", "box=inbox"}) served.GetJson(std::string("/api/phonebook?") + bad, 400);
    // The PC side: nothing imported yet.
    EXPECT_EQ(served.GetJson("/api/phonebook?side=pc")["total"], 0);
}

TEST_F(ServeTest, TheMessagesAndOrganiserAreTablesOfTheirOwn) {
    Served served;
    ASSERT_EQ(served.PostLoad(R"({"family": "messages", "mem": "all"})")->status, 202);
    ASSERT_EQ(served.LoadEnd()["exit"], 0);
    const json inbox = served.GetJson("/api/messages?mem=me&box=inbox&limit=500");
    // Stops the test if the inbox is empty, as the loop below would then check nothing.
    ASSERT_GT(inbox["total"].get<int>(), 0);
    for (const auto& row : inbox["rows"]) {
        EXPECT_EQ(row[0], "ME");
        EXPECT_EQ(row[1], "inbox");
    }
    // kind is the organiser's word; the messages refuse it rather than leave it aside.
    served.GetJson("/api/messages?kind=memo", 400);

    ASSERT_EQ(served.PostLoad(R"({"family": "organiser", "kind": "memo"})")->status, 202);
    ASSERT_EQ(served.LoadEnd()["exit"], 0);
    const json memos = served.GetJson("/api/organiser?kind=memo");
    for (const auto& row : memos["rows"]) EXPECT_EQ(row[0], "memo");
}

TEST_F(ServeTest, TheNewActionsArePostsWithTheTokenAndTheirReadsAskItToo) {
    Served served;
    // The right Host but no token, so that each 403 below is about the token.
    const httplib::Headers noToken{{"Host", served.host}};
    for (const char* action : {"/api/backup", "/api/restore", "/api/send"}) {
        SCOPED_TRACE(action);
        auto get = served.Client().Get(action, served.WithToken());
        ASSERT_TRUE(get);
        EXPECT_EQ(get->status, 405) << get->body;
        EXPECT_EQ(get->get_header_value("Allow"), "POST");
        // One body with fields for both a restore and a send; it is refused before they matter.
        auto bare = served.Client().Post(action, noToken, R"({"name": "x", "to": ["0301"], "text": "hi"})", "application/json");
        ASSERT_TRUE(bare);
        EXPECT_EQ(bare->status, 403) << bare->body;
        auto large = served.Post(action, std::string((1 << 20) + 16, ' '));
        ASSERT_TRUE(large);
        EXPECT_EQ(large->status, 413);
    }
    for (const char* read : {"/api/backups", "/api/messages/count?text=hi", "/api/messages/threads", "/api/messages/thread?number=1",
                             "/api/organiser/form"}) {
        SCOPED_TRACE(read);
        auto bare = served.Client().Get(read, noToken);
        ASSERT_TRUE(bare);
        EXPECT_EQ(bare->status, 403) << bare->body;
    }
    // None of it started a task, made a backup or asked the handset.
    EXPECT_TRUE(served.GetJson("/api/state")["task"].is_null());
    EXPECT_TRUE(served.GetJson("/api/backups")["backups"].empty());
    EXPECT_EQ(served.Err().find("connecting"), std::string::npos) << served.Err();
}

TEST_F(ServeTest, ABackupIsListedAndOnlyANameFromTheListIsRestored) {
    Served served;
    auto made = served.Post("/api/backup", "");
    ASSERT_TRUE(made);
    ASSERT_EQ(made->status, 202) << made->body;
    const json end = served.LoadEnd();
    ASSERT_EQ(end["exit"], 0) << end;
    EXPECT_NE(end["lines"].dump().find("backed up TX-100"), std::string::npos) << end["lines"];
    EXPECT_NE(end["lines"].dump().find("== backup step"), std::string::npos) << "the steps reach the page";

    // A link in the backups folder to a backup elsewhere is no backup of the list: it could lead anywhere.
    const std::string folder = phone.dataDir() + "/backups";
    // The target is the backup's bare name. A relative target is resolved from the folder the link
    // stands in, so the link leads to a real, whole backup: were links followed, the list would
    // hold two.
    std::filesystem::create_symlink(served.GetJson("/api/backups")["backups"][0]["name"].get<std::string>(), folder + "/linked");
    const json listed = served.GetJson("/api/backups")["backups"];
    ASSERT_EQ(listed.size(), 1u) << listed;
    const std::string name = listed[0]["name"];
    EXPECT_EQ(listed[0]["model"], "TX-100");
    // 33 contacts of the handset memory and 2 of the SIM.
    EXPECT_EQ(listed[0]["counts"]["phonebook"], 35);
    EXPECT_EQ(name.find('/'), std::string::npos) << name;

    // Anything but a listed name is refused before a task starts: no path from the browser.
    struct Refused {
        const char* why;
        std::string body;
    };
    // Several rows do lead to the listed backup on disk: the link, the name with "/.", the way
    // round by ../backups and the whole path. They are refused all the same: what counts is that
    // the name is in the list, not that the path exists.
    const Refused refused[] = {
        {"no name", "{}"},
        {"a name that is no text", R"({"name": 1})"},
        {"an empty name", R"({"name": ""})"},
        {"a name not listed", R"({"name": "TX-100-none"})"},
        {"a link to a backup", R"({"name": "linked"})"},
        {"the parent folder", R"({"name": ".."})"},
        {"a path into the listed one", json{{"name", name + "/."}}.dump()},
        {"a path out of the folder", json{{"name", "../backups/" + name}}.dump()},
        {"the folder's whole path", json{{"name", phone.dataDir() + "/backups/" + name}}.dump()},
        {"no JSON", "name=" + name},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.why);
        auto res = served.Post("/api/restore", r.body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << res->body;
        EXPECT_FALSE(json::parse(res->body)["error"].get<std::string>().empty());
        // The state keeps the last task, so it must still name the backup made above.
        EXPECT_EQ(served.GetJson("/api/state")["task"]["task"], "backup") << "a restore started";
    }

    auto restored = served.Post("/api/restore", json{{"name", name}}.dump());
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->status, 202) << restored->body;
    const json after = served.LoadEnd();
    EXPECT_EQ(after["exit"], 0) << after;
    const std::string words = after["lines"].dump();
    EXPECT_NE(words.find("restored " + phone.dataDir() + "/backups/" + name), std::string::npos) << words;
    // Nothing has changed since the backup, so each of the 35 is found on the handset and none is
    // offered to it again.
    EXPECT_NE(words.find("phonebook: 35 in the backup, 0 offered to the handset, 35 it holds already"), std::string::npos) << words;
}

TEST_F(ServeTest, AMessageIsCountedAsTheHandsetCountsItAndSentWithItsStates) {
    Served served;
    struct Count {
        const char* name;
        std::string text;
        int places, parts;
        bool wide;
        const char* words;
    };
    // A part holds 160 places when alone and 153 when the text is split: 161 letters need two
    // parts, 2 x 153 = 306, and 306 - 161 = 145 are left. Braces take two places each, so {x} is 2
    // + 1 + 2 = 5. One letter outside the alphabet turns the whole text to 16-bit places, 70 to a
    // part: 70 - 4 = 66.
    const Count counts[] = {
        {"plain", "Bis morgen!", 11, 1, false, "11 places, 1 part of 160, 149 left"},
        {"two parts", std::string(161, 'a'), 161, 2, false, "161 places, 2 parts of 153, 145 left"},
        {"an extension character takes two", "{x}", 5, 1, false, "5 places, 1 part of 160, 155 left"},
        {"a letter outside the alphabet", "łódź", 4, 1, true, "4 places of 16 bits, 1 part of 70, 66 left"},
    };
    for (const Count& c : counts) {
        SCOPED_TRACE(c.name);
        auto posted = served.Post("/api/messages/count", json{{"text", c.text}}.dump());
        ASSERT_TRUE(posted);
        ASSERT_EQ(posted->status, 200) << posted->body;
        const json n = json::parse(posted->body);
        EXPECT_EQ(n["places"], c.places);
        EXPECT_EQ(n["parts"], c.parts);
        EXPECT_EQ(n["wide"], c.wide);
        EXPECT_EQ(n["words"], c.words);
        // The same count by GET, its text in the query.
        const json got = served.GetJson("/api/messages/count?text=" + httplib::detail::encode_query_param(c.text));
        EXPECT_EQ(got, n);
    }
    served.GetJson("/api/messages/count?text=hi", 200);
    EXPECT_EQ(served.Post("/api/messages/count", R"({"text": 3})")->status, 400);

    // Bodies of the wrong shape are refused with 400 before a task exists: to must be a list with
    // something in it, of texts that are not empty, and eleven numbers are too many. The text is
    // required, and pc is no memory to send from.
    const char* refused[] = {
        R"({"text": "hi"})",
        R"({"to": [], "text": "hi"})",
        R"({"to": "0301234", "text": "hi"})",
        R"({"to": [""], "text": "hi"})",
        R"({"to": [1], "text": "hi"})",
        R"({"to": ["1","2","3","4","5","6","7","8","9","10","11"], "text": "hi"})",
        R"({"to": ["0301234"], "text": "hi", "mem": "pc"})",
        R"({"to": ["0301234"]})",
    };
    for (const char* body : refused) {
        SCOPED_TRACE(body);
        auto res = served.Post("/api/send", body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << res->body;
    }
    EXPECT_TRUE(served.GetJson("/api/state")["task"].is_null());

    auto sent = served.Post("/api/send", R"({"to": ["0301234", "+49301111"], "text": "Bis morgen!"})");
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->status, 202) << sent->body;
    // Read once, after the 202: the stream holds both the send states and the end, so one call
    // serves the checks below.
    const std::vector<json> events = served.Events();
    // The states in the order they were sent; the steps between are left open and the last one
    // must be "sent".
    std::vector<std::string> states;
    for (const auto& e : events)
        if (e["type"] == "send") states.push_back(e["state"]);
    ASSERT_FALSE(states.empty()) << "no send state reached the page";
    EXPECT_EQ(states.back(), "sent");
    ASSERT_EQ(events.back()["type"], "end");
    EXPECT_EQ(events.back()["exit"], 0) << events.back();
    EXPECT_NE(events.back()["lines"].dump().find("sent the message to 2 destinations from the handset memory"), std::string::npos)
        << events.back()["lines"];
    // A number the handset cannot dial is refused in the library's words, and nothing is sent.
    ASSERT_EQ(served.Post("/api/send", R"({"to": ["030 x"], "text": "hi"})")->status, 202);
    // The request was taken with 202 because its shape is right; the number is judged only inside
    // the task, so the refusal shows in the exit code and the lines.
    const json bad = served.LoadEnd();
    EXPECT_NE(bad["exit"], 0);
    EXPECT_NE(bad["lines"].dump().find("zeduduza-agent: "), std::string::npos) << bad["lines"];
}

TEST_F(ServeTest, TheMessagesAreThreadedByNumberOldestFirst) {
    Served served;
    ASSERT_EQ(served.PostLoad(R"({"family": "messages", "mem": "all"})")->status, 202);
    ASSERT_EQ(served.LoadEnd()["exit"], 0);
    const json threads = served.GetJson("/api/messages/threads")["threads"];
    ASSERT_FALSE(threads.empty());
    // The threads run from latest to earliest, while the rows inside a thread run the other way.
    for (std::size_t i = 1; i < threads.size(); ++i) EXPECT_GE(threads[i - 1]["last"], threads[i]["last"]) << "latest first";
    int counted = 0;
    for (const auto& t : threads) {
        const std::string number = t["number"];
        SCOPED_TRACE(number);
        // The number is encoded because a bare + in a query would be read as a blank.
        const json thread = served.GetJson("/api/messages/thread?number=" + httplib::detail::encode_query_param(number));
        EXPECT_EQ(thread["rows"].size(), t["count"].get<std::size_t>());
        std::string before;
        for (const auto& row : thread["rows"]) {
            const std::string party = row[4];
            // The party may be several numbers joined by ", ". With the separator put round both
            // sides only a whole number matches: 030 is not found in "0301, 0302".
            EXPECT_NE((", " + party + ", ").find(", " + number + ", "), std::string::npos) << party;
            EXPECT_GE(row[3].get<std::string>(), before);
            before = row[3];
        }
        counted += t["count"].get<int>();
    }
    // A message with several numbers can stand in more than one thread, so the sum may exceed the
    // table's total; it may fall short by one message at most.
    EXPECT_GE(counted, served.GetJson("/api/messages?limit=500")["total"].get<int>() - 1);
    // A number with no messages is an empty thread, not an error.
    EXPECT_TRUE(served.GetJson("/api/messages/thread?number=nobody")["rows"].empty());
    served.GetJson("/api/messages/threads?side=sim", 400);
}

TEST(ServeCommandLine, AListenAddressIsCheckedAndAnotherThanLoopbackIsSaid) {
    for (const char* bad : {"8765", "127.0.0.1:", "127.0.0.1:70000", "::1:8765", "127.0.0.1:80x", "a b:1"}) {
        SCOPED_TRACE(bad);
        // Run returns when the agent has ended, so a bad address must end it rather than leave it
        // serving.
        const auto run = testing_support::Run(ZDZ_AGENT_BIN, {"serve", "--listen", bad});
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find("--listen"), std::string::npos) << run.err;
    }
    // Every address of the machine: said on standard error, and still the token is asked for.
    Served open("0.0.0.0:0");
    // Read once, without waiting: the notice must be written by the time the address line is out,
    // since that line is what ends Served's constructor.
    EXPECT_NE(open.Err().find("zeduduza-agent: listening on 0.0.0.0, not on loopback"), std::string::npos) << open.Err();
    auto res = open.Client().Get("/api/state", httplib::Headers{{"Host", open.host}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
    open.Agent().Signal(SIGTERM);
    // Stopped by SIGTERM with no task running, the agent ends with 0, not with the 130 of an
    // interrupted load.
    EXPECT_EQ(open.Agent().Wait(20s), 0) << open.Err();
    EXPECT_NE(open.Err().find("stopped serving"), std::string::npos) << open.Err();
}

}  // namespace

// The sync from the page: a plan first, with each conflict's two versions field by field, then
// carried out with a side picked for each conflict by the entry's name.
namespace {

// Returns a pointer into memory's own map, good as long as the Handset it belongs to, or nullptr
// when no contact has the name.
emulator::Contact* Named(emulator::PhonebookMemory& memory, const std::string& name) {
    for (auto& [index, c] : memory.contacts)
        if (c.name == name) return &c;
    return nullptr;
}

// Both sides changed the note of the sample's two phone contacts since their last sync: the
// handset "vom Handy", the PC "vom PC". The data directory is dir.
emulator::Handset BothSidesChanged(const std::string& dir) {
    // Runs the command line on the same data directory. args is a copy, so --data can be put ahead
    // of it.
    const auto agent = [&dir](std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), {"--data", dir});
        return testing_support::RunAgent(args, input);
    };
    emulator::Handset edited = testing_support::SampleHandset(false);
    {
        // The first sync gives both sides the same entries to differ from later; without it the
        // edits would not be changes since a last sync.
        HandsetFixture first(edited);
        EXPECT_EQ(agent({"phonebook", "sync", "--mem", "me"}).exitCode, 0);
        // Taken after the sync, so that edited holds whatever the sync left on the handset. The
        // fixture ends with this block; the caller starts another with the edited state.
        edited = first.server().Snapshot();
    }
    // Edits the snapshot only, as the fixture that ran the handset is gone by now.
    for (const char* name : {"Zoë Adler", "Jürgen Brandt"}) Named(emulator::Phonebook(edited).me, name)->note = "vom Handy";
    for (const json& row : testing_support::ParseJsonLines(agent({"phonebook", "list", "--table", "pc"}).out)) {
        json changed = row;
        changed["m_strNote"] = "vom PC";
        // Takes the old row out before the changed one goes in, so each contact stays a single
        // entry. changed is the whole listed row, with only the note replaced.
        EXPECT_EQ(agent({"phonebook", "delete", "--mem", "pc", "--index", std::to_string(row["m_nIndex"].get<int>())}).exitCode, 0);
        EXPECT_EQ(agent({"phonebook", "import"}, changed.dump() + "\n").exitCode, 0);
    }
    return edited;
}

// The "sync" event of the task that ran, and its end.
std::pair<json, json> SyncEnd(const Served& served) {
    // Both start as null, so a missing event fails the is_object checks below instead of reading
    // as empty.
    json sync, end;
    for (const json& e : served.Events()) {
        if (e["type"] == "sync") sync = e;
        if (e["type"] == "end") end = e;
    }
    EXPECT_TRUE(sync.is_object()) << "no sync event";
    EXPECT_TRUE(end.is_object()) << "no end";
    return {sync, end};
}

// Picks the lines by their beginning, so a caller can also count them: size 1 means said exactly
// once.
std::vector<std::string> Said(const json& end, const std::string& start) {
    std::vector<std::string> lines;
    for (const auto& l : end["lines"])
        if (l.get<std::string>().starts_with(start)) lines.push_back(l.get<std::string>());
    return lines;
}

// Asks the command line, not the page, so the table is checked by another way than the one that
// changed it. Keyed by name: of two entries with one name the later would stay.
std::map<std::string, std::string> PcNotes(const std::string& dir) {
    std::map<std::string, std::string> notes;
    for (const json& row : testing_support::ParseJsonLines(testing_support::RunAgent({"--data", dir, "phonebook", "list", "--table", "pc"}).out))
        notes[row["m_strName"].get<std::string>()] = row["m_strNote"].get<std::string>();
    return notes;
}

}  // namespace

TEST(ServeSync, ThePlanShowsEachConflictAndTheRunSettlesEachEntryAsPicked) {
    TempDir data;
    const emulator::Handset edited = BothSidesChanged(data.path());
    // The new handset starts from the edited state and the PC table lies in data; the agent works
    // with both, and its sync finds the two notes in conflict.
    HandsetFixture phone(edited);
    Served served("127.0.0.1:0", {"--data", data.path()});
    const auto sync = [&served](const std::string& body) { return served.Client().Post("/api/sync", served.WithToken(), body, "application/json"); };

    const json families = served.GetJson("/api/state")["families"];
    for (const json& f : families)
        if (f["name"] == "phonebook") {
            // Two bare strings in braces make a JSON array, so memories must be exactly me and sm,
            // in that order.
            EXPECT_EQ(f["sync"], json({{"memories", {"me", "sm"}}, {"archive", false}}));
        }

    // The plan: both conflicts, each field in both versions; nothing changes on either side.
    auto planned = sync(R"({"family": "phonebook", "mem": "me", "dryRun": true})");
    ASSERT_TRUE(planned);
    ASSERT_EQ(planned->status, 202) << planned->body;
    auto [plan, planEnd] = SyncEnd(served);
    ASSERT_EQ(plan["syncs"].size(), 1u) << plan.dump();
    EXPECT_TRUE(plan["dryRun"].get<bool>());
    // Keyed by name so that the checks below do not depend on the order of the plan.
    std::map<std::string, json> conflicts;
    for (const json& c : plan["syncs"][0]["conflicts"]) conflicts[c["name"].get<std::string>()] = c;
    for (const char* name : {"Zoë Adler", "Jürgen Brandt"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(conflicts.count(name)) << plan.dump();
        EXPECT_EQ(conflicts[name]["what"], "changed on both sides");
        // The whole list is compared, so a field that is equal on both sides must not be told.
        EXPECT_EQ(conflicts[name]["fields"], json::parse(R"([{"field": "note", "handset": "vom Handy", "pc": "vom PC"}])"));
    }
    EXPECT_EQ(Said(planEnd, "conflict  Zoë Adler"), std::vector<std::string>{"conflict  Zoë Adler (changed on both sides): note: handset vom Handy, PC vom PC"});
    EXPECT_EQ(Said(planEnd, "dry run of the sync").size(), 1u) << planEnd.dump();
    // Compares the handset's whole state with the one it started from, so a plan may not touch
    // even an unrelated field.
    EXPECT_EQ(phone.server().Snapshot().ToJson(), emulator::Handset(edited).ToJson());

    // Carried out with one entry each way: each side takes the other's version of one.
    auto run = sync(R"({"family": "phonebook", "mem": "me", "dryRun": false, "take": {"Zoë Adler": "pc", "Jürgen Brandt": "handset"}})");
    ASSERT_TRUE(run);
    ASSERT_EQ(run->status, 202) << run->body;
    // take names the side whose version stays: "pc" writes Zoë Adler's note to the handset,
    // "handset" writes Jürgen Brandt's to the PC. That is one change each way, and no conflict is
    // left.
    auto [done, end] = SyncEnd(served);
    EXPECT_EQ(end["exit"], 0) << end.dump();
    EXPECT_FALSE(done["dryRun"].get<bool>());
    std::set<std::string> lines;
    for (const json& c : done["syncs"][0]["changes"]) {
        EXPECT_TRUE(c["done"].get<bool>()) << c.dump();
        lines.insert(c["line"].get<std::string>());
    }
    EXPECT_EQ(lines, (std::set<std::string>{"→ handset  update  Zoë Adler: note vom Handy → vom PC", "→ pc  update  Jürgen Brandt: note vom PC → vom Handy"}));
    EXPECT_TRUE(done["syncs"][0]["conflicts"].empty()) << done.dump();
    // Held in a variable because Named points into it.
    auto now = phone.server().Snapshot();
    EXPECT_EQ(Named(emulator::Phonebook(now).me, "Zoë Adler")->note, "vom PC");
    EXPECT_EQ(Named(emulator::Phonebook(now).me, "Jürgen Brandt")->note, "vom Handy");
    const auto notes = PcNotes(data.path());
    EXPECT_EQ(notes.at("Zoë Adler"), "vom PC");
    EXPECT_EQ(notes.at("Jürgen Brandt"), "vom Handy");
}

// A conflict not picked stays as it is; a choice that names no conflict stops the sync with the
// command line's words, before anything changes.
TEST(ServeSync, AnUnpickedConflictIsLeftAndAChoiceOfNoEntryChangesNothing) {
    TempDir data;
    const emulator::Handset edited = BothSidesChanged(data.path());
    HandsetFixture phone(edited);
    Served served("127.0.0.1:0", {"--data", data.path()});
    const auto sync = [&served](const std::string& body) { return served.Client().Post("/api/sync", served.WithToken(), body, "application/json"); };

    // A request that does not say it carries out only plans, its choices too.
    auto unsaid = sync(R"({"family": "phonebook", "mem": "me", "take": {"Zoë Adler": "pc"}})");
    ASSERT_TRUE(unsaid);
    ASSERT_EQ(unsaid->status, 202) << unsaid->body;
    auto [planned, plannedEnd] = SyncEnd(served);
    EXPECT_TRUE(planned["dryRun"].get<bool>());
    EXPECT_EQ(Said(plannedEnd, "dry run of the sync").size(), 1u) << plannedEnd.dump();
    EXPECT_EQ(phone.server().Snapshot().ToJson(), emulator::Handset(edited).ToJson());

    auto wrong = sync(R"({"family": "phonebook", "mem": "me", "dryRun": false, "take": {"Niemand": "pc"}})");
    ASSERT_TRUE(wrong);
    ASSERT_EQ(wrong->status, 202) << wrong->body;
    auto [refused, refusedEnd] = SyncEnd(served);
    // The request itself was fine, hence the 202 above; whether a name is in conflict is known
    // only once the sync has compared both sides. The exit code 3 is what tells that the choice
    // was refused.
    EXPECT_EQ(refusedEnd["exit"], 3) << refusedEnd.dump();
    EXPECT_EQ(Said(refusedEnd, "zeduduza-agent: no conflict is named 'Niemand'; nothing was changed").size(), 1u) << refusedEnd.dump();
    EXPECT_EQ(phone.server().Snapshot().ToJson(), emulator::Handset(edited).ToJson());

    auto one = sync(R"({"family": "phonebook", "mem": "me", "dryRun": false, "take": {"Zoë Adler": "handset"}})");
    ASSERT_TRUE(one);
    auto [done, end] = SyncEnd(served);
    // 4 rather than 0: the pick was carried out, but one conflict is still open.
    EXPECT_EQ(end["exit"], 4) << end.dump();
    ASSERT_EQ(done["syncs"][0]["conflicts"].size(), 1u) << done.dump();
    EXPECT_EQ(done["syncs"][0]["conflicts"][0]["name"], "Jürgen Brandt");
    EXPECT_EQ(Said(end, "zeduduza-agent: 1 conflict left as it is").size(), 1u) << end.dump();
    const auto notes = PcNotes(data.path());
    // Taking the handset's side changes the PC's note; the unpicked entry keeps its own.
    EXPECT_EQ(notes.at("Zoë Adler"), "vom Handy");
    EXPECT_EQ(notes.at("Jürgen Brandt"), "vom PC");
}

TEST_F(ServeTest, ASyncIsAPostWithTheTokenAndABadRequestIsRefusedInWords) {
    Served served;
    struct Case {
        const char* name;
        std::string method, body;
        httplib::Headers headers;
        int status;
        const char* says;
    };
    // none has the right Host, so its 403 can only be about the token.
    const httplib::Headers token = served.WithToken(), none = {{"Host", served.host}};
    // says is a piece of the error text, so each row pins which check refused it and not the
    // status alone. "all" is a memory for a load but not for the phonebook's sync. A memory left
    // out is reported as ''.
    const Case cases[] = {
        {"a GET", "GET", "", token, 405, "this is done with POST"},
        {"no token", "POST", R"({"family": "phonebook", "mem": "me"})", none, 403, "open the address the agent printed"},
        {"no JSON", "POST", "family=phonebook", token, 400, "a sync takes"},
        {"a family that does not sync", "POST", R"({"family": "diary", "mem": "me"})", token, 400, "no family 'diary' syncs"},
        {"a memory the sync has not", "POST", R"({"family": "phonebook", "mem": "all"})", token, 400, "the phonebook sync takes mem me or sm, not 'all'"},
        {"no memory", "POST", R"({"family": "phonebook"})", token, 400, "the phonebook sync takes mem me or sm, not ''"},
        {"a kind the organiser has not", "POST", R"({"family": "organiser", "kind": "diary"})", token, 400, "the organiser sync takes no kind 'diary'"},
        {"a memory for the organiser", "POST", R"({"family": "organiser", "mem": "me"})", token, 400, "takes a kind, not a memory"},
        {"a side that is neither", "POST", R"({"family": "phonebook", "mem": "me", "take": {"Zoë Adler": "both"}})", token, 400, "take gives each entry"},
        {"a side that is no word", "POST", R"({"family": "phonebook", "mem": "me", "take": {"Zoë Adler": 1}})", token, 400, "take gives each entry"},
        {"choices that are a list", "POST", R"({"family": "phonebook", "mem": "me", "take": ["Zoë Adler"]})", token, 400, "take is"},
        {"a dry run that is no truth value", "POST", R"({"family": "phonebook", "mem": "me", "dryRun": "no"})", token, 400, "dryRun is true or false"},
        {"a plan of the archive", "POST", R"({"family": "messages", "mem": "all", "dryRun": true})", token, 400, "the messages sync archives"},
        {"a body over the cap", "POST", std::string((1 << 20) + 16, ' '), token, 413, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = served.Client();
        auto res = c.method == "GET" ? client.Get("/api/sync", c.headers) : client.Post("/api/sync", c.headers, c.body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << res->body;
        // An answer that is no JSON object makes value throw, which fails the test as well.
        EXPECT_NE(json::parse(res->body, nullptr, false).value("error", "").find(c.says), std::string::npos) << res->body;
        // Nothing started: no task, and the handset was never asked.
        EXPECT_TRUE(served.GetJson("/api/state")["task"].is_null());
    }
    EXPECT_EQ(served.Err().find("connecting"), std::string::npos) << served.Err();
}

// A PC entry edited from the page: checked as import checks a line, each refusal in import's
// or delete's words and the table as it was; an accepted one is in the table and goes to the
// handset with the next sync.
TEST(ServeEdit, APcEntryIsCheckedAsImportChecksALineAndSyncsOnceAccepted) {
    TempDir data;
    HandsetFixture phone(testing_support::SampleHandset(false));
    const auto agent = [&data](std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", data.path()});
        return testing_support::RunAgent(args);
    };
    // Fills the PC table from the handset, so that the refusals below have entries they could
    // damage.
    ASSERT_EQ(agent({"phonebook", "sync", "--mem", "me"}).exitCode, 0);
    Served served("127.0.0.1:0", {"--data", data.path()});
    const auto edit = [&served](const std::string& path, const std::string& body) {
        return served.Client().Post(path.c_str(), served.WithToken(), body, "application/json");
    };
    // The list as printed, compared as text after the refusals and again after the requests with
    // GET or without the token.
    const std::string pcBefore = agent({"phonebook", "list", "--table", "pc"}).out;
    struct Refused {
        const char* name;
        std::string path, body;
        int status;
        const char* says;
    };
    // 400 is for a request of the wrong shape or an index that cannot be one; 422 is for a good
    // request that import or the table turns down. The page sends a single entry, hence "entry 1"
    // in each of import's refusals.
    const Refused refused[] = {
        {"a name that is no text", "/api/phonebook/pc", R"({"entry": {"m_strName": 5}})", 422, "entry 1 skipped: name must be a string"},
        {"an entry that is no object", "/api/phonebook/pc", R"({"entry": [1]})", 422, "entry 1 skipped: not a JSON object"},
        {"neither entry nor delete", "/api/phonebook/pc", R"({"m_strName": "Neu"})", 400, "an edit takes"},
        {"both entry and delete", "/api/phonebook/pc", R"({"entry": {"m_strName": "Neu"}, "delete": 1})", 400, "an edit takes"},
        {"a delete of no number", "/api/phonebook/pc", R"({"delete": "1"})", 400, "delete takes the entry's index"},
        {"a delete of no entry", "/api/phonebook/pc", R"({"delete": 999})", 422, "the PC table holds no entry 999"},
        {"a delete of no index", "/api/phonebook/pc", R"({"delete": -3})", 400, "--index takes a number from 0 to 65535, not '-3'"},
        {"an organiser item of no kind", "/api/organiser/pc", R"({"entry": {"m_strText": "Zahnarzt", "m_eClass": 99}})", 422, "entry 1 skipped"},
        {"the messages, which are no form's", "/api/messages/pc", R"({"delete": 1})", 404, "no such page"},
        {"a replacement of no entry", "/api/phonebook/pc", R"({"entry": {"m_strName": "Neu"}, "index": 999})", 422, "the PC table holds no entry 999"},
        {"a replacement of no index", "/api/phonebook/pc", R"({"entry": {"m_strName": "Neu"}, "index": "1"})", 400, "index is the PC entry's index"},
        {"a replacement named twice", "/api/phonebook/pc", R"({"entry": {"m_strName": "Neu", "uid": "x"}, "index": 1})", 400, "by index or by UID, not both"},
        {"a replacement refused by import", "/api/phonebook/pc", R"({"entry": {"m_strName": 5}, "index": 1})", 422, "entry 1 skipped: name must be a string"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        auto res = edit(r.path, r.body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, r.status) << res->body;
        EXPECT_NE(json::parse(res->body, nullptr, false).value("error", "").find(r.says), std::string::npos) << res->body;
    }
    EXPECT_EQ(agent({"phonebook", "list", "--table", "pc"}).out, pcBefore);

    // Each change is a POST with the token: a GET or a request without it changes nothing.
    for (const char* path : {"/api/phonebook/pc", "/api/organiser/pc"}) {
        SCOPED_TRACE(path);
        auto get = served.Client().Get(path, served.WithToken());
        ASSERT_TRUE(get);
        EXPECT_EQ(get->status, 405);
        auto anonymous = served.Client().Post(path, httplib::Headers{{"Host", served.host}}, R"({"entry": {"m_strName": "Neu"}})", "application/json");
        ASSERT_TRUE(anonymous);
        EXPECT_EQ(anonymous->status, 403);
    }
    EXPECT_EQ(agent({"phonebook", "list", "--table", "pc"}).out, pcBefore);

    auto added = edit("/api/phonebook/pc", R"({"entry": {"m_strName": "Neu vom Browser", "m_strNumber1": "0301234"}})");
    ASSERT_TRUE(added);
    ASSERT_EQ(added->status, 200) << added->body;
    // The edit is answered at once with 200 and its lines, with no task or event stream to follow.
    EXPECT_EQ(json::parse(added->body)["lines"].back(), "imported 1 contact into the PC table");
    // Says dryRun false outright: left out, the sync would only plan and the entry would stay on
    // the PC.
    auto sync = served.Client().Post("/api/sync", served.WithToken(), R"({"family": "phonebook", "mem": "me", "dryRun": false})", "application/json");
    ASSERT_TRUE(sync);
    ASSERT_EQ(sync->status, 202) << sync->body;
    const auto [done, end] = SyncEnd(served);
    EXPECT_EQ(end["exit"], 0) << end.dump();
    auto now = phone.server().Snapshot();
    EXPECT_NE(Named(emulator::Phonebook(now).me, "Neu vom Browser"), nullptr) << done.dump();
    // The form shows the memory's limits as the handset reported them at the sync.
    const json limits = served.GetJson("/api/state")["limits"];
    // The 0 stands in for a missing limit and so fails against the real length. The SIM's limit is
    // there too, though only me was synced.
    EXPECT_EQ(limits["me"].value("m_strName", 0), emulator::Phonebook(now).me.nameLen) << limits.dump();
    EXPECT_EQ(limits["sm"].value("m_strName", 0), emulator::Phonebook(now).sm.nameLen) << limits.dump();

    // A replacement by index: the entry keeps its index and takes the new fields.
    int index = 0;
    for (const json& row : testing_support::ParseJsonLines(agent({"phonebook", "list", "--table", "pc"}).out))
        if (row["m_strName"] == "Neu vom Browser") index = row["m_nIndex"].get<int>();
    // 0 means the name was not found, and the replacement needs the index the table gave the new
    // entry.
    ASSERT_NE(index, 0);
    // Listed after the add, so the comparison below sees an entry too many if the replacement were
    // put in as a new one.
    const std::string rows = agent({"phonebook", "list", "--table", "pc"}).out;
    auto replaced = edit("/api/phonebook/pc", R"({"entry": {"m_strName": "Neu vom Browser", "m_strNumber1": "0301234", "m_strNote": "neu"}, "index": )" +
                                                  std::to_string(index) + "}");
    ASSERT_TRUE(replaced);
    ASSERT_EQ(replaced->status, 200) << replaced->body;
    EXPECT_EQ(PcNotes(data.path()).at("Neu vom Browser"), "neu");
    EXPECT_EQ(testing_support::ParseJsonLines(agent({"phonebook", "list", "--table", "pc"}).out).size(),
              testing_support::ParseJsonLines(rows).size()) << "the replacement was added beside its entry";

    // A delete from the page: the entry leaves the PC table.
    auto deleted = edit("/api/phonebook/pc", R"({"delete": )" + std::to_string(index) + "}");
    // The delete used the index found before the replacement, which works only if the entry kept
    // it.
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->status, 200) << deleted->body;
    EXPECT_EQ(PcNotes(data.path()).count("Neu vom Browser"), 0u);
}

// The organiser's sync from the page takes one kind or every kind, each told on its own; the
// messages' archive runs at once, each memory told on its own.
TEST_F(ServeTest, TheOrganiserSyncsByKindAndTheMessagesArchiveByMemory) {
    Served served;
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> what;
        bool dryRun;
    };
    // what is compared in order: a sync of all kinds tells schedule, countdown, to-do and memo,
    // one of all memories the handset and then the SIM. The messages rows carry dryRun false
    // because an archive has no plan.
    const Case cases[] = {
        {"every kind", R"({"family": "organiser", "dryRun": true})", {"the schedule", "the countdown list", "the to-do list", "the memo list"}, true},
        {"one kind", R"({"family": "organiser", "kind": "memo", "dryRun": true})", {"the memo list"}, true},
        {"every memory's messages", R"({"family": "messages", "mem": "all", "dryRun": false})", {"the handset memory", "the SIM"}, false},
        {"the SIM's messages", R"({"family": "messages", "mem": "sm", "dryRun": false})", {"the SIM"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto res = served.Client().Post("/api/sync", served.WithToken(), c.body, "application/json");
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 202) << res->body;
        const auto [sync, end] = SyncEnd(served);
        EXPECT_EQ(end["exit"], 0) << end.dump();
        EXPECT_EQ(sync["dryRun"], c.dryRun);
        std::vector<std::string> what;
        for (const json& s : sync["syncs"]) what.push_back(s["what"].get<std::string>());
        EXPECT_EQ(what, c.what) << sync.dump();
    }
}

// An edit of the PC table from the page keeps the link serve was given on its command line:
// the handset's next task still finds its device.
TEST_F(ServeTest, AnEditKeepsTheDeviceServeWasGiven) {
    const std::string device = std::getenv("ZEDUDUZA_PORT");
    // The empty value takes the variable out of the agent's environment, so --port is the one
    // place that names the device.
    Served served("127.0.0.1:0", {"--port", device}, {{"ZEDUDUZA_PORT", ""}});
    auto deleted = served.Client().Post("/api/phonebook/pc", served.WithToken(), R"({"delete": 1})", "application/json");
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->status, 422) << deleted->body;  // the PC table is empty
    // The load is the real check: it comes after an edit and has to find the device that the edit
    // must not have lost.
    ASSERT_EQ(served.PostLoad(R"({"family": "phonebook", "mem": "me"})")->status, 202);
    const json end = served.LoadEnd();
    EXPECT_EQ(end["exit"], 0) << end.dump();
}
