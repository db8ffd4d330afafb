#include "app/BaseApp.h"
#include "phonebook/PboItem.h"
#include "conmgr/Transport.h"
#include "link/Exchange.h"
#include "link/Frame.h"
#include "settings/Settings.h"
#include "support/Handset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using testing_support::HandsetFixture;
using testing_support::ReadFile;
using testing_support::ScopedEnv;

namespace {

emulator::Handset WithNote(std::string note) {
    emulator::Handset h = testing_support::SampleHandset(false);
    emulator::Phonebook(h).me.contacts[1].note = std::move(note);
    return h;
}

// Bytes of a reply as they come: after a pause, then all at once.
struct Chunk {
    int afterMs = 0;
    std::string bytes;
};
using Answer = std::vector<Chunk>;

// A handset on a pty that answers "ATE0" and the first "AT" (the start's check) with OK alone,
// and each later "AT" with the next answer it was given (OK alone when none is left).
class PtyPeer {
public:
    explicit PtyPeer(std::vector<Answer> answers) : m_answers(std::move(answers)) {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 || ::ptsname_r(m_master, name, sizeof name) != 0)
            throw std::runtime_error("cannot open a pty");
        m_path = name;
        // Held open, so that the master never reads a hang-up between the link's opens; raw, so
        // that the line echoes nothing back.
        m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_slave < 0) throw std::runtime_error("cannot open " + m_path);
        termios tio{};
        ::tcgetattr(m_slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
        m_thread = std::thread([this] { Loop(); });
    }
    ~PtyPeer() {
        m_stop = true;
        m_thread.join();
        ::close(m_slave);
        ::close(m_master);
    }
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    const std::string& path() const { return m_path; }
    // The "AT"s that came after the start's.
    int LaterAts() const {
        std::lock_guard guard(m_lock);
        return m_ats > 0 ? m_ats - 1 : 0;
    }

private:
    void Loop() {
        std::string line;
        while (!m_stop) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
            char bytes[256];
            const ssize_t n = ::read(m_master, bytes, sizeof bytes);
            for (ssize_t i = 0; i < n; ++i) {
                if (bytes[i] != '\r') {
                    line += bytes[i];
                    continue;
                }
                for (const Chunk& c : AnswerTo(line)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(c.afterMs));
                    (void)!::write(m_master, c.bytes.data(), c.bytes.size());
                }
                line.clear();
            }
        }
    }
    Answer AnswerTo(const std::string& command) {
        const Answer ok{{0, "\r\nOK\r\n"}};
        if (command != "AT") return ok;
        std::lock_guard guard(m_lock);
        const int later = m_ats++;
        return later > 0 && later <= static_cast<int>(m_answers.size()) ? m_answers[later - 1] : ok;
    }

    std::vector<Answer> m_answers;
    int m_master = -1, m_slave = -1;
    std::string m_path;
    mutable std::mutex m_lock;
    int m_ats = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Stops the connection manager a case started, whatever the case did.
struct Stopping {
    Stopping() = default;
    Stopping(const Stopping&) = delete;
    Stopping& operator=(const Stopping&) = delete;
    ~Stopping() {
        try {
            CM_DeInitConMgr();
        } catch (const CConMgrError&) {
        }
    }
};

// A reply a handset still owed an earlier command.
const std::string kLate = "\r\n350000000000001\r\n\r\nOK\r\n";

// The answers to a resynchronisation's "AT"s, and what it must make of them: the line is in
// step only once an "AT" was answered by OK alone with nothing after it, within the quiet.
struct ResyncCase {
    const char* what;
    std::vector<Answer> answers;
    int resynced;  // CM_Resync's result
    int ats;       // the "AT"s it asked
};

