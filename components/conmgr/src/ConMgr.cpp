// The connection manager: one link, one exchange at a time.

#include "conmgr/Transport.h"

#include "framework/CString.h"
#include "platform/NClientDll.h"
#include "settings/Settings.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

CConMgrError::CConMgrError(DWORD code, const wchar_t* description) : m_dwErrCode(code) {
    std::wcsncpy(m_szErrDesc, description ? description : L"", 2047);
    m_szErrDesc[2047] = L'\0';
}

namespace conmgr {

namespace {

// Set from a signal handler, so outside the manager and its lock, and lock-free.
constinit std::atomic<bool> g_stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
// Only the agent's thread takes and releases holds; atomic for the reads CM_Send makes.
constinit std::atomic<int> g_stopHolds{0};

// A reply that has not completed within this many bytes never will.
constexpr std::size_t kMaxReplyBytes = 4u << 20;
// Room read at once; the buffer grows past it only for long replies.
constexpr std::size_t kReadChunk = 4096;
// The quiet that ends a drain: at least this, at most that, whatever the handset's pace. The
// pace measured (QuietWindow) covers a slow handset or adapter; the floor only a fast link's
// scheduling jitter.
constexpr long long kQuietFloorUs = 400;
constexpr long long kQuietCapMs = 1000;
// The least quiet after a reply that may be a stray line ahead of the real one (TailQuiet).
// Every read answered "OK" alone waits it (each empty location of a sparse phonebook), so it
// is kept small: bytes written together reach the reader together.
constexpr long long kTailFloorUs = 100;
// Tries of a resynchronisation before the line is given up as out of step.
constexpr int kResyncTries = 3;
// The least quiet that a resynchronisation after trouble waits for.
constexpr long long kCarefulQuietMs = 250;

CConMgrError ErrorOf(DWORD code, const std::string& text) { return CConMgrError(code, FromUtf8(text).c_str()); }

// What the connection manager takes from the link's settings, once when it starts.
struct LinkSettings {
    std::optional<std::string> port;
    long baud = settings::Link::kDefaultBaud;
    long capMs = 0;  // the most one reply may take; 0: no bound beyond each exchange's own
    long startMs = settings::Link::kDefaultStartTimeoutMs;  // the first exchanges of a start
    std::optional<std::string> trace;

    static LinkSettings Read() {
        settings::Link link;
        try {
            link = settings::CurrentLink();
        } catch (const std::invalid_argument& e) {
            throw ErrorOf(CM_ERR_SETTINGS, e.what());
        }
        LinkSettings s;
        s.port = link.Device();
        s.baud = link.Baud();
        s.capMs = link.timeoutMs.value_or(0);
        s.startMs = link.StartTimeoutMs();
        s.trace = link.trace;
        return s;
    }

    std::chrono::milliseconds Bound(long ms) const {
        return std::chrono::milliseconds(capMs > 0 ? std::min(ms, capMs) : ms);
    }
    std::chrono::milliseconds ReplyTimeout(int seconds) const { return Bound(seconds > 0 ? seconds * 1000L : 10000L); }
    std::chrono::milliseconds StartTimeout() const { return Bound(startMs); }
};

class Trace {
public:
    Trace() = default;
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
    ~Trace() { Close(); }

