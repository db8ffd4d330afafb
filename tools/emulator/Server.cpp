/*
 * Plays a modem on the master side of a pty: one thread reads bytes, cuts them into commands or,
 * in diagnostic mode, frames, and writes the replies, altered by whatever faults are set. Start
 * opens the pty, the wake pipe and the optional link before that thread begins; Stop ends the
 * thread before closing them. m_lock guards the handset, the faults, the log and the reply count
 * shared with callers on other threads. It is not recursive, and it is released before a reply is
 * written, so a slow line does not hold those callers up.
 */
#include "Server.h"

#include "Fields.h"
#include "Registry.h"
#include "link/Frame.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace emulator {

namespace {

// Reads errno, so it has to come straight after the call that failed.
std::runtime_error SystemError(const std::string& action) {
    return std::runtime_error(action + ": " + std::strerror(errno));
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);  // never retried: the descriptor is gone even when close fails
    fd = -1;
}

// A cme of -1 means the plain "ERROR"; 0 is already a code and gives "+CME ERROR: 0".
std::string FinalLine(const Response& r) {
    switch (r.final) {
    case Response::Final::Ok: return "\r\nOK\r\n";
    case Response::Final::Error: return r.cme >= 0 ? "\r\n+CME ERROR: " + std::to_string(r.cme) + "\r\n" : "\r\nERROR\r\n";
    case Response::Final::None: return "";
    }
    return "";
}

// Indexes into m_seen, whose size has to match the number of slots here.
enum NthSlot { kHangUpAt, kFailAt, kSilentAt, kGarbageAt };

constexpr std::size_t kMaxPending = 1 << 20;  // far beyond the longest write command

}  // namespace

// Splits at the last colon, so a prefix may hold colons itself: "AT:X:2" gives the prefix "AT:X"
// and n = 2. On failure out is left untouched.
bool Nth::Parse(const std::string& text, Nth& out) {
    const auto colon = text.rfind(':');
    const std::string count = colon == std::string::npos ? text : text.substr(colon + 1);
    int n = 0;
    if (!ToInt(count, n) || n < 1) return false;
    out.prefix = colon == std::string::npos ? "" : text.substr(0, colon);
    out.n = n;
    return true;
}

namespace {

// The process serving pty /dev/pts/N: the one holding its master side, told by the index its
// open master names in /proc ("tty-index:"); 0 when none does.
pid_t MasterHolder(int index, std::string& name) {
    std::error_code ec;
    for (const auto& proc : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = proc.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process whose fd directory cannot be opened gives an empty range here and is passed
        // over.
        std::error_code fdError;
        for (const auto& fd : std::filesystem::directory_iterator(proc.path() / "fd", fdError)) {
            std::error_code linkError;
            const auto target = std::filesystem::read_symlink(fd.path(), linkError).string();
            if (linkError || (target != "/dev/ptmx" && target != "/dev/pts/ptmx")) continue;
            std::ifstream info(proc.path() / "fdinfo" / fd.path().filename());
            for (std::string line; std::getline(info, line);) {
                // "tty-index:" is 10 characters long; atoi skips the blanks between it and the
                // number.
                if (!line.starts_with("tty-index:") || std::atoi(line.c_str() + 10) != index) continue;
                std::ifstream comm(proc.path() / "comm");
                std::getline(comm, name);
                return static_cast<pid_t>(std::stol(pid));
            }
        }
    }
    return 0;
}

// A link may take PATH's place only where nothing stands or a link to a pty no process serves
// any more (a stopped emulator's): a link in use is another emulator's, and anything else the
// person's own.
void ClaimLink(const std::string& path) {
    // lstat looks at the link itself, so a link whose pty is gone is still seen. When it fails,
    // the symlink call in Start reports whatever is wrong with the path.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (!S_ISLNK(st.st_mode)) throw std::runtime_error("cannot link " + path + ": it exists and is no link; it is left as it is");
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(path, ec).string();
    int index = -1;
    // "/dev/pts/" is 9 characters: "/dev/pts/7" gives 7, while the bare directory and
    // "/dev/pts/ptmx" leave index at -1 and are refused below.
    if (target.starts_with("/dev/pts/") && target.size() > 9 && target.find_first_not_of("0123456789", 9) == std::string::npos)
        index = std::atoi(target.c_str() + 9);
    if (index < 0) throw std::runtime_error("cannot link " + path + ": it links to " + target + ", no pty; it is left as it is");
    std::string name;
    if (const pid_t holder = MasterHolder(index, name))
        throw std::runtime_error("cannot link " + path + ": it is in use, " + target + " served by process " + std::to_string(holder) +
                                 (name.empty() ? "" : " (" + name + ")"));
    ::unlink(path.c_str());  // a stopped emulator's
}

}  // namespace