const ResyncCase kResyncCases[] = {
    {"OK alone", {{{0, "\r\nOK\r\n"}}}, 1, 1},
    {"a late reply just after the OK", {{{0, "\r\nOK\r\n"}, {30, kLate}}}, 1, 2},
    {"a late reply with the OK", {{{0, "\r\nOK\r\n" + kLate}}}, 1, 2},
    {"a late reply ahead of the OK", {{{0, kLate}, {0, "\r\nOK\r\n"}}}, 1, 2},
    {"a stray line just after the OK", {{{0, "\r\nOK\r\n"}, {30, "\r\n+CREG: 1\r\n"}}}, 1, 2},
    {"more after every OK",
     {{{0, "\r\nOK\r\n"}, {30, kLate}}, {{0, "\r\nOK\r\n"}, {30, kLate}}, {{0, "\r\nOK\r\n"}, {30, kLate}}},
     0,
     3},
};

}  // namespace

// On a pty, the late bytes a pause after the OK: only the quiet after it shows them.
TEST(SerialLink, AResyncIsInStepOnlyWhenNothingFollowsItsOk) {
    ScopedEnv timeout("ZEDUDUZA_TIMEOUT_MS", "1000");
    for (const ResyncCase& c : kResyncCases) {
        SCOPED_TRACE(c.what);
        PtyPeer peer(c.answers);
        ScopedEnv port("ZEDUDUZA_PORT", peer.path());
        ASSERT_EQ(CM_InitConMgr(0, &CBaseApp::EndCheckProc, &CBaseApp::StatusProc, &CBaseApp::ChangeProc, 0), 1);
        const Stopping stop;
        EXPECT_EQ(CM_Resync(-1), c.resynced);
        EXPECT_EQ(peer.LaterAts(), c.ats);
    }
}

// The same answers from a scripted link, every chunk there at once.
TEST(ScriptedLink, AResyncIsInStepOnlyWhenNothingFollowsItsOk) {
    for (const ResyncCase& c : kResyncCases) {
        SCOPED_TRACE(c.what);
        const auto link = std::make_shared<conmgr::ScriptedTransport>();
        link->AnswerPlainAt(false);
        for (const Answer& answer : c.answers) {
            std::vector<std::string> chunks;
            for (const Chunk& chunk : answer) chunks.push_back(chunk.bytes);
            link->QueueReply(chunks);
        }
        for (std::size_t k = c.answers.size(); k < 3; ++k) link->QueueReply("\r\nOK\r\n");
        conmgr::UseTransport(link);
        ASSERT_EQ(CM_InitConMgr(0, &CBaseApp::EndCheckProc, &CBaseApp::StatusProc, &CBaseApp::ChangeProc, 0), 1);
        const Stopping stop;
        EXPECT_EQ(CM_Resync(-1), c.resynced);
        EXPECT_EQ(std::count(link->Commands().begin(), link->Commands().end(), "AT\r"), c.ats);
    }
}

TEST(SerialLink, RepliesSplitAtEveryByteComplete) {
    emulator::Faults f;
    f.chunkBytes = 1;
    HandsetFixture phone(testing_support::SampleHandset(false), f);
    phone.Connect();
    const zdz::Reply reply = zdz::Exchange(L"AT#PBOKR=1\r");
    EXPECT_TRUE(std::wstring(reply.Text()).starts_with(L"\r\n#PBOKR: 1,1,0,0,\"Zoë Adler\""));
    EXPECT_TRUE(std::wstring(reply.Text()).ends_with(L"\r\nOK\r\n"));
    CBaseApp app;
    EXPECT_EQ(app.ModeChange(SYNC_MODE_PC), PHONE_STATUS_OK);
}

TEST(SerialLink, AReplyLongerThanTheBufferIsCutAtIt) {
    HandsetFixture phone(WithNote(std::string(100000, 'n')));
    phone.Connect();
    const zdz::Reply reply = zdz::Exchange(L"AT#PBOKR=1\r");
    const std::wstring text(reply.Text());
    EXPECT_EQ(text.size(), CM_RESPONSE_CHARS - 1);
    // The link is clean for the next command.
    CBaseApp app;
    EXPECT_EQ(app.ModeChange(SYNC_MODE_PC), PHONE_STATUS_OK);
}

