#include "serve/HandsetTask.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace agent::serve {

namespace {

// "10:02": when a task started, as the busy answer says it.
std::string ClockNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

// Writes all of a buffer to a descriptor, again after a signal.
void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the output went away: the events still have the line
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

HandsetTask::~HandsetTask() {
    Release();
    Wait();
}

void HandsetTask::Wait() {
    if (m_worker.joinable()) m_worker.join();
}

std::optional<std::string> HandsetTask::Start(const std::string& what, Work work) {
    std::unique_lock guard(m_lock);
    if (m_running) return "busy with the " + m_what + " started at " + m_started;
    if (m_worker.joinable()) m_worker.join();  // ended: its events are all in
    m_running = true;
    m_what = what;
    m_started = ClockNow();
    m_events.clear();
    m_exit.reset();
    m_worker = std::thread([this, work = std::move(work)] {
        int code = 1;
        std::vector<std::string> lines;
        {
            const std::lock_guard library(m_library);
            long step = 0, shown = -1;
            const ProgressListener progress = [&](ProgressEvent event, long done, long total) {
                if (event == ProgressEvent::Range) {
                    ++step;
                    shown = -1;
                }
                // A step a percent: a load of thousands of entries sends a hundred events, not thousands.
                const long percent = total > 0 ? done * 100 / total : 0;
                if (event == ProgressEvent::Step && percent == shown && done != total) return;
                shown = percent;
                Add({{"type", "progress"}, {"step", step}, {"done", done}, {"total", total}});
            };
            const OutputCapture capture([&](const char* stream, const std::string& line) {
                Add({{"type", "line"}, {"stream", stream}, {"text", line}});
                lines.push_back(line);
            });
            TaskReport report(*this);
            try {
                code = work(progress, report);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "zeduduza-agent: %s\n", e.what());
            }
            std::fflush(stdout);
            std::fflush(stderr);
        }
        std::lock_guard done(m_lock);
        m_exit = code;
        m_running = false;
        nlohmann::json end = {{"type", "end"}, {"exit", code}, {"lines", lines}};
        end["seq"] = m_events.size();
        m_events.push_back(std::move(end));
        m_changed.notify_all();
    });
    return std::nullopt;
}

void HandsetTask::Add(nlohmann::json event) {
    const std::lock_guard guard(m_lock);
    event["seq"] = m_events.size();
    m_events.push_back(std::move(event));
    m_changed.notify_all();
}

nlohmann::json HandsetTask::State() const {
    const std::lock_guard guard(m_lock);
    if (m_what.empty()) return nullptr;
    nlohmann::json state = {{"task", m_what}, {"started", m_started}, {"running", m_running}};
    state["exit"] = m_exit ? nlohmann::json(*m_exit) : nlohmann::json(nullptr);
    for (auto it = m_events.rbegin(); it != m_events.rend(); ++it)
        if ((*it)["type"] == "progress") {
            state["progress"] = {{"step", (*it)["step"]}, {"done", (*it)["done"]}, {"total", (*it)["total"]}};
            break;
        }
    return state;
}

std::vector<nlohmann::json> HandsetTask::EventsFrom(std::size_t from, bool& ended) const {
    std::unique_lock guard(m_lock);
    m_changed.wait_for(guard, std::chrono::seconds(1), [&] { return m_released || !m_running || m_events.size() > from; });
    std::vector<nlohmann::json> events;
    for (std::size_t i = from; i < m_events.size(); ++i) events.push_back(m_events[i]);
    ended = m_released || !m_running;
    return events;
}

void HandsetTask::Release() {
    const std::lock_guard guard(m_lock);
    m_released = true;
    m_changed.notify_all();
}

std::optional<std::string> HandsetTask::Busy() const {
    const std::lock_guard guard(m_lock);
    if (!m_running) return std::nullopt;
    return "busy with the " + m_what + " started at " + m_started;
}

void TakeLines(std::string& pending, const char* stream, const LineSink& sink) {
    std::size_t begin = 0;
    for (auto end = pending.find('\n'); end != std::string::npos; begin = end + 1, end = pending.find('\n', begin)) {
        std::string line = pending.substr(begin, end - begin);
        // A terminal's bar redraws its line with CR: the line is what follows the last one.
        if (const auto cr = line.rfind('\r'); cr != std::string::npos) line.erase(0, cr + 1);
        if (!line.empty()) sink(stream, line);
    }
    pending.erase(0, begin);
}

void LineReport::Out(std::string_view text) {
    PrintedReport::Out(text);
    m_out.append(text);
    TakeLines(m_out, "stdout", m_sink);
}

void LineReport::Err(std::string_view text) {
    PrintedReport::Err(text);
    m_err.append(text);
    TakeLines(m_err, "stderr", m_sink);
}

void LineReport::Finish() {
    for (auto [pending, stream] : {std::pair{&m_out, "stdout"}, std::pair{&m_err, "stderr"}}) {
        if (!pending->empty()) m_sink(stream, *pending);
        pending->clear();
    }
}

void TaskReport::Loss(const std::string& entry, const std::string& what) {
    PrintedReport::Loss(entry, what);
    m_task.Add({{"type", "loss"}, {"entry", entry}, {"what", what}});
}

OutputCapture::OutputCapture(Sink sink) : m_sink(std::move(sink)) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    m_savedOut = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    m_savedErr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    m_outRead = out[0];
    m_errRead = err[0];
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::close(out[1]);
    ::close(err[1]);
    m_active = true;
    m_reader = std::thread([this] { Pump(); });
}

OutputCapture::~OutputCapture() {
    if (!m_active) return;
    std::fflush(stdout);
    std::fflush(stderr);
    // The last writers of the pipes go: the reader sees their ends and stops.
    ::dup2(m_savedOut, STDOUT_FILENO);
    ::dup2(m_savedErr, STDERR_FILENO);
    m_reader.join();
    ::close(m_savedOut);
    ::close(m_savedErr);
    ::close(m_outRead);
    ::close(m_errRead);
}

void OutputCapture::Pump() {
    struct Stream {
        int from, to;
        const char* name;
        std::string pending;
        bool open = true;
    };
    std::array<Stream, 2> streams{{{m_outRead, m_savedOut, "stdout", {}}, {m_errRead, m_savedErr, "stderr", {}}}};
    while (streams[0].open || streams[1].open) {
        pollfd fds[2] = {{streams[0].open ? streams[0].from : -1, POLLIN, 0}, {streams[1].open ? streams[1].from : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (std::size_t i = 0; i < streams.size(); ++i) {
            Stream& s = streams[i];
            if (!s.open || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(s.from, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                s.open = false;
                if (!s.pending.empty()) m_sink(s.name, s.pending);
                continue;
            }
            WriteAll(s.to, buffer, static_cast<std::size_t>(n));
            s.pending.append(buffer, static_cast<std::size_t>(n));
            TakeLines(s.pending, s.name, m_sink);
        }
    }
}

}  // namespace agent::serve