Server::Server(Handset handset, Faults faults)
    : m_handset(std::move(handset)), m_faults(std::move(faults)), m_families(MakeFamilies()) {}

// Also cleans up after a Start that threw halfway: Stop closes whatever had been opened by then.
Server::~Server() { Stop(); }

void Server::Start(const std::string& linkPath) {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) throw SystemError("cannot open a pty");
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) throw SystemError("cannot unlock the pty");
    char name[128];
    if (::ptsname_r(m_master, name, sizeof name) != 0) throw SystemError("cannot name the pty");
    m_slavePath = name;
    // While this end is open the master reports no hang-up when an agent closes the line.
    m_slaveKeep = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slaveKeep < 0) throw SystemError("cannot open " + m_slavePath);
    // Raw mode, or the line discipline would echo replies back to the master as if they were
    // commands, and translate CR and NL.
    termios tio{};
    ::tcgetattr(m_slaveKeep, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(m_slaveKeep, TCSANOW, &tio);
    // The settings stay with the line while the master is open. Held, the line would never show
    // that the agent has closed it, which late replies wait for.
    if (m_faults.lateReplies) CloseFd(m_slaveKeep);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Needed before the thread starts, since Loop and Pause poll it to notice Stop.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) throw SystemError("cannot make a pipe");
    if (!linkPath.empty()) {
        ClaimLink(linkPath);
        if (::symlink(m_slavePath.c_str(), linkPath.c_str()) != 0) throw SystemError("cannot link " + linkPath);
        // Set only once the link is made, so that Stop never considers a link ClaimLink refused to
        // replace.
        m_linkPath = linkPath;
    }
    m_thread = std::thread([this] { Loop(); });
}

// May be called twice, as main and then the destructor do: the second time the descriptors are -1,
// the thread is not joinable and the link path is empty. The flag goes up before the wake byte, so
// the thread finds it set when it wakes.
void Server::Stop() {
    m_stop = true;
    if (m_wake[1] >= 0) (void)!::write(m_wake[1], "x", 1);  // never read: every later poll wakes at once
    if (m_thread.joinable()) m_thread.join();
    CloseFd(m_master);
    CloseFd(m_slaveKeep);
    CloseFd(m_wake[0]);
    CloseFd(m_wake[1]);
    // Only a link that is still this emulator's goes.
    std::error_code ec;
    if (!m_linkPath.empty() && std::filesystem::read_symlink(m_linkPath, ec).string() == m_slavePath) ::unlink(m_linkPath.c_str());
    m_linkPath.clear();
}

// Takes m_lock, so it must not be called with the lock held. The master at -1 then sends Loop into
// its idle branch until Stop.
void Server::HangUp() {
    std::lock_guard guard(m_lock);
    CloseFd(m_master);
    CloseFd(m_slaveKeep);
}

std::vector<std::string> Server::Commands() const {
    std::lock_guard guard(m_lock);
    return m_log;
}

// n counts from the server's creation, not from this call: if that many have already come in, it
// returns true at once.
bool Server::WaitForCommands(int n, std::chrono::milliseconds timeout) const {
    std::unique_lock guard(m_lock);
    return m_progress.wait_for(guard, timeout, [&] { return m_commands.load() >= n; });
}

bool Server::WaitForReplies(int n, std::chrono::milliseconds timeout) const {
    std::unique_lock guard(m_lock);
    return m_progress.wait_for(guard, timeout, [&] { return m_replies >= n; });
}

Handset Server::Snapshot() const {
    std::lock_guard guard(m_lock);
    return m_handset;
}

void Server::SetPmode(const std::string& answer) {
    std::lock_guard guard(m_lock);
    m_handset.pmode = answer;
}

// A command being answered keeps the faults it began with, because Answer works on a copy.
// m_commands is not reset, so hangUpAfter and hangUpMidReply still count from the server's
// creation.
void Server::SetFaults(const Faults& faults) {
    std::lock_guard guard(m_lock);
    m_faults = faults;
    for (int& seen : m_seen) seen = 0;
    if (faults.lateReplies) CloseFd(m_slaveKeep);
}