TEST(SerialLink, BytesThatAreNotUtf8AreKept) {
    emulator::Faults f;
    f.garbage = std::string("\x01\xFF\xFE", 3);
    f.garbageAt = {"AT#PBOKR=", 1};  // the read's reply only: the opening's check wants a clean "OK"
    HandsetFixture phone(WithNote("caf\xE9"), f);  // a Latin-1 byte in the note
    phone.Connect();
    const zdz::Reply reply = zdz::Exchange(L"AT#PBOKR=1\r");
    const std::wstring text(reply.Text());
    EXPECT_TRUE(text.starts_with(L"\x01\xFF\xFE\r\n#PBOKR:"));
    EXPECT_NE(text.find(L"caf\u00E9"), std::wstring::npos);
    CBaseApp app;
    app.m_eTarget = TARGET_ME;
    CPboItem item;
    item.m_nDialIndex = 1;
    EXPECT_EQ(app.ParsePhonebook(item, reply.Text()), 1);
    EXPECT_EQ(item.m_strName, L"Zoë Adler");
}

TEST(SerialLink, ALateReplyNeverAnswersTheNextCommand) {
    emulator::Faults slow;
    slow.delayMs = 600;
    HandsetFixture phone(testing_support::SampleHandset(false));
    ScopedEnv quick("ZEDUDUZA_TIMEOUT_MS", "200");  // read once, when the link starts
    phone.Connect();
    phone.server().SetFaults(slow);
    try {
        zdz::Exchange(L"AT+CGMM\r");
        FAIL() << "no timeout";
    } catch (const CConMgrError& e) {
        EXPECT_EQ(e.m_dwErrCode, CM_ERR_TIMEOUT);
        EXPECT_NE(std::wstring(e.m_szErrDesc).find(L"200 ms"), std::wstring::npos);
    }
    // The late reply goes out meanwhile; the next exchange must not take it for its own.
    ASSERT_TRUE(phone.server().WaitForReplies(phone.server().CommandCount(), std::chrono::seconds(5)));
    phone.server().SetFaults({});
    const zdz::Reply reply = zdz::Exchange(L"AT+CGSN\r");
    EXPECT_STREQ(reply.Text(), L"\r\n350000000000001\r\n\r\nOK\r\n");
}

TEST(SerialLink, HangUpInTheMiddleOfAReply) {
    emulator::Faults f;
    f.hangUpMidReply = 7;  // echo off and its check, four commands, then this one
    HandsetFixture phone(testing_support::SampleHandset(false), f);
    phone.Connect();  // commands 1 and 2: ATE0, AT
    for (int i = 0; i < 4; ++i) zdz::Exchange(L"AT\r");
    try {
        zdz::Exchange(L"AT#PBOKR=1\r");
        FAIL() << "no error";
    } catch (const CConMgrError& e) {
        EXPECT_EQ(e.m_dwErrCode, CM_ERR_HANGUP);
    }
}

TEST(SerialLink, EchoIsTurnedOffAndTheTraceShowsTheExchange) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    testing_support::TempDir dir;
    ScopedEnv trace("ZEDUDUZA_TRACE", dir.path() + "/trace.txt");
    phone.Connect();
    const zdz::Reply reply = zdz::Exchange(L"AT+CGMI\r");
    EXPECT_STREQ(reply.Text(), L"\r\nTarlo\r\n\r\nOK\r\n");  // no echo of the command
    CM_DeInitConMgr();
    const std::string traced = ReadFile(dir.path() + "/trace.txt");
    EXPECT_NE(traced.find("> AT+CGMI\\r"), std::string::npos);
    EXPECT_NE(traced.find("< \\r\\nTarlo\\r\\n\\r\\nOK\\r\\n"), std::string::npos);
}

TEST(SerialLink, DiagnosticFramesEndToEnd) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    phone.Connect();
    zdz::Exchange(L"AT$QCDMG\r");
    conmgr::SetPhoneMode(1);
    CBaseApp app;
    std::vector<unsigned char> frame{0x4B, 0x7E, 0x7D, 0x01, 0xC3};
    DWORD length = static_cast<DWORD>(frame.size());
    frame.resize(2 * frame.size() + 5);
    app.EncodeCRC(frame.data(), length);
    app.EncodeEndChar(frame.data(), length);
    std::wstring command;
    for (DWORD i = 0; i < length; ++i) command += static_cast<wchar_t>(frame[i]);
    const zdz::Reply reply = zdz::Exchange(command.c_str());
    conmgr::SetPhoneMode(0);
    EXPECT_EQ(std::wstring(reply.Text()), std::wstring(L"\x4B\x7E\x7D\x01\xC3"));
}