    // Throws CConMgrError when the file the setting names cannot be opened: asking for a
    // trace and getting none would hide what the person asked to see.
    void Open(const std::optional<std::string>& path) {
        Close();
        if (!path) return;
        if (*path == "-") {
            m_file = stderr;
            return;
        }
        // The trace holds every contact and message that goes by: the person's alone.
        const int fd = ::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        m_file = fd < 0 ? nullptr : ::fdopen(fd, "a");
        if (fd >= 0 && !m_file) ::close(fd);
        if (!m_file) throw ErrorOf(CM_ERR_SETTINGS, "cannot open the trace file " + *path + " (ZEDUDUZA_TRACE): " + std::strerror(errno));
    }
    void Close() {
        if (m_file && m_file != stderr) std::fclose(m_file);
        m_file = nullptr;
    }
    bool IsOn() const { return m_file != nullptr; }
    void Line(char direction, const unsigned char* bytes, std::size_t count) {
        if (!m_file) return;
        std::fputc(direction, m_file);
        std::fputc(' ', m_file);
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char c = bytes[i];
            if (c == '\r') std::fputs("\\r", m_file);
            else if (c == '\n') std::fputs("\\n", m_file);
            else if (c < 0x20 || c == 0x7F) std::fprintf(m_file, "\\x%02X", c);
            else std::fputc(c, m_file);
        }
        std::fputc('\n', m_file);
        std::fflush(m_file);
    }

private:
    std::FILE* m_file = nullptr;
};

struct Manager {
    std::mutex lock;
    std::shared_ptr<Transport> pending;  // given by UseTransport for the next start
    std::shared_ptr<Transport> link;
    CM_EndCheckProc endCheck = nullptr;
    std::atomic<unsigned short> mode{0};
    LinkSettings settings;
    Trace trace;
    std::wstring lastError;
    // Kept from one exchange to the next, so that an exchange allocates nothing.
    std::vector<unsigned char> received = std::vector<unsigned char>(kReadChunk + 1);
    std::string command;
    // How the handset answers in this run: the longest wait for a reply's first byte and the
    // longest pause inside a reply. A line is quiet once it has said nothing for longer.
    std::chrono::microseconds latency{0};
    std::chrono::microseconds gap{0};
    // The link the identification opened, for the start-up's CM_InitConMgr to take over.
    bool adoptable = false;
    // No reply is owed: the line came into step and no exchange failed since. Only a link
    // closed so lets the next run skip the careful quiet.
    bool inStep = false;

    std::chrono::microseconds QuietWindow() const {
        const auto longest = std::max(2 * latency, 4 * gap) + std::chrono::microseconds(kQuietFloorUs) / 2;
        return std::clamp<std::chrono::microseconds>(longest, std::chrono::microseconds(kQuietFloorUs),
                                                     std::chrono::milliseconds(kQuietCapMs));
    }
    // The quiet after a reply that may be a stray line sent ahead of the real one. Such a line
    // comes at once with the reply it heads, so the rest follows at the pace of a reply's own
    // bytes: a few of the longest pauses seen inside a reply, from its last byte. Not the wait
    // for an answer's first byte (QuietWindow), which on a slow handset would triple the time
    // of every read answered "OK" alone.
    std::chrono::microseconds TailQuiet() const {
        return std::clamp<std::chrono::microseconds>(4 * gap + std::chrono::microseconds(kTailFloorUs),
                                                     std::chrono::microseconds(kTailFloorUs),
                                                     std::chrono::milliseconds(kQuietCapMs));
    }
    // The quiet to wait for when every reply seen may have been an earlier one, so that the
    // pace measured from them is too quick: fixed, and longer.
    std::chrono::microseconds CarefulQuiet(std::chrono::milliseconds timeout) const {
        const auto slow = std::clamp(timeout / 4, std::chrono::milliseconds(kCarefulQuietMs), std::chrono::milliseconds(kQuietCapMs));
        return std::max<std::chrono::microseconds>(QuietWindow(), slow);
    }
};

Manager& TheManager() {
    static Manager manager;
    return manager;
}

// Drops what the line says until it is quiet; the dropped bytes go to the trace.
std::size_t Settle(Manager& m, std::chrono::microseconds quiet) {
    const std::size_t dropped = m.link->Drain(quiet, std::chrono::milliseconds(kQuietCapMs) * 4);
    if (dropped) {
        const std::string note = "(" + std::to_string(dropped) + " stray bytes dropped)";
        m.trace.Line('~', reinterpret_cast<const unsigned char*>(note.data()), note.size());
    }
    return dropped;
}

// One exchange on the link: the command out, chunks in until the completion test says done.
// Returns the number of bytes in m.received.
std::size_t Exchange(Manager& m, std::string_view command, std::chrono::milliseconds timeout) {
    // Bytes waiting before a command are the tail of an earlier reply or a stray line: the
    // rest of them is dropped too, or it would be taken for this command's reply.
    if (m.link->Drain(std::chrono::milliseconds(0), std::chrono::milliseconds(0)) > 0) Settle(m, m.QuietWindow());
    m.trace.Line('>', reinterpret_cast<const unsigned char*>(command.data()), command.size());
    m.link->Write(command);
    const auto sent = std::chrono::steady_clock::now();
    const auto deadline = sent + timeout;
    auto last = sent;
    std::vector<unsigned char>& received = m.received;
    std::size_t count = 0;
    int flag1 = 0, flag2 = 0;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            m.trace.Line('<', received.data(), count);
            const std::string what = count == 0 ? "no answer from " : "no complete reply from ";
            throw ErrorOf(CM_ERR_TIMEOUT, what + m.link->Name() + " within " + std::to_string(timeout.count()) + " ms");
        }
        if (received.size() < count + kReadChunk + 1) received.resize(std::max(received.size() * 2, count + kReadChunk + 1));
        const std::size_t n = m.link->Read(received.data() + count, received.size() - count - 1, left);
        if (n == 0) continue;
        const auto now = std::chrono::steady_clock::now();
        auto& pace = count == 0 ? m.latency : m.gap;
        pace = std::max(pace, std::chrono::duration_cast<std::chrono::microseconds>(now - last));
        last = now;
        count += n;
        received[count] = 0;
        if (!m.endCheck || m.endCheck(received.data(), count, flag1, flag2) == 0) break;
        if (count > kMaxReplyBytes) throw ErrorOf(CM_ERR_TOO_LONG, "the reply from " + m.link->Name() + " does not end");
    }
    m.trace.Line('<', received.data(), count);
    return count;
}