int Server::HeldReplies() const {
    std::lock_guard guard(m_lock);
    return static_cast<int>(m_held.size());
}

// Takes m_lock, so Answer calls it only after unlocking.
void Server::Replied() {
    std::lock_guard guard(m_lock);
    ++m_replies;
    m_progress.notify_all();
}

void Server::Pause(std::chrono::milliseconds time) const {
    if (time.count() <= 0 || m_stop) return;
    pollfd wake{m_wake[0], POLLIN, 0};
    ::poll(&wake, 1, static_cast<int>(time.count()));
}

// No events are asked for, as poll reports POLLHUP regardless; the zero timeout makes this a mere
// look.
bool Server::NoPeer() const {
    pollfd p{m_master, 0, 0};
    return m_master >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP);
}

void Server::Deliver(const std::string& reply, const Faults& f) {
    if (f.lateReplies && NoPeer()) {
        std::lock_guard guard(m_lock);
        m_held.push_back(reply);
        return;
    }
    // Kept replies go out first here too, in case a peer opened the line after Loop last checked.
    SendHeld();
    Send(reply, f.chunkBytes);
}

void Server::SendHeld() {
    std::vector<std::string> held;
    std::size_t chunkBytes = 0;
    {
        std::lock_guard guard(m_lock);
        // Swapped out under the lock and written without it, so each kept reply is taken once and
        // callers need not wait for the line.
        held.swap(m_held);
        chunkBytes = m_faults.chunkBytes;
    }
    for (const std::string& reply : held) Send(reply, chunkBytes);
}

void Server::Send(const std::string& reply, std::size_t chunkBytes) {
    if (chunkBytes == 0) {
        WriteAll(reply);
        return;
    }
    // 10 bytes in chunks of 4 go out as 4, 4 and 2; a failed write drops the rest.
    for (std::size_t pos = 0; pos < reply.size(); pos += chunkBytes) {
        if (!WriteAll(reply.substr(pos, chunkBytes))) break;
        ::tcdrain(m_master);
        std::this_thread::sleep_for(std::chrono::microseconds(300));  // let each chunk arrive on its own
    }
}

bool Server::WriteAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size() && !m_stop) {
        if (m_master < 0) return false;
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0) { done += static_cast<std::size_t>(n); continue; }
        if (n < 0 && errno == EINTR) continue;
        // The master is non-blocking: a full buffer is waited on for 50 ms at most, so that m_stop
        // is looked at again.
        if (n < 0 && errno == EAGAIN) {
            pollfd p{m_master, POLLOUT, 0};
            ::poll(&p, 1, 50);
            continue;
        }
        return false;
    }
    return done == bytes.size();
}

// Runs on the server's thread. Under the lock it logs the command, settles which faults strike and
// lets the families change the handset; delaying and writing come after the unlock.
void Server::Answer(const std::string& command) {
    std::unique_lock guard(m_lock);
    m_log.push_back(command);
    const int number = ++m_commands;
    m_progress.notify_all();
    const Faults f = m_faults;
    // Counts only commands that match the prefix and strikes once, when the count equals n: with
    // "AT:3" the third such command is hit, the fourth is not.
    const auto hit = [&](const Nth& nth, NthSlot slot) {
        return nth.n > 0 && command.starts_with(nth.prefix) && ++m_seen[slot] == nth.n;
    };
    const bool hangUpAt = hit(f.hangUpAt, kHangUpAt), failAt = hit(f.failAt, kFailAt),
               silentAt = hit(f.silentAt, kSilentAt), garbageAt = hit(f.garbageAt, kGarbageAt);
    // With hangUpAfter = 2, commands 1 and 2 are answered and the third drops the line. The
    // descriptors are closed by hand because HangUp and Replied would take the lock already held
    // here.
    if ((f.hangUpAfter >= 0 && number > f.hangUpAfter) || hangUpAt) {
        CloseFd(m_master);
        CloseFd(m_slaveKeep);
        ++m_replies;
        m_progress.notify_all();
        return;
    }
    // Built before the families run, so a command that turns echo off is still echoed itself.
    std::string reply = m_session.echo ? command + "\r" : "";
    Response response;
    // A refused command never reaches the families, so the handset stays as it was.
    if (failAt || (!f.failPrefix.empty() && command.starts_with(f.failPrefix))) {
        response.final = Response::Final::Error;
        response.cme = f.failCme;
    } else {
        if (!AskFamilies(m_families, command, m_handset, m_session, response)) response = Response{{}, Response::Final::Error, -1};
    }
    guard.unlock();

    // Silence comes after the families have run: the command has taken effect, and only its echo
    // and reply are withheld.
    if (silentAt || (!f.silentPrefix.empty() && command.starts_with(f.silentPrefix))) return Replied();
    const bool garbage = f.garbageAt.n > 0 ? garbageAt : true;
    reply += (garbage ? f.garbage : "") + response.body + FinalLine(response);
    Pause(std::chrono::milliseconds(f.delayMs));
    if (f.hangUpMidReply == number) {
        WriteAll(reply.substr(0, reply.size() / 2));
        Pause(std::chrono::milliseconds(20));  // let the half arrive before the line drops
        HangUp();
        return Replied();
    }
    Deliver(reply, f);
    Replied();
}