TEST(SerialLink, OneProcessAtATimeOnAPort) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    const std::string path = phone.server().SlavePath();
    const std::wstring inUse = FromUtf8(path + " is in use by process " + std::to_string(::getpid()));
    {
        const auto first = conmgr::OpenSerial(path, 115200);
        try {
            conmgr::OpenSerial(path, 115200);
            FAIL() << "a second open of the port";
        } catch (const CConMgrError& e) {
            EXPECT_EQ(e.m_dwErrCode, CM_ERR_NO_DEVICE);
            EXPECT_EQ(std::wstring(e.m_szErrDesc), inUse);
        }
        // The connection manager reports the same, and remembers it for the program.
        EXPECT_THROW(phone.Connect(), CConMgrError);
        EXPECT_EQ(conmgr::LastErrorText(), inUse);
    }
    // Released with the first link: the next one opens and talks.
    phone.Connect();
    EXPECT_STREQ(zdz::Exchange(L"AT+CGMI\r").Text(), L"\r\nTarlo\r\n\r\nOK\r\n");
}

TEST(SerialLink, SettingsItCannotUseAreErrors) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    testing_support::TempDir dir;
    struct Case { const char* name; std::string value; const wchar_t* says; };
    const Case cases[] = {
        {"ZEDUDUZA_TRACE", dir.path() + "/no-such-dir/trace.txt", L"cannot open the trace file"},
        {"ZEDUDUZA_TIMEOUT_MS", "fast", L"ZEDUDUZA_TIMEOUT_MS is \"fast\", not a whole number"},
        {"ZEDUDUZA_START_TIMEOUT_MS", "0", L"must be positive"},
        {"ZEDUDUZA_BAUD", "12345", L"ZEDUDUZA_BAUD 12345 is not a line speed"},
    };
    for (const auto& c : cases) {
        ScopedEnv setting(c.name, c.value);
        try {
            phone.Connect();
            FAIL() << c.name;
        } catch (const CConMgrError& e) {
            EXPECT_EQ(e.m_dwErrCode, CM_ERR_SETTINGS) << c.name;
            EXPECT_NE(std::wstring(e.m_szErrDesc).find(c.says), std::wstring::npos) << c.name;
        }
        EXPECT_EQ(phone.server().CommandCount(), 0) << c.name;
    }
}

// The settings a program gives take the place of the environment's, field by field; a field it
// gives is not read from the environment at all, so a bad variable under it does no harm.
TEST(SerialLink, GivenSettingsTakeThePlaceOfTheEnvironments) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    ScopedEnv port("ZEDUDUZA_PORT", "/dev/no-such-tty"), cap("ZEDUDUZA_TIMEOUT_MS", "fast");
    struct Restore { ~Restore() { settings::UseLink(std::nullopt); } } restore;
    settings::Link given;
    given.port = phone.server().SlavePath();
    given.timeoutMs = 2000;
    settings::UseLink(given);
    phone.Connect();
    EXPECT_STREQ(zdz::Exchange(L"AT+CGMI\r").Text(), L"\r\nTarlo\r\n\r\nOK\r\n");
    CM_DeInitConMgr();

    given.baud = 12345;
    settings::UseLink(given);
    try {
        phone.Connect();
        FAIL() << "a line speed the link does not have";
    } catch (const CConMgrError& e) {
        EXPECT_EQ(e.m_dwErrCode, CM_ERR_SETTINGS);
    }
    // An empty device given: none, whatever the environment names.
    given = {};
    given.port = "";
    settings::UseLink(given);
    ScopedEnv good("ZEDUDUZA_TIMEOUT_MS", "2000"), real("ZEDUDUZA_PORT", phone.server().SlavePath());
    try {
        phone.Connect();
        FAIL() << "no device";
    } catch (const CConMgrError& e) {
        EXPECT_EQ(e.m_dwErrCode, CM_ERR_NO_DEVICE);
    }
}