// "OK" alone: every line of the reply is empty but one, which is "OK".
bool IsOkAlone(const unsigned char* bytes, std::size_t count) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), count);
    bool ok = false;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        if (line == "OK" && !ok) ok = true;
        else if (!line.empty()) return false;
        at = end + 1;
    }
    return ok;
}

// Brings the line in step: "AT" must come back as OK alone and nothing may follow it. A reply
// still on its way from before would come first, or after the OK: then the line is settled
// once more and asked again. careful: something already went out of step, so every reply
// seen may have been an earlier one and the pace measured from them is too quick; the line
// must then stay quiet for a fixed, longer while (timeout: the reply timeout).
bool Resync(Manager& m, std::chrono::milliseconds timeout, bool careful) {
    m.inStep = false;
    const auto window = [&m, &timeout, &careful] { return careful ? m.CarefulQuiet(timeout) : m.QuietWindow(); };
    for (int attempt = 0; attempt < kResyncTries; ++attempt, careful = true) {
        // Unless something went out of step, no quiet is waited for ahead of the "AT": bytes
        // already waiting are dropped before it goes out (Exchange), and a reply still on its
        // way comes as its answer or right after its OK, which the quiet after it catches.
        if (careful) Settle(m, window());
        std::size_t count = 0;
        try {
            count = Exchange(m, "AT\r", timeout);
        } catch (const CConMgrError& e) {
            if (e.m_dwErrCode != CM_ERR_TIMEOUT) throw;
            continue;
        }
        if (IsOkAlone(m.received.data(), count) && Settle(m, window()) == 0) return m.inStep = true;
    }
    return false;
}

// AT commands go out as UTF-8; a diagnostic frame is bytes, one per character.
std::string_view CommandBytes(Manager& m, const wchar_t* command, bool frame) {
    std::string& out = m.command;
    out.clear();
    for (const wchar_t* p = command; *p; ++p) {
        const auto c = static_cast<char32_t>(*p);
        if (frame || c < 0x80) {
            out += static_cast<char>(c & 0xFF);
            continue;
        }
        out += ToUtf8(std::wstring_view(p, 1));
    }
    return out;
}