// Diagnostic mode: every good frame is answered with a frame carrying the same payload.
void Server::AnswerFrame(const std::string& wire) {
    std::vector<unsigned char> bytes(wire.begin(), wire.end());
    bytes.push_back(zdz::kFrameFlag);
    int flag1 = -1;  // a good frame clears it; a bad one leaves it
    zdz::CheckFrameEnd(bytes.data(), bytes.size(), flag1);
    {
        std::lock_guard guard(m_lock);
        m_log.push_back("frame");
        ++m_commands;
        m_progress.notify_all();
    }
    if (flag1 != 0) return Replied();  // a bad frame gets no answer
    // Counts an escape and the byte after it as one, then leaves out the last two bytes: six wire
    // bytes with one escape count as 5 and give a payload of 3.
    std::size_t payload = 0;
    for (bool escaped = false; const char c : wire) {  // the payload's length on the wire, unstuffed
        if (escaped) { escaped = false; ++payload; }
        else if (static_cast<unsigned char>(c) == zdz::kFrameEscape) escaped = true;
        else ++payload;
    }
    payload = payload >= 2 ? payload - 2 : 0;
    auto answer = zdz::StuffFrame(bytes.data(), payload);
    answer.push_back(zdz::kFrameFlag);
    SendHeld();
    WriteAll(std::string(answer.begin(), answer.end()));
    Replied();
}

void Server::Loop() {
    std::string pending;
    char buf[4096];
    while (!m_stop) {
        int master;
        {
            std::lock_guard guard(m_lock);
            master = m_master;
        }
        if (master < 0) {
            // Hung up: nothing more to serve until stopped.
            pollfd wake{m_wake[0], POLLIN, 0};
            ::poll(&wake, 1, 1000);
            continue;
        }
        bool held = false;
        {
            std::lock_guard guard(m_lock);
            held = !m_held.empty();
        }
        if (held && !NoPeer()) SendHeld();  // a peer has the line open again: what was kept for it goes first
        pollfd fds[2] = {{master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, 1000);
        if (ready <= 0 || !(fds[0].revents & POLLIN)) {
            // poll returns at once for as long as the hang-up lasts; the pause keeps this loop
            // from spinning.
            if (fds[0].revents & (POLLHUP | POLLERR)) Pause(std::chrono::milliseconds(5));  // no peer on the line yet
            continue;
        }
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) continue;
        pending.append(buf, static_cast<std::size_t>(n));
        if (pending.size() > kMaxPending) pending.clear();  // a line with no end: dropped, as an overrun modem does
        // Commands end at CR; after "AT$QCDMG" the rest, this read's included, is frames.
        for (;;) {
            if (m_session.diagnostic) {
                const std::size_t flag = pending.find(static_cast<char>(zdz::kFrameFlag));
                // An unfinished frame stays in pending until a later read completes it, as an
                // unfinished command does below.
                if (flag == std::string::npos) break;
                const std::string frame = pending.substr(0, flag);
                pending.erase(0, flag + 1);
                if (!frame.empty()) AnswerFrame(frame);
                continue;
            }
            const std::size_t cr = pending.find('\r');
            if (cr == std::string::npos) break;
            std::string command = pending.substr(0, cr);
            pending.erase(0, cr + 1);
            // Drops the LF that a CR LF ending leaves in front of the next command: "AT\r\nATE0\r"
            // gives "AT" and "ATE0". Blank lines are not counted as commands.
            const auto first = command.find_first_not_of("\n ");
            if (first != std::string::npos) Answer(command.substr(first));
        }
    }
}

}  // namespace emulator