// The record of a run on the port is there from the open on, and only a close with no reply owed
// removes it: a run that lost a reply (or was killed) leaves it, and the next start waits for the
// line to be quiet with care instead of trusting it.
TEST(SerialLink, OnlyACloseInStepClearsTheRecordOfThePortsUse) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    struct stat st{};
    ASSERT_EQ(::stat(phone.server().SlavePath().c_str(), &st), 0);
    const std::string record = conmgr::UseRecordPath(st.st_rdev);
    const auto there = [&record] { return ::access(record.c_str(), F_OK) == 0; };
    ::unlink(record.c_str());

    phone.Connect();
    EXPECT_TRUE(there()) << "a run is on the port";
    zdz::Exchange(L"AT+CGMI\r");
    CM_DeInitConMgr();
    EXPECT_FALSE(there()) << "closed after its last reply";

    emulator::Faults silent;
    silent.silentPrefix = "AT+CGMM";
    phone.server().SetFaults(silent);
    phone.Connect();
    EXPECT_THROW(CM_Send(L"AT+CGMM\r", nullptr, nullptr, nullptr, -1, 1, 1, 2, 0), CConMgrError);
    CM_DeInitConMgr();
    EXPECT_TRUE(there()) << "closed with a reply owed";

    // Back in step, the next orderly close clears it again.
    phone.server().SetFaults({});
    phone.Connect();
    EXPECT_EQ(CM_Resync(-1), 1);
    CM_DeInitConMgr();
    EXPECT_FALSE(there());
}

// The record's name in /tmp is open to anyone: only the person's own plain file that no one else
// may write is a mark of their last run. Another user's file there says nothing (a stranger
// would make every start the slow, careful one) and is left as it is.
TEST(SerialLink, OnlyThePersonsOwnRecordOfThePortsUseIsTrusted) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    struct stat st{};
    ASSERT_EQ(::stat(phone.server().SlavePath().c_str(), &st), 0);
    const std::string record = conmgr::UseRecordPath(st.st_rdev);
    struct Case { const char* what; mode_t mode; bool link; bool foreign; bool trusted; };
    std::vector<Case> cases = {
        {"the person's own", 0600, false, false, true},
        {"one others may write", 0666, false, false, false},
        {"a link", 0600, true, false, false},
    };
    if (::geteuid() == 0) cases.push_back({"another user's", 0600, false, true, false});
    for (const Case& c : cases) {
        ::unlink(record.c_str());
        if (c.link) {
            ASSERT_EQ(::symlink("/dev/null", record.c_str()), 0);
        } else {
            std::ofstream(record) << "4711\n";
            ASSERT_EQ(::chmod(record.c_str(), c.mode), 0);
            if (c.foreign) {
                ASSERT_EQ(::chown(record.c_str(), 65534, 65534), 0);
            }
        }
        {
            const auto link = conmgr::OpenSerial(phone.server().SlavePath(), 115200);
            EXPECT_EQ(link->MayHoldLateReplies(), c.trusted) << c.what;
        }
        struct stat now{};
        ASSERT_EQ(::lstat(record.c_str(), &now), 0) << c.what;
        if (c.foreign) EXPECT_EQ(now.st_uid, 65534u) << c.what << ": left as it is";
        else EXPECT_TRUE(S_ISREG(now.st_mode) && (now.st_mode & 07777) == 0600) << c.what << ": made afresh, the person's own";
    }
    ::unlink(record.c_str());
}