// Runs a step of the connection manager, remembering what it throws.
template <class Step>
auto Remembering(Manager& m, Step step) {
    try {
        return step();
    } catch (const CConMgrError& e) {
        m.lastError = e.m_szErrDesc;
        throw;
    }
}

// The exchange behind CM_Send and SendAtStart; the lock is held by the caller.
void Send(Manager& m, const wchar_t* command, wchar_t* response, DWORD* receivedCount,
          std::chrono::milliseconds timeout) {
    if (response) response[0] = L'\0';
    const bool frame = m.mode == 1;
    const std::size_t count = Remembering(m, [&] {
        if (!m.link) throw CConMgrError(CM_ERR_NOT_STARTED, L"the connection manager is not started");
        try {
            return Exchange(m, CommandBytes(m, command ? command : L"", frame), timeout);
        } catch (const CConMgrError&) {
            m.inStep = false;  // the reply may still come, after the link is closed
            throw;
        }
    });
    if (response) {
        // A frame's payload ends 3 bytes before its wire end (the FCS and the closing flag).
        const std::size_t bytes = frame ? (count >= 3 ? count - 3 : 0) : count;
        DecodeReply(m.received.data(), bytes, frame, response, CM_RESPONSE_CHARS);
    }
    if (receivedCount) *receivedCount = static_cast<DWORD>(count);
}

}  // namespace

std::size_t DecodeReply(const unsigned char* p, std::size_t n, bool frame, wchar_t* out, std::size_t capacity) {
    const std::size_t room = capacity - 1;
    std::size_t w = 0;
    for (std::size_t i = 0; i < n && w < room;) {
        // Frames are bytes; text is UTF-8, with undecodable bytes kept as Latin-1. ASCII, most
        // of any reply, stands for itself either way.
        if (p[i] < 0x80 || frame) {
            out[w++] = static_cast<wchar_t>(p[i++]);
            continue;
        }
        const Utf8Char c = DecodeUtf8Char(p + i, n - i);
        out[w++] = static_cast<wchar_t>(c.value);
        i += c.length;
    }
    out[w] = L'\0';
    return w;
}

void UseTransport(std::shared_ptr<Transport> transport) {
    auto& m = TheManager();
    std::lock_guard guard(m.lock);
    m.pending = std::move(transport);
}

void SetPhoneMode(unsigned short mode) { TheManager().mode = mode; }

std::wstring LastErrorText() {
    auto& m = TheManager();
    std::lock_guard guard(m.lock);
    return m.lastError;
}

void RememberError(const CConMgrError& error) {
    auto& m = TheManager();
    std::lock_guard guard(m.lock);
    m.lastError = error.m_szErrDesc;
}

void SendAtStart(const wchar_t* command, wchar_t* response) {
    auto& m = TheManager();
    std::lock_guard guard(m.lock);
    Send(m, command, response, nullptr, m.settings.StartTimeout());
}

}  // namespace conmgr

using namespace conmgr;

namespace {

// Opens the device the settings name and brings the line in step with echo off. A start that
// fails leaves nothing open, the port least of all.
void OpenLink(Manager& m) {
    m.link.reset();
    m.adoptable = false;
    m.inStep = false;
    try {
        m.settings = LinkSettings::Read();
        m.trace.Open(m.settings.trace);
        if (m.pending) {
            m.link = std::move(m.pending);
            m.inStep = true;
            return;
        }
        if (!m.settings.port) throw CConMgrError(CM_ERR_NO_DEVICE, L"no handset device is set (ZEDUDUZA_PORT or --port)");
        m.link = OpenSerial(*m.settings.port, m.settings.baud);
        // A reply the handset still owed the last program on the line may arrive now. After a
        // run that closed the line in step none is owed: what already waits is dropped, no more.
        const bool owed = m.link->MayHoldLateReplies();
        Settle(m, owed ? m.CarefulQuiet(m.settings.StartTimeout()) : std::chrono::microseconds(0));
        // Echo off, so that a command's own text never reaches the completion test or the parsers.
        // Its answer is OK, after the echo while echo is still on; anything else is a reply
        // another program was owed, and the line is brought back in step with care.
        const std::size_t count = Exchange(m, "ATE0\r", m.settings.StartTimeout());
        const std::string_view answer(reinterpret_cast<const char*>(m.received.data()), count);
        const bool plain = IsOkAlone(m.received.data(), count) || answer == "ATE0\r\r\nOK\r\n";
        if (!Resync(m, m.settings.StartTimeout(), !plain))
            throw ErrorOf(CM_ERR_OUT_OF_STEP, "the replies of " + m.link->Name() + " do not keep step with the commands");
    } catch (...) {
        m.link.reset();
        m.trace.Close();
        throw;
    }
}

}  // namespace

