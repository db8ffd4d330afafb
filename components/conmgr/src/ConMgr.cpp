// The connection manager: one link, one exchange at a time.

#include "conmgr/Transport.h"

#include "framework/CString.h"
#include "platform/NClientDll.h"
#include "settings/Settings.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <atomic>
#include <mutex>

CConMgrError::CConMgrError(DWORD code, const wchar_t* description) : m_dwErrCode(code) {
    std::wcsncpy(m_szErrDesc, description ? description : L"", 2047);
    m_szErrDesc[2047] = L'\0';
}

namespace conmgr {

namespace {

// A reply that has not completed within this many bytes never will.
constexpr std::size_t kMaxReplyBytes = 4u << 20;

class Trace {
public:
    void Open() {
        Close();
        const auto path = settings::Get("ZEDUDUZA_TRACE");
        if (!path) return;
        m_file = *path == "-" ? stderr : std::fopen(path->c_str(), "a");
    }
    void Close() {
        if (m_file && m_file != stderr) std::fclose(m_file);
        m_file = nullptr;
    }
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
    ~Trace() { Close(); }

private:
    std::FILE* m_file = nullptr;
};

struct Manager {
    std::mutex lock;
    std::shared_ptr<Transport> pending;  // given by UseTransport for the next start
    std::shared_ptr<Transport> link;
    CM_EndCheckProc endCheck = nullptr;
    std::atomic<unsigned short> mode{0};
    Trace trace;
    std::wstring lastError;
};

Manager& TheManager() {
    static Manager manager;
    return manager;
}

std::chrono::milliseconds ReplyTimeout(int seconds) {
    long ms = seconds > 0 ? seconds * 1000L : 10000L;
    const long cap = settings::GetNumber("ZEDUDUZA_TIMEOUT_MS", 0);
    if (cap > 0) ms = std::min(ms, cap);
    return std::chrono::milliseconds(ms);
}

// The response as wide text, cut to the caller's buffer. Diagnostic frames carry bytes, not text.
void StoreResponse(const std::vector<unsigned char>& bytes, std::size_t count, bool frame, wchar_t* response) {
    std::wstring text;
    if (frame) {
        const std::size_t payload = count >= 3 ? count - 3 : 0;
        text.assign(bytes.begin(), bytes.begin() + static_cast<long>(payload));
    } else {
        text = FromUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), count));
    }
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(CM_RESPONSE_CHARS - 1));
    std::wmemcpy(response, text.data(), n);
    response[n] = L'\0';
}

// One exchange on the link: the command out, chunks in until the completion test says done.
std::size_t Exchange(Manager& m, std::string_view command, std::vector<unsigned char>& received,
                     std::chrono::milliseconds timeout) {
    m.link->Discard();
    m.trace.Line('>', reinterpret_cast<const unsigned char*>(command.data()), command.size());
    m.link->Write(command);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t count = 0;
    received.assign(4096 + 1, 0);
    int flag1 = 0, flag2 = 0;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            m.trace.Line('<', received.data(), count);
            const std::string text = "no complete reply from " + m.link->Name() + " within " +
                                     std::to_string(timeout.count()) + " ms";
            throw CConMgrError(CM_ERR_TIMEOUT, FromUtf8(text).c_str());
        }
        if (received.size() < count + 4096 + 1) received.resize(std::max(received.size() * 2, count + 4096 + 1));
        const std::size_t n = m.link->Read(received.data() + count, received.size() - count - 1, left);
        if (n == 0) continue;
        count += n;
        received[count] = 0;
        if (!m.endCheck || m.endCheck(received.data(), count, flag1, flag2) == 0) break;
        if (count > kMaxReplyBytes)
            throw CConMgrError(CM_ERR_TOO_LONG, FromUtf8("the reply from " + m.link->Name() + " does not end").c_str());
    }
    m.trace.Line('<', received.data(), count);
    return count;
}

// AT commands go out as UTF-8; a diagnostic frame is bytes, one per character.
std::string CommandBytes(const wchar_t* command, bool frame) {
    if (!frame) return ToUtf8(command);
    std::string bytes;
    for (const wchar_t* p = command; *p; ++p) bytes += static_cast<char>(*p & 0xFF);
    return bytes;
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

}  // namespace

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

}  // namespace conmgr

using namespace conmgr;

int CM_InitConMgr(int, CM_EndCheckProc endCheck, CM_StatusProc, CM_ChangeProc, int) {
    auto& m = TheManager();
    std::lock_guard guard(m.lock);
    m.endCheck = endCheck;
    m.trace.Open();
    m.lastError.clear();
    if (m.pending) {
        m.link = std::move(m.pending);
        return 1;
    }
    return Remembering(m, [&m] {
        const auto device = settings::Get("ZEDUDUZA_PORT");
        if (!device) throw CConMgrError(CM_ERR_NO_DEVICE, L"no handset device is set (ZEDUDUZA_PORT or --port)");
        m.link = OpenSerial(*device, settings::GetNumber("ZEDUDUZA_BAUD", 115200));
        // Echo off, so that a command's own text never reaches the completion test or the parsers.
        std::vector<unsigned char> received;
        try {
            Exchange(m, "ATE0\r", received, ReplyTimeout(10));
        } catch (...) {
            m.link.reset();
            throw;
        }
        return 1;
    });
}

int CM_Send(const wchar_t* command, wchar_t* response, unsigned long* receivedCount, int* status, int, int,
            int timeoutSeconds, int, int) {
    auto& m = TheManager();
    std::lock_guard guard(m.lock);
    if (response) response[0] = L'\0';
    std::vector<unsigned char> received;
    const std::size_t count = Remembering(m, [&] {
        if (!m.link) throw CConMgrError(CM_ERR_NOT_STARTED, L"the connection manager is not started");
        return Exchange(m, CommandBytes(command ? command : L"", m.mode == 1), received, ReplyTimeout(timeoutSeconds));
    });
    if (response) StoreResponse(received, count, m.mode == 1, response);
    if (receivedCount) *receivedCount = static_cast<unsigned long>(count);
    if (status) *status = 0;
    return 1;
}

int CM_GetPhoneMode(int, unsigned short* mode) {
    // Called from the completion test while CM_Send holds the lock: the mode is atomic, no lock here.
    if (mode) *mode = TheManager().mode;
    return 1;
}

int CM_DeInitConMgr() {
    auto& m = TheManager();
    std::lock_guard guard(m.lock);
    if (!m.link) throw CConMgrError(CM_ERR_NOT_STARTED, L"the connection manager is not started");
    m.link.reset();
    m.endCheck = nullptr;
    m.trace.Close();
    return 1;
}