TEST(LockHolder, FindsTheHolderOfTheDevice) {
    const std::string locks =
        "1: POSIX  ADVISORY  WRITE 812 00:19:1234 0 EOF\n"
        "2: FLOCK  ADVISORY  WRITE 4711 00:19:7 0 EOF\n"
        "2: -> FLOCK  ADVISORY  WRITE 4712 00:1a:9 0 EOF\n"
        "3: OFDLCK ADVISORY  READ  -1 00:05:9 0 EOF\n"
        "4: FLOCK  ADVISORY  WRITE 99 fd:01:131 0 EOF";
    struct Case { unsigned major, minor; unsigned long inode; std::optional<pid_t> pid; };
    const Case cases[] = {
        {0, 0x19, 7, 4711},
        {0, 0x19, 1234, 812},
        {0, 0x19, 123, std::nullopt},  // an inode that only begins like one held
        {0, 0x1a, 9, std::nullopt},    // only waited for
        {0, 5, 9, std::nullopt},       // an open-file lock names no process
        {0xfd, 1, 131, 99},
    };
    for (const auto& c : cases) EXPECT_EQ(conmgr::LockHolder(locks, c.major, c.minor, c.inode), c.pid) << c.inode;
    EXPECT_EQ(conmgr::LockHolder("", 0, 0x19, 7), std::nullopt);
    EXPECT_EQ(conmgr::LockHolder("00:19:7", 0, 0x19, 7), std::nullopt);
    EXPECT_EQ(conmgr::LockHolder(" 00:19:7 ", 0, 0x19, 7), std::nullopt);
}

TEST(DecodeReply, BytesToWideText) {
    struct Case { std::string bytes; bool frame; std::wstring text; };
    const Case cases[] = {
        {"\r\nOK\r\n", false, L"\r\nOK\r\n"},
        {"Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80", false, L"Zo\u00EB \u20AC \U0001F600"},
        {"caf\xE9", false, L"caf\u00E9"},                     // not UTF-8: the byte as Latin-1
        {"\xC3", false, L"\u00C3"},                           // a sequence cut at the end
        {"\xC0\xAF", false, L"\u00C0\u00AF"},                // overlong
        {"\xED\xA0\x80", false, L"\u00ED\u00A0\u0080"},      // a surrogate
        {"\xF4\x90\x80\x80", false, L"\u00F4\u0090\u0080\u0080"},  // past Unicode
        {std::string("a\0b", 3), false, std::wstring(L"a\0b", 3)},
        {"\xC3\xAB\x7E", true, L"\u00C3\u00AB\u007E"},        // a frame: one character per byte
    };
    for (const auto& c : cases) {
        wchar_t out[32];
        const std::size_t n = conmgr::DecodeReply(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(),
                                                  c.frame, out, std::size(out));
        EXPECT_EQ(std::wstring(out, n), c.text) << testing::PrintToString(c.bytes);
        EXPECT_EQ(out[n], L'\0');
        if (!c.frame) {
            EXPECT_EQ(std::wstring(out, n), FromUtf8(c.bytes));  // the same text as everywhere else
        }
    }
    // Cut at the buffer, the terminator always inside it.
    wchar_t small[4] = {L'x', L'x', L'x', L'x'};
    const std::string long_ = "\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB";
    EXPECT_EQ(conmgr::DecodeReply(reinterpret_cast<const unsigned char*>(long_.data()), long_.size(), false, small, 4), 3u);
    EXPECT_EQ(std::wstring(small), L"\u00EB\u00EB\u00EB");
    wchar_t one[1] = {L'x'};
    EXPECT_EQ(conmgr::DecodeReply(reinterpret_cast<const unsigned char*>("ab"), 2, false, one, 1), 0u);
    EXPECT_EQ(one[0], L'\0');
}

TEST(SerialLink, AStartOnAPortInUseStopsBeforeAnyTable) {
    HandsetFixture phone(testing_support::SampleHandset(false));
    const auto other = conmgr::OpenSerial(phone.server().SlavePath(), 115200);  // another agent's
    CBaseApp app;
    app.m_eEditorType = EDITOR_PHONEBOOK;
    app.m_strCmdLine = L"/OP:LOAD /MEM:ME";
    EXPECT_EQ(app.InitInstance(), 0);
    app.ExitInstance();
    EXPECT_EQ(conmgr::LastErrorText(),
              FromUtf8(phone.server().SlavePath() + " is in use by process " + std::to_string(::getpid())));
    EXPECT_EQ(phone.server().CommandCount(), 0);  // not a byte to the other agent's handset
    EXPECT_FALSE(app.m_PhonePbo.GetRowset().IsOpen());
}