void conmgr::OpenForStart(CM_EndCheckProc endCheck) {
    auto& m = TheManager();
    std::lock_guard guard(m.lock);
    m.endCheck = endCheck;
    Remembering(m, [&m] {
        OpenLink(m);
        m.adoptable = true;
    });
}

int CM_InitConMgr(int, CM_EndCheckProc endCheck, CM_StatusProc, CM_ChangeProc, int) {
    auto& m = TheManager();
    std::lock_guard guard(m.lock);
    m.endCheck = endCheck;
    m.lastError.clear();
    return Remembering(m, [&m] {
        // The identification's link is taken over as it is: opened, locked, echo off and in step.
        if (m.adoptable && m.link && !m.pending) {
            m.adoptable = false;
            return 1;
        }
        OpenLink(m);
        return 1;
    });
}

int CM_Send(const wchar_t* command, wchar_t* response, DWORD* receivedCount, int* status, int, int,
            int timeoutSeconds, int, int) {
    auto& m = TheManager();
    std::lock_guard guard(m.lock);
    if (g_stopRequested.load() && g_stopHolds.load() == 0) {
        if (response) response[0] = L'\0';
        const CConMgrError stopped(CM_ERR_STOPPED, L"stopped at the person's request");
        m.lastError = stopped.m_szErrDesc;
        throw stopped;
    }
    Send(m, command, response, receivedCount, m.settings.ReplyTimeout(timeoutSeconds));
    if (status) *status = 0;
    return 1;
}

void CM_RequestStop() { g_stopRequested.store(true); }

bool CM_StopRequested() { return g_stopRequested.load(); }

void CM_CancelStop() { g_stopRequested.store(false); }

void CM_HoldStop() { g_stopHolds.fetch_add(1); }

void CM_ReleaseStop() {
    if (g_stopHolds.load() > 0) g_stopHolds.fetch_sub(1);
}

int CM_GetPhoneMode(int, unsigned short* mode) {
    // Called from the completion test while CM_Send holds the lock: the mode is atomic, no lock here.
    if (mode) *mode = TheManager().mode;
    return 1;
}

int CM_Settle(int) {
    auto& m = TheManager();
    std::lock_guard guard(m.lock);
    return Remembering(m, [&m] {
        if (!m.link) throw CConMgrError(CM_ERR_NOT_STARTED, L"the connection manager is not started");
        return static_cast<int>(std::min<std::size_t>(Settle(m, m.TailQuiet()), 0x7FFFFFFF));
    });
}

int CM_Resync(int) {
    auto& m = TheManager();
    std::lock_guard guard(m.lock);
    return Remembering(m, [&m] {
        if (!m.link) throw CConMgrError(CM_ERR_NOT_STARTED, L"the connection manager is not started");
        return Resync(m, m.settings.ReplyTimeout(10), true) ? 1 : 0;
    });
}

int CM_DeInitConMgr() {
    auto& m = TheManager();
    std::lock_guard guard(m.lock);
    m.trace.Close();
    m.adoptable = false;
    if (!m.link) throw CConMgrError(CM_ERR_NOT_STARTED, L"the connection manager is not started");
    if (m.inStep) m.link->ClosingInStep();
    m.inStep = false;
    m.link.reset();
    m.endCheck = nullptr;
    m.latency = m.gap = {};
    return 1;
}
